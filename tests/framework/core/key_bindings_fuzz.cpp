// Arbitrary bytes as keybindings.json: the registry loads what it can use
// and keeps its bindings otherwise, never crashing.
#include <cstdint>
#include <string>

#include "framework/core/key_binding_registry.h"
#include "tests/support/fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static KeyBindingRegistry* registry = [] {
    auto* made = new KeyBindingRegistry();
    made->Init((test::FuzzScratch() / "defaults.json").string());
    return made;
  }();
  const std::string path = (test::FuzzScratch() / "keybindings.json").string();
  test::WriteFuzzInput(path, data, size);
  std::string error;
  registry->LoadFromFile(path, &error);
  return 0;
}
