#pragma once
// One thing the user can do, as one object: its stable name (what layout
// dumps print and bindings refer to), its label, whether it may be used now,
// and the call into the code that owns its rule. A button, a clickable
// region, a key or a menu item holds the same object; whoever builds it
// decides what the call may reach, so what holds it can only ask.

#include <functional>
#include <string>
#include <utility>
#include <vector>

class Action;

// The actions of one owner in the order they were made: a table of every
// action (a test's, a help text's) walks it, so a new action is in it by
// being made.
class ActionList {
 public:
  ActionList() = default;
  ActionList(const ActionList&) = delete;
  ActionList& operator=(const ActionList&) = delete;
  const std::vector<const Action*>& All() const { return entries_; }

 private:
  friend class Action;
  std::vector<const Action*> entries_;
};

class Action {
 public:
  // The call, with the argument the control carries (a row, a choice's
  // index; 0 for a plain button).
  using Call = std::function<void(int arg)>;
  // The call of an action on a named thing (a row's name), with the name
  // the control carries besides the argument.
  using NamedCall = std::function<void(int arg, const std::string& text)>;
  using Check = std::function<bool()>;

  // Without `enabled` the action may always be used.
  Action(std::string name, std::string label, Call call, Check enabled = {})
      : Action(std::move(name), std::move(label), Named(std::move(call)), std::move(enabled)) {}
  Action(std::string name, std::string label, NamedCall call, Check enabled = {})
      : name_(std::move(name)), label_(std::move(label)), call_(std::move(call)), enabled_(std::move(enabled)) {}
  // The same, listed in `list`.
  Action(ActionList& list, std::string name, std::string label, Call call, Check enabled = {})
      : Action(std::move(name), std::move(label), std::move(call), std::move(enabled)) {
    list.entries_.push_back(this);
  }
  Action(ActionList& list, std::string name, std::string label, NamedCall call, Check enabled = {})
      : Action(std::move(name), std::move(label), std::move(call), std::move(enabled)) {
    list.entries_.push_back(this);
  }
  // Controls and lists keep its address.
  Action(const Action&) = delete;
  Action& operator=(const Action&) = delete;

  const std::string& Name() const { return name_; }
  const std::string& Label() const { return label_; }
  bool Enabled() const { return !enabled_ || enabled_(); }
  // Runs the call when the action may be used now; false when it may not.
  bool Activate(int arg = 0, const std::string& text = {}) const;

 private:
  static NamedCall Named(Call call) {
    if (!call) return {};
    return [call = std::move(call)](int arg, const std::string&) { call(arg); };
  }

  std::string name_;
  std::string label_;
  NamedCall call_;
  Check enabled_;
};
