/*
 * Checks DisplayFormat::formatFloat against a table of pictures, values and expected texts. A
 * picture has up to three sections split by ';', for positive, negative and zero values. In a
 * section, ',' asks for thousands grouping, '0' and '#' are required and optional digit places,
 * and quoted text is copied as it is. The rows show that rounding goes half away from zero on the
 * value's 15-digit decimal text. They also show that a value which rounds to zero takes the
 * positive or zero section, with no sign.
 */
#include "LocaleUnderTest.h"
#include "numbers/DisplayFormat.h"

#include <QtTest>

#include <limits>

class TstDisplayFormat : public QObject {
    Q_OBJECT
private slots:
    void localeIsTheOneUnderTest() { verifyLocaleUnderTest(); }
    void formatFloat_data();
    void formatFloat();
};

void TstDisplayFormat::formatFloat_data() {
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("expected");

    // The picture is held as bytes and passed on with its explicit size.
    auto row = [](const char* name, const char* picture, double value, const char* expected) {
        QTest::newRow(name) << QByteArray(picture) << value << QByteArray(expected);
    };
    constexpr double inf = std::numeric_limits<double>::infinity();

    // Whole numbers (production, sack weights, doses).
    row("integer: small", ",0;-,0", 40, "40");
    row("integer: thousands", ",0;-,0", 4000, "4,000");
    row("integer: rounds a long fraction", ",0;-,0", 626.865671641791, "627");
    row("integer: millions", ",0;-,0", 1234567, "1,234,567");
    // 999999.5 rounds to 1000000, whose seventh digit needs one more group separator.
    row("integer: carry opens a new group", ",0;-,0", 999999.5, "1,000,000");
    row("integer: half rounds up", ",0;-,0", 0.5, "1");
    row("integer: below half rounds down", ",0;-,0", 0.49, "0");
    row("integer: negative half away from zero", ",0;-,0", -1234.5, "-1,235");
    // -0.4 rounds to 0, which is written with the positive section, so no minus appears.
    row("integer: negative rounding to zero has no sign", ",0;-,0", -0.4, "0");
    row("integer: zero", ",0;-,0", 0, "0");
    row("integer: negative zero", ",0;-,0", -0.0, "0");
    row("integer: 2E20", ",0;-,0", 2E20, "200,000,000,000,000,000,000");
    // 123456789012345678 is rounded to 15 significant digits, 123456789012346, and the three
    // remaining places are written as zeros.
    row("integer: only 15 digits are significant", ",0;-,0", 123456789012345678.0,
        "123,456,789,012,346,000");

    // Two decimals (soil analysis, raw materials).
    row("2 dec: 2.675 stored below half still rounds up", ",0.00;-,0.00", 2.675, "2.68");
    row("2 dec: 1.005 stored below half still rounds up", ",0.00;-,0.00", 1.005, "1.01");
    row("2 dec: exact binary half away from zero", ",0.00;-,0.00", 0.125, "0.13");
    row("2 dec: negative half away from zero", ",0.00;-,0.00", -2.675, "-2.68");
    row("2 dec: millions", ",0.00;-,0.00", 1234567.891, "1,234,567.89");
    row("2 dec: negative billions", ",0.00;-,0.00", -9876543210.5, "-9,876,543,210.50");
    row("2 dec: zero is padded", ",0.00;-,0.00", 0, "0.00");
    row("2 dec: negative rounding to zero", ",0.00;-,0.00", -0.004, "0.00");
    row("2 dec: negative rounding away from zero", ",0.00;-,0.00", -0.005, "-0.01");
    row("2 dec: tiny value", ",0.00;-,0.00", 1E-5, "0.00");
    row("2 dec: ten to the 15", ",0.00;-,0.00", 1E15, "1,000,000,000,000,000.00");

    // One decimal.
    row("1 dec: thousands", ",0.0;-,0.0", 4000, "4,000.0");
    row("1 dec: extraction value", ",0.0;-,0.0", 9.2731392, "9.3");
    row("1 dec: 0.15 stored below half", ",0.0;-,0.0", 0.15, "0.2");
    row("1 dec: negative", ",0.0;-,0.0", -0.05, "-0.1");
    // 999999999999999.9 has the 15-digit text 1E15, so after the carry the one decimal shown is 0.
    row("1 dec: rounds from the 15-digit text", ",0.0;-,0.0", 999999999999999.9,
        "1,000,000,000,000,000.0");
    // A quoted literal after the digits is copied as is, here after 2.25 rounds up to 2.3.
    row("1 dec: quoted unit", ",0.0' m.'", 2.25, "2.3 m.");

    // Optional second decimal (formula contents, analysis grids).
    row("opt dec: one decimal", ",0.0#;-,0.0#", 1.5, "1.5");
    row("opt dec: rounds to two", ",0.0#;-,0.0#", 1.256, "1.26");
    row("opt dec: whole number keeps one", ",0.0#;-,0.0#", 1, "1.0");
    row("opt dec: optional zero dropped", ",0.0#;-,0.0#", 1.204, "1.2");
    // 0.995 rounds at two decimals to 1.00; the optional second zero is dropped and the required
    // first one stays.
    row("opt dec: carry into the integer", ",0.0#;-,0.0#", 0.995, "1.0");
    row("opt dec: negative", ",0.0#;-,0.0#", -1.256, "-1.26");
    row("opt dec: zero", ",0.0#;-,0.0#", 0, "0.0");
    // The minus may stand after the grouping comma in the negative section, yet it comes out in
    // front of the first digit.
    row("opt dec: minus among the digits", ",0.0#;,-0.0#", -1234.5, "-1,234.5");
    row("opt dec: minus among the digits, positive", ",0.0#;,-0.0#", 15.4, "15.4");

    // Minus sign inside the integer part of the negative section.
    row("minus inside: thousands", ",0;,-0", -1234, "-1,234");
    row("minus inside: millions", ",0;,-0", -1234567, "-1,234,567");
    row("minus inside: rounds to zero", ",0;,-0", -0.3, "0");
    row("minus inside: one decimal", ",0.0;,-0.0", -12345.67, "-12,345.7");
    row("minus inside: one decimal rounding to zero", ",0.0;,-0.0", -0.04, "0.0");

    // Percentages: the value is already multiplied by 100.
    row("percent: negative hundred", ",0%;,-0%", -100, "-100%");
    row("percent: rounds", ",0%;,-0%", 12.5, "13%");
    row("percent: thousands", ",0%;,-0%", 2500, "2,500%");
    row("percent: negative rounding to zero", ",0%;,-0%", -0.4, "0%");

    // Parentheses for negatives (row numbers).
    row("parentheses: negative", ",0;(,0)", -1234.5, "(1,235)");
    row("parentheses: positive", ",0;(,0)", 30, "30");
    row("parentheses: rounding to zero", ",0;(,0)", -0.2, "0");

    // Three decimals (the coefficient grids).
    row("3 dec: 1.0005 stored below half", ",0.000;-,0.000", 1.0005, "1.001");
    row("3 dec: negative thousands", ",0.000;-,0.000", -1234.56789, "-1,234.568");
    row("3 dec: ten-thousandth", ",0.000;-,0.000", 0.0001, "0.000");

    // One section: no grouping, and a negative value gets a leading "-".
    row("one section: no grouping", "0.00", 1234.5, "1234.50");
    row("one section: negative", "0.00", -1234.5, "-1234.50");
    row("one section: negative rounding to zero", "0.00", -0.001, "0.00");
    row("one section: half away from zero", "0.00", 2.675, "2.68");
    // An empty negative section acts as if there were none: the positive section with a leading
    // minus.
    row("one section: empty negative section", ",0.0;", -3, "-3.0");

    // Zero section, optional integer digits, quoted literals.
    row("zero section: zero", ",0;-,0;\"cero\"", 0, "cero");
    // The zero section is chosen by the rounded value, so -0.2 shows it too.
    row("zero section: negative rounding to zero", ",0;-,0;\"cero\"", -0.2, "cero");
    row("zero section: negative", ",0;-,0;\"cero\"", -5, "-5");
    // Two separators in a row leave the negative section empty, and the third section is still the
    // zero section.
    row("zero section after an empty negative one: negative", "#,##0.00;;Zero", -1234, "-1,234.00");
    row("zero section after an empty negative one: zero", "#,##0.00;;Zero", 0, "Zero");
    // '#' integer places are optional, but the one '0' keeps a zero before the point.
    row("optional integer digits: below one", "#,##0.00", 0.5, "0.50");
    row("optional integer digits: thousands", "#,##0.00", 1234, "1,234.00");
    row("quoted placeholder characters", "'#'0", 5, "#5");
    // A quoted ';' is a literal, not a section separator; the last '0' takes the units digit and
    // the first takes every digit before it, so 1234 splits into 123 and 4.
    row("quoted section separator", "0' ; '0", 1234, "123 ; 4");

    // Values without digits.
    row("infinity", ",0.00;-,0.00", inf, "INF");
    row("negative infinity", ",0.00;-,0.00", -inf, "-INF");
    row("not a number", ",0.00;-,0.00", std::numeric_limits<double>::quiet_NaN(), "NAN");
}

void TstDisplayFormat::formatFloat() {
    QFETCH(QByteArray, picture);
    QFETCH(double, value);
    QFETCH(QByteArray, expected);
    const std::string got = DisplayFormat::formatFloat(
        std::string_view(picture.constData(), size_t(picture.size())), value);
    QCOMPARE(QByteArray::fromStdString(got), expected);
}

QTEST_GUILESS_MAIN(TstDisplayFormat)
#include "tst_displayformat.moc"
