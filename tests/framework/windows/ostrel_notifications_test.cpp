// Where the toasts go: the top-right corner, the body wrapped to the toast's
// width and never cut while the screen has room, right of what the
// application keeps clear.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/core/printable_text.h"
#include "framework/core/utf8_text.h"
#include "framework/render/rend.h"
#include "framework/render/ttf.h"
#include "tests/framework/windows/desktop_fixture.h"

namespace {

class NotificationPlacementTest : public ::testing::Test {
 protected:
  NotificationPlacementTest() {
    // A cell 0.6 of the text size, as the program's font has.
    font_.baseCellWidth = 12;
    rend_.Font = &font_;
    OstrelServices services = desk_.ostrel.Services();
    services.rend = &rend_;
    desk_.ostrel.Attach(services);
  }
  ~NotificationPlacementTest() override { rend_.Font = nullptr; }
  // The toasts once the newest has faded in.
  std::vector<Ostrel::NotificationPlacement> Placed() {
    desk_.Advance(1.0);
    const Ostrel& o = desk_.ostrel;
    return o.Notifications().Place(o.NowMs(), font_, o.ScreenWidth(), o.ScreenHeight());
  }
  static std::string Joined(const std::vector<std::string>& lines) {
    std::string joined;
    for (const std::string& line : lines) joined += (joined.empty() ? "" : " ") + line;
    return joined;
  }

  test::TestDesktop desk_{1600, 900};
  Rend rend_;
  TTF font_;
};

// Words of a long server message, 300 characters and more.
std::string LongText(int words) {
  std::string text;
  for (int i = 0; i < words; ++i) text += (i ? " " : "") + std::string("upgrade") + std::to_string(i);
  return text;
}

}  // namespace

TEST_F(NotificationPlacementTest, ALongTextIsWrappedWholeInsideTheScreen) {
  const std::string text = LongText(40) + " \xd0\x81\xd0\xb6 end";
  desk_.ostrel.PushNotification(NotifyWarning, "Server message", text, 60000);
  const std::vector<Ostrel::NotificationPlacement> placed = Placed();
  ASSERT_EQ(placed.size(), 1u);
  const Ostrel::NotificationPlacement& toast = placed[0];
  EXPECT_GT(toast.lines.size(), 3u);
  EXPECT_EQ(Joined(toast.lines), text) << "every word shown, none cut";
  EXPECT_EQ(toast.title, "Server message");
  EXPECT_DOUBLE_EQ(toast.right, 1600 - 18);
  EXPECT_DOUBLE_EQ(toast.top, 900 - 18);
  EXPECT_GE(toast.left, 18.0);
  EXPECT_GE(toast.bottom, 18.0);
  // Each line within the toast: its text starts 30 pixels in, in cells of
  // 0.6 of the body's 18 pixels.
  for (const std::string& line : toast.lines)
    EXPECT_LE(30.0 + static_cast<double>(utf8::CharCount(line)) * 18 * 0.6, toast.right - toast.left) << line;
}

TEST_F(NotificationPlacementTest, ToastsKeepRightOfWhatTheApplicationKeepsClear) {
  desk_.ostrel.SetNotificationLeftLimit(1000);
  desk_.ostrel.PushNotification(NotifyInfo, "Older", "short", 60000);
  desk_.ostrel.PushNotification(NotifyError, "Newer", LongText(30), 60000);
  std::vector<Ostrel::NotificationPlacement> placed = Placed();
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[0].title, "Newer") << "the newest on top";
  EXPECT_EQ(Joined(placed[0].lines), LongText(30));
  for (const auto& toast : placed) EXPECT_GE(toast.left, 1000.0) << toast.title;
  EXPECT_DOUBLE_EQ(placed[1].top, placed[0].bottom - 12);
  // Where that leaves too little room for a legible toast, the limit yields.
  desk_.ostrel.SetNotificationLeftLimit(1400);
  placed = Placed();
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_LT(placed[0].left, 1400.0);
  EXPECT_EQ(Joined(placed[0].lines), LongText(30));
}

TEST_F(NotificationPlacementTest, ATextTallerThanTheScreenEndsInAnEllipsisAndOlderToastsMakeRoom) {
  desk_.ostrel.PushNotification(NotifyInfo, "Older", "short", 60000);
  desk_.ostrel.PushNotification(NotifyWarning, "Flood", LongText(600), 60000);
  const std::vector<Ostrel::NotificationPlacement> placed = Placed();
  ASSERT_EQ(placed.size(), 1u) << "no room left for the older toast";
  const Ostrel::NotificationPlacement& toast = placed[0];
  EXPECT_GE(toast.bottom, 18.0);
  ASSERT_FALSE(toast.lines.empty());
  const std::string& last = toast.lines.back();
  EXPECT_EQ(last.substr(last.size() - 3), "...");
}

