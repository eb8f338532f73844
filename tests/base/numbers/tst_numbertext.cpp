/*
 * Tests NumberText's conversions between doubles and text, which keep at most 15 significant
 * digits. Fixed notation is used when the decimal exponent of the first digit is from -4 to 14,
 * otherwise a mantissa with an 'E' exponent; there are no trailing zeros after a point, and INF,
 * -INF and NAN stand for the non-finite values. Table rows pin floatToText, appendFloatText, the
 * strict reader textToFloat (and the texts it refuses) and roundTo15. A property test then checks
 * many values against an independent rounding of their exact snprintf expansion, and checks the
 * notation and the round trip through textToFloat and roundTo15.
 */
#include "LocaleUnderTest.h"
#include "numbers/NumberText.h"

#include <QtTest>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kDenormMin = std::numeric_limits<double>::denorm_min();

// QCOMPARE on doubles is fuzzy; the number text is about exact values.
bool sameDouble(double a, double b) {
    // NaN matches only NaN; every other pair is compared with ==, so 0.0 and -0.0 count as the
    // same.
    return std::isnan(a) ? std::isnan(b) : a == b;
}

QByteArray show(double v) {
    // Seventeen significant digits tell any two doubles apart, so values that look alike at 15
    // digits show as different in a failure message.
    return QByteArray::number(v, 'g', 17);
}

std::string_view view(const QByteArray& b) {
    // The size is passed explicitly, so a text with an embedded NUL reaches the reader whole.
    return {b.constData(), size_t(b.size())};
}

// Sign, significant digits (no leading or trailing zeros) and decimal exponent of
// the first digit.
struct Decomposed {
    bool negative = false;
    QByteArray digits;
    // Traced for "0.045": digits are "45" and exp10 is -2.
    int exp10 = 0;
};

// Reads a number text back into its parts.
Decomposed decompose(QByteArray t) {
    // Traced for "-1.25E-5": the sign is taken off, the point in "1.25" sits after one digit, the
    // exponent moves it to -4, the digits become "125", and exp10 is -5. For "0.0001", four
    // leading zeros move the point from 1 to -3, so exp10 is -4. A text of all zeros would leave
    // the digits empty.
    Decomposed d;
    if (t.startsWith('-')) {
        d.negative = true;
        t.remove(0, 1);
    }
    const qsizetype e = t.indexOf('E');
    const QByteArray mant = e < 0 ? t : t.left(e);
    const qsizetype dot = mant.indexOf('.');
    int point = int(dot < 0 ? mant.size() : dot);
    if (e >= 0) point += t.mid(e + 1).toInt();
    QByteArray digits = mant;
    digits.replace(".", "");
    // Each leading zero removed shifts the point one place left, so the first remaining digit
    // keeps its decimal position.
    while (digits.startsWith('0')) {
        digits.remove(0, 1);
        --point;
    }
    while (digits.endsWith('0'))
        digits.chop(1);
    d.digits = digits;
    d.exp10 = point - 1;
    return d;
}

// The 15-digit neighbours of |v| that are nearest to it: one, or both when v
// lies exactly halfway (the rule lets either be written). Worked out from the
// exact expansion, which glibc prints in full; the point character, which
// follows the locale, is skipped.
QList<Decomposed> nearest15(double v) {
    char buf[1024];
    // The output is one digit, the locale's point, the rest of the expansion padded with zeros,
    // then 'e' and the exponent; the magnitude is printed, and the sign comes from v below.
    std::snprintf(buf, sizeof buf, "%.780e", std::fabs(v));
    const QByteArray s(buf);
    const qsizetype e = s.indexOf('e');
    // Joins the first digit to the digits after the point, skipping the point whatever character
    // it is.
    QByteArray all = s.left(1) + s.mid(2, e - 2);
    // The padding zeros are trimmed, so the tail taken below is exactly the part of the expansion
    // past 15 digits.
    while (all.endsWith('0'))
        all.chop(1);
    const int exp10 = s.mid(e + 1).toInt();

    // down truncates to 15 digits; a shorter expansion keeps all its digits.
    Decomposed down{v < 0, all.left(15), exp10};
    Decomposed up = down;
    // up is down plus one in the fifteenth place; padding to 15 first puts the increment in that
    // place even for a shorter expansion.
    up.digits = up.digits.leftJustified(15, '0');
    int i = 14;
    // Trailing nines carry. For 999999999999999 all fifteen become zeros, a 1 is prepended and the
    // exponent rises by one, and trimming then leaves "1".
    while (i >= 0 && up.digits[i] == '9')
        up.digits[i--] = '0';
    if (i >= 0) {
        up.digits[i] = char(up.digits[i] + 1);
    } else {
        up.digits.prepend('1');
        ++up.exp10;
    }
    for (Decomposed* d : {&down, &up})
        while (d->digits.endsWith('0'))
            d->digits.chop(1);

    // Since trailing zeros were trimmed, a tail of exactly "5" means the value lies exactly
    // halfway, and any other tail starting with 5 or more lies above half.
    const QByteArray rest = all.mid(15);
    if (rest.isEmpty() || rest[0] < '5') return {down};
    if (rest == "5") return {down, up};
    return {up};
}

