/*
 * Runs a KeyBindingRegistry against real keybindings.json files. Init sets the registry's own path
 * and reads it; if the file is missing the defaults are written there, and an unusable file is
 * first moved aside when that is possible. LoadFromFile reads some other file without changing
 * that path or keeping copies. Tests compare whole states as a map from action id to bindings,
 * with Defaults as the reference. Warnings come from the shared log history, so LastWarning has to
 * follow the step it checks. The final test takes the same route through Core, Paths and the
 * shared registry.
 */
#include <sys/stat.h>

#include <filesystem>

#include <SDL2/SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "framework/core/core.h"
#include "framework/core/key_binding_registry.h"
#include "framework/core/log.h"
#include "framework/core/paths.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/write_file.h"

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

namespace {

// The flags come in the order ctrl, shift, alt, so Key(SDLK_TAB, true, true) is Ctrl+Shift+Tab.
KeyBinding Key(SDL_Keycode code, bool ctrl = false, bool shift = false, bool alt = false) {
  return {InputDevice::Keyboard, static_cast<std::int32_t>(code), ctrl, shift, alt};
}

// Puts the whole state into one comparable map. A null result from FindBindings is recorded as an
// empty list, so every action has a key.
std::map<std::string, std::vector<KeyBinding>> AllBindings(const KeyBindingRegistry& registry) {
  std::map<std::string, std::vector<KeyBinding>> all;
  for (const BindableInput& action : registry.GetActions()) {
    const auto* list = registry.FindBindings(action.id);
    all[action.id] = list ? *list : std::vector<KeyBinding>{};
  }
  return all;
}

// Builds the reference state without reading or writing any file.
std::map<std::string, std::vector<KeyBinding>> Defaults() {
  KeyBindingRegistry registry;
  registry.BuildDefaultActions();
  registry.ResetAllToDefaults();
  return AllBindings(registry);
}

// A registry with its defaults whose own file is `path` (not read).
// The newest log entry, which must be a warning in "Input".
std::string LastWarning() {
  // This is a copy of the history, so the reference to its last entry stays valid. An empty
  // history gives an empty text, which the callers' checks then refuse.
  const auto history = Log::GetHistory();
  if (history.empty()) return "";
  const Log::Entry& last = history.back();
  EXPECT_EQ(last.level, Log::Level::Warning);
  EXPECT_EQ(last.category, "Input");
  return last.message;
}

// Reads `path` the way an import does. Init gets a different file in an unused folder, because
// pointing it at `path` could move or rewrite the very file being checked. A failed read would
// leave the defaults in place.
KeyBindingRegistry Fresh(const fs::path& path) {
  KeyBindingRegistry registry;
  registry.Init((path.parent_path() / "unused" / "keybindings.json").string());
  registry.LoadFromFile(path.string());
  return registry;
}

// Each test gets a new fixture, and with it an empty folder and a registry that has read nothing
// yet. Tests of the start-up path call Init on `file` themselves; tests of the format go through
// Load.
class KeyBindingFile : public ::testing::Test {
 protected:
  // Reads `document` as keybindings.json into a registry with its defaults.
  bool Load(const std::string& document) {
    test::WriteFile(file, document);
    // The registry's own file lies in another folder, so Init neither moves nor rewrites the
    // document under test.
    registry.Init((dir.path() / "own" / "keybindings.json").string());
    return registry.LoadFromFile(file.string());
  }

  // The folder must be declared before the file path, whose initialiser uses it: members are built
  // in the order they are declared.
  test::TempDir dir;
  fs::path file = dir.path() / "keybindings.json";
  KeyBindingRegistry registry;
};

}  // namespace

