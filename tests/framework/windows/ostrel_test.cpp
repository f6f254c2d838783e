#include "framework/windows/ostrel.h"

#include <SDL2/SDL_timer.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Records the calls of its life cycle into a shared journal.
class JournalWindow : public GLWindow {
 public:
  JournalWindow(std::vector<std::string>* journal) : journal_(journal) {}
  ~JournalWindow() override { journal_->push_back("delete " + tag); }
  bool Init() override {
    GLWindow::Init();
    journal_->push_back("init " + std::to_string(id));
    return true;
  }
  void Deinit() override {
    journal_->push_back("deinit " + tag);
    GLWindow::Deinit();
  }
  std::string tag;

 private:
  std::vector<std::string>* journal_;
};

class JournalChild : public GLChildWindow {
 public:
  JournalChild(std::vector<std::string>* journal, std::string tag) : journal_(journal), tag_(std::move(tag)) {}
  bool Init() override {
    journal_->push_back("child init " + tag_);
    return true;
  }
  void Deinit() override { journal_->push_back("child deinit " + tag_); }

 private:
  std::vector<std::string>* journal_;
  std::string tag_;
};

}  // namespace

TEST(OstrelTest, ReplacingAWindowDeinitsTheOldOneBeforeStoringAndInitsTheNewOneLast) {
  std::vector<std::string> journal;
  Ostrel ostrel;
  JournalWindow* first = ostrel.CreateWindow<JournalWindow>(3, &journal);
  first->tag = "first";
  EXPECT_EQ(first->id, 3);
  EXPECT_EQ(first->name, "WindowID = 3");
  JournalWindow* second = ostrel.CreateWindow<JournalWindow>(3, &journal);
  second->tag = "second";
  EXPECT_EQ(journal, (std::vector<std::string>{"init 3", "deinit first", "delete first", "init 3"}));
  EXPECT_EQ(ostrel.FindWindow(3), second);
  EXPECT_EQ(ostrel.FindWindow(4), nullptr);
  EXPECT_TRUE(ostrel.zOrder.empty());  // the caller places the window

  journal.clear();
  ostrel.Init();
  ostrel.CloseAllWindows();
  EXPECT_EQ(journal, (std::vector<std::string>{"deinit second", "delete second"}));
  EXPECT_TRUE(ostrel.windows.empty());
  EXPECT_EQ(ostrel.clickTimer, nullptr);
}

TEST(OstrelTest, AddingAChildUnderAUsedIdReplacesIt) {
  std::vector<std::string> journal;
  GLWindow window(1);
  window.AddChild<JournalChild>(0, &journal, "a");
  JournalChild* b = window.AddChild<JournalChild>(0, &journal, "b");
  EXPECT_EQ(journal, (std::vector<std::string>{"child init a", "child deinit a", "child init b"}));
  EXPECT_EQ(window.FindChild(0), b);
  EXPECT_EQ(b->parent, &window);
  window.Deinit();
  EXPECT_EQ(journal.back(), "child deinit b");
  EXPECT_TRUE(window.children.empty());
}

TEST(OstrelTest, TheFocusedWindowIsTheFrontmostEligibleOneWithAFocusedSelfOrChild) {
  std::vector<std::string> journal;
  Ostrel ostrel;
  auto* back = ostrel.CreateWindow<JournalWindow>(1, &journal);
  auto* front = ostrel.CreateWindow<JournalWindow>(2, &journal);
  auto* hidden = ostrel.CreateWindow<JournalWindow>(3, &journal);
  ostrel.zOrder = {3, 2, 1};
  EXPECT_EQ(ostrel.FindFocusedWindow(), nullptr);
  hidden->focused = true;
  hidden->visible = false;
  back->focused = true;
  EXPECT_EQ(ostrel.FindFocusedWindow(), back);
  front->AddChild<JournalChild>(5, &journal, "c")->focused = true;
  EXPECT_EQ(ostrel.FindFocusedWindow(), front);
  front->iconified = true;
  EXPECT_EQ(ostrel.FindFocusedWindow(), back);
}

TEST(OstrelTest, NotificationsKeepTheNewestFourAndLiveAtLeast250Ms) {
  Ostrel ostrel;
  for (int i = 1; i <= 5; ++i) ostrel.PushNotification(i % 4, "title " + std::to_string(i), "text", i == 5 ? 0 : 60000);
  ASSERT_EQ(ostrel.notifications.size(), 4u);
  EXPECT_EQ(ostrel.notifications.front().number, 2u);
  EXPECT_EQ(ostrel.notifications.back().number, 5u);
  EXPECT_EQ(ostrel.notifications.back().title, "title 5");
  EXPECT_EQ(ostrel.notifications.back().level, 1);
  EXPECT_EQ(ostrel.notifications.back().duration, 250u);

  ostrel.notifications[0].created = SDL_GetTicks64() + 100000;  // stamped in the future: stays
  ostrel.notifications[1].created = 0;  // expired once a millisecond has passed
  ostrel.notifications[1].duration = 0;
  ostrel.notifications[3].duration = 60000;
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ostrel.ExpireNotifications();
  std::vector<uint64_t> left;
  for (const auto& n : ostrel.notifications) left.push_back(n.number);
  EXPECT_EQ(left, (std::vector<uint64_t>{2, 4, 5}));
}