bool operator==(const Decomposed& a, const Decomposed& b) {
    // QList::contains uses this equality to find the decomposed text among the neighbours.
    return a.negative == b.negative && a.digits == b.digits && a.exp10 == b.exp10;
}

quint64 nextRandom(quint64& s) {
    // One xorshift step on 64 bits, updating the state in place; a nonzero state never turns into
    // zero.
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
}

} // namespace

class TstNumberText : public QObject {
    Q_OBJECT
private slots:
    void localeIsTheOneUnderTest();
    void floatToText_data();
    void floatToText();
    void textToFloat_data();
    void textToFloat();
    void textToFloatRefuses_data();
    void textToFloatRefuses();
    void roundTo15_data();
    void roundTo15();
    void writtenDigitsAreTheNearest15_data();
    void writtenDigitsAreTheNearest15();
};

void TstNumberText::localeIsTheOneUnderTest() {
    verifyLocaleUnderTest();
}

void TstNumberText::floatToText_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("forty") << 40.0 << QByteArray("40");
    QTest::newRow("forty-five hundredths") << 0.45 << QByteArray("0.45");
    // Boundary of fixed notation: exponent -4 stays fixed, and -5 in the next row switches to E
    // form.
    QTest::newRow("one ten-thousandth is still fixed") << 0.0001 << QByteArray("0.0001");
    QTest::newRow("one hundred-thousandth is scientific") << 1E-5 << QByteArray("1E-5");
    QTest::newRow("1.25 hundred-thousandths") << 1.25E-5 << QByteArray("1.25E-5");
    QTest::newRow("two times ten to the 20") << 2E20 << QByteArray("2E20");
    // After rounding to 15 digits the first digit's exponent is 17, beyond 14, so E form is used.
    QTest::newRow("18-digit integer rounds to 15")
        << 123456789012345678.0 << QByteArray("1.23456789012346E17");
    QTest::newRow("extraction value keeps all digits") << 9.2731392 << QByteArray("9.2731392");
    QTest::newRow("one third") << 1.0 / 3 << QByteArray("0.333333333333333");
    QTest::newRow("two thirds rounds the last digit up")
        << 2.0 / 3 << QByteArray("0.666666666666667");
    QTest::newRow("minus 210") << -210.0 << QByteArray("-210");
    QTest::newRow("1.0 has no point") << 1.0 << QByteArray("1");
    QTest::newRow("zero") << 0.0 << QByteArray("0");
    QTest::newRow("negative zero") << -0.0 << QByteArray("0");
    // The sum lies slightly above 0.3, and that noise vanishes at 15 digits.
    QTest::newRow("binary noise beyond 15 digits") << 0.1 + 0.2 << QByteArray("0.3");
    QTest::newRow("no thousands separator") << 1234567.5 << QByteArray("1234567.5");
    QTest::newRow("15 digits with decimals") << 123456789012.345 << QByteArray("123456789012.345");
    QTest::newRow("fraction rounded away at 15 digits")
        << 123456789012345.6 << QByteArray("123456789012346");
    QTest::newRow("ten to the 14") << 1E14 << QByteArray("100000000000000");
    QTest::newRow("largest 15-digit integer is fixed")
        << 999999999999999.0 << QByteArray("999999999999999");
    QTest::newRow("ten to the 15 is scientific") << 1E15 << QByteArray("1E15");
    // Rounding carries into a sixteenth place, giving 1E15, whose exponent 15 is past the fixed
    // range.
    QTest::newRow("rounding up into exponent form") << 999999999999999.9 << QByteArray("1E15");
    QTest::newRow("smallest fixed exponent, 15 digits")
        << 0.000999999999999999 << QByteArray("0.000999999999999999");
    // Fifteen nines still fit, so the exponent stays -5; the next row has one more nine, rounds up
    // to 1E-4 and is fixed.
    QTest::newRow("just below 1E-4 stays scientific")
        << 0.0000999999999999999 << QByteArray("9.99999999999999E-5");
    QTest::newRow("rounding up into fixed form") << 0.00009999999999999999 << QByteArray("0.0001");
    QTest::newRow("negative ten-thousandth") << -0.0001 << QByteArray("-0.0001");
    QTest::newRow("negative hundred-thousandth") << -1E-5 << QByteArray("-1E-5");
    QTest::newRow("negative tiny with digits") << -1.25E-7 << QByteArray("-1.25E-7");
    QTest::newRow("ten to the 100") << 1E100 << QByteArray("1E100");
    QTest::newRow("three-digit negative exponent") << 1.5E-300 << QByteArray("1.5E-300");
    // DBL_MIN rounds at 15 digits to 2.22507385850720E-308, and dropping the trailing zero leaves
    // 14 digits.
    QTest::newRow("smallest normal") << DBL_MIN << QByteArray("2.2250738585072E-308");
    QTest::newRow("smallest denormal") << kDenormMin << QByteArray("4.94065645841247E-324");
    QTest::newRow("negative smallest denormal")
        << -kDenormMin << QByteArray("-4.94065645841247E-324");
    // The denormal nearest 1E-320 already differs from it within 15 digits.
    QTest::newRow("denormal nearest to 1E-320") << 1E-320 << QByteArray("9.99988867182683E-321");
    QTest::newRow("largest double") << DBL_MAX << QByteArray("1.79769313486232E308");
    QTest::newRow("most negative double") << -DBL_MAX << QByteArray("-1.79769313486232E308");
    QTest::newRow("infinity") << kInf << QByteArray("INF");
    QTest::newRow("negative infinity") << -kInf << QByteArray("-INF");
    QTest::newRow("not a number") << kNan << QByteArray("NAN");
    // The sign bit of a NaN is not written.
    QTest::newRow("not a number with the sign bit set") << -kNan << QByteArray("NAN");
}

