// The settings saver: a snapshot equal to the last one is not written again,
// and in the background the newest snapshot is written by the saver's own
// thread, whole, owner-only, the ones it replaced skipped, and what waits is
// written before the saver ends.

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "lobby/session/settings_saver.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"

using namespace palvestrine;

namespace {

SettingsSnapshot Snapshot(const std::filesystem::path& file, int value) {
  SettingsSnapshot snapshot;
  snapshot.file = file;
  snapshot.text = "{\"last_battle_id\":" + std::to_string(value) + "}";
  return snapshot;
}

int StoredValue(const std::filesystem::path& file) {
  return nlohmann::json::parse(test::ReadFile(file)).at("last_battle_id").get<int>();
}

unsigned Mode(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

}  // namespace

TEST(SettingsSaver, ASnapshotEqualToTheLastIsNotWrittenAgain) {
  for (const bool background : {false, true}) {
    SCOPED_TRACE(background ? "in the background" : "at once");
    test::TempDir dir;
    const std::filesystem::path file = dir.path() / "marvolund.json";
    SettingsSaver saver;
    if (background) saver.Background();
    const auto offer = [&](int value) {
      const auto outcome = saver.Offer(Snapshot(file, value));
      saver.Flush();
      return outcome;
    };
    const auto first = offer(1);
    EXPECT_EQ(first.has_value(), !background);
    if (first) {
      EXPECT_TRUE(first->ok);
    }
    EXPECT_EQ(StoredValue(file), 1);
    EXPECT_EQ(Mode(file), 0600u);
    EXPECT_EQ(saver.Writes(), 1u);
    // The same snapshot a second and a third time writes nothing: the
    // file taken away stays away.
    std::filesystem::remove(file);
    EXPECT_FALSE(offer(1).has_value());
    EXPECT_FALSE(offer(1).has_value());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(saver.Writes(), 1u);
    // Another one is written, and the first again after it.
    offer(2);
    EXPECT_EQ(StoredValue(file), 2);
    offer(1);
    EXPECT_EQ(StoredValue(file), 1);
    EXPECT_EQ(saver.Writes(), 3u);
  }
}

TEST(SettingsSaver, AFailedWriteIsSaidAndTriedAgainForTheSameSnapshot) {
  for (const bool background : {false, true}) {
    SCOPED_TRACE(background ? "in the background" : "at once");
    test::TempDir dir;
    const std::filesystem::path file = dir.path() / "marvolund.json";
    // A folder where the file belongs: no write can replace it.
    std::filesystem::create_directories(file);
    SettingsSaver saver;
    if (background) saver.Background();
    std::optional<SettingsSaver::Outcome> outcome = saver.Offer(Snapshot(file, 5));
    saver.Flush();
    if (background) {
      EXPECT_FALSE(outcome.has_value());
      outcome = saver.TakeOutcome();
    }
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->ok);
    EXPECT_NE(outcome->error.find("settings not saved: "), std::string::npos) << outcome->error;
    EXPECT_FALSE(saver.TakeOutcome().has_value());
    // Once the file can be written, the same snapshot is.
    std::filesystem::remove_all(file);
    outcome = saver.Offer(Snapshot(file, 5));
    saver.Flush();
    if (background) outcome = saver.TakeOutcome();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->ok) << outcome->error;
    EXPECT_EQ(StoredValue(file), 5);
    EXPECT_EQ(saver.Writes(), 2u);
  }
}

TEST(SettingsSaver, InTheBackgroundTheNewestSnapshotIsWrittenAndTheRestSkipped) {
  test::TempDir dir;
  const std::filesystem::path file = dir.path() / "marvolund.json";
  const int offers = 2000;
  {
    SettingsSaver saver;
    saver.Background();
    for (int i = 1; i <= offers; ++i) {
      EXPECT_FALSE(saver.Offer(Snapshot(file, i)).has_value());
      // The file is read whole while it is replaced: never a part of one.
      if (i % 100 == 0 && std::filesystem::exists(file)) {
        EXPECT_GE(StoredValue(file), 1);
      }
    }
    saver.Flush();
    EXPECT_EQ(StoredValue(file), offers);
    EXPECT_GE(saver.Writes(), 1u);
    EXPECT_LE(saver.Writes(), static_cast<uint64_t>(offers));
    const std::optional<SettingsSaver::Outcome> outcome = saver.TakeOutcome();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->ok);
    // What is offered last is on disk once the saver ends, unflushed.
    saver.Offer(Snapshot(file, offers + 1));
  }
  EXPECT_EQ(StoredValue(file), offers + 1);
  EXPECT_EQ(Mode(file), 0600u);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) left.push_back(entry.path().string());
  EXPECT_EQ(left, std::vector<std::string>{file.string()}) << "no temporary file is left";
}
