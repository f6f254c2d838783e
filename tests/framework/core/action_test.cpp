// An action runs its call with the control's argument only while it may be
// used.
#include "framework/core/action.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Action, RunsItsCallOnlyWhileItMayBeUsed) {
  std::vector<int> calls;
  bool open = true;
  const Action vote(
      "VoteYes", "Vote Yes", [&](int arg) { calls.push_back(arg); }, [&] { return open; });
  EXPECT_TRUE(vote.Activate(3));
  // The check holds a reference to this flag and is asked again at each use, so the change takes
  // effect on the existing action.
  open = false;
  EXPECT_FALSE(vote.Enabled());
  EXPECT_FALSE(vote.Activate(4)) << "a key or a stale control cannot reach the call";
  open = true;
  EXPECT_TRUE(vote.Activate());
  // The refused 4 left nothing behind, and the call without an argument passed 0.
  EXPECT_EQ(calls, (std::vector<int>{3, 0}));
}

TEST(Action, ANamedCallGetsTheNameItsControlCarries) {
  std::vector<std::string> names;
  const Action select("SelectMirrorRow", "Map",
                      [&](int arg, const std::string& name) { names.push_back(std::to_string(arg) + " " + name); });
  EXPECT_TRUE(select.Activate(2, "Comet_Crater.sd7"));
  EXPECT_TRUE(select.Activate());
  // Without arguments the call gets 0 and an empty name, hence the trailing space in "0 ".
  EXPECT_EQ(names, (std::vector<std::string>{"2 Comet_Crater.sd7", "0 "}));
}

TEST(Action, WithoutACheckItMayAlwaysBeUsed) {
  int calls = 0;
  // With no fourth argument there is no condition to ask.
  const Action leave("LeaveBattle", "Leave", [&](int) { ++calls; });
  EXPECT_TRUE(leave.Enabled());
  EXPECT_TRUE(leave.Activate());
  EXPECT_EQ(calls, 1);
}
