// keybindings.json: reading and writing the registry's profile and bindings.

#include <cmath>
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "framework/core/json_file.h"
#include "framework/core/key_binding_registry.h"
#include "framework/core/log.h"
#include "platform/regular_file.h"

using nlohmann::json;

namespace {

// Far above any real profile; a larger file is refused rather than read.
constexpr std::size_t kMaxBindingsBytes = 16u << 20;

// Reads the document's values. A value of the wrong JSON type makes the whole
// read fail (the file is then treated like one that does not parse) instead of
// letting the json library throw out of the core's start-up.
class DocumentReader {
 public:
  // There is no separate flag: an empty error text is the success state, so a problem text must
  // not be empty.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // An absent key gives the fallback without an error; a key that is present with an unusable
  // value, null included, records one. The fallback returned then just lets the caller carry on
  // until it checks ok().
  int Int(const json& object, const char* key, int fallback, const std::string& where) {
    const auto it = object.find(key);
    if (it == object.end()) return fallback;
    // Unsigned is tested first because is_number_integer() is true for unsigned values too. A
    // parsed 65 takes this branch and -1 the next; 4294967295 passes neither range check and falls
    // through to Fail.
    if (it->is_number_unsigned()) {
      const auto value = it->get<std::uint64_t>();
      if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return static_cast<int>(value);
    } else if (it->is_number_integer()) {
      const auto value = it->get<std::int64_t>();
      if (value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max())
        return static_cast<int>(value);
    } else if (it->is_number_float()) {
      const double value = it->get<double>();
      // 3.0 is accepted and 3.5 refused. The range is checked before the cast, since converting an
      // out-of-range double to int is undefined.
      if (std::isfinite(value) && value == std::floor(value) && value >= std::numeric_limits<std::int32_t>::min() &&
          value <= std::numeric_limits<std::int32_t>::max())
        return static_cast<int>(value);
    }
    Fail(where, key, "is not a whole number in the 32-bit range");
    return fallback;
  }

  std::string String(const json& object, const char* key, const char* fallback, const std::string& where) {
    const auto it = object.find(key);
    if (it == object.end()) return fallback;
    if (it->is_string()) return it->get<std::string>();
    Fail(where, key, "is not a string");
    return fallback;
  }

  // Absent flags read as false, so a hand-written entry need not list its modifiers.
  bool Bool(const json& object, const char* key, const std::string& where) {
    const auto it = object.find(key);
    if (it == object.end()) return false;
    if (it->is_boolean()) return it->get<bool>();
    Fail(where, key, "is not true or false");
    return false;
  }

  // Keeps the first problem and ignores later ones. A bad code under Pause reads: action "Pause":
  // "code" is not a whole number in the 32-bit range.
  void Fail(const std::string& where, const std::string& key, const char* problem) {
    if (!ok()) return;
    error_ = (where.empty() ? "" : where + ": ") + "\"" + key + "\" " + problem;
  }

 private:
  std::string error_;
};

}  // namespace

// Reads path_ into a staged profile and touches the members after the last check, so an early
// return leaves the old bindings in place. The actions must already be in the table, because ids
// are checked against it.
bool KeyBindingRegistry::LoadFromJson(std::string* error) {
  auto fail = [&](std::string text) {
    if (error) *error = std::move(text);
    return false;
  };
  // Only a regular file is read: a FIFO or a folder by that name is a failure, never a wait.
  const platform::FileContents read = platform::ReadRegularFile(path_, kMaxBindingsBytes);
  if (read.status == platform::FileOpenStatus::kMissing) return fail("cannot be opened");
  if (read.status == platform::FileOpenStatus::kFailed) return fail(read.error);

  json document;
  try {
    document = json::parse(read.bytes);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  if (!document.is_object()) return fail("the document is not a json object");

  DocumentReader reader;
  KeyBindingProfile staged;
  staged.schema = reader.Int(document, "schema", 1, "");
  staged.profile = reader.String(document, "profile", "Default", "");

  const auto actions = document.find("actions");
  // A missing or non-object "actions" is not an error: the staged bindings stay empty and
  // FillMissingDefaults runs on them.
  if (actions != document.end() && actions->is_object()) {
    for (const auto& [id, entries] : actions->items()) {
      // Unknown ids and values that are not arrays are skipped, without failing the rest of the
      // file.
      if (!HasAction(id) || !entries.is_array()) continue;
      std::vector<KeyBinding> list;
      for (const json& entry : entries) {
        KeyBinding binding;
        if (entry.is_object()) {
          const std::string where = "action \"" + id + "\"";
          // An unknown device name drops this entry alone. A device that is not a string is
          // recorded by the reader and fails the whole load below.
          if (!ParseInputDevice(reader.String(entry, "device", "keyboard", where), binding.device)) continue;
          binding.code = reader.Int(entry, "code", 0, where);
          binding.ctrl = reader.Bool(entry, "ctrl", where);
          binding.shift = reader.Bool(entry, "shift", where);
          binding.alt = reader.Bool(entry, "alt", where);
          if (binding.IsBound()) list.push_back(binding);
        } else if (entry.is_string()) {
          if (ParseKeyChord(entry.get<std::string>(), binding)) list.push_back(binding);
        }
      }
      // Stored even when the list is empty, which keeps an action listed without keys distinct
      // from one the file leaves out.
      staged.bindings[id] = std::move(list);
    }
  }
  // Checked once, after the loop, and before any member changes.
  if (!reader.ok()) return fail(reader.error());

  schema_ = staged.schema;
  profile_ = std::move(staged.profile);
  bindings_ = std::move(staged.bindings);
  FillMissingDefaults();
  return true;
}

bool KeyBindingRegistry::SaveToJson(const std::string& path) const {
  json document = {{"schema", 1}, {"profile", profile_}, {"actions", json::object()}};
  json& actions = document["actions"];
  for (const BindableInput& action : actions_) {
    json entries = json::array();
    if (const std::vector<KeyBinding>* list = FindBindings(action.id)) {
      for (const KeyBinding& binding : *list) {
        // Unbound fillers are left out; loading would drop them as well.
        if (!binding.IsBound()) continue;
        // "display" is there for people reading the file. LoadFromJson ignores it and goes by
        // device, code and the flags.
        entries.push_back({{"device", InputDeviceName(binding.device)},
                           {"code", binding.code},
                           {"display", KeyBindingToText(binding)},
                           {"ctrl", binding.ctrl},
                           {"shift", binding.shift},
                           {"alt", binding.alt}});
      }
    }
    actions[action.id] = std::move(entries);
  }
  std::string why;
  bool written = false;
  try {
    written = WriteJsonFileAtomic(path, document, &why);
  } catch (const json::exception& e) {
    why = e.what();  // a profile name that is not valid UTF-8; the old file stays
  }
  if (!written)
    Log::Write(Log::Level::Warning, "Input", "(WW) KeyBindingRegistry::SaveToJson() '" + path + "' not saved: " + why);
  return written;
}

// Borrows path_ for the length of the read and puts it back whether or not the read worked, so a
// later Save still writes to the registry's own file.
bool KeyBindingRegistry::LoadFromFile(const std::string& path, std::string* error) {
  const std::string own = path_;
  path_ = path;
  const bool loaded = LoadFromJson(error);
  path_ = own;
  return loaded;
}
