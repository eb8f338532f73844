// The built-in function table: 72 entries whose index is part of the code
// format. Each handler reads its arguments where they lie on the value stack
// (argument i of n at depth n - i; variable-arity functions have their count
// at depth 0) and fills the result item.

#include "evaluator/FormulaInternal.h"
#include "numbers/DisplayFormat.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <locale.h>
#include <unordered_map>

namespace {

using Calc = TFormulaCalc;
using Item = TCalcItem;

// The fault is recorded on the owner, and its result is passed straight back, so a handler can end
// with return mathError(...).
bool mathError(Calc& c, const char* what) {
    return c.owner().fail(Fault::Math, what);
}
bool formulaError(Calc& c, std::string what) {
    return c.owner().fail(Fault::Formula, std::move(what));
}
const char* const kInvalidOp = "Invalid floating point operation";

// The text is cleared because a reused result item must not carry an old string along with the
// number.
bool setNumber(Item& r, double v) {
    r.kind = Item::Number;
    r.value = v;
    r.text.clear();
    return true;
}

// The bytes are charged before the item changes. When the budget or the memory ceiling refuses
// them, r is left as it was.
bool setText(Calc& c, Item& r, std::string s) {
    if (!c.owner().chargeText(s.size())) return false;
    r.kind = Item::String;
    r.text = std::move(s);
    return true;
}

// Copying a string item duplicates its text, so the copy is charged by the source's text length. A
// number item charges zero.
bool copyItem(Calc& c, Item& r, const Item& src) {
    if (!c.owner().chargeText(src.text.size())) return false;
    r = src;
    return true;
}

// The value is truncated first, then range-checked against [-2^63, 2^63). NaN fails both
// comparisons and gives the invalid-operation error. For example, -3.7 gives -3, while 1e19 fails.
bool truncate(Calc& c, double x, int64_t& out) {
    const double t = std::trunc(x);
    if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0))
        return mathError(c, kInvalidOp);
    out = static_cast<int64_t>(t);
    return true;
}

// A one-argument numeric function; f may refuse its argument.
template <class F> bool unary(Calc& c, Item& r, F f) {
    // The argument is read from depth 0, and f may set its own fault and refuse. A NaN result from
    // a non-NaN argument counts as an invalid operation, and an infinite result from a finite one
    // counts as overflow. NaN or infinite arguments pass through: EXP(1000) fails, but EXP of
    // infinity stays infinity.
    double x = 0, y = 0;
    if (!c.number(0, x)) return false;
    if (!f(c, x, y)) return false;
    if (std::isnan(y) && !std::isnan(x)) return mathError(c, kInvalidOp);
    if (std::isinf(y) && std::isfinite(x)) return mathError(c, "Floating point overflow");
    return setNumber(r, y);
}

// UNARY turns an expression in x into a handler that never refuses by itself. The NaN and overflow
// checks in unary still apply to its result.
#define UNARY(expr)                                                                                \
    [](Calc& c, Item& r) {                                                                         \
        return unary(c, r, [](Calc&, double x, double& y) {                                        \
            y = (expr);                                                                            \
            return true;                                                                           \
        });                                                                                        \
    }

// The formatting functions work character by character, a field at a time:
// a picture costs several units a byte, not one per BytesPerUnit.
bool chargePicture(Calc& c, const std::string& picture) {
    // Each picture byte costs four units, whatever fields it holds.
    return c.owner().chargeWork(picture.size() * 4);
}

// ------------------------------------------------------------ variables

bool variableByName(Calc& c, int depth, int& index, std::string& name) {
    // lookUpVariable gives -1 both for a missing name and for an exhausted budget. The fault is
    // therefore tested before the index, so a spent budget is not reported as a missing variable.
    if (!c.text(depth, name)) return false;
    index = c.owner().lookUpVariable(name);
    if (c.owner().fault() != Fault::None) return false;
    if (index < 0) return formulaError(c, "Variable " + name + " dose not exists");
    return true;
}

// The variable's name is the only argument. Its value must read as a number, so a non-numeric
// string fails. The variable is then replaced by a number item, so a variable holding the text "4"
// becomes the number 5 after INC, and the result is the new value.
bool incDec(Calc& c, Item& r, double delta) {
    std::string name;
    if (!c.text(0, name)) return false;
    const int i = c.owner().lookUpVariable(name);
    if (c.owner().fault() != Fault::None) return false;
    if (i < 0) return formulaError(c, "Variable dose not exists");
    double v = 0;
    if (!c.number(c.owner().variable(i), v)) return false;
    Item& var = c.owner().variable(i);
    var = Item::number(v + delta);
    return setNumber(r, v + delta);
}

// ------------------------------------------------------------ statistics

// Walks the arguments from the last to the first, expanding external variables.
template <class F> bool walk(Calc& c, bool wantNumber, F each) {
    // The argument count at depth 0 is truncated by the cast, and a count below 1 fails.
    // NextArgument hands out one item per call and clears more after the last one. The callback
    // can stop the walk by returning false.
    double count = 0;
    if (!c.number(0, count)) return false;
    const int n = static_cast<int>(count);
    if (n < 1) return formulaError(c, "Not enough parameters");
    TKalkoFormula& f = c.owner();
    f.StartArguments(n);
    Item v;
    for (bool more = true; more;) {
        if (!f.NextArgument(wantNumber, v, more)) return false;
        if (!each(v)) return false;
    }
    return true;
}

