#pragma once
// The short three-beep chime of private messages and rings.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace palvestrine {

// Beep, gap, beep, gap, beep at `rate` samples per second: 880 Hz beeps of
// rate/12 samples with a 512-sample attack and a 1102-sample release,
// amplitude 0.22, and gaps of rate/20 samples.
std::vector<float> MakeChimeSamples(int rate);

// Plays chimes on the default audio output and owns the devices they opened
// until they are closed: each is closed by the first CloseFinished after its
// chime ended, and all are closed by CloseAll (or the destructor). The owner
// calls CloseAll before SDL shuts down, so no device outlives the program's
// audio and no thread is involved. Main thread only, but DevicesChanged.
//
// A device that does not open is not tried again at every message: sound is
// unavailable until an audio device is added or removed (SDL's device
// events, watched while the player lives).
class ChimePlayer {
 public:
  // How long a device stays open after the chime started (the chime is 350 ms).
  static constexpr double kCloseAfterSeconds = 0.36;
  // Two chimes in quick succession overlap; a chime asked while this many
  // still sound is heard in them, so a flood of private messages cannot open
  // a device (and its audio thread) for each.
  static constexpr size_t kMaxSounding = 2;

  // Where a chime is played: SDL's default playback device unless a test
  // hands in its own. `open` gives the device id (0 on failure, with the
  // error) and its sample rate, then `play` queues the samples and starts it.
  struct Output {
    uint32_t (*open)(int* rate, std::string* error);
    void (*play)(uint32_t device, const std::vector<float>& samples);
    void (*close)(uint32_t device);
  };
  static Output SdlOutput();

  ChimePlayer() : ChimePlayer(SdlOutput()) {}
  explicit ChimePlayer(Output output);
  ChimePlayer(const ChimePlayer&) = delete;
  ChimePlayer& operator=(const ChimePlayer&) = delete;
  ~ChimePlayer();

  // Opens a device and starts the chime at `now` (seconds); returns at once.
  // True without a new device while kMaxSounding chimes still sound.
  // False with SDL's error text when no device could be opened; then false
  // at once, with no device tried and `error` left alone, until
  // DevicesChanged.
  bool Play(double now, std::string* error);
  // A device failed to open and none was added or removed since.
  bool Unavailable() const { return unavailable_; }
  // An audio device was added or removed: the next chime tries again. Any
  // thread (SDL may report it from its own).
  void DevicesChanged() { unavailable_ = false; }
  // Closes the devices whose chime has ended by `now`.
  void CloseFinished(double now);
  void CloseAll();
  // The SDL ids of the devices still open, oldest first.
  std::vector<uint32_t> OpenDevices() const;

 private:
  struct OpenDevice {
    uint32_t id;
    double closeAt;
  };
  Output output_;
  std::vector<OpenDevice> open_;
  std::atomic<bool> unavailable_{false};
};

}  // namespace palvestrine