TEST_F(KeyBindingFile, FirstStartWritesTheDefaultsWhichReadBackIdentical) {
  // The folders above the file do not exist yet, so Init has to create them.
  const fs::path path = dir.path() / "runtime" / "state" / "keybindings.json";
  ASSERT_TRUE(registry.Init(path.string()));
  ASSERT_TRUE(fs::exists(path));
  EXPECT_EQ(AllBindings(registry), Defaults());

  const std::string text = test::ReadFile(path);
  const json document = json::parse(text);
  EXPECT_EQ(document.at("schema"), 1);
  EXPECT_EQ(document.at("profile"), "Default");
  // Actions without a default binding are written too, as an empty list; ToggleConsole is one of
  // them.
  EXPECT_EQ(document.at("actions").size(), 59u);
  EXPECT_EQ(document.at("actions").at("ToggleConsole"), json::array());
  EXPECT_EQ(
      document.at("actions").at("PanCamera"),
      json::parse(
          R"([{"alt":false,"code":0,"ctrl":false,"device":"mouse_button","display":"Shift+Mouse1","shift":true}])"));
  // The display text is built from the modifiers and the code. Mouse button code 0 is shown as
  // Mouse1 above, so the shown numbers start at one.
  EXPECT_EQ(document.at("actions").at("CycleFocusReverse")[0].at("display"), "Ctrl+Shift+Tab");
  // Members sorted by key, two-space indentation.
  EXPECT_EQ(
      text.rfind("{\n  \"actions\": {\n    \"AddSelection\": [\n      {\n        \"alt\": false,\n        \"code\": 0,",
                 0),
      0u);
  EXPECT_LT(text.find("\"profile\": \"Default\""), text.find("\"schema\": 1"));

  // A second registry reads it back to the same bindings and writes the same bytes.
  KeyBindingRegistry second;
  ASSERT_TRUE(second.Init(path.string()));
  EXPECT_EQ(AllBindings(second), Defaults());
  EXPECT_EQ(test::ReadFile(path), text);
  const fs::path copy = dir.path() / "copy.json";
  // Init alone does not prove that the second registry writes the same bytes, because it leaves a
  // good file as it is. Saving to another path forces a write.
  ASSERT_TRUE(second.SaveToJson(copy.string()));
  EXPECT_EQ(test::ReadFile(copy), text);
  EXPECT_FALSE(fs::exists(path.string() + ".bad"));
}

TEST_F(KeyBindingFile, AGoodFileIsReadAndNotRewrittenAtStart) {
  const std::string text = R"({"profile": "Mine", "actions": {"Pause": ["Ctrl+Shift+Tab"]}, "extra": 1})";
  test::WriteFile(file, text);
  ASSERT_TRUE(registry.Init(file.string()));
  EXPECT_EQ(registry.GetProfile(), "Mine");
  EXPECT_THAT(*registry.FindBindings("Pause"), ElementsAre(Key(SDLK_TAB, true, true)));
  // The file has no schema, an unknown member and a binding in text form. Identical bytes show
  // that Init accepts all this without rewriting it in its own format.
  EXPECT_EQ(test::ReadFile(file), text);
  EXPECT_FALSE(fs::exists(file.string() + ".bad"));
}

TEST_F(KeyBindingFile, BrokenOrWrongTypedFilesGiveTheDefaultsAndAreKept) {
  // Each pair holds a file's text and a part of the expected reason. The first four fail in the
  // parser, the next two have no object at the top, and the others hold a value of the wrong type
  // or outside the range: -2147483649 is one below the smallest 32-bit number. A single such value
  // rejects the whole file.
  const std::pair<const char*, std::string> broken[] = {
      {"", "parse error at line 1"},
      {"{\"schema\": 1,", "parse error at line 1"},
      {"// comment\n{}", "parse error at line 1"},
      {"{\"profile\": \"\xff\"}", "ill-formed UTF-8"},
      {"[1, 2]", "the document is not a json object"},
      {"\"text\"", "the document is not a json object"},
      {R"({"schema": "1"})", "\"schema\" is not a whole number in the 32-bit range"},
      {R"({"schema": 1.5})", "\"schema\" is not a whole number in the 32-bit range"},
      {R"({"schema": 99999999999})", "\"schema\" is not a whole number in the 32-bit range"},
      {R"({"profile": 5})", "\"profile\" is not a string"},
      {R"({"profile": null})", "\"profile\" is not a string"},
      {R"({"actions": {"Pause": [{"device": 1, "code": 32}]}})", "action \"Pause\": \"device\" is not a string"},
      {R"({"actions": {"Pause": [{"code": "32"}]}})",
       "action \"Pause\": \"code\" is not a whole number in the 32-bit range"},
      {R"({"actions": {"Pause": [{"code": 1e300}]}})",
       "action \"Pause\": \"code\" is not a whole number in the 32-bit range"},
      {R"({"actions": {"Pause": [{"code": -2147483649}]}})",
       "action \"Pause\": \"code\" is not a whole number in the 32-bit range"},
      {R"({"actions": {"Pause": [{"code": 32, "ctrl": "yes"}]}})", "action \"Pause\": \"ctrl\" is not true or false"},
      {R"({"actions": {"Pause": [{"code": 32, "alt": 1}]}})", "action \"Pause\": \"alt\" is not true or false"},
  };
  for (const auto& [text, reason] : broken) {
    SCOPED_TRACE(text);
    // A folder for each case keeps the plain .bad name free; in a shared one the second case would
    // get .bad.2.
    test::TempDir folder;
    const fs::path path = folder.path() / "keybindings.json";
    test::WriteFile(path, text);
    KeyBindingRegistry loaded;
    // Init still succeeds, because the registry is usable with its defaults.
    ASSERT_TRUE(loaded.Init(path.string()));
    EXPECT_EQ(AllBindings(loaded), Defaults());
    EXPECT_EQ(loaded.GetProfile(), "Default");
    // The kept copy must hold the original bytes, since `path` itself now holds the defaults.
    EXPECT_EQ(test::ReadFile(path.string() + ".bad"), text);
    EXPECT_THAT(
        LastWarning(),
        AllOf(StartsWith("(WW) KeyBindingRegistry::Init() cannot use '" + path.string() + "' ("), HasSubstr(reason),
              EndsWith("); kept it as '" + path.string() + ".bad' and wrote the default bindings")));
    EXPECT_EQ(AllBindings(Fresh(path)), Defaults());
    EXPECT_EQ(json::parse(test::ReadFile(path)).at("actions").size(), 59u);
  }
}

