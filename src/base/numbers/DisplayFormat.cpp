#include "numbers/DisplayFormat.h"

#include "numbers/NumberText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace DisplayFormat {

namespace {

bool isQuote(char c) {
    return c == '\'' || c == '"';
}

// Index just past the quoted text that starts at i (or the end of s when the
// closing quote is missing).
size_t skipQuoted(std::string_view s, size_t i) {
    const size_t close = s.find(s[i], i + 1);
    return close == std::string_view::npos ? s.size() : close + 1;
}

// Splits on ";" outside quotes; at most three sections, as the notation has.
int splitSections(std::string_view picture, std::array<std::string_view, 3>& out) {
    int count = 0;
    size_t start = 0;
    for (size_t i = 0; i < picture.size();) {
        if (isQuote(picture[i])) {
            i = skipQuoted(picture, i);
            continue;
        }
        if (picture[i] == ';') {
            out[count++] = picture.substr(start, i - start);
            start = i + 1;
            if (count == 3) return count; // what follows a third ";" has no meaning
        }
        ++i;
    }
    out[count++] = picture.substr(start);
    return count;
}

struct Layout {
    int intPlaces = 0; // "0" and "#" before the decimal point
    int minInt = 0;    // integer places from the first "0" on are forced
    int decPlaces = 0;
    int minDec = 0; // decimal places up to the last "0" are forced
    bool grouping = false;
};

Layout scan(std::string_view sec) {
    Layout l;
    bool afterPoint = false;
    int firstZero = -1;
    for (size_t i = 0; i < sec.size(); ++i) {
        const char c = sec[i];
        if (isQuote(c)) {
            i = skipQuoted(sec, i) - 1;
        } else if (c == '.' && !afterPoint) {
            afterPoint = true;
        } else if (c == '0' || c == '#') {
            if (afterPoint) {
                ++l.decPlaces;
                if (c == '0') l.minDec = l.decPlaces;
            } else {
                if (c == '0' && firstZero < 0) firstZero = l.intPlaces;
                ++l.intPlaces;
            }
        } else if (c == ',' && !afterPoint) {
            l.grouping = true;
        }
    }
    if (firstZero >= 0) l.minInt = l.intPlaces - firstZero;
    return l;
}

// |v| rounded half away from zero to `decimals` places, starting from its
// 15-digit text so that 2.675 (stored as 2.67499999...) shows as 2.68.
struct Rounded {
    std::string intDigits; // no leading zeros; empty for a value below 1
    std::string decDigits; // exactly `decimals` digits
    bool zero = true;
};

Rounded roundAbs(double v, int decimals) {
    const std::string text = NumberText::floatToText(std::fabs(v));
    // Significant digits and the position of the decimal point among them.
    std::string digits;
    const size_t e = text.find('E');
    const std::string_view mant = std::string_view(text).substr(0, e);
    const size_t dot = mant.find('.');
    for (char c : mant)
        if (c != '.') digits += c;
    int point = static_cast<int>(dot == std::string_view::npos ? mant.size() : dot);
    if (e != std::string::npos) {
        int exp10 = 0;
        std::from_chars(text.data() + e + 1, text.data() + text.size(), exp10);
        point += exp10;
    }
    const size_t lead = std::min(digits.find_first_not_of('0'), digits.size());
    digits.erase(0, lead);
    point -= static_cast<int>(lead);

    const int keep = point + decimals;
    if (keep < 0) {
        digits.clear();
    } else if (keep < static_cast<int>(digits.size())) {
        const bool up = digits[keep] >= '5';
        digits.resize(keep);
        if (up) {
            int i = keep - 1;
            while (i >= 0 && digits[i] == '9')
                digits[i--] = '0';
            if (i >= 0) {
                ++digits[i];
            } else {
                digits.insert(digits.begin(), '1');
                ++point;
            }
        }
    }

    Rounded r;
    for (int i = 0; i < point; ++i)
        r.intDigits += i < static_cast<int>(digits.size()) ? digits[i] : '0';
    for (int i = 0; i < decimals; ++i) {
        const int at = point + i;
        r.decDigits += at >= 0 && at < static_cast<int>(digits.size()) ? digits[at] : '0';
    }
    r.zero = digits.find_first_not_of('0') == std::string::npos;
    return r;
}

void appendInt(std::string& out, const std::string& d, size_t from, size_t to, bool grouping) {
    for (size_t i = from; i < to; ++i) {
        out += d[i];
        const size_t left = d.size() - 1 - i;
        if (grouping && left > 0 && left % 3 == 0) out += ',';
    }
}

std::string render(std::string_view sec, const Layout& l, Rounded r) {
    std::string digits = r.intDigits;
    if (static_cast<int>(digits.size()) < l.minInt) digits.insert(0, l.minInt - digits.size(), '0');
    std::string& dec = r.decDigits;
    while (static_cast<int>(dec.size()) > l.minDec && dec.back() == '0')
        dec.pop_back();

    const int n = static_cast<int>(digits.size());
    std::string out;
    bool afterPoint = false;
    int intSeen = 0;
    size_t decSeen = 0;
    for (size_t i = 0; i < sec.size(); ++i) {
        const char c = sec[i];
        if (isQuote(c)) {
            const size_t close = sec.find(c, i + 1);
            if (close == std::string_view::npos) {
                out.append(sec.substr(i + 1));
                break;
            }
            out.append(sec.substr(i + 1, close - i - 1));
            i = close;
        } else if (c == '.' && !afterPoint) {
            afterPoint = true;
            // Without integer places the integer digits still belong before the point.
            if (l.intPlaces == 0) appendInt(out, digits, 0, digits.size(), l.grouping);
            if (!dec.empty()) out += '.';
        } else if ((c == '0' || c == '#') && !afterPoint) {
            // The first place takes every digit the picture has no place for.
            const int first = intSeen == 0 ? 0 : n - (l.intPlaces - intSeen);
            const int last = n - (l.intPlaces - intSeen) + 1;
            if (last > 0) appendInt(out, digits, std::max(first, 0), last, l.grouping);
            ++intSeen;
        } else if (c == '0' || c == '#') {
            if (decSeen < dec.size()) out += dec[decSeen];
            ++decSeen;
        } else if (c == ',' && !afterPoint) {
            // grouping flag, see scan()
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

std::string formatFloat(std::string_view picture, double value) {
    if (!std::isfinite(value) || picture.empty()) return NumberText::floatToText(value);

    std::array<std::string_view, 3> sections;
    const int count = splitSections(picture, sections);
    const bool negative = value < 0;
    const bool ownNegative = negative && count >= 2 && !sections[1].empty();
    const bool hasZero = count == 3 && !sections[2].empty();

    int which = ownNegative ? 1 : 0;
    if (value == 0 && hasZero) which = 2;
    Layout layout = scan(sections[which]);
    Rounded r = roundAbs(value, layout.decPlaces);
    if (r.zero && which != 2) {
        // No "-0.0": a value that shows as zero is a zero.
        which = hasZero ? 2 : 0;
        layout = scan(sections[which]);
        r = roundAbs(0, layout.decPlaces);
        return render(sections[which], layout, r);
    }
    std::string out = render(sections[which], layout, r);
    if (negative && !ownNegative) out.insert(0, 1, '-');
    return out;
}

} // namespace DisplayFormat