// The first value seen is always taken. After that, a value replaces m only when better says so,
// so on a tie the value seen first stays — and since the walk runs backwards, that is the later
// argument.
template <class Better> bool extreme(Calc& c, Item& r, Better better) {
    bool first = true;
    double m = 0;
    if (!walk(c, true, [&](const Item& v) {
            double x = 0;
            if (!c.number(v, x)) return false;
            if (first || better(x, m)) m = x;
            first = false;
            return true;
        }))
        return false;
    return setNumber(r, m);
}

// n counts the arguments, s holds their sum and q the sum of their squares.
struct Sums {
    double n = 0, s = 0, q = 0;
};

bool sums(Calc& c, Sums& out) {
    return walk(c, true, [&](const Item& v) {
        double x = 0;
        if (!c.number(v, x)) return false;
        // The walk runs from the last argument, so a, b, c sum as a + (b + c).
        const double s = x + out.s, q = x * x + out.q;
        // Overflow is reported only for a finite argument. An infinite argument passes through
        // into the sums.
        if ((std::isinf(s) || std::isinf(q)) && std::isfinite(x))
            return mathError(c, "Floating point overflow");
        out.s = s;
        out.q = q;
        out.n += 1;
        return true;
    });
}

// A zero divisor gives the invalid-operation error when the dividend is also zero, and division by
// zero otherwise. A finite quotient that overflows is reported as overflow.
bool divide(Calc& c, double a, double b, double& out) {
    if (b == 0) return mathError(c, a == 0 ? kInvalidOp : "Floating point division by zero");
    out = a / b;
    if (std::isinf(out)) return mathError(c, "Floating point overflow");
    return true;
}

// A negative argument is refused instead of giving NaN, so the caller sees an invalid operation.
bool squareRoot(Calc& c, double a, double& out) {
    if (a < 0) return mathError(c, kInvalidOp);
    out = std::sqrt(a);
    return true;
}

// ------------------------------------------------------------ text

char upper1(unsigned char ch) {
    // Bytes a–z and 0xE0–0xFE except 0xF7 move down by 32. Every other byte, including 0xFF, stays
    // as it is.
    if ((ch >= 'a' && ch <= 'z') || (ch >= 0xE0 && ch <= 0xFE && ch != 0xF7))
        return static_cast<char>(ch - 32);
    return static_cast<char>(ch);
}
char lower1(unsigned char ch) {
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 0xC0 && ch <= 0xDE && ch != 0xD7))
        return static_cast<char>(ch + 32);
    return static_cast<char>(ch);
}

// Every byte from 0 to 32 counts as blank: the space and all control characters.
bool isTrimmed(char ch) {
    return static_cast<unsigned char>(ch) <= 32;
}

// Positions from 1; a start below 1 counts as 1 (the count is not reduced).
std::string substring(const std::string& s, int64_t start, int64_t count) {
    // Take s = "HELLO". Start 0 with count 2 becomes start 1 and gives "HE". Start 4 with count 10
    // is cut to the 2 bytes left and gives "LO". Start 6, or a negative count, gives an empty
    // text.
    if (start < 1) start = 1;
    if (s.empty() || count < 0 || start > static_cast<int64_t>(s.size())) return {};
    const int64_t avail = static_cast<int64_t>(s.size()) - (start - 1);
    return s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(std::min(count, avail)));
}

bool substringOf(Calc& c, Item& r, int depthText, int64_t start, int64_t count) {
    std::string s;
    if (!c.text(depthText, s)) return false;
    return setText(c, r, substring(s, start, count));
}

// ------------------------------------------------------------ dates

// Date-time numbers count days since 30 December 1899, the time of day as fraction.
constexpr int64_t kOleEpoch = -25569; // 1899-12-30 in days since 1970-01-01

// This counts days since 1970-01-01 in the proleptic Gregorian calendar. January and February
// count as months of the previous year, so a leap day falls last in its 400-year era. Tracing
// 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 4·146097 + 135080 − 719468
// = 0.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// This is the inverse of daysFromCivil. The era uses floor division, so days before 1970 also land
// in the right 400-year era, and m <= 2 moves January and February back into their calendar year.
void civilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
}

bool isLeap(int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int64_t y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must lie in 1..12. encodeDate tests the month before it calls this.
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

struct DateParts {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0, dayOfWeek = 0;
};

bool decodeDate(Calc& c, double dt, DateParts& p) {
    // Years 1 to 9999.
    if (!(dt > -693594.0 && dt < 2958466.0)) return formulaError(c, "Invalid date");
    int64_t days = static_cast<int64_t>(std::trunc(dt));
    // The fraction is taken as an absolute value, so for a negative date the time of day is the
    // distance from the day's whole part. Rounding to milliseconds can reach a full day:
    // 0.9999999999 gives 86400000 ms, which is carried into day 1 at 00:00.
    int64_t ms = std::llround(std::fabs(dt - std::trunc(dt)) * 86400000.0);
    if (ms >= 86400000) {
        ms -= 86400000;
        days += dt < 0 ? -1 : 1;
    }
    civilFromDays(days + kOleEpoch, p.year, p.month, p.day);
    p.hour = static_cast<int>(ms / 3600000);
    p.minute = static_cast<int>(ms / 60000 % 60);
    p.second = static_cast<int>(ms / 1000 % 60);
    p.msec = static_cast<int>(ms % 1000);
    // 30 December 1899 was a Saturday (6); Monday is 1.
    p.dayOfWeek = static_cast<int>(((days % 7) + 7 + 5) % 7) + 1;
    return true;
}

bool encodeDate(Calc& c, int64_t y, int64_t m, int64_t d, double& out) {
    // The month is checked before daysInMonth indexes its table, and the short-circuit order keeps
    // that index in range.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > daysInMonth(y, static_cast<int>(m)))
        return formulaError(c, "Invalid argument to date encode");
    // The result is a whole day at midnight; for example, 1900-01-01 gives 2.
    out = static_cast<double>(daysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) -
                              kOleEpoch);
    return true;
}

