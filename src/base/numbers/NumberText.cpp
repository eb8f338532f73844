#include "numbers/NumberText.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace NumberText {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Significant digits of |v| (no trailing zeros) and the exponent e10 of the
// first digit (|v| = d1.d2d3... x 10^e10), rounded to 15 digits.
struct Digits {
    char d[24] = {};
    int n = 0;
    int e10 = 0;
};

// Reads the digits and exponent of a text written by to_chars in scientific form.
void readScientific(const char* p, const char* end, Digits& out) {
    int n = 0;
    out.d[n++] = *p++;
    if (*p == '.') {
        ++p;
        while (isDigit(*p))
            out.d[n++] = *p++;
    }
    ++p; // 'e'
    const bool negative = *p == '-';
    ++p; // sign
    int e = 0;
    while (p < end)
        e = e * 10 + (*p++ - '0');
    out.n = n;
    out.e10 = negative ? -e : e;
}

void significantDigits(double a, Digits& out) {
    char buf[64];
    // The shortest text that reads back as a is within half an ulp of it. With
    // at most 15 digits it is also the nearest 15-digit decimal, since those lie
    // further apart than an ulp. With 16 or 17 digits, rounding it to 15 gives
    // the nearest one unless a halfway point between two 15-digit decimals lies
    // within an ulp of it (an ulp is below 23 units of the 17th digit); only
    // then is the slower exact rounding needed. Denormals have fewer bits, so
    // they always take the exact path.
    auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
    readScientific(buf, r.ptr, out);
    bool exact = a < DBL_MIN;
    if (!exact && out.n > 15) {
        const int tail = (out.d[15] - '0') * 10 + (out.n > 16 ? out.d[16] - '0' : 0);
        exact = tail >= 35 && tail <= 65;
    }
    if (exact) {
        r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 14);
        readScientific(buf, r.ptr, out);
    } else if (out.n > 15) {
        const bool up = out.d[15] >= '5';
        out.n = 15;
        if (up) {
            int i = 14;
            while (i >= 0 && out.d[i] == '9')
                out.d[i--] = '0';
            if (i >= 0) {
                ++out.d[i];
            } else { // 99...9 rounds to 100...0
                out.d[0] = '1';
                ++out.e10;
            }
        }
    }
    while (out.n > 1 && out.d[out.n - 1] == '0')
        --out.n;
}

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The exact product a*b as p + err (Dekker's two-product; no FMA needed).
void twoProduct(double a, double b, double& p, double& err) {
    p = a * b;
    const auto split = [](double x, double& hi, double& lo) {
        const double c = 134217729.0 * x; // 2^27 + 1
        hi = c - (c - x);
        lo = x - hi;
    };
    double ah, al, bh, bl;
    split(a, ah, al);
    split(b, bh, bl);
    err = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

// For 1E-4 <= a < 1E15, the fixed-notation range: the 15 significant digits
// as the integer m (10^14 <= m < 10^15) and the exponent of the first digit,
// by scaling with an exact power of ten and rounding the exact product.
bool scaledDigits(double a, uint64_t& m, int& e10) {
    if (!(a >= 1e-4 && a < 1e15)) return false;
    // The doubles nearest to 10^-4 .. 10^15.
    static constexpr double kBounds[] = {1e-4, 1e-3, 1e-2, 1e-1, 1e0,  1e1, 1e2,
                                         1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                         1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // floor(log10(a)) from the binary exponent, then corrected by at most one.
    uint64_t bits = 0;
    std::memcpy(&bits, &a, sizeof bits);
    const int e2 = static_cast<int>(bits >> 52) - 1023; // a = 1.f * 2^e2, a normal
    e10 = std::clamp((e2 * 78913) >> 18, -4, 14);       // 78913 / 2^18 ~ log10(2)
    while (e10 > -4 && a < kBounds[e10 + 4])
        --e10;
    while (e10 < 14 && a >= kBounds[e10 + 5])
        ++e10;
    double p, err;
    twoProduct(a, kPow10[14 - e10], p, err); // 10^(14-e10) <= 10^18 is exact
    if (p < 1e14 || p >= 1e15) return false; // next to a power of ten: the exact path
    const double whole = static_cast<double>(static_cast<uint64_t>(p)); // p > 0
    const double frac = p - whole;                                      // exact: p < 2^53
    m = static_cast<uint64_t>(whole);
    // frac is a multiple of p's ulp, which exceeds |err|, so err only decides
    // a half; an exact tie goes to the even neighbour, as the other paths do.
    if (frac > 0.5 || (frac == 0.5 && (err > 0 || (err == 0 && (m & 1))))) ++m;
    if (m == 1000000000000000ull) { // rounded up to the next power of ten
        m /= 10;
        ++e10;
    }
    return true;
}

} // namespace

void appendFloatText(std::string& out, double v) {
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
    char buf[48];
    char* w = buf;
    if (v < 0) *w++ = '-';
    // Whole numbers below 10^15 are written as they are: 15 digits hold them.
    const double a = std::fabs(v);
    if (a < 1e15 && a == static_cast<double>(static_cast<int64_t>(a))) {
        w = std::to_chars(w, buf + sizeof buf, static_cast<int64_t>(a)).ptr;
        out.append(buf, w);
        return;
    }
    Digits dg;
    uint64_t m = 0;
    int e10 = 0;
    if (scaledDigits(a, m, e10)) {
        // Exactly 15 digits, two at a time from the right.
        static constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324"
                                         "25262728293031323334353637383940414243444546474849"
                                         "50515253545556575859606162636465666768697071727374"
                                         "75767778798081828384858687888990919293949596979899";
        // 7 + 8 digits, so that the pairs are cut with 32-bit arithmetic.
        uint32_t hi = static_cast<uint32_t>(m / 100000000);
        uint32_t lo = static_cast<uint32_t>(m % 100000000);
        for (int i = 13; i >= 7; i -= 2) {
            const uint32_t pair = lo % 100;
            lo /= 100;
            dg.d[i] = kPairs[2 * pair];
            dg.d[i + 1] = kPairs[2 * pair + 1];
        }
        for (int i = 5; i >= 1; i -= 2) {
            const uint32_t pair = hi % 100;
            hi /= 100;
            dg.d[i] = kPairs[2 * pair];
            dg.d[i + 1] = kPairs[2 * pair + 1];
        }
        dg.d[0] = static_cast<char>('0' + hi);
        dg.n = 15;
        dg.e10 = e10;
        while (dg.n > 1 && dg.d[dg.n - 1] == '0')
            --dg.n;
    } else {
        significantDigits(a, dg);
    }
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

std::string floatToText(double v) {
    std::string s;
    appendFloatText(s, v);
    return s;
}

DecimalResult decimalToDouble(std::string_view t, double& out) {
    const char* p = t.data();
    const char* const end = p + t.size();
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    const char* const number = p;
    while (p < end && *p == '0')
        ++p;
    // Up to 19 significant digits fit m; longer mantissas take the slow path.
    uint64_t m = 0;
    const char* digits = p;
    while (p < end && isDigit(*p))
        m = m * 10 + static_cast<uint64_t>(*p++ - '0');
    const int intDigits = static_cast<int>(p - digits);
    int fracDigits = 0, leadingZeros = 0;
    if (p < end && *p == '.') {
        ++p;
        if (intDigits == 0) {
            const char* z = p;
            while (p < end && *p == '0')
                ++p;
            leadingZeros = static_cast<int>(p - z);
        }
        digits = p;
        while (p < end && isDigit(*p))
            m = m * 10 + static_cast<uint64_t>(*p++ - '0');
        fracDigits = static_cast<int>(p - digits);
    }
    int exp10 = 0;
    if (p < end && (*p == 'E' || *p == 'e')) {
        ++p;
        const bool en = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+')) ++p;
        for (; p < end && isDigit(*p); ++p)
            exp10 = std::min(exp10 * 10 + (*p - '0'), 100000);
        if (en) exp10 = -exp10;
    }
    if (m == 0 && intDigits + fracDigits <= 19) {
        out = negative ? -0.0 : 0.0;
        return DecimalResult::Ok;
    }
    // Clinger's fast path: a mantissa below 2^53 and a power of ten up to 22
    // are both exact doubles, so one multiplication or division rounds right.
    const int e = exp10 - fracDigits - leadingZeros;
    if (intDigits + fracDigits <= 19 && m < (uint64_t(1) << 53) && e >= -22 && e <= 22) {
        const double v =
            e >= 0 ? static_cast<double>(m) * kPow10[e] : static_cast<double>(m) / kPow10[-e];
        out = negative ? -v : v;
        return DecimalResult::Ok;
    }
    double v = 0;
    const auto r = std::from_chars(number, end, v);
    if (r.ec == std::errc::result_out_of_range) {
        const int magnitude = intDigits > 0 ? intDigits : -leadingZeros;
        if (magnitude + exp10 > 0) return DecimalResult::Overflow;
        out = 0;
        return DecimalResult::Underflow;
    }
    if (r.ec != std::errc()) return DecimalResult::Overflow;
    out = negative ? -v : v;
    return DecimalResult::Ok;
}

std::optional<double> textToFloat(std::string_view t) {
    size_t i = 0;
    const size_t n = t.size();
    if (i < n && t[i] == '-') ++i;
    const size_t digitsStart = i;
    while (i < n && isDigit(t[i]))
        ++i;
    if (i == digitsStart) {
        if (t == "INF") return HUGE_VAL;
        if (t == "-INF") return -HUGE_VAL;
        if (t == "NAN") return std::nan("");
        return std::nullopt;
    }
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
    if (decimalToDouble(t, v) != DecimalResult::Ok) {
        // The largest doubles are written as this 15-digit text, which lies just
        // past the double range; it must still read back.
        const bool neg = t[0] == '-';
        if (t.substr(neg ? 1 : 0) == "1.79769313486232E308") return neg ? -DBL_MAX : DBL_MAX;
        return std::nullopt;
    }
    return v;
}

double roundTo15(double v) {
    std::string s;
    appendFloatText(s, v);
    auto r = textToFloat(s);
    return r ? *r : v;
}

} // namespace NumberText
