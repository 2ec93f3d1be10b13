#include "SvgText.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace nalto::modhost {

namespace {

// Advance widths of the printable ASCII characters, from space to '~', in thousandths of an em,
// of DejaVu Sans, the widest of the pictures' fonts.
constexpr int16_t kRegular[95] = {
    318, 401, 460, 838, 636, 950, 780, 275, 390, 390, 500, 838, 318, 361,  318, 337, 636, 636, 636,
    636, 636, 636, 636, 636, 636, 636, 337, 337, 838, 838, 838, 531, 1000, 684, 686, 698, 770, 632,
    575, 775, 752, 295, 295, 656, 557, 863, 748, 787, 603, 787, 695, 635,  611, 732, 684, 989, 685,
    611, 685, 390, 337, 390, 838, 500, 500, 613, 635, 550, 635, 615, 352,  635, 634, 278, 278, 579,
    278, 974, 634, 612, 635, 635, 411, 521, 392, 634, 592, 818, 592, 592,  525, 636, 337, 636, 838};
constexpr int16_t kBold[95] = {
    348,  456, 521, 838, 696, 1002, 872, 306,  457, 457, 523, 838, 380, 415,  380, 365,
    696,  696, 696, 696, 696, 696,  696, 696,  696, 696, 400, 400, 838, 838,  838, 580,
    1000, 774, 762, 734, 830, 683,  683, 821,  837, 372, 372, 775, 637, 995,  837, 850,
    733,  850, 770, 720, 682, 812,  774, 1103, 771, 724, 725, 457, 365, 457,  838, 500,
    500,  675, 716, 593, 716, 678,  435, 716,  712, 343, 343, 665, 343, 1042, 712, 687,
    716,  716, 493, 595, 478, 712,  652, 924,  645, 652, 582, 712, 365, 712,  838};
// Any other character (·, →, −, …, letters with accents) is taken as wide as the widest.
constexpr int16_t kOther = 1000;

bool startsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

double characterWidth(const std::string& text, size_t at, bool bold) {
  const auto c = static_cast<unsigned char>(text[at]);
  if (c < 32 || c > 126) return kOther;
  return (bold ? kBold : kRegular)[c - 32];
}

// The width of `characters` characters of `thousandths` thousandths of an em in all.
double widthOf(double thousandths, double characters, double fontSize, double spacing) {
  return thousandths * fontSize / 1000.0 + characters * spacing;
}

// The ellipsis "…" is no ASCII character.
constexpr double kEllipsis = kOther;

}  // namespace

std::string fixed(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string shortNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", value);
  return text;
}

std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

double textWidth(const std::string& text, double fontSize, bool bold, double spacing) {
  double thousandths = 0.0;
  double characters = 0.0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!startsCharacter(text[i])) continue;
    thousandths += characterWidth(text, i, bold);
    characters += 1.0;
  }
  return widthOf(thousandths, characters, fontSize, spacing);
}

// Measures each of the text's prefixes once, however long the text, so that shortening a long
// title takes no longer than reading it.
std::string shortenedTo(const std::string& text, double width, double fontSize, bool bold) {
  if (textWidth(text, fontSize, bold) <= width) return text;
  std::vector<size_t> starts;  // where each character starts
  std::vector<double> before;  // the thousandths of em of the characters before it
  double thousandths = 0.0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!startsCharacter(text[i])) continue;
    starts.push_back(i);
    before.push_back(thousandths);
    thousandths += characterWidth(text, i, bold);
  }
  for (size_t k = starts.size(); k-- > 0;) {
    const size_t end = starts[k];
    // Not a space just before the ellipsis: "tempo…", not "tempo …".
    if (end == 0 || text[end - 1] == ' ') continue;
    const double kept = widthOf(before[k] + kEllipsis, static_cast<double>(k) + 1.0, fontSize, 0.0);
    if (kept <= width) return text.substr(0, end) + "…";
  }
  return "";
}

std::vector<std::string> wrapped(const std::string& text, double width, double fontSize,
                                 bool bold) {
  std::vector<std::string> lines(1);
  size_t at = 0;
  while (at <= text.size()) {
    const size_t space = std::min(text.find(' ', at), text.size());
    const std::string word = text.substr(at, space - at);
    const std::string longer = lines.back().empty() ? word : lines.back() + " " + word;
    if (lines.back().empty() || textWidth(longer, fontSize, bold) <= width)
      lines.back() = longer;
    else
      lines.push_back(word);
    at = space + 1;
  }
  for (std::string& line : lines) line = shortenedTo(line, width, fontSize, bold);
  return lines;
}

}  // namespace nalto::modhost