void TstNumberText::floatToText() {
    QFETCH(double, value);
    QFETCH(QByteArray, text);
    QCOMPARE(QByteArray::fromStdString(NumberText::floatToText(value)), text);

    // appendFloatText adds after the existing content rather than replacing it.
    std::string appended = "x=";
    NumberText::appendFloatText(appended, value);
    QCOMPARE(QByteArray::fromStdString(appended), "x=" + text);
}

void TstNumberText::textToFloat_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("value");

    QTest::newRow("integer") << QByteArray("40") << 40.0;
    QTest::newRow("decimal") << QByteArray("0.45") << 0.45;
    QTest::newRow("negative integer") << QByteArray("-210") << -210.0;
    QTest::newRow("zero") << QByteArray("0") << 0.0;
    QTest::newRow("ten-thousandth") << QByteArray("0.0001") << 0.0001;
    QTest::newRow("negative exponent") << QByteArray("1E-5") << 1E-5;
    QTest::newRow("negative value, negative exponent") << QByteArray("-1.25E-5") << -1.25E-5;
    QTest::newRow("positive exponent") << QByteArray("2E20") << 2E20;
    QTest::newRow("15 digits and exponent")
        << QByteArray("1.23456789012346E17") << 1.23456789012346E17;
    QTest::newRow("15 threes") << QByteArray("0.333333333333333") << 0.333333333333333;
    QTest::newRow("ten to the 15") << QByteArray("1E15") << 1E15;
    QTest::newRow("smallest denormal") << QByteArray("4.94065645841247E-324") << kDenormMin;
    // The written form of the largest double lies just past the double range.
    QTest::newRow("largest double") << QByteArray("1.79769313486232E308") << DBL_MAX;
    QTest::newRow("most negative double") << QByteArray("-1.79769313486232E308") << -DBL_MAX;
    QTest::newRow("infinity") << QByteArray("INF") << kInf;
    QTest::newRow("negative infinity") << QByteArray("-INF") << -kInf;
    QTest::newRow("not a number") << QByteArray("NAN") << kNan;
}

