#pragma once

#include <optional>
#include <string>
#include <string_view>

// The program's one number format: "." as decimal separator, no thousands
// separator, 15 significant digits. Every number spliced into an expression,
// every evaluator result and every rounding step goes through these functions,
// so they never consult the C or Qt locale.
namespace NumberText {

// Writes v by the 15-significant-digit rule: fixed notation for decimal
// exponents -3..15 ("40", "0.45", "0.0001"), otherwise scientific ("1E-5",
// "1.25E-5", "2E20"); INF, -INF, NAN for values that are not finite.
std::string floatToText(double v);

// Appends the text of v to out; the allocation-free form of FloatToText.
void appendFloatText(std::string& out, double v);

// Strict reading: exactly what FloatToText writes (an optional "-", digits, an
// optional "." with digits, an optional "E" with optional "-" and digits, or
// INF/-INF/NAN). Anything else, including a thousands separator, is nullopt.
std::optional<double> textToFloat(std::string_view text);

enum class DecimalResult { Ok, Overflow, Underflow };

// Converts a decimal number whose form the caller has already checked: an
// optional sign, digits with an optional "." and fraction, an optional
// exponent. Correctly rounded; an underflow gives 0.
DecimalResult decimalToDouble(std::string_view text, double& out);

// Round trip through the text form: v rounded to 15 significant digits.
double roundTo15(double v);

} // namespace NumberText
