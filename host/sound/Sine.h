// A sine oscillator read from a table of one cycle with linear interpolation between its points,
// as small as a voice needs and built for every platform the sound runs on (natively for modhost,
// WebAssembly for the playground). A table rather than std::sin per sample keeps the voices cheap
// on the audio thread and makes every platform read the same numbers.
#pragma once

#include <cstdint>

namespace nalto::modhost {

class Sine {
 public:
  static constexpr uint32_t kTableSize = 2048;

  // The next sample, then a step on by the frequency.
  double tick() {
    while (position_ < 0.0) position_ += kTableSize;
    while (position_ >= kTableSize) position_ -= kTableSize;
    const auto index = static_cast<uint32_t>(position_);
    const double fraction = position_ - index;
    const double* table = cycle();
    double out = table[index];
    out += fraction * (table[index + 1] - out);
    position_ += step_;
    return out;
  }
  void setFrequency(double frequency, double sampleRate) {
    step_ = kTableSize * frequency / sampleRate;
  }
  void reset() { position_ = 0.0; }  // back to the start of the cycle, where it is 0

 private:
  static const double* cycle();  // kTableSize + 1 points, the last one the first again

  double position_ = 0.0;  // in table points
  double step_ = 1.0;      // table points per sample
};

}  // namespace nalto::modhost
