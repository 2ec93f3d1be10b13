// Text for the pictures modhost draws: numbers written the same way on every platform, escaped
// text, and how wide a text will be, so that a label is placed where it fits instead of being cut.
#pragma once

#include <string>
#include <vector>

namespace nalto::modhost {

// `value` with a fixed number of decimals; never locale-dependent.
std::string fixed(double value, int decimals = 1);
// At most four significant digits: "0.5", "120", "1.234e+04".
std::string shortNumber(double value);
// Safe inside an element or an attribute value.
std::string escaped(const std::string& text);

// The width of `text` (UTF-8) at `fontSize` in the pictures' font, from its advance widths; no
// narrower than the text will be in any of the fonts the pictures name. `spacing` is the
// letter-spacing, added after every character.
double textWidth(const std::string& text, double fontSize, bool bold = false, double spacing = 0.0);

// `text` shortened at its end with "…" until it is no wider than `width`; "" if not even its
// first character and the ellipsis fit.
std::string shortenedTo(const std::string& text, double width, double fontSize, bool bold = false);

// `text` broken at spaces into lines no wider than `width`; a word wider than that is shortened.
std::vector<std::string> wrapped(const std::string& text, double width, double fontSize,
                                 bool bold = false);

}  // namespace nalto::modhost
