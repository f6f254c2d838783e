// When the main loop collects a frame: after a request, at the moment an
// animation asked for, and at the latest after the recheck interval; never
// otherwise.

#include "framework/render/redraw_schedule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace {

// The schedule counts in nanoseconds and the rows in milliseconds, so 530 * kMs is a wait of
// 530'000'000 ns.
constexpr int64_t kMs = 1'000'000;

// Rows one millisecond apart pin a moment from both sides: 1999 and 2000 for the recheck, 1529 and
// 1530 for the blink, 1199 and 1200 for the earliest deadline.
TEST(RedrawScheduleTest, AFrameIsDueOnlyWhenSomethingAskedForIt) {
  struct Row {
    std::string what;
    // Runs while the frame at 1000 ms is collected, then after it.
    std::function<void(RedrawSchedule&)> during;
    std::function<void(RedrawSchedule&)> after;
    // A time on the same clock as the frame at 1000 ms, not a delay after it: a wait of 200 ms is
    // due at 1200.
    int64_t at;  // ms
    bool due;
  } rows[] = {
      {"nothing asked, soon after", [](RedrawSchedule&) {}, [](RedrawSchedule&) {}, 1008, false},
      {"nothing asked, just before the recheck", [](RedrawSchedule&) {}, [](RedrawSchedule&) {}, 1999, false},
      {"nothing asked, at the recheck", [](RedrawSchedule&) {}, [](RedrawSchedule&) {}, 2000, true},
      {"an event after the frame", [](RedrawSchedule&) {}, [](RedrawSchedule& s) { s.Request(); }, 1001, true},
      {"a request while collecting stays for the next frame", [](RedrawSchedule& s) { s.Request(); },
       [](RedrawSchedule&) {}, 1001, true},
      {"an animation of every frame", [](RedrawSchedule& s) { s.RedrawIn(0); }, [](RedrawSchedule&) {}, 1001, true},
      {"a negative wait is the next frame", [](RedrawSchedule& s) { s.RedrawIn(-5 * kMs); }, [](RedrawSchedule&) {},
       1001, true},
      {"a caret blink before its turn", [](RedrawSchedule& s) { s.RedrawIn(530 * kMs); }, [](RedrawSchedule&) {}, 1529,
       false},
      {"a caret blink at its turn", [](RedrawSchedule& s) { s.RedrawIn(530 * kMs); }, [](RedrawSchedule&) {}, 1530,
       true},
      {"the earliest of two deadlines",
       [](RedrawSchedule& s) {
         // The shortest wait stands in the middle, so a schedule that kept just the first or just
         // the last deadline would fail this row.
         s.RedrawIn(500 * kMs);
         s.RedrawIn(200 * kMs);
         s.RedrawIn(800 * kMs);
       },
       [](RedrawSchedule&) {}, 1200, true},
      {"before the earliest of two deadlines",
       [](RedrawSchedule& s) {
         s.RedrawIn(500 * kMs);
         s.RedrawIn(200 * kMs);
       },
       [](RedrawSchedule&) {}, 1199, false},
  };
  for (const Row& row : rows) {
    RedrawSchedule schedule;
    EXPECT_TRUE(schedule.Due(0)) << row.what << ": the first frame is always collected";
    // RedrawIn is given no current time: its waits count from the time passed here, so this comes
    // before `during`.
    schedule.Collecting(1000 * kMs);
    row.during(schedule);
    row.after(schedule);
    EXPECT_EQ(schedule.Due(row.at * kMs), row.due) << row.what;
  }
}

TEST(RedrawScheduleTest, CollectingServesWhatWasAskedBefore) {
  RedrawSchedule schedule;
  // Takes the first frame, which is due without being asked for; Due(1) below can then be true
  // only through the two calls that follow.
  schedule.Collecting(0);
  schedule.RedrawIn(0);
  schedule.Request();
  ASSERT_TRUE(schedule.Due(1));
  schedule.Collecting(8 * kMs);
  // 9 ms is long before the recheck, so only a leftover deadline or request could make a frame
  // due.
  EXPECT_FALSE(schedule.Due(9 * kMs)) << "the deadline and the request of the last frame are spent";
  EXPECT_FALSE(schedule.Requested());
  EXPECT_EQ(schedule.RecheckAt(), 8 * kMs + RedrawSchedule::kRecheckNs);
}

}  // namespace