void TstNumberText::textToFloat() {
    QFETCH(QByteArray, text);
    QFETCH(double, value);
    const std::optional<double> read = NumberText::textToFloat(view(text));
    QVERIFY2(read.has_value(), text.constData());
    QVERIFY2(sameDouble(*read, value), show(*read) + " != " + show(value));
}

void TstNumberText::textToFloatRefuses_data() {
    QTest::addColumn<QByteArray>("text");

    // These rows refuse what the writer never produces: grouping, commas, blanks, '+', a bare
    // point, lower-case 'e' or "inf", a '+' exponent, missing or fractional exponent digits, and
    // repeated or trailing signs.
    QTest::newRow("thousands separator") << QByteArray("1,000");
    QTest::newRow("comma as decimal separator") << QByteArray("1,5");
    QTest::newRow("leading blank") << QByteArray(" 1");
    QTest::newRow("trailing blank") << QByteArray("1 ");
    QTest::newRow("plus sign") << QByteArray("+1");
    QTest::newRow("point without decimals") << QByteArray("1.");
    QTest::newRow("point without integer part") << QByteArray(".5");
    QTest::newRow("lower-case exponent") << QByteArray("1e5");
    QTest::newRow("exponent with plus") << QByteArray("1E+5");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("sign only") << QByteArray("-");
    QTest::newRow("exponent without digits") << QByteArray("1E");
    QTest::newRow("exponent sign without digits") << QByteArray("1E-");
    QTest::newRow("fractional exponent") << QByteArray("1E5.5");
    QTest::newRow("two points") << QByteArray("1.2.3");
    QTest::newRow("two signs") << QByteArray("--1");
    QTest::newRow("trailing sign") << QByteArray("1-");
    QTest::newRow("letters") << QByteArray("abc");
    QTest::newRow("hexadecimal") << QByteArray("0x1A");
    QTest::newRow("lower-case infinity") << QByteArray("inf");
    // Three bytes with a NUL in the middle; view keeps the size, so the reader sees the NUL.
    QTest::newRow("embedded NUL") << QByteArray("1\0"
                                                "5",
                                                3);
    // Text beyond the double range, or so small it would underflow to zero, is refused rather than
    // turned into infinity or zero.
    QTest::newRow("beyond the double range") << QByteArray("1E400");
    QTest::newRow("underflows to zero") << QByteArray("1E-400");
}

void TstNumberText::textToFloatRefuses() {
    QFETCH(QByteArray, text);
    const std::optional<double> read = NumberText::textToFloat(view(text));
    // value_or(0) only feeds the failure message.
    QVERIFY2(!read.has_value(), show(read.value_or(0)));
}

void TstNumberText::roundTo15_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("rounded");

    // roundTo15 gives the double nearest the value's 15-digit text, so noise past 15 digits is
    // removed.
    QTest::newRow("binary noise of a sum") << 0.1 + 0.2 << 0.3;
    QTest::newRow("binary noise of a product") << 1.1 * 1.1 << 1.21;
    QTest::newRow("one third") << 1.0 / 3 << 0.333333333333333;
    QTest::newRow("minus two thirds") << -2.0 / 3 << -0.666666666666667;
    // 1 + 2^-52 has the 15-digit text 1.
    QTest::newRow("one ulp above one") << 1.0000000000000002 << 1.0;
    QTest::newRow("18-digit integer") << 123456789012345678.0 << 1.23456789012346E17;
    QTest::newRow("carry into the next power of ten") << 999999999999999.9 << 1E15;
    QTest::newRow("15 digits already") << 626.865671641791 << 626.865671641791;
    QTest::newRow("short value unchanged") << 9.2731392 << 9.2731392;
    // The result follows the 15-digit text of the stored denormal, which for the double nearest
    // 2E-310 is 1.99999999999999E-310.
    QTest::newRow("denormal with few bits") << 2E-310 << 1.99999999999999E-310;
    QTest::newRow("smallest denormal") << kDenormMin << kDenormMin;
    // The 15-digit text of DBL_MAX lies above it, yet the result stays finite.
    QTest::newRow("largest double stays finite") << DBL_MAX << DBL_MAX;
    QTest::newRow("most negative double stays finite") << -DBL_MAX << -DBL_MAX;
    QTest::newRow("infinity") << kInf << kInf;
    QTest::newRow("not a number") << kNan << kNan;
}