TEST_F(KeyBindingFile, AnEarlierKeptCopyIsNotOverwritten) {
  test::WriteFile(file, "{first");
  registry.Init(file.string());
  // The first Init left a good default file under this name, so it is overwritten with a second
  // broken text.
  test::WriteFile(file, "{second");
  KeyBindingRegistry again;
  again.Init(file.string());
  EXPECT_EQ(test::ReadFile(file.string() + ".bad"), "{first");
  EXPECT_EQ(test::ReadFile(file.string() + ".bad.2"), "{second");
  EXPECT_EQ(AllBindings(again), Defaults());
}

TEST_F(KeyBindingFile, AFileThatCannotBeMovedIsLeftAloneAndTheDefaultsAreUsed) {
  fs::create_directories(file / "inside");  // a folder where the file should be
  // Start-up goes on with the defaults in memory even though nothing could be moved or written.
  ASSERT_TRUE(registry.Init(file.string()));
  EXPECT_EQ(AllBindings(registry), Defaults());
  const std::string warning = LastWarning();
  EXPECT_NE(warning.find("the default bindings are in use and the file is left as it is ('" + file.string() +
                         "' is not a regular file)"),
            std::string::npos)
      << warning;
  EXPECT_TRUE(fs::is_directory(file / "inside"));
  EXPECT_FALSE(fs::exists(file.string() + ".bad"));
}

// A plain open of a FIFO without a writer waits for ever: start-up would hang.
TEST_F(KeyBindingFile, AFifoIsNeverWaitedForNorReplaced) {
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  ASSERT_TRUE(registry.Init(file.string()));
  EXPECT_EQ(AllBindings(registry), Defaults());
  EXPECT_THAT(LastWarning(), HasSubstr("is not a regular file"));
  // Asking for the type does not open the FIFO, so the check itself cannot hang.
  EXPECT_EQ(fs::status(file).type(), fs::file_type::fifo);
}

TEST_F(KeyBindingFile, EveryFailedSaveIsLogged) {
  // Init gives the registry its own path, which the Save below uses.
  registry.Init(file.string());
  test::WriteFile(dir.path() / "blocker", "x");
  // The path leads through a regular file, so its folder cannot be created.
  const std::string target = (dir.path() / "blocker" / "keybindings.json").string();
  EXPECT_FALSE(registry.SaveToJson(target));
  EXPECT_THAT(LastWarning(), HasSubstr("'" + target + "' not saved: cannot create folder"));
  // The byte 0xff is not valid UTF-8, so this profile gives a second kind of failure: the folder
  // is fine but the text cannot be written.
  registry.SetProfile("\xff");
  EXPECT_FALSE(registry.Save());
  EXPECT_THAT(LastWarning(), HasSubstr("not saved"));
}

