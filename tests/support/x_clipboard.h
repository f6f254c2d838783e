#pragma once
// The test display's clipboard (the X CLIPBOARD selection) through xclip, as
// another program of the player's desktop sees it.

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/support/run_program.h"
#include "tests/support/test_time.h"
#include "tests/support/write_file.h"

namespace test {

// What a paste elsewhere would get; empty when nobody offers the clipboard.
inline std::string ReadXClipboard() {
  return RunProcess("/usr/bin/xclip", {"xclip", "-selection", "clipboard", "-o"}, platform::CurrentEnvironment(), "",
                    std::chrono::seconds(static_cast<long>(test_time::ScaledSeconds(20))))
      .output;
}

// Offers `text` on the clipboard: xclip keeps serving it in the background
// until another program takes the clipboard over (then it ends). The text
// goes through a file in `folder`.
inline bool WriteXClipboard(const std::string& text, const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / "clipboard.txt";
  WriteFile(file, text);
  return RunProgram({"/usr/bin/xclip", "-selection", "clipboard", "-i", file.string()},
                    (folder / "xclip.txt").string()) == 0;
}

}  // namespace test