// DATEPART makes a handler that decodes its one date argument and returns the named part as a
// number. An out-of-range date fails the same way in every such handler.
#define DATEPART(field)                                                                            \
    [](Calc& c, Item& r) {                                                                         \
        double x = 0;                                                                              \
        DateParts p;                                                                               \
        if (!c.number(0, x) || !decodeDate(c, x, p)) return false;                                 \
        return setNumber(r, p.field);                                                              \
    }

// Reads "d/m/yyyy", optionally followed by " h:n" or " h:n:s".
bool parseDate(Calc& c, const std::string& s, double& out) {
    size_t i = 0;
    // num reads at most maxDigits digits and tells whether it read any. A longer run of digits
    // leaves the rest in place for the next test, which then fails.
    const auto num = [&](int maxDigits, int64_t& v) {
        const size_t b = i;
        v = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && static_cast<int>(i - b) < maxDigits)
            v = v * 10 + (s[i++] - '0');
        return i > b;
    };
    const auto lit = [&](char ch) { return i < s.size() && s[i] == ch ? (++i, true) : false; };
    while (i < s.size() && s[i] == ' ')
        ++i;
    int64_t d, m, y, h = 0, n = 0, sec = 0;
    // The message quotes at most the first 100 bytes of the text.
    std::string bad = "'";
    bad.append(s, 0, 100);
    bad += "' is not a valid date and time";
    if (!num(2, d) || !lit('/') || !num(2, m) || !lit('/') || !num(4, y))
        return c.owner().fail(Fault::Convert, bad);
    if (lit(' ')) {
        while (lit(' ')) {
        }
        // A time is read only when something other than blanks follows the date, so trailing
        // spaces alone are allowed.
        if (i < s.size()) {
            if (!num(2, h) || !lit(':') || !num(2, n)) return c.owner().fail(Fault::Convert, bad);
            // After a second colon the seconds are required; "7:08:" fails.
            if (lit(':') && !num(2, sec)) return c.owner().fail(Fault::Convert, bad);
        }
    }
    while (lit(' ')) {
    }
    // The whole text must be used up, and the time parts are range-checked here. The date parts
    // are checked by encodeDate.
    if (i != s.size() || h > 23 || n > 59 || sec > 59) return c.owner().fail(Fault::Convert, bad);
    double day = 0;
    if (!encodeDate(c, y, m, d, day)) return false;
    // The time becomes a fraction of the day. For example, "5/3/2021 7:08" adds (25200 + 480) /
    // 86400 to the day number.
    out = day + (h * 3600 + n * 60 + sec) / 86400.0;
    return true;
}

// Pictures: yyyy yy mm m dd d hh h nn n ss s zzz z (any letter case); text in
// quotes and every other character are copied as they stand.
std::string formatDate(const std::string& picture, const DateParts& p) {
    // With 5 March 2021, the picture "dd.mm.yyyy" gives "05.03.2021" and "d/m/yy" gives "5/3/21".
    // M is the month and N the minute.
    std::string out;
    char buf[16];
    const auto put = [&](int v, int width) {
        std::snprintf(buf, sizeof buf, "%0*d", width, v);
        out += buf;
    };
    size_t i = 0;
    while (i < picture.size()) {
        const char ch = picture[i];
        const char u = upper1(static_cast<unsigned char>(ch));
        // No field is longer than four letters: a longer run is read in pieces,
        // so counting further would only make long pictures quadratic.
        const size_t longest = u == 'Y' ? 4 : u == 'Z' ? 3 : 2;
        size_t run = 1;
        while (run < longest && i + run < picture.size() &&
               upper1(static_cast<unsigned char>(picture[i + run])) == u)
            ++run;
        switch (u) {
        case 'Y':
            // Three Ys are read as "yy" followed by "y", so "yyy" prints the two-digit year twice,
            // as in "2121".
            if (run >= 4) {
                put(p.year, 4);
                run = 4;
            } else {
                put(p.year % 100, 2);
                run = std::min<size_t>(run, 2);
            }
            break;
        case 'M':
        case 'D':
        case 'H':
        case 'N':
        case 'S': { // one or two digits
            const int value = u == 'M'   ? p.month
                              : u == 'D' ? p.day
                              : u == 'H' ? p.hour
                              : u == 'N' ? p.minute
                                         : p.second;
            run = std::min<size_t>(run, 2);
            put(value, static_cast<int>(run));
            break;
        }
        case 'Z':
            // Fewer than three Zs print the milliseconds unpadded, one letter at a time, so "zz"
            // with 7 ms gives "77".
            if (run >= 3) {
                put(p.msec, 3);
                run = 3;
            } else {
                put(p.msec, 1);
                run = 1;
            }
            break;
        case '\'':
        case '"': {
            // An unmatched quote copies the rest of the picture. run then reaches past the end,
            // which ends the loop.
            const size_t close = picture.find(ch, i + 1);
            const size_t stop = close == std::string::npos ? picture.size() : close;
            out.append(picture, i + 1, stop - i - 1);
            run = stop + 1 - i;
            break;
        }
        default:
            out += ch;
            run = 1;
            break;
        }
        i += run;
    }
    return out;
}

