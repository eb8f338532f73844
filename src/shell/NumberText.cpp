#include "NumberText.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>

namespace NumberText {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Significant digits of |v| (no trailing zeros) and the exponent e10 of the
// first digit (|v| = d1.d2d3... x 10^e10), rounded to 15 digits.
struct Digits {
    char d[24];
    int n = 0;
    int e10 = 0;
};

void significantDigits(double a, Digits& out) {
    char buf[64];
    // The shortest text that reads back as a; when it has at most 15 digits it
    // is also the nearest 15-digit decimal (15-digit decimals lie further apart
    // than half an ulp), so only longer ones need the slower precise rounding.
    // Denormals have fewer bits than that, so their shortest text ("5E-324") can
    // be far from the nearest 15-digit decimal (4.94065645841247E-324).
    auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
    const char* p = buf;
    int n = 0;
    out.d[n++] = *p++;
    if (*p == '.') {
        ++p;
        while (isDigit(*p))
            out.d[n++] = *p++;
    }
    if (n > 15 || a < DBL_MIN) {
        r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 14);
        p = buf;
        n = 0;
        out.d[n++] = *p++;
        if (*p == '.') {
            ++p;
            while (isDigit(*p))
                out.d[n++] = *p++;
        }
    }
    // p is at 'e'
    ++p;
    int e = 0;
    std::from_chars(p + (*p == '+' ? 1 : 0), r.ptr, e);
    while (n > 1 && out.d[n - 1] == '0')
        --n;
    out.n = n;
    out.e10 = e;
}

} // namespace

void AppendFloatText(std::string& out, double v) {
    if (std::isnan(v)) {
        out += "NAN";
        return;
    }
    if (std::isinf(v)) {
        out += v < 0 ? "-INF" : "INF";
        return;
    }
    if (v == 0) {
        out += '0';
        return;
    }
    Digits dg;
    significantDigits(std::fabs(v), dg);
    char buf[48];
    char* w = buf;
    if (v < 0) *w++ = '-';
    const int E = dg.e10 + 1; // value = 0.d1d2... x 10^E
    if (E >= -3 && E <= 15) {
        if (E <= 0) {
            *w++ = '0';
            *w++ = '.';
            for (int i = 0; i < -E; ++i)
                *w++ = '0';
            std::memcpy(w, dg.d, dg.n);
            w += dg.n;
        } else {
            for (int i = 0; i < E; ++i)
                *w++ = i < dg.n ? dg.d[i] : '0';
            if (dg.n > E) {
                *w++ = '.';
                std::memcpy(w, dg.d + E, dg.n - E);
                w += dg.n - E;
            }
        }
    } else {
        *w++ = dg.d[0];
        if (dg.n > 1) {
            *w++ = '.';
            std::memcpy(w, dg.d + 1, dg.n - 1);
            w += dg.n - 1;
        }
        *w++ = 'E';
        w = std::to_chars(w, buf + sizeof buf, dg.e10).ptr;
    }
    out.append(buf, w);
}

std::string FloatToText(double v) {
    std::string s;
    AppendFloatText(s, v);
    return s;
}

std::optional<double> TextToFloat(std::string_view t) {
    if (t == "INF") return HUGE_VAL;
    if (t == "-INF") return -HUGE_VAL;
    if (t == "NAN") return std::nan("");
    size_t i = 0;
    const size_t n = t.size();
    if (i < n && t[i] == '-') ++i;
    const size_t digitsStart = i;
    while (i < n && isDigit(t[i]))
        ++i;
    if (i == digitsStart) return std::nullopt;
    if (i < n && t[i] == '.') {
        const size_t f = ++i;
        while (i < n && isDigit(t[i]))
            ++i;
        if (i == f) return std::nullopt;
    }
    if (i < n && t[i] == 'E') {
        ++i;
        if (i < n && t[i] == '-') ++i;
        const size_t e = i;
        while (i < n && isDigit(t[i]))
            ++i;
        if (i == e) return std::nullopt;
    }
    if (i != n) return std::nullopt;
    double v = 0;
    auto r = std::from_chars(t.data(), t.data() + n, v);
    if (r.ec == std::errc::result_out_of_range) {
        // The largest doubles are written as this 15-digit text, which lies just
        // past the double range; it must still read back.
        const bool neg = t[0] == '-';
        if (t.substr(neg ? 1 : 0) == "1.79769313486232E308") return neg ? -DBL_MAX : DBL_MAX;
        return std::nullopt;
    }
    if (r.ec != std::errc() || r.ptr != t.data() + n) return std::nullopt;
    return v;
}

double RoundTo15(double v) {
    std::string s;
    AppendFloatText(s, v);
    auto r = TextToFloat(s);
    return r ? *r : v;
}

} // namespace NumberText