TEST_F(KeyBindingFile, ReadingFollowsTheFormatsLenientRules) {
  // An unknown schema number is kept, not refused, and members that are left out take their
  // defaults.
  ASSERT_TRUE(Load(R"({"schema": 7})"));
  EXPECT_EQ(registry.GetSchema(), 7);
  EXPECT_EQ(registry.GetProfile(), "Default");
  EXPECT_EQ(AllBindings(registry), Defaults());

  // The written schema is always 1.
  const fs::path out = dir.path() / "out.json";
  ASSERT_TRUE(registry.SaveToJson(out.string()));
  EXPECT_EQ(json::parse(test::ReadFile(out)).at("schema"), 1);

  // An empty profile is kept as given, unlike a missing one. An actions member that is not an
  // object is passed over without an error, so all defaults stay.
  ASSERT_TRUE(Load(R"({"profile": "", "actions": [1]})"));
  EXPECT_EQ(registry.GetProfile(), "");
  EXPECT_EQ(AllBindings(registry), Defaults());

  // An empty list unbinds Pause, an object in place of a list leaves Attack at its default, and an
  // unknown action is ignored. Unusable items in a list are dropped one by one, while a known
  // member of the wrong type would reject the whole file.
  ASSERT_TRUE(Load(R"({"actions": {
      "Pause": [],
      "Attack": {"code": 5},
      "NoSuchAction": [{"code": 32}],
      "Guard": [
        "Ctrl+Shift+Tab", "Alt++", "Mouse", 7, null, [1],
        {"device": "MOUSE_WHEEL", "code": -1, "display": "nonsense"},
        {"device": "joystick", "code": 3},
        {"device": "keyboard"},
        {"device": "mouse_button", "shift": true},
        {"code": 103, "alt": true, "ctrl": false}
      ]}})"));
  EXPECT_THAT(*registry.FindBindings("Pause"), IsEmpty());
  EXPECT_THAT(*registry.FindBindings("Attack"), ElementsAre(Key(SDLK_a)));
  EXPECT_EQ(registry.FindBindings("NoSuchAction"), nullptr);
  // Four of the eleven items remain. Device names match in either case, a missing device means the
  // keyboard, and a missing code counts as 0: that is a real mouse button but no key, so the bare
  // keyboard item is dropped. The given display text is ignored, and 103 is the code of g.
  EXPECT_THAT(
      *registry.FindBindings("Guard"),
      ElementsAre(Key(SDLK_TAB, true, true), KeyBinding{InputDevice::MouseWheel, -1},
                  KeyBinding{InputDevice::MouseButton, 0, false, true, false}, Key(SDLK_g, false, false, true)));
  EXPECT_THAT(*registry.FindBindings("Move"), ElementsAre(Key(SDLK_m)));
}

TEST_F(KeyBindingFile, AReadReplacesTheWholeStateAndAFailedReadChangesNothing) {
  registry.Init(file.string());
  ASSERT_TRUE(registry.SetBinding("Move", 0, Key(SDLK_F5)));
  // Stop has one default binding, so slot 4 lies beyond the end and the gap is filled with unbound
  // entries. The snapshot below includes them.
  ASSERT_TRUE(registry.SetBinding("Stop", 4, Key(SDLK_F6)));
  registry.SetProfile("Edited");
  const auto edited = AllBindings(registry);

  const fs::path bad = dir.path() / "keybindings-import.json";
  // A boolean is no number, so this read fails as a whole and must leave the edits untouched.
  test::WriteFile(bad, R"({"actions": {"Move": [{"code": true}]}})");
  std::string error;
  EXPECT_FALSE(registry.LoadFromFile(bad.string(), &error));
  EXPECT_NE(error.find("\"code\""), std::string::npos) << error;
  EXPECT_FALSE(registry.LoadFromFile((dir.path() / "missing.json").string()));
  EXPECT_EQ(AllBindings(registry), edited);
  EXPECT_EQ(registry.GetProfile(), "Edited");
  EXPECT_FALSE(fs::exists(bad.string() + ".bad"));  // only the start-up read keeps copies

  // An import: listed actions get the file's bindings, all others their defaults.
  test::WriteFile(bad, R"({"actions": {"Pause": ["F7"]}})");
  ASSERT_TRUE(registry.LoadFromFile(bad.string()));
  // An import does not change the registry's own path, so a later Save still goes to the start-up
  // file.
  EXPECT_EQ(registry.GetPath(), file.string());
  EXPECT_THAT(*registry.FindBindings("Pause"), ElementsAre(Key(SDLK_F7)));
  // The earlier edit to F5 is gone because the import does not list Move.
  EXPECT_THAT(*registry.FindBindings("Move"), ElementsAre(Key(SDLK_m)));
  EXPECT_EQ(registry.GetProfile(), "Default");
}