// ------------------------------------------------------------ FORMATF

// The format comes from the text being evaluated, so it is checked before it
// reaches the C library: literal text ("%%" allowed) and exactly one
// conversion %[-+ #0][width][.precision] with f, e, g, E or G, width and
// precision below 100.
bool formatF(const std::string& fmt, double x, std::string& out) {
    // For example, "Total %.2f kg" with 3.14159 gives "Total 3.14 kg". Length modifiers, a second
    // conversion, or a width or precision of three digits make the format fail.
    std::string literalBefore, literalAfter, conversion;
    bool seen = false;
    for (size_t i = 0; i < fmt.size(); ++i) {
        const char ch = fmt[i];
        if (ch != '%') {
            (seen ? literalAfter : literalBefore) += ch;
            continue;
        }
        if (i + 1 < fmt.size() && fmt[i + 1] == '%') {
            (seen ? literalAfter : literalBefore) += '%';
            ++i;
            continue;
        }
        if (seen) return false;
        seen = true;
        size_t j = i + 1;
        while (j < fmt.size() && std::string_view("-+ #0").find(fmt[j]) != std::string_view::npos)
            ++j;
        size_t d = j;
        while (j < fmt.size() && fmt[j] >= '0' && fmt[j] <= '9')
            ++j;
        // At most two width digits are allowed, so the output of any accepted format fits the
        // buffer below.
        if (j - d > 2) return false;
        if (j < fmt.size() && fmt[j] == '.') {
            d = ++j;
            while (j < fmt.size() && fmt[j] >= '0' && fmt[j] <= '9')
                ++j;
            if (j - d > 2) return false;
        }
        if (j >= fmt.size() || std::string_view("feEgG").find(fmt[j]) == std::string_view::npos)
            return false;
        conversion.assign(fmt, i, j - i + 1);
        i = j;
    }
    if (!seen) return false;
    // The C library's decimal point follows LC_NUMERIC; this text always uses ".".
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    const locale_t previous = uselocale(cLocale);
    char buf[512];
    // Only the single conversion reaches snprintf as a format. The literal text, with "%%" already
    // reduced to "%", is added around its output.
    const int n = std::snprintf(buf, sizeof buf, conversion.c_str(), x);
    uselocale(previous);
    if (n < 0 || n >= static_cast<int>(sizeof buf)) return false;
    out = literalBefore;
    out.append(buf, static_cast<size_t>(n));
    out += literalAfter;
    return true;
}

// ------------------------------------------------------------ the table

