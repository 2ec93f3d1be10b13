#include "TimeAxis.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "SvgText.h"

namespace nalto::modhost {

namespace {

// A step of 1, 2 or 5 times a power of ten, giving at most ten ticks over `span`.
double tickStep(double span) {
  const double raw = span / 10.0;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double factor : {1.0, 2.0, 5.0})
    if (factor * power >= raw) return factor * power;
  return 10.0 * power;
}

int decimalsOf(double step) {
  return std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 6);
}

// "1.5", "250", "0.02": at most six decimals, none that are zeros at the end.
std::string plainNumber(double value) {
  std::string text = fixed(value, 6);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text == "-0" ? "0" : text;
}

// A label centred under its tick, or ending at the page's edge where it would reach past it.
void tickLabel(DiagramPage& page, double at, double y, double size, const char* fill,
               const std::string& text) {
  const double half = textWidth(text, size) / 2.0;
  if (at + half <= kPageWidth - 4.0)
    page.text(at, y, size, fill, text, "text-anchor=\"middle\"");
  else
    page.text(kPageWidth - 4.0, y, size, fill, text, "text-anchor=\"end\"");
}

}  // namespace

void drawTimeAxis(DiagramPage& page, double sampleRate, double top) {
  const TimeWindow& window = page.window();
  const bool milliseconds = static_cast<double>(window.length()) < sampleRate;
  const double unit = milliseconds ? sampleRate / 1000.0 : sampleRate;  // samples per unit
  const char* unitName = milliseconds ? " ms" : " s";
  // No step below one sample.
  const double step = std::max(tickStep(static_cast<double>(window.length()) / unit), 1.0 / unit);
  std::ostringstream& svg = page.svg();
  svg << "<line x1=\"" << kPlotLeft << "\" x2=\"" << kPlotRight << "\" y1=\"" << fixed(top)
      << "\" y2=\"" << fixed(top) << "\" stroke=\"#444\"/>\n";
  const double first = std::ceil(static_cast<double>(window.from()) / unit / step - 1e-9) + 0.0;
  const double last = static_cast<double>(window.to()) / unit / step + 1e-9;
  for (double n = first; n <= last; n += 1.0) {
    const double t = n * step;
    const auto clock = static_cast<int64_t>(std::llround(t * unit));
    const double at = page.x(clock);
    svg << "<line x1=\"" << fixed(at) << "\" x2=\"" << fixed(at) << "\" y1=\"" << fixed(top)
        << "\" y2=\"" << fixed(top + 5) << "\" stroke=\"#444\"/>\n";
    tickLabel(page, at, top + 19.0, kLabelText, "#222", fixed(t, decimalsOf(step)) + unitName);
    tickLabel(page, at, top + 34.0, kSmallText, "#888", std::to_string(clock));
  }
  page.text(kMargin, top + 19.0, kLabelText, "#222", milliseconds ? "milliseconds" : "seconds");
  page.text(kMargin, top + 34.0, kSmallText, "#888", "samples");
}

std::string durationText(int64_t samples, double sampleRate) {
  const double seconds = static_cast<double>(samples) / sampleRate;
  const std::string count = std::to_string(samples) + (samples == 1 ? " sample" : " samples");
  if (seconds < 1.0) return count + " (" + shortNumber(seconds * 1000.0) + " ms)";
  return (seconds < 1000.0 ? shortNumber(seconds) : fixed(seconds, 0)) + " s (" + count + ")";
}

std::string patchTimeText(int64_t clock, double sampleRate) {
  const double seconds = static_cast<double>(clock) / sampleRate;
  if (clock == 0) return "0s";
  // Seconds with up to three decimals, or milliseconds with up to two, that name the very sample.
  for (const auto& [scale, unit, decimals] : {std::tuple{1.0, "s", 1e3}, {1000.0, "ms", 1e2}}) {
    const double rounded = std::round(seconds * scale * decimals) / decimals;
    if (std::fabs(rounded / scale * sampleRate - static_cast<double>(clock)) < 0.01)
      return plainNumber(rounded) + unit;
  }
  return std::to_string(clock) + "smp";
}

}  // namespace nalto::modhost
