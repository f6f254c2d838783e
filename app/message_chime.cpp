/*
 * Synthesises three short beeps as mono float samples and queues them whole on a newly opened SDL
 * audio device. A detached thread closes the device after a fixed delay, so the caller does not
 * wait for the sound.
 */
#include "app/message_chime.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>
#include <thread>

namespace palvestrine {

std::vector<float> MakeChimeSamples(int rate) {
  // At 44100 Hz a beep is 3675 samples and a gap 2205, so the whole is 15435 samples or 350 ms.
  // The delay in PlayChime must stay longer than that.
  const int beep = rate / 12 < 2 ? 1 : rate / 12;
  const int gap = rate / 20 < 2 ? 1 : rate / 20;
  std::vector<float> samples(static_cast<size_t>(3 * beep + 2 * gap), 0.0f);
  const double pi = std::acos(-1.0);
  for (int b = 0; b < 3; ++b) {
    const size_t start = static_cast<size_t>(b) * static_cast<size_t>(beep + gap);
    for (int t = 0; t < beep; ++t) {
      // The ramps at both ends of a beep avoid clicks.
      const double attack = std::min(t / 512.0, 1.0);
      const double release = std::min((beep - t) / 1102.0, 1.0);
      samples[start + static_cast<size_t>(t)] =
          static_cast<float>(std::sin(2.0 * pi * 880.0 * t / rate) * attack * release * 0.22);
    }
  }
  return samples;
}

bool PlayChime(std::string* error) {
  SDL_AudioSpec wanted{};
  wanted.freq = 44100;
  wanted.format = AUDIO_F32LSB;
  wanted.channels = 1;
  wanted.samples = 512;
  SDL_AudioSpec obtained{};
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (device == 0) {
    if (error) *error = SDL_GetError();
    return false;
  }
  const std::vector<float> samples = MakeChimeSamples(obtained.freq);
  SDL_ClearQueuedAudio(device);
  SDL_QueueAudio(device, samples.data(), static_cast<Uint32>(samples.size() * sizeof(float)));
  SDL_PauseAudioDevice(device, 0);
  try {
    std::thread([device] {
      std::this_thread::sleep_for(std::chrono::milliseconds(360));
      SDL_CloseAudioDevice(device);
    }).detach();
  } catch (const std::system_error& e) {
    // No thread exists to close the device in this case.
    SDL_CloseAudioDevice(device);
    if (error) *error = e.what();
    return false;
  }
  return true;
}

}  // namespace palvestrine
