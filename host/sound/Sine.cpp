#include "Sine.h"

#include <array>
#include <cmath>

namespace nalto::modhost {

namespace {

// π to the 15 digits the sound was first made with: every voice's samples follow from it.
constexpr double kPi = 3.14159265358979;

}  // namespace

// The points come from the C library's sin at run time, as the sound's samples always have; a
// compiler that works them out itself rounds a few of them the other way.
const double* Sine::cycle() {
  static const std::array<double, kTableSize + 1> table = [] {
    std::array<double, kTableSize + 1> points{};
    volatile double runTime = 1.0 / kTableSize;
    const double step = runTime;
    for (uint32_t i = 0; i <= kTableSize; ++i) points[i] = std::sin(2 * kPi * i * step);
    return points;
  }();
  return table.data();
}

}  // namespace nalto::modhost