// A toast handed a megabyte keeps what a screen of toasts could show and
// ends in "...", its title too; a title and text within the bounds stay
// whole. Its lines are laid out once: the next frames show the same lines
// from the same layout.
TEST_F(NotificationPlacementTest, AHugeToastIsCutToItsBoundsAndLaidOutOnce) {
  const std::string euro = "\xe2\x82\xac";
  std::string huge;
  while (huge.size() < (1u << 20)) huge += euro + " word ";
  desk_.ostrel.PushNotification(NotifyInfo, huge, huge, 60000);
  const Ostrel::Notification& entry = desk_.ostrel.Notifications().Entries().back();
  EXPECT_LE(entry.title.size(), kMaxNotificationTitleBytes);
  EXPECT_LE(entry.text.size(), kMaxNotificationTextBytes);
  EXPECT_GT(entry.text.size(), kMaxNotificationTextBytes - 8);
  for (const std::string* kept : {&entry.title, &entry.text}) {
    EXPECT_EQ(kept->substr(kept->size() - 3), "...");
    EXPECT_TRUE(IsValidUtf8(*kept)) << "no character cut in two";
  }
  const std::vector<Ostrel::NotificationPlacement> first = Placed();
  ASSERT_EQ(first.size(), 1u);
  const std::string* laidOut = entry.wrapped.data();
  const std::vector<Ostrel::NotificationPlacement> again = Placed();
  EXPECT_EQ(again[0].lines, first[0].lines);
  EXPECT_EQ(entry.wrapped.data(), laidOut) << "laid out again";

  const std::string within(kMaxNotificationTextBytes, 'w');
  desk_.ostrel.PushNotification(NotifyInfo, "Title", within, 60000);
  EXPECT_EQ(desk_.ostrel.Notifications().Entries().back().text, within);
}

// A dialog's box (a popup the player must read): the toasts go below it,
// else above it, whole where there is room; with room on neither side they
// wait, their time not running, and show once the box is gone.
TEST_F(NotificationPlacementTest, ToastsGoAroundTheBoxTheApplicationKeepsClearOrWait) {
  const std::string text = LongText(12);
  desk_.ostrel.PushNotification(NotifyInfo, "Older", "short", 5000);
  desk_.ostrel.PushNotification(NotifyError, "Sync failed", text, 5000);
  enum Where { Below, Above, Corner, Waiting };
  const struct {
    const char* name;
    double left, bottom, right, top;
    Where where;
  } cases[] = {
      {"centred dialog", 300, 250, 1300, 850, Below},
      {"dialog near the bottom", 300, 40, 1300, 600, Above},
      {"dialog left of the toasts", 100, 100, 400, 800, Corner},
      {"dialog over nearly all", 30, 20, 1570, 880, Waiting},
  };
  for (const auto& box : cases) {
    SCOPED_TRACE(box.name);
    desk_.ostrel.SetNotificationKeepClear(box.left, box.bottom, box.right, box.top);
    const std::vector<Ostrel::NotificationPlacement> placed = Placed();
    for (const auto& toast : placed) {
      EXPECT_TRUE(toast.left >= box.right || toast.right <= box.left || toast.bottom >= box.top ||
                  toast.top <= box.bottom)
          << toast.title << " over the box";
      EXPECT_GE(toast.bottom, 18.0) << toast.title;
    }
    if (box.where == Waiting) {
      EXPECT_TRUE(placed.empty());
      continue;
    }
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].title, "Sync failed");
    EXPECT_EQ(Joined(placed[0].lines), text) << "room for the whole text";
    if (box.where == Below) {
      EXPECT_LE(placed[0].top, box.bottom);
    }
    if (box.where == Above) {
      EXPECT_GE(placed[0].bottom, box.top);
    }
    if (box.where == Corner) {
      EXPECT_DOUBLE_EQ(placed[0].top, 900 - 18);
    }
  }
  // Waiting far past their time, they are still there for the player.
  for (int second = 0; second < 20; ++second) {
    desk_.Advance(1.0);
    desk_.ostrel.ExpireNotifications();
    ASSERT_TRUE(Placed().empty());
  }
  desk_.ostrel.SetNotificationKeepClear(0, 0, 0, 0);
  const std::vector<Ostrel::NotificationPlacement> after = Placed();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_DOUBLE_EQ(after[0].top, 900 - 18);
  EXPECT_EQ(Joined(after[0].lines), text);
}

// An older toast that newer ones leave out, or cut to the room they leave,
// waits: its time runs once it shows whole. The newest, cut by the screen's
// height alone, goes in its time.
TEST_F(NotificationPlacementTest, AnOlderToastWaitsUntilItShowsWhole) {
  const struct {
    const char* name;
    int newerWords;
  } cases[] = {{"left out below a toast taller than the screen", 600}, {"cut to the room below", 380}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    desk_.ostrel.ClearNotifications();
    const std::string older = LongText(60);
    desk_.ostrel.PushNotification(NotifyInfo, "Older", older, 5000);
    desk_.ostrel.PushNotification(NotifyWarning, "Newer", LongText(c.newerWords), 5000);
    const auto olderWhole = [&](const std::vector<Ostrel::NotificationPlacement>& placed) {
      return std::any_of(placed.begin(), placed.end(), [&](const Ostrel::NotificationPlacement& toast) {
        return toast.title == "Older" && Joined(toast.lines) == older;
      });
    };
    ASSERT_FALSE(olderWhole(Placed())) << "the newer toast leaves it no room";
    int secondsWhole = 0;
    for (int second = 0; second < 30; ++second) {
      desk_.ostrel.ExpireNotifications();
      if (olderWhole(Placed())) ++secondsWhole;
    }
    EXPECT_GE(secondsWhole, 4);
    EXPECT_TRUE(desk_.ostrel.Notifications().Entries().empty()) << "each went in its time once read";
  }
}