TEST_F(KeyBindingFile, WritingKeepsBoundBindingsInOrderAndDropsFillers) {
  registry.Init(file.string());
  const KeyBinding left{InputDevice::MouseButton, 0, true, false, false};
  ASSERT_TRUE(registry.SetBinding("Patrol", 3, left));
  // Slot 3 was set first, which left 1 and 2 as fillers. This call takes slot 1, so only slot 2
  // stays unbound: four slots in memory, three bindings in the file.
  ASSERT_TRUE(registry.SetBinding("Patrol", 1, KeyBinding{InputDevice::GamepadAxis, 2}));
  registry.RemoveBinding("Stop", 0);
  registry.SetProfile("Custom");
  ASSERT_TRUE(registry.Save());
  const json document = json::parse(test::ReadFile(file));
  EXPECT_EQ(document.at("actions").at("Patrol").size(), 3u);
  // The empty list has to be written out. Without the member, the next read would give Stop its
  // default binding again.
  EXPECT_EQ(document.at("actions").at("Stop"), json::array());
  EXPECT_EQ(document.at("profile"), "Custom");

  KeyBindingRegistry second;
  second.Init(file.string());
  EXPECT_THAT(*second.FindBindings("Patrol"), ElementsAre(Key(SDLK_p), KeyBinding{InputDevice::GamepadAxis, 2}, left));
  EXPECT_THAT(*second.FindBindings("Stop"), IsEmpty());
  EXPECT_EQ(second.GetProfile(), "Custom");

  // Reverting to what the file holds.
  ASSERT_TRUE(second.SetBinding("Stop", 0, Key(SDLK_x)));
  // Without a path the registry reads its own file, which drops the unsaved binding.
  ASSERT_TRUE(second.LoadFromJson());
  EXPECT_THAT(*second.FindBindings("Stop"), IsEmpty());
}

TEST_F(KeyBindingFile, AFailedWriteKeepsTheOldFile) {
  registry.Init(file.string());
  const std::string before = test::ReadFile(file);
  // The state in memory now differs from the file, so a save that reached it would be noticed
  // below.
  registry.RemoveBinding("Stop", 0);
  const fs::path blocker = dir.path() / "blocker";
  test::WriteFile(blocker, "x");
  EXPECT_FALSE(registry.SaveToJson((blocker / "keybindings-export.json").string()));
  EXPECT_FALSE(registry.SaveToJson(""));

  registry.SetProfile("\xff");  // not UTF-8: refused without throwing
  EXPECT_FALSE(registry.Save());
  EXPECT_EQ(test::ReadFile(file), before);

  // A key code that is no character still gets a writable display text.
  registry.SetProfile("Default");
  // This value is a UTF-16 surrogate and has no UTF-8 form of its own, so a display text made from
  // it directly could not be saved.
  ASSERT_TRUE(registry.SetBinding("Stop", 0, Key(0xD800)));
  ASSERT_TRUE(registry.Save());
  EXPECT_EQ(json::parse(test::ReadFile(file)).at("actions").at("Stop")[0].at("display"), "Unknown");
}

TEST_F(KeyBindingFile, TheCoreWritesTheDefaultsOnFirstStartAndSurvivesAWrongTypedFile) {
  Paths::SetCreateDirectories(false);
  // Paths is shared by the whole process and must point into the temporary folder before a Core is
  // built, since Core takes the bindings file from there.
  Paths::SetBaseDirs(dir.path().string(), (dir.path() / "assets").string(), (dir.path() / "local").string());
  const char* argv[] = {"marvolund"};
  Paths::Init(1, argv);
  const fs::path path = Paths::GetKeyBindingsFile();
  ASSERT_EQ(path, dir.path() / "local" / "state" / "keybindings.json");
  { Core core; }
  EXPECT_EQ(json::parse(test::ReadFile(path)).at("actions").size(), 59u);
  // The Core is already gone here; the shared registry keeps its bindings after it.
  EXPECT_EQ(AllBindings(KeyBindings::Get()), Defaults());

  const std::string wrong = R"({"schema": 1, "profile": "Mine", "actions": {"Pause": [{"code": "32"}]}})";
  test::WriteFile(path, wrong);
  {
    Core core;
    // The second Core has to read the file again, and the wrong code also discards the valid
    // profile "Mine".
    EXPECT_EQ(KeyBindings::Get().GetProfile(), "Default");
    EXPECT_THAT(*KeyBindings::Get().FindBindings("Pause"), ElementsAre(Key(SDLK_SPACE)));
  }
  EXPECT_EQ(test::ReadFile(path.string() + ".bad"), wrong);
  EXPECT_EQ(json::parse(test::ReadFile(path)).at("profile"), "Default");
  bool reported = false;
  // Other entries may follow the warning while Core runs, so the whole history is searched instead
  // of only its newest entry.
  for (const Log::Entry& entry : Log::GetHistory())
    reported |= entry.level == Log::Level::Warning && entry.message.find(path.string() + ".bad") != std::string::npos;
  EXPECT_TRUE(reported);
}