void TstNumberText::roundTo15() {
    QFETCH(double, value);
    QFETCH(double, rounded);
    const double got = NumberText::roundTo15(value);
    QVERIFY2(sameDouble(got, rounded), show(got) + " != " + show(rounded));
}

// Many values against an independent rounding of their exact expansion: the
// written digits are a nearest 15-digit decimal, the notation follows the
// exponent, and the text reads back as RoundTo15's value and writes itself again.
void TstNumberText::writtenDigitsAreTheNearest15_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("random bit patterns") << 0;
    QTest::newRow("random denormals") << 1;
    QTest::newRow("neighbours of powers of ten") << 2;
}

void TstNumberText::writtenDigitsAreTheNearest15() {
    QFETCH(int, kind);
    QList<double> values;
    // A fixed seed makes every run see the same values.
    quint64 seed = 0x9E3779B97F4A7C15ull;
    if (kind == 0 || kind == 1) {
        while (values.size() < 20000) {
            quint64 bits = nextRandom(seed);
            // Keeps the sign and fraction bits and clears the exponent field, so the pattern is a
            // denormal or a zero.
            if (kind == 1) bits &= 0x800FFFFFFFFFFFFFull;
            double v;
            std::memcpy(&v, &bits, sizeof v);
            // NaN, infinities and zeros are dropped because they have no 15-digit neighbours to
            // compare against.
            if (std::isfinite(v) && v != 0) values << v;
        }
    } else {
        // The range runs from 1E-322, a denormal, up to 1E308 near the top of the double range.
        for (int k = -322; k <= 308; ++k) {
            // The power is read through Qt's conversion, independently of NumberText.
            const double p = QByteArray("1E" + QByteArray::number(k)).toDouble();
            double below = p, above = p;
            // Three steps toward zero and three toward infinity, plus the negated lower
            // neighbours, exercise rounding and carry right around each power of ten.
            for (int i = 0; i < 3; ++i) {
                below = std::nextafter(below, 0.0);
                above = std::nextafter(above, kInf);
                values << below << above << -below;
            }
            values << p;
        }
    }

    for (double v : values) {
        const QByteArray text = QByteArray::fromStdString(NumberText::floatToText(v));
        const Decomposed got = decompose(text);
        QVERIFY2(nearest15(v).contains(got), text + " for " + show(v));
        // The notation is decided by the exponent of the written first digit, that is, after
        // rounding.
        const bool fixed = got.exp10 >= -4 && got.exp10 <= 14;
        QVERIFY2(text.contains('E') != fixed, text);
        // Only a text with a point is checked for a trailing zero in its mantissa, since a fixed
        // integer such as 40 may end in 0.
        QVERIFY2(!text.contains('.') || !text.split('E').first().endsWith('0'), text);

        const std::optional<double> back = NumberText::textToFloat(view(text));
        QVERIFY2(back.has_value(), text);
        // Reading the text back must give the same double as roundTo15 of the original value.
        QVERIFY2(sameDouble(*back, NumberText::roundTo15(v)), text);
        // Writing the read-back double must give the same text again, so the text is stable under
        // a second round trip.
        QCOMPARE(QByteArray::fromStdString(NumberText::floatToText(*back)), text);
    }
}

QTEST_GUILESS_MAIN(TstNumberText)
#include "tst_numbertext.moc"