constexpr FTableItem kFunctions[] = {
    {"SET", 2,
     [](Calc& c, Item& r) {
         // The name is at depth 1 and the value at depth 0. The value is charged twice, once for
         // the result's copy and once for the variable's, and the result is the value that was
         // stored.
         int i = 0;
         std::string name;
         if (!variableByName(c, 1, i, name) || !copyItem(c, r, c.at(0))) return false;
         if (!c.owner().chargeText(c.at(0).text.size())) return false; // the variable's copy
         c.owner().variable(i) = c.at(0);
         return true;
     }},
    {"VAL", 1,
     [](Calc& c, Item& r) {
         int i = 0;
         std::string name;
         // The result is a copy of the variable's current item, whether it holds a number or a
         // string.
         return variableByName(c, 0, i, name) && copyItem(c, r, c.owner().variable(i));
     }},
    {"DEFINE", 2,
     [](Calc& c, Item& r) {
         std::string name;
         // The variable is created with the value at depth 0, and that value is also the result.
         // The call fails when createVariable refuses the name.
         return c.text(1, name) && c.owner().createVariable(name, c.at(0)) &&
                copyItem(c, r, c.at(0));
     }},
    {"BLOCK", -1,
     [](Calc& c, Item& r) {
         double n = 0;
         if (!c.number(0, n)) return false;
         // Depth 1 holds the last argument, so BLOCK(a,b,c) gives c. A BLOCK with no arguments
         // gives 0.
         return n < 1 ? setNumber(r, 0) : copyItem(c, r, c.at(1));
     }},
    {"DEFINES", -1,
     [](Calc& c, Item& r) {
         double count = 0;
         if (!c.number(0, count)) return false;
         const int n = static_cast<int>(count);
         // The names lie at depths 1..n, so they are created from the last to the first, each set
         // to 0. The result is the number of names.
         for (int depth = 1; depth <= n; ++depth) {
             std::string name;
             if (!c.text(depth, name) || !c.owner().createVariable(name, Item::number(0)))
                 return false;
         }
         return setNumber(r, n);
     }},
    {"INC", 1, [](Calc& c, Item& r) { return incDec(c, r, 1); }},
    {"DEC", 1, [](Calc& c, Item& r) { return incDec(c, r, -1); }},
    {"SIN", 1, UNARY(std::fabs(x) >= 9223372036854775808.0 ? 0.0 : std::sin(x))},
    {"COS", 1, UNARY(std::fabs(x) >= 9223372036854775808.0 ? 0.0 : std::cos(x))},
    {"TAN", 1, UNARY(std::tan(x))},
    {"LOG", 1,
     [](Calc& c, Item& r) {
         return unary(c, r, [](Calc& c, double x, double& y) {
             // A zero argument is reported as division by zero and a negative one as an invalid
             // operation. LG below follows the same rules.
             if (x == 0) return mathError(c, "Floating point division by zero");
             if (x < 0) return mathError(c, kInvalidOp);
             y = std::log(x);
             return true;
         });
     }},
    {"LG", 1,
     [](Calc& c, Item& r) {
         return unary(c, r, [](Calc& c, double x, double& y) {
             if (x == 0) return mathError(c, "Floating point division by zero");
             if (x < 0) return mathError(c, kInvalidOp);
             y = std::log10(x);
             return true;
         });
     }},
    {"EXP", 1, UNARY(std::exp(x))},
    {"SQRT", 1,
     [](Calc& c, Item& r) {
         return unary(c, r, [](Calc& c, double x, double& y) { return squareRoot(c, x, y); });
     }},
    {"INT", 1,
     [](Calc& c, Item& r) {
         // The value is truncated toward zero, so -2.5 gives -2. Values outside the int64 range
         // fail instead of giving a large whole number.
         double x = 0;
         int64_t t = 0;
         if (!c.number(0, x) || !truncate(c, x, t)) return false;
         return setNumber(r, static_cast<double>(t));
     }},
    {"FRAC", 1, UNARY(x - std::trunc(x))},
    {"ABS", 1, UNARY(std::fabs(x))},
    {"ATAN", 1, UNARY(std::atan(x))},
    {"ASIN", 1,
     [](Calc& c, Item& r) {
         return unary(c, r, [](Calc& c, double x, double& y) {
             double root = 0;
             // When |x| > 1, 1 − x² is negative and squareRoot refuses it. With x = 1, atan2(1, 0)
             // gives π/2.
             if (!squareRoot(c, 1 - x * x, root)) return false;
             y = std::atan2(x, root);
             return true;
         });
     }},
    {"ACOS", 1,
     [](Calc& c, Item& r) {
         return unary(c, r, [](Calc& c, double x, double& y) {
             double root = 0;
             if (!squareRoot(c, 1 - x * x, root)) return false;
             // With x = −1 the root is 0, and atan2(0, −1) gives π.
             y = std::atan2(root, x);
             return true;
         });
     }},
    {"ASINH", 1, UNARY(std::log(x + std::sqrt(x * x + 1)))},
    {"ACOSH", 1,
     [](Calc& c, Item& r) {
         return unary(c, r, [](Calc& c, double x, double& y) {
             if (x < 1) return mathError(c, kInvalidOp);
             y = std::log(x + (x + 1) * std::sqrt((x - 1) / (x + 1)));
             return true;
         });
     }},
    {"ATANH", 1,
     [](Calc& c, Item& r) {
         double x = 0;
         if (!c.number(0, x)) return false;
         // This handler does not go through unary, so ±1 gives ±infinity without an overflow
         // error. Doubles next to 1 lie more than 1E-16 from it, so only exactly ±1 take this
         // branch.
         if (std::fabs(std::fabs(x) - 1) <= 1E-16)
             return setNumber(r, x > 0 ? HUGE_VAL : -HUGE_VAL);
         if (std::fabs(x) > 1) return mathError(c, kInvalidOp);
         return setNumber(r, std::log((1 + x) / (1 - x)) / 2);
     }},
    {"COSH", 1, UNARY(std::fabs(x) <= 1E-16 ? 1.0 : (std::exp(x) + std::exp(-x)) / 2)},
    {"SINH", 1, UNARY(std::fabs(x) <= 1E-16 ? 0.0 : (std::exp(x) - std::exp(-x)) / 2)},
    {"TANH", 1,
     [](Calc& c, Item& r) {
         return unary(c, r, [](Calc& c, double x, double& y) {
             if (std::fabs(x) <= 1E-16) {
                 y = 0;
                 return true;
             }
             // Both halves are checked for overflow before dividing, since an infinite part would
             // reach divide with no error.
             const double s = (std::exp(x) - std::exp(-x)) / 2;
             const double ch = (std::exp(x) + std::exp(-x)) / 2;
             if (std::isinf(s) || std::isinf(ch)) return mathError(c, "Floating point overflow");
             return divide(c, s, ch, y);
         });
     }},
    {"SIGN", 1, UNARY(x > 0 ? 1.0 : x < 0 ? -1.0 : 0.0)},
    {"RND", 0,
     [](Calc& c, Item& r) {
         // The result is uniform in [0, 1). The generator starts from the fixed seed in the
         // header, so each new evaluator repeats the same sequence until RANDOMIZE.
         return setNumber(r, std::generate_canonical<double, 53>(c.owner().random()));
     }},
    {"RANDOMIZE", 0,
     [](Calc& c, Item& r) {
         // The generator is reseeded from the steady clock's count, and the result is 0.
         c.owner().random().seed(static_cast<uint64_t>(
             std::chrono::steady_clock::now().time_since_epoch().count()));
         return setNumber(r, 0);
     }},
    {"MAX", -1, [](Calc& c, Item& r) { return extreme(c, r, std::greater<double>()); }},
    {"MIN", -1, [](Calc& c, Item& r) { return extreme(c, r, std::less<double>()); }},
    {"AVG", -1,
     [](Calc& c, Item& r) {
         Sums s;
         double v = 0;
         // walk guarantees at least one argument, so the count is never zero here.
         return sums(c, s) && divide(c, s.s, s.n, v) && setNumber(r, v);
     }},
    {"STDDEV", -1,
     [](Calc& c, Item& r) {
         Sums s;
         double v = 0, root = 0;
         // The sample variance (nΣx² − (Σx)²) / (n(n − 1)) is followed by its root. For 2 and 4
         // that is (40 − 36) / 2 = 2, with root √2. A single argument gives 0/0 and the
         // invalid-operation error.
         return sums(c, s) && divide(c, s.n * s.q - s.s * s.s, s.n * (s.n - 1), v) &&
                squareRoot(c, v, root) && setNumber(r, root);
     }},
    {"STDDEVP", -1,
     [](Calc& c, Item& r) {
         Sums s;
         double v = 0, root = 0;
         // The population form is √(nΣx² − (Σx)²) / n. For 2 and 4 that is √4 / 2 = 1.
         return sums(c, s) && squareRoot(c, s.n * s.q - s.s * s.s, root) &&
                divide(c, root, s.n, v) && setNumber(r, v);
     }},
    {"SUM", -1,
     [](Calc& c, Item& r) {
         Sums s;
         return sums(c, s) && setNumber(r, s.s);
     }},
    {"CONCAT", -1,
     [](Calc& c, Item& r) {
         // Pieces arrive from the last argument to the first and are joined in reverse, which
         // restores the written order.
         std::vector<std::string> pieces; // from the last argument to the first
         size_t total = 0;
         if (!walk(c, false, [&](const Item& v) {
                 std::string t;
                 if (!c.text(v, t)) return false;
                 total += t.size();
                 // The running length is capped before anything is charged or joined, so an
                 // oversized result fails without building it.
                 if (total > TKalkoFormula::MaxTextLength)
                     return formulaError(c, "Text too long");
                 pieces.push_back(std::move(t));
                 return true;
             }))
             return false;
         // The whole result is charged once, after all pieces are known.
         if (!c.owner().chargeText(total)) return false;
         std::string all;
         all.reserve(total);
         for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
             all += *it;
         r.kind = Item::String;
         r.text = std::move(all);
         return true;
     }},
    {"SUMOFSQUARES", -1,
     [](Calc& c, Item& r) {
         Sums s;
         return sums(c, s) && setNumber(r, s.q);
     }},
    {"COUNT", -1,
     [](Calc& c, Item& r) {
         double n = 0;
         if (!walk(c, false, [&](const Item& v) {
                 std::string t;
                 if (!c.text(v, t)) return false;
                 // An argument counts only when its text form is non-empty.
                 if (!t.empty()) n += 1;
                 return true;
             }))
             return false;
         return setNumber(r, n);
     }},
    {"VARIANCE", -1,
     [](Calc& c, Item& r) {
         Sums s;
         double v = 0;
         return sums(c, s) && divide(c, s.n * s.q - s.s * s.s, s.n * (s.n - 1), v) &&
                setNumber(r, v);
     }},
    {"VARIANCEP", -1,
     [](Calc& c, Item& r) {
         Sums s;
         double v = 0;
         // The same sums are divided by n² instead of n(n − 1), so one argument gives 0 rather
         // than an error.
         return sums(c, s) && divide(c, s.n * s.q - s.s * s.s, s.n * s.n, v) && setNumber(r, v);
     }},
    {"IFF", 3,
     [](Calc& c, Item& r) {
         double cond = 0;
         if (!c.number(2, cond)) return false;
         // Both branches have already been evaluated. A non-zero condition picks the second
         // argument, at depth 1; zero picks the third.
         return copyItem(c, r, c.at(cond != 0 ? 1 : 0));
     }},
    {"CHR", 1,
     [](Calc& c, Item& r) {
         double x = 0;
         int64_t t = 0;
         if (!c.number(0, x) || !truncate(c, x, t)) return false;
         // Only the low 8 bits are kept, so CHR(321) is the same as CHR(65).
         return setText(c, r, std::string(1, static_cast<char>(t & 0xFF)));
     }},
    {"LENGTH", 1,
     [](Calc& c, Item& r) {
         std::string s;
         // The length counts bytes, not characters.
         return c.text(0, s) && setNumber(r, static_cast<double>(s.size()));
     }},
    {"TRIM", 1,
     [](Calc& c, Item& r) {
         std::string s;
         if (!c.text(0, s)) return false;
         size_t b = 0, e = s.size();
         while (b < e && isTrimmed(s[b])) ++b;
         while (e > b && isTrimmed(s[e - 1])) --e;
         return setText(c, r, s.substr(b, e - b));
     }},
    {"TRIMLEFT", 1,
     [](Calc& c, Item& r) {
         std::string s;
         if (!c.text(0, s)) return false;
         size_t b = 0;
         while (b < s.size() && isTrimmed(s[b])) ++b;
         return setText(c, r, s.substr(b));
     }},
    {"TRIMRIGHT", 1,
     [](Calc& c, Item& r) {
         std::string s;
         if (!c.text(0, s)) return false;
         size_t e = s.size();
         while (e > 0 && isTrimmed(s[e - 1])) --e;
         return setText(c, r, s.substr(0, e));
     }},
    {"UPPERCASE", 1,
     [](Calc& c, Item& r) {
         std::string s;
         if (!c.text(0, s)) return false;
         for (char& ch : s) ch = upper1(static_cast<unsigned char>(ch));
         return setText(c, r, std::move(s));
     }},
    {"LOWERCASE", 1,
     [](Calc& c, Item& r) {
         std::string s;
         if (!c.text(0, s)) return false;
         for (char& ch : s) ch = lower1(static_cast<unsigned char>(ch));
         return setText(c, r, std::move(s));
     }},
    {"MIDSTR", 3,
     [](Calc& c, Item& r) {
         double a = 0, b = 0;
         int64_t start = 0, count = 0;
         // The start and count are truncated toward zero, so MIDSTR("HELLO", 2.9, 3) gives "ELL".
         if (!c.number(1, a) || !c.number(0, b) || !truncate(c, a, start) ||
             !truncate(c, b, count))
             return false;
         return substringOf(c, r, 2, start, count);
     }},
    {"LEFTSTR", 2,
     [](Calc& c, Item& r) {
         double b = 0;
         int64_t count = 0;
         if (!c.number(0, b) || !truncate(c, b, count)) return false;
         return substringOf(c, r, 1, 1, count);
     }},
    {"RIGHTSTR", 2,
     [](Calc& c, Item& r) {
         double b = 0;
         int64_t count = 0;
         std::string s;
         // RIGHTSTR("HELLO", 2) starts at 5 − 2 + 1 = 4 and gives "LO". A count above the length
         // starts below 1 and gives the whole text, and a negative count gives an empty text.
         if (!c.text(1, s) || !c.number(0, b) || !truncate(c, b, count)) return false;
         const int64_t len = static_cast<int64_t>(s.size());
         if (count < -len) count = -len; // keeps len - count + 1 from overflowing
         return setText(c, r, substring(s, len - count + 1, count));
     }},
    {"POS", 2,
     [](Calc& c, Item& r) {
         std::string sub, s;
         if (!c.text(1, sub) || !c.text(0, s)) return false;
         // An empty search text gives 0, not 1.
         if (sub.empty()) return setNumber(r, 0);
         // Case-insensitive search upper-cases both local copies; the stack items stay unchanged.
         if (!c.owner().CaseSensitiveString()) {
             c.owner().upperCase(sub);
             c.owner().upperCase(s);
         }
         // glibc's memmem is linear in both lengths; std::string::find is not.
         const void* at = memmem(s.data(), s.size(), sub.data(), sub.size());
         // The position is 1-based, so POS("LL", "HELLO") gives 3. A text that is not found gives
         // 0.
         return setNumber(r, at == nullptr ? 0.0
                                           : static_cast<double>(static_cast<const char*>(at) -
                                                                 s.data() + 1));
     }},
    {"DATE", 1,
     [](Calc& c, Item& r) {
         std::string s;
         double v = 0;
         return c.text(0, s) && parseDate(c, s, v) && setNumber(r, v);
     }},
    {"NOW", 0,
     [](Calc&, Item& r) {
         using namespace std::chrono;
         // The milliseconds come from the same clock reading as the local date and time, so the
         // parts agree with each other.
         const auto now = system_clock::now();
         const std::time_t t = system_clock::to_time_t(now);
         std::tm local{};
         localtime_r(&t, &local);
         const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
         const double day = static_cast<double>(
             daysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                           static_cast<unsigned>(local.tm_mday)) -
             kOleEpoch);
         const double time =
             (local.tm_hour * 3600000.0 + local.tm_min * 60000.0 + local.tm_sec * 1000.0 +
              static_cast<double>(ms)) /
             86400000.0;
         return setNumber(r, day + time);
     }},
    {"DAYOFWEEK", 1, DATEPART(dayOfWeek)},
    {"YEAR", 1, DATEPART(year)},
    {"MONTH", 1, DATEPART(month)},
    {"DAY", 1, DATEPART(day)},
    {"HOUR", 1, DATEPART(hour)},
    {"MINUTE", 1, DATEPART(minute)},
    {"SECOND", 1, DATEPART(second)},
    {"MILLISECOND", 1, DATEPART(msec)},
    {"ISLEAPYEAR", 1,
     [](Calc& c, Item& r) {
         double x = 0;
         int64_t y = 0;
         if (!c.number(0, x) || !truncate(c, x, y)) return false;
         // The argument is a year number, not a date: ISLEAPYEAR(2000) gives 1 and
         // ISLEAPYEAR(1900) gives 0.
         return setNumber(r, isLeap(y) ? 1 : 0);
     }},
    {"ENCODEDATE", 3,
     [](Calc& c, Item& r) {
         double a = 0, b = 0, d = 0, v = 0;
         int64_t y = 0, m = 0, day = 0;
         // The year is at depth 2, the month at depth 1 and the day at depth 0. Each is truncated
         // before encodeDate validates the date.
         if (!c.number(2, a) || !c.number(1, b) || !c.number(0, d) || !truncate(c, a, y) ||
             !truncate(c, b, m) || !truncate(c, d, day))
             return false;
         return encodeDate(c, y, m, day, v) && setNumber(r, v);
     }},
    {"FORMAT", 2,
     [](Calc& c, Item& r) {
         std::string picture;
         double x = 0;
         // The picture is charged before formatting. The formatting itself is left to
         // DisplayFormat::formatFloat.
         if (!c.text(1, picture) || !c.number(0, x) || !chargePicture(c, picture)) return false;
         return setText(c, r, DisplayFormat::formatFloat(picture, x));
     }},
    {"FORMATF", 2,
     [](Calc& c, Item& r) {
         std::string fmt, out;
         double x = 0;
         if (!c.text(1, fmt) || !c.number(0, x) || !chargePicture(c, fmt)) return false;
         // A format that formatF rejects fails the run rather than giving an empty text.
         if (!formatF(fmt, x, out)) return formulaError(c, "Invalid FORMATF format");
         return setText(c, r, std::move(out));
     }},
    {"FORMATDATE", 2,
     [](Calc& c, Item& r) {
         std::string picture;
         double x = 0;
         DateParts p;
         // The date is decoded, and may fail, before the picture is charged.
         if (!c.text(1, picture) || !c.number(0, x) || !decodeDate(c, x, p) ||
             !chargePicture(c, picture))
             return false;
         return setText(c, r, formatDate(picture, p));
     }},
    {"ISNUMBER", 1,
     [](Calc& c, Item& r) {
         double x = 0;
         // tryNumber sets no fault, so a non-numeric text just gives 0 and the run goes on.
         return setNumber(r, c.tryNumber(c.at(0), x) ? 1 : 0);
     }},
    {"CODE", 1,
     [](Calc& c, Item& r) {
         std::string s;
         if (!c.text(0, s)) return false;
         if (s.empty()) return formulaError(c, "Empty text");
         // The first byte comes back as a number from 0 to 255; an empty text fails.
         return setNumber(r, static_cast<unsigned char>(s[0]));
     }},
    {"STRINGOFCHAR", 2,
     [](Calc& c, Item& r) {
         std::string s;
         double x = 0;
         int64_t n = 0;
         if (!c.text(1, s) || !c.number(0, x) || !truncate(c, x, n)) return false;
         if (s.empty()) return formulaError(c, "Empty text");
         // A negative count gives an empty text, and only the first byte of s is repeated, so
         // STRINGOFCHAR("ab", 3) gives "aaa".
         if (n < 0) n = 0;
         if (static_cast<uint64_t>(n) > TKalkoFormula::MaxTextLength)
             return formulaError(c, "Text too long");
         // Charged before it is made: the ceiling must hold before the memory is taken.
         if (!c.owner().chargeText(static_cast<size_t>(n))) return false;
         r.kind = Item::String;
         r.text.assign(static_cast<size_t>(n), s[0]);
         return true;
     }},
    {"INPUT", 3,
     [](Calc& c, Item& r) {
         std::string caption, prompt, value;
         // The third argument is passed to the host as the starting value. A cancelled input gives
         // an empty text, and a missing handler fails the run.
         if (!c.text(2, caption) || !c.text(1, prompt) || !c.text(0, value)) return false;
         if (!c.owner().OnInput) return formulaError(c, "INPUT needs a host window");
         if (!c.owner().OnInput(caption, prompt, value)) value.clear();
         return setText(c, r, std::move(value));
     }},
    {"MSG", 3,
     [](Calc& c, Item& r) {
         std::string text, caption;
         double flags = 0;
         int64_t f = 0;
         if (!c.text(2, text) || !c.text(1, caption) || !c.number(0, flags) ||
             !truncate(c, flags, f))
             return false;
         if (!c.owner().OnMsg) return formulaError(c, "MSG needs a host window");
         // The flags are truncated and passed as int, and the number returned by the host is the
         // result.
         return setNumber(r, c.owner().OnMsg(text, caption, static_cast<int>(f)));
     }},
};

static_assert(std::size(kFunctions) == FunctionCount, "the code format numbers 72 functions");

// The indices the translator writes itself.
constexpr bool named(evaluator::FunctionIndex i, std::string_view name) {
    // Comparing a string_view with the name compares the text, so this holds in constant
    // evaluation.
    return kFunctions[static_cast<int>(i)].name == name;
}
static_assert(named(evaluator::FunctionIndex::Set, "SET") &&
              named(evaluator::FunctionIndex::Val, "VAL") &&
              named(evaluator::FunctionIndex::Inc, "INC") &&
              named(evaluator::FunctionIndex::Dec, "DEC"));

} // namespace

const FTableItem* functionTable() {
    return kFunctions;
}

int findFunction(std::string_view upperName) {
    // The map is built on first use. Its keys view the table's string literals, which live for the
    // whole program. Callers must pass the name already upper-cased, because look-up is exact.
    static const std::unordered_map<std::string_view, int> index = [] {
        std::unordered_map<std::string_view, int> m;
        for (int i = 0; i < FunctionCount; ++i)
            m.emplace(kFunctions[i].name, i);
        return m;
    }();
    auto it = index.find(upperName);
    return it == index.end() ? -1 : it->second;
}
