// The server's announcements as the window keeps their toasts: a flood's
// first ones are still on screen when the toast saying the rest are logged
// comes up.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/lobby_window/lobby_window_fixture.h"

using namespace palvestrine;

TEST_F(LobbyWindowTest, AFloodsFirstAnnouncementStaysBesideTheOneSayingTheRestAreLogged) {
  LogIn();
  const std::vector<std::string> kinds = {"SERVERMSG", "BROADCAST", "SERVERMSGBOX"};
  for (const std::string& kind : kinds) {
    SCOPED_TRACE(kind);
    now += 60.0;
    core.ostrel().ClearNotifications();
    // The first, second and third of a flood, then many more.
    for (int i = 0; i < 50; ++i) Feed({kind + " flood " + std::to_string(i)});
    std::vector<std::string> titles, texts;
    for (const Ostrel::Notification& note : Notes()) {
      titles.push_back(note.title);
      texts.push_back(note.text);
    }
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.back(), "More server messages");
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts.front(), "flood 0");
    EXPECT_EQ(texts[texts.size() - 2], "flood " + std::to_string(texts.size() - 2));
  }
}
