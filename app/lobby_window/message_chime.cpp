/*
 * Synthesises a chime as float samples and plays it through a replaceable set of device functions.
 * Play opens a device for the chime, makes the samples at the rate that device reports and records
 * when it may be closed. No timer closes it, so the owner has to keep calling CloseFinished.
 */
#include "app/lobby_window/message_chime.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

namespace palvestrine {

std::vector<float> MakeChimeSamples(int rate) {
  // At 44100 Hz a beep is 3675 samples and a gap 2205, so the buffer holds 3 * 3675 + 2 * 2205 =
  // 15435 samples, or 0.35 s.
  const int beep = rate / 12 < 2 ? 1 : rate / 12;
  const int gap = rate / 20 < 2 ? 1 : rate / 20;
  std::vector<float> samples(static_cast<size_t>(3 * beep + 2 * gap), 0.0f);
  const double pi = std::acos(-1.0);
  for (int b = 0; b < 3; ++b) {
    const size_t start = static_cast<size_t>(b) * static_cast<size_t>(beep + gap);
    for (int t = 0; t < beep; ++t) {
      const double attack = std::min(t / 512.0, 1.0);
      // The last sample of a beep is scaled by at most 1/1102, so the tone fades out instead of
      // stopping with a click.
      const double release = std::min((beep - t) / 1102.0, 1.0);
      samples[start + static_cast<size_t>(t)] =
          static_cast<float>(std::sin(2.0 * pi * 880.0 * t / rate) * attack * release * 0.22);
    }
  }
  return samples;
}

ChimePlayer::Output ChimePlayer::SdlOutput() {
  Output output{};
  output.open = [](int* rate, std::string* error) -> uint32_t {
    SDL_AudioSpec wanted{};
    wanted.freq = 44100;
    wanted.format = AUDIO_F32LSB;
    wanted.channels = 1;
    wanted.samples = 512;
    SDL_AudioSpec obtained{};
    // With no changes allowed SDL converts for the hardware itself, so the samples can stay mono
    // float.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) {
      if (error) *error = SDL_GetError();
      return 0;
    }
    *rate = obtained.freq;
    return device;
  };
  output.play = [](uint32_t device, const std::vector<float>& samples) {
    SDL_ClearQueuedAudio(device);
    SDL_QueueAudio(device, samples.data(), static_cast<Uint32>(samples.size() * sizeof(float)));
    // SDL opens devices paused; without this the queue would never play.
    SDL_PauseAudioDevice(device, 0);
  };
  output.close = [](uint32_t device) { SDL_CloseAudioDevice(device); };
  return output;
}

namespace {

// SDL's event watch: the device list changed.
int WatchDevices(void* player, SDL_Event* event) {
  if (event->type == SDL_AUDIODEVICEADDED || event->type == SDL_AUDIODEVICEREMOVED)
    static_cast<ChimePlayer*>(player)->DevicesChanged();
  return 1;
}

}  // namespace

ChimePlayer::ChimePlayer(Output output) : output_(output) { SDL_AddEventWatch(&WatchDevices, this); }

ChimePlayer::~ChimePlayer() {
  CloseAll();
  SDL_DelEventWatch(&WatchDevices, this);
}

bool ChimePlayer::Play(double now, std::string* error) {
  if (unavailable_) return false;
  // Chimes started at 10.0 and 10.1 end at 10.36 and 10.46: one asked for at 10.2 opens nothing,
  // one at 10.4 does.
  const auto sounding =
      std::count_if(open_.begin(), open_.end(), [now](const OpenDevice& d) { return d.closeAt > now; });
  if (static_cast<size_t>(sounding) >= kMaxSounding) return true;
  int rate = 0;
  const uint32_t device = output_.open(&rate, error);
  if (device == 0) {
    unavailable_ = true;
    return false;
  }
  output_.play(device, MakeChimeSamples(rate));
  open_.push_back({device, now + kCloseAfterSeconds});
  return true;
}

void ChimePlayer::CloseFinished(double now) {
  // Partitioning keeps the finished entries intact behind `done`, so their ids can still be
  // closed, and the stable form keeps the rest oldest first.
  const auto done =
      std::stable_partition(open_.begin(), open_.end(), [now](const OpenDevice& d) { return d.closeAt > now; });
  for (auto it = done; it != open_.end(); ++it) output_.close(it->id);
  open_.erase(done, open_.end());
}

void ChimePlayer::CloseAll() {
  for (const OpenDevice& d : open_) output_.close(d.id);
  open_.clear();
}

std::vector<uint32_t> ChimePlayer::OpenDevices() const {
  std::vector<uint32_t> ids;
  for (const OpenDevice& d : open_) ids.push_back(d.id);
  return ids;
}

}  // namespace palvestrine
