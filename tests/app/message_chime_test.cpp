// Each test runs in its own process under ctest; run directly, the test
// without an audio device comes first, before any test opens SDL audio.

#include "app/message_chime.h"

#include <SDL2/SDL.h>

#include <cmath>

#include <gtest/gtest.h>

#include "app/lobby_window/palvestrine_window.h"
#include "tests/support/lobby_home.h"

using namespace palvestrine;

TEST(MessageChimeTest, WithoutAnAudioDeviceTheWindowLogsWhy) {
  ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  std::string error;
  EXPECT_FALSE(PlayChime(&error));
  EXPECT_FALSE(error.empty());

  test::LobbyHome home;
  PalvestrineWindow window;
  window.PlayPrivateMessageChime();
  ASSERT_EQ(window.lobbyState.protocolLog.size(), 1u);
  EXPECT_EQ(window.lobbyState.protocolLog[0].text, "private message sound unavailable: " + error);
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
  EXPECT_TRUE(PlayChime(&error)) << error;
}
