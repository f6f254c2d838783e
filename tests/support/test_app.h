#pragma once
// An application for driving the core in tests: records what the core and
// the keyboard ask of it and lets a test script each frame.

#include <functional>
#include <string>
#include <vector>

#include "framework/core/app_base.h"
#include "framework/core/core.h"

namespace test {

class TestApp : public AppBase {
 public:
  void SetContext(const AppContext& context) override {
    context_ = context;
    context_.app = this;
  }
  AppContext GetContext() const override { return context_; }
  bool Init() override {
    Call("Init");
    return initResult;
  }
  bool PostInit() override {
    Call("PostInit");
    return postInitResult;
  }
  void Shutdown() override { Call("Shutdown"); }
  bool LoadConfig() override { return true; }
  bool SaveConfig() override {
    Call("SaveConfig");
    return true;
  }
  bool LoadProject(const std::string&, std::string*) override { return false; }
  bool Autosave(std::string*) override { return true; }
  bool SaveProject(const std::string&, std::string*) override { return false; }
  void Update(double seconds) override {
    ++frames;
    if (onUpdate) onUpdate(frames, seconds);
  }
  bool OnKey(int key, bool shift, bool ctrl, bool alt, bool repeat) override {
    keys.push_back({key, shift, ctrl, alt, repeat});
    return onKeyResult;
  }

  struct Key {
    int key;
    bool shift, ctrl, alt, repeat;
  };
  AppContext context_;
  bool initResult = true;
  bool postInitResult = true;
  bool onKeyResult = false;
  int frames = 0;
  std::function<void(int frame, double seconds)> onUpdate;
  std::vector<std::string> calls;
  // Also receives the calls; it outlives the application, which the core deletes.
  std::vector<std::string>* callLog = nullptr;
  std::vector<Key> keys;

 private:
  void Call(const char* name) {
    calls.push_back(name);
    if (callLog) callLog->push_back(name);
  }
};

}  // namespace test
