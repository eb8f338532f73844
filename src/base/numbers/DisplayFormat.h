#pragma once

#include <string>
#include <string_view>

// Display patterns of the numeric fields, the grids and the report, such as
// ",0.00;-,0.00". Always "," for thousands and "." for decimals, whatever the
// user's locale.
namespace DisplayFormat {

// Renders value with a picture such as ",0.00;-,0.00": sections for positive;negative(;zero),
// "," anywhere in the integer part = thousands grouping with ",", "0" = forced digit, "#" =
// optional digit, "." = decimal point, text in single or double quotes and any other character
// (such as "%", "(", ")", "-") literal. Rounding is half away from zero on the decimal digits of
// the 15-significant-digit text of the value. The negative section, when present, gets the
// absolute value (its own "-" or "(" are literals); with one section a negative value gets a
// leading "-". A value that rounds to zero in the negative section uses the first section
// (no "-0.0"). Output never depends on the locale.
std::string formatFloat(std::string_view picture, double value);

} // namespace DisplayFormat
