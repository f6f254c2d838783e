#pragma once
// The short three-beep chime of private messages and rings.

#include <string>
#include <vector>

namespace palvestrine {

// Beep, gap, beep, gap, beep at `rate` samples per second: 880 Hz beeps of
// rate/12 samples with a 512-sample attack and a 1102-sample release,
// amplitude 0.22, and gaps of rate/20 samples.
std::vector<float> MakeChimeSamples(int rate);

// Plays the chime on the default audio output and returns at once; a
// detached thread closes the device after 360 ms. False with SDL's error text
// when no device could be opened.
bool PlayChime(std::string* error);

}  // namespace palvestrine
