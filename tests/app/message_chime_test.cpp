// Each test runs in its own process under ctest; run directly, the test
// without an audio device comes first, before any test opens SDL audio.

#include "app/lobby_window/message_chime.h"

#include <SDL2/SDL.h>

#include <cmath>

#include <gtest/gtest.h>

#include "app/lobby_window/palvestrine_window.h"
#include "tests/support/lobby_home.h"

using namespace palvestrine;

TEST(MessageChimeTest, WithoutAnAudioDeviceTheWindowLogsWhy) {
  ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  std::string error;
  ChimePlayer player;
  EXPECT_FALSE(player.Play(0.0, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(player.OpenDevices().empty());

  // SDL's events, without its audio: a device change can be told.
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
  test::LobbyHome home;
  PalvestrineWindow window;
  const std::string said =
      "private message sound unavailable: " + error + " (not tried again until an audio device is added or removed)";
  // A flood of private messages: said once, not tried for each.
  for (int i = 0; i < 5; ++i) window.PlayPrivateMessageChime();
  ASSERT_EQ(window.client.lobbyState.protocolLog.size(), 1u);
  EXPECT_EQ(window.client.lobbyState.protocolLog[0].text, said);
  EXPECT_TRUE(window.chime.Unavailable());

  // A device added: tried again (and said again, as it still fails).
  SDL_Event added{};
  added.type = SDL_AUDIODEVICEADDED;
  ASSERT_EQ(SDL_PushEvent(&added), 1) << SDL_GetError();
  EXPECT_FALSE(window.chime.Unavailable());
  for (int i = 0; i < 5; ++i) window.PlayPrivateMessageChime();
  ASSERT_EQ(window.client.lobbyState.protocolLog.size(), 2u);
  EXPECT_EQ(window.client.lobbyState.protocolLog[1].text, said);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST(MessageChimeTest, ThreeBeepsWithGaps) {
  const std::vector<float> samples = MakeChimeSamples(44100);
  const size_t beep = 3675, gap = 2205;
  ASSERT_EQ(samples.size(), 3 * beep + 2 * gap);
  const double pi = std::acos(-1.0);
  for (size_t b = 0; b < 3; ++b) {
    const size_t start = b * (beep + gap);
    EXPECT_EQ(samples[start], 0.0f);  // the attack starts from silence
    const size_t t = 1000;
    const double expected = std::sin(2 * pi * 880 * t / 44100.0) * 0.22;  // past the attack, before the release
    EXPECT_NEAR(samples[start + t], expected, 1e-6);
    EXPECT_NEAR(samples[start + beep - 551], std::sin(2 * pi * 880 * (beep - 551) / 44100.0) * 0.22 * 0.5, 1e-6);
    if (b < 2) {
      for (size_t i = start + beep; i < start + beep + gap; ++i) ASSERT_EQ(samples[i], 0.0f);
    }
  }
  float peak = 0;
  for (const float s : samples) peak = std::max(peak, std::fabs(s));
  EXPECT_LE(peak, 0.22f);
  EXPECT_GT(peak, 0.2f);
  // Very low rates keep one-sample beeps and gaps.
  EXPECT_EQ(MakeChimeSamples(20).size(), 5u);
}

TEST(MessageChimeTest, TheDefaultDeviceTakesTheChime) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();  // the dummy driver in tests
  std::string error;
  ChimePlayer player;
  ASSERT_TRUE(player.Play(10.0, &error)) << error;
  const std::vector<uint32_t> first = player.OpenDevices();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(SDL_GetAudioDeviceStatus(first[0]), SDL_AUDIO_PLAYING);

  // The device is closed once its chime has ended, not before.
  player.CloseFinished(10.3);
  EXPECT_EQ(player.OpenDevices(), first);
  player.CloseFinished(10.4);
  EXPECT_TRUE(player.OpenDevices().empty());
  EXPECT_EQ(SDL_GetAudioDeviceStatus(first[0]), SDL_AUDIO_STOPPED) << "closed";

  // The dummy driver has one device: the next chime can only open because
  // the first one was closed.
  ASSERT_TRUE(player.Play(11.0, &error)) << error;
  const std::vector<uint32_t> second = player.OpenDevices();
  ASSERT_EQ(second.size(), 1u);
  player.CloseAll();
  EXPECT_TRUE(player.OpenDevices().empty());
  EXPECT_EQ(SDL_GetAudioDeviceStatus(second[0]), SDL_AUDIO_STOPPED);
}

// A playback output that can open any number of devices (SDL's dummy driver
// opens one at a time).
struct CountingOutput {
  static inline uint32_t opened = 0;
  static inline std::vector<uint32_t> closed;
  static ChimePlayer::Output Make() {
    opened = 0;
    closed.clear();
    ChimePlayer::Output output{};
    output.open = [](int* rate, std::string*) -> uint32_t {
      *rate = 44100;
      return ++opened;
    };
    output.play = [](uint32_t, const std::vector<float>& samples) { ASSERT_EQ(samples.size(), 3 * 3675u + 2 * 2205u); };
    output.close = [](uint32_t device) { closed.push_back(device); };
    return output;
  }
};

TEST(MessageChimeTest, AFloodOfChimesOpensTwoDevicesAtATime) {
  ChimePlayer player(CountingOutput::Make());
  std::string error;
  // A hundred private messages within one chime's length: two overlap, the
  // rest are heard in them.
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(player.Play(10.0 + i * 0.003, &error)) << error;
  EXPECT_EQ(CountingOutput::opened, ChimePlayer::kMaxSounding);
  EXPECT_EQ(player.OpenDevices(), (std::vector<uint32_t>{1, 2}));

  // Once the first has ended, the next chime opens a device again.
  player.CloseFinished(10.36);
  EXPECT_EQ(CountingOutput::closed, (std::vector<uint32_t>{1}));
  ASSERT_TRUE(player.Play(10.37, &error));
  EXPECT_EQ(player.OpenDevices(), (std::vector<uint32_t>{2, 3}));
  player.CloseAll();
  EXPECT_EQ(CountingOutput::closed, (std::vector<uint32_t>{1, 2, 3}));
}

// An output whose devices do not open until told to.
struct FailingOutput {
  static inline int tried = 0;
  static inline bool opens = false;
  static ChimePlayer::Output Make() {
    tried = 0;
    opens = false;
    ChimePlayer::Output output{};
    output.open = [](int* rate, std::string* error) -> uint32_t {
      ++tried;
      *rate = 44100;
      if (opens) return 7;
      *error = "no device";
      return 0;
    };
    output.play = [](uint32_t, const std::vector<float>&) {};
    output.close = [](uint32_t) {};
    return output;
  }
};

TEST(MessageChimeTest, ADeviceThatDoesNotOpenIsTriedAgainOnlyOnceTheDevicesChange) {
  ChimePlayer player(FailingOutput::Make());
  std::string error;
  EXPECT_FALSE(player.Play(1.0, &error));
  EXPECT_EQ(error, "no device");
  EXPECT_TRUE(player.Unavailable());
  error.clear();
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(player.Play(2.0 + i, &error));
  EXPECT_EQ(FailingOutput::tried, 1);
  EXPECT_EQ(error, "");

  FailingOutput::opens = true;
  EXPECT_FALSE(player.Play(200.0, &error)) << "nothing said the devices changed";
  player.DevicesChanged();
  EXPECT_TRUE(player.Play(201.0, &error));
  EXPECT_EQ(FailingOutput::tried, 2);
  EXPECT_EQ(player.OpenDevices(), (std::vector<uint32_t>{7}));
}

TEST(MessageChimeTest, TheWindowClosesItsChimeBeforeTheAudioGoes) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
  test::LobbyHome home;
  PalvestrineWindow window;
  double now = 50.0;
  window.SetClock([&now] { return now; });
  window.PlayPrivateMessageChime();
  const std::vector<uint32_t> devices = window.chime.OpenDevices();
  ASSERT_EQ(devices.size(), 1u);
  window.Deinit();
  // Straight after: nothing left playing for SDL's shutdown to meet.
  for (const uint32_t device : devices) EXPECT_EQ(SDL_GetAudioDeviceStatus(device), SDL_AUDIO_STOPPED);
  EXPECT_TRUE(window.chime.OpenDevices().empty());
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
