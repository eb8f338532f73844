// The function library, the statement constructs and variables, the host
// events, step mode and the run-time failures of the machine.
#include "EvaluatorTestSupport.h"
#include "LocaleUnderTest.h"
#include "evaluator/formula.h"

#include <QtTest>

#include <bit>
#include <clocale>
#include <map>
#include <tuple>

namespace {

// What a call threw: its class and message.
struct Outcome {
    QByteArray kind;
    QByteArray message;
};
template <class Fn> Outcome outcomeOf(Fn fn) {
    try {
        fn();
        return {"none", {}};
    } catch (const FormulaMathError& e) {
        return {"math", e.what()};
    } catch (const FormulaConvertError& e) {
        return {"convert", e.what()};
    } catch (const FormulaException& e) {
        return {"formula", e.what()};
    } catch (const std::exception& e) {
        return {"other", e.what()};
    }
}

TCalcArray toItems(const QVariantList& values) {
    TCalcArray items;
    for (const QVariant& v : values) {
        if (v.typeId() == QMetaType::QByteArray)
            items.push_back(TCalcItem::string(v.toByteArray().toStdString()));
        else
            items.push_back(TCalcItem::number(v.toDouble()));
    }
    return items;
}
StringArray toNames(const QByteArrayList& names) {
    StringArray out;
    for (const QByteArray& n : names)
        out.push_back(n.toStdString());
    return out;
}

// An application answering for external variables, recording what it is asked.
struct VarHost {
    std::map<std::string, std::vector<std::string>> vars{
        {"A", {"41"}}, {"S", {"hi"}}, {"L", {"1", "7", "3"}}, {"M", {"x", "", "y"}}, {"Z", {}}};
    std::vector<std::tuple<std::string, int, bool>> valueCalls;
    std::vector<std::pair<std::string, bool>> countCalls;

    void attach(TKalkoFormula& f, bool withCount = true) {
        f.setExternGetVar(true);
        f.GetVarValue = [this](const std::string& name, int n, std::string& val, bool want) {
            valueCalls.emplace_back(name, n, want);
            const auto it = vars.find(name);
            if (it != vars.end() && n >= 0 && size_t(n) < it->second.size())
                val = it->second[size_t(n)];
        };
        if (withCount)
            f.GetVarsCount = [this](const std::string& name, int& count, bool want) {
                countCalls.emplace_back(name, want);
                const auto it = vars.find(name);
                count = it == vars.end() ? 0 : int(it->second.size());
            };
    }
};

} // namespace

class TstFunctions : public QObject, ResultTable {
    Q_OBJECT

private:
private slots:
    void initTestCase() { verifyLocaleUnderTest(); }

    // The table order is part of the code format: every name must compile to its index.
    void functionTable_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("arity");
        const struct {
            const char* name;
            int arity;
        } table[FunctionCount] = {
            {"SET", 2},           {"VAL", 1},          {"DEFINE", 2},     {"BLOCK", -1},
            {"DEFINES", -1},      {"INC", 1},          {"DEC", 1},        {"SIN", 1},
            {"COS", 1},           {"TAN", 1},          {"LOG", 1},        {"LG", 1},
            {"EXP", 1},           {"SQRT", 1},         {"INT", 1},        {"FRAC", 1},
            {"ABS", 1},           {"ATAN", 1},         {"ASIN", 1},       {"ACOS", 1},
            {"ASINH", 1},         {"ACOSH", 1},        {"ATANH", 1},      {"COSH", 1},
            {"SINH", 1},          {"TANH", 1},         {"SIGN", 1},       {"RND", 0},
            {"RANDOMIZE", 0},     {"MAX", -1},         {"MIN", -1},       {"AVG", -1},
            {"STDDEV", -1},       {"STDDEVP", -1},     {"SUM", -1},       {"CONCAT", -1},
            {"SUMOFSQUARES", -1}, {"COUNT", -1},       {"VARIANCE", -1},  {"VARIANCEP", -1},
            {"IFF", 3},           {"CHR", 1},          {"LENGTH", 1},     {"TRIM", 1},
            {"TRIMLEFT", 1},      {"TRIMRIGHT", 1},    {"UPPERCASE", 1},  {"LOWERCASE", 1},
            {"MIDSTR", 3},        {"LEFTSTR", 2},      {"RIGHTSTR", 2},   {"POS", 2},
            {"DATE", 1},          {"NOW", 0},          {"DAYOFWEEK", 1},  {"YEAR", 1},
            {"MONTH", 1},         {"DAY", 1},          {"HOUR", 1},       {"MINUTE", 1},
            {"SECOND", 1},        {"MILLISECOND", 1},  {"ISLEAPYEAR", 1}, {"ENCODEDATE", 3},
            {"FORMAT", 2},        {"FORMATF", 2},      {"FORMATDATE", 2}, {"ISNUMBER", 1},
            {"CODE", 1},          {"STRINGOFCHAR", 2}, {"INPUT", 3},      {"MSG", 3},
        };
        for (int i = 0; i < FunctionCount; ++i)
            QTest::newRow(table[i].name) << QByteArray(table[i].name) << i << table[i].arity;
    }
    void functionTable() {
        QFETCH(QByteArray, name);
        QFETCH(int, index);
        QFETCH(int, arity);
        QByteArray text = name.toLower();
        if (arity > 0)
            text += "(" + QByteArray("1,").repeated(arity - 1) + "1)";
        else if (arity < 0)
            text += "(1)";
        TKalkoFormula f;
        const QByteArray code = qb(f.TranslateText(str(text)));
        const QByteArray tail =
            op(Op::Call) + op(uint8_t(index)) + op(uint8_t(arity < 0 ? 255 : arity)) + op(Op::End);
        QVERIFY2(code.endsWith(tail), code.toHex(' ').constData());
        QCOMPARE(findFunction(str(name)), index);
    }

    void arithmetic_data() {
        resultColumns();
        row("SIN zero", "SIN(0)", "0");
        row("SIN right angle", "SIN(PI/2)", "1");
        row("SIN PI is tiny, not zero", "SIN(PI)", "1.22464679914735E-16");
        row("SIN at 2^63 is zero", "SIN(2^63)", "0");
        row("SIN at -2^63 is zero", "SIN(-2^63)", "0");
        row("COS zero", "COS(0)", "1");
        row("COS PI", "COS(PI)", "-1");
        row("COS at 2^64 is zero", "COS(2^64)", "0");
        row("TAN one", "TAN(1)", "1.5574077246549");
        row("TAN quarter turn", "TAN(PI/4)", "1");
        row("LOG one", "LOG(1)", "0");
        row("LOG ten", "LOG(10)", "2.30258509299405");
        row("LOG zero fails", "LOG(0)", "0");
        row("LOG negative fails", "LOG(-1)+5", "0");
        row("LG thousand", "LG(1000)", "3");
        row("LG two", "LG(2)", "0.301029995663981");
        row("LG zero fails", "LG(0)+5", "0");
        row("EXP zero", "EXP(0)", "1");
        row("EXP one", "EXP(1)", "2.71828182845905");
        row("EXP overflow fails", "EXP(1000)", "0");
        row("SQRT", "SQRT(16)", "4");
        row("SQRT two", "SQRT(2)", "1.4142135623731");
        row("SQRT negative fails", "SQRT(-4)", "0");
        row("INT negative", "INT(-2.7)", "-2");
        row("INT positive", "INT(2.7)", "2");
        row("INT at -2^63", "INT(-2^63)", "-9.22337203685478E18");
        row("INT at 2^63 fails", "INT(2^63)", "0");
        row("FRAC negative", "FRAC(-2.75)", "-0.75");
        row("FRAC positive", "FRAC(2.5)", "0.5");
        row("ABS negative", "ABS(-2.5)", "2.5");
        row("ABS zero", "ABS(0)", "0");
        row("ATAN one", "ATAN(1)", "0.785398163397448");
        row("ASIN half", "ASIN(0.5)", "0.523598775598299");
        row("ASIN one", "ASIN(1)", "1.5707963267949");
        row("ASIN minus one", "ASIN(-1)", "-1.5707963267949");
        row("ASIN two fails", "ASIN(2)", "0");
        row("ACOS one", "ACOS(1)", "0");
        row("ACOS zero", "ACOS(0)", "1.5707963267949");
        row("ACOS half", "ACOS(0.5)", "1.0471975511966");
        row("ACOS minus one", "ACOS(-1)", "3.14159265358979");
        row("ACOS below minus one fails", "ACOS(-1.5)", "0");
        row("ASINH zero", "ASINH(0)", "0");
        row("ASINH one", "ASINH(1)", "0.881373587019543");
        row("ACOSH one", "ACOSH(1)", "0");
        row("ACOSH two", "ACOSH(2)", "1.31695789692482");
        row("ACOSH below one fails", "ACOSH(0.5)+5", "0");
        row("ATANH zero", "ATANH(0)", "0");
        row("ATANH half", "ATANH(0.5)", "0.549306144334055");
        row("ATANH one is infinite", "ATANH(1)", "INF");
        row("ATANH minus one is infinite", "ATANH(-1)", "-INF");
        row("ATANH beyond one fails", "ATANH(2)+5", "0");
        row("COSH zero", "COSH(0)", "1");
        row("COSH one", "COSH(1)", "1.54308063481524");
        row("SINH one", "SINH(1)", "1.1752011936438");
        row("SINH negligible is zero", "SINH(1.0E-17)", "0");
        row("TANH one", "TANH(1)", "0.761594155955765");
        row("TANH negligible is zero", "TANH(1.0E-17)", "0");
        row("COSH negligible is one", "COSH(1.0E-17)", "1");
        row("SIGN negative", "SIGN(-3)", "-1");
        row("SIGN zero", "SIGN(0)", "0");
        row("SIGN negative zero", "SIGN(-0)", "0");
        row("SIGN positive", "SIGN(2.5)", "1");
        row("RANDOMIZE", "RANDOMIZE", "0");
        row("number text argument", "SQRT('9')", "3");
        row("text argument fails", "ABS('x')+5", "0");
    }
    void arithmetic() { checkResult(); }

    void statistics_data() {
        resultColumns();
        row("MAX", "MAX(3,9,4)", "9");
        row("MIN", "MIN(3,9,4)", "3");
        row("MAX one", "MAX(5)", "5");
        row("MIN negatives", "MIN(-1,-5)", "-5");
        row("MAX reads number texts", "MAX(1,'2')", "2");
        row("MAX text fails", "MAX(1,'x')", "0");
        row("AVG", "AVG(1,2)", "1.5");
        row("SUM", "SUM(1,2,3)", "6");
        row("SUMOFSQUARES", "SUMOFSQUARES(1,2,3)", "14");
        row("COUNT skips empty", "COUNT(1,'',3)", "2");
        row("COUNT all empty", "COUNT('','')", "0");
        row("CONCAT in text order", "CONCAT('a',1,'b')", "a1b");
        row("CONCAT number text", "CONCAT(1/3,'x')", "0.333333333333333x");
        row("VARIANCEP", "VARIANCEP(2,4)", "1");
        row("VARIANCE", "VARIANCE(2,4)", "2");
        row("VARIANCE one value fails", "VARIANCE(5)", "0");
        row("STDDEV", "STDDEV(2,4)", "1.4142135623731");
        row("STDDEV one value fails", "STDDEV(5)", "0");
        row("STDDEVP", "STDDEVP(2,4)", "1");
        row("VARIANCE of number texts", "VARIANCE('2','4')", "2");
        // The walk starts at the last argument: a + (b + c).
        row("SUM adds from the right", "SUM(1.0E16,1,1)-1.0E16", "2");
        row("SUM of tenths from the right", "SUM(0.1,0.2,0.3)=0.6", "1");
        row("MAX without arguments fails", "MAX()+5", "0");
        row("MIN without arguments fails", "MIN()+5", "0");
        row("SUM without arguments fails", "SUM()+5", "0");
        row("AVG without arguments fails", "AVG()+5", "0");
        row("COUNT without arguments fails", "COUNT()+5", "0");
        row("CONCAT without arguments fails", "CONCAT()", "0");
        row("BLOCK last", "BLOCK(1,2,3)", "3");
        row("BLOCK keeps text", "BLOCK(1,'a')", "a");
        row("BLOCK empty", "BLOCK()", "0");
    }
    void statistics() { checkResult(); }

    void manyArguments() {
        QByteArray args;
        for (int i = 1; i <= 300; ++i)
            args += QByteArray::number(i) + (i < 300 ? "," : "");
        TKalkoFormula f;
        QCOMPARE(qb(f.EvaluateText(str("MAX(" + args + ")"))), QByteArray("300"));
        QCOMPARE(qb(f.EvaluateText(str("COUNT(" + args + ")"))), QByteArray("300"));
        QCOMPARE(qb(f.EvaluateText(str("LENGTH(CONCAT(" + args + "))"))),
                 QByteArray("792")); // 9 + 180 + 603 digits
    }

    void textFunctions_data() {
        resultColumns();
        row("IFF false gives third", "IFF(0,'a',2)", "2");
        row("IFF true keeps text", "IFF(1,'a',2)", "a");
        row("IFF true keeps empty text", "IFF(1,'',2)", "");
        row("IFF number text condition", "IFF('1',5,6)", "5");
        row("IFF fractional condition", "IFF(0.5,5,6)", "5");
        row("IFF text condition fails", "IFF('x',5,6)", "0");
        row("IFF evaluates both branches", "IFF(1,5,1/0)", "0");
        row("CHR", "CHR(65)", "A");
        row("CHR low 8 bits", "CHR(321)", "A");
        row("CHR truncates", "CHR(65.9)", "A");
        row("CHR high byte", "CHR(200)", "\xC8");
        row("CHR negative keeps low 8 bits", "CHR(-1)", "\xFF");
        row("CHR beyond integers fails", "CHR(1.0E300)", "0");
        row("LENGTH", "LENGTH('abc')", "3");
        row("LENGTH empty", "LENGTH('')", "0");
        row("LENGTH of number text", "LENGTH(1/3)", "17");
        row("LENGTH counts code zero", "LENGTH(CHR(0))", "1");
        row("TRIM", "TRIM('  a b  ')", "a b");
        row("TRIM control characters", "TRIM(#9#0'x'#13#10)", "x");
        row("TRIMLEFT", "TRIMLEFT('  a ')", "a ");
        row("TRIMRIGHT", "TRIMRIGHT('  a ')", "  a");
        row("UPPERCASE", "UPPERCASE('abc1')", "ABC1");
        row("LOWERCASE", "LOWERCASE('ABC1')", "abc1");
        row("MIDSTR start zero", "MIDSTR('abcdef',0,2)", "ab");
        row("MIDSTR inside", "MIDSTR('abcdef',2,3)", "bcd");
        row("MIDSTR start below one keeps count", "MIDSTR('abcdef',-5,2)", "ab");
        row("MIDSTR past end", "MIDSTR('abcdef',7,1)", "");
        row("MIDSTR count past end", "MIDSTR('abcdef',6,5)", "f");
        row("MIDSTR negative count", "MIDSTR('abcdef',2,-1)", "");
        row("MIDSTR empty text", "MIDSTR('',1,1)", "");
        row("MIDSTR truncates", "MIDSTR('abcdef',2.9,2.9)", "bc");
        row("MIDSTR start beyond integers fails", "MIDSTR('abc',1.0E300,1)", "0");
        row("MIDSTR count beyond integers fails", "MIDSTR('abc',2,-1.0E300)", "0");
        row("LEFTSTR", "LEFTSTR('abc',2)", "ab");
        row("LEFTSTR longer", "LEFTSTR('abc',5)", "abc");
        row("LEFTSTR zero", "LEFTSTR('abc',0)", "");
        row("LEFTSTR negative", "LEFTSTR('abc',-1)", "");
        row("RIGHTSTR", "RIGHTSTR('abc',2)", "bc");
        row("RIGHTSTR longer", "RIGHTSTR('abc',5)", "abc");
        row("RIGHTSTR zero", "RIGHTSTR('abc',0)", "");
        row("RIGHTSTR negative", "RIGHTSTR('abc',-1)", "");
        row("POS", "POS('c','abc')", "3");
        row("POS first occurrence", "POS('bc','abcbc')", "2");
        row("POS missing", "POS('x','abc')", "0");
        row("POS empty needle", "POS('','abc')", "0");
        row("POS case-sensitive", "POS('B','abc')", "0");
        row("CODE", "CODE('A')", "65");
        row("CODE first character", "CODE('AB')", "65");
        row("CODE high byte", "CODE(#200)", "200");
        row("CODE empty fails", "CODE('')", "0");
        row("STRINGOFCHAR", "STRINGOFCHAR('ab',3)", "aaa");
        row("STRINGOFCHAR zero", "STRINGOFCHAR('x',0)", "");
        row("STRINGOFCHAR truncates", "STRINGOFCHAR('x',2.9)", "xx");
        row("STRINGOFCHAR empty fails", "STRINGOFCHAR('',3)", "0");
        row("STRINGOFCHAR huge fails", "STRINGOFCHAR('x',1.0E12)", "0");
        row("STRINGOFCHAR beyond integers fails", "STRINGOFCHAR('x',-1.0E300)", "0");
        row("ISNUMBER number text", "ISNUMBER('12')", "1");
        row("ISNUMBER fraction text", "ISNUMBER('1.5')", "1");
        row("ISNUMBER comma text", "ISNUMBER('1,5')", "0");
        row("ISNUMBER word", "ISNUMBER('x')", "0");
        row("ISNUMBER empty", "ISNUMBER('')", "0");
        row("ISNUMBER number", "ISNUMBER(5)", "1");
    }
    void textFunctions() { checkResult(); }

    // Texts are capped so that a short expression cannot claim unbounded memory.
    void textLengthLimit() {
        const auto n = qulonglong(TKalkoFormula::MaxTextLength);
        TKalkoFormula f;
        QCOMPARE(
            qb(f.EvaluateText(QStringLiteral("LENGTH(STRINGOFCHAR('x',%1))").arg(n).toStdString())),
            QByteArray::number(n));
        QCOMPARE(qb(f.EvaluateText(
                     QStringLiteral("LENGTH(STRINGOFCHAR('x',%1))").arg(n + 1).toStdString())),
                 QByteArray("0"));
        QCOMPARE(qb(f.EvaluateText(
                     QStringLiteral("LENGTH(STRINGOFCHAR('x',%1)@'y')").arg(n).toStdString())),
                 QByteArray("0"));
    }

    void caseInsensitivePos() {
        TKalkoFormula f;
        f.setCaseSensitiveString(false);
        QCOMPARE(qb(f.EvaluateText("POS('B','abc')")), QByteArray("2"));
    }

    void dates_data() {
        resultColumns();
        row("ENCODEDATE day zero", "ENCODEDATE(1899,12,30)", "0");
        row("ENCODEDATE 2000", "ENCODEDATE(2000,1,1)", "36526");
        row("ENCODEDATE leap day", "ENCODEDATE(2024,2,29)", "45351");
        row("ENCODEDATE year one", "ENCODEDATE(1,1,1)", "-693593");
        row("ENCODEDATE last day", "ENCODEDATE(9999,12,31)", "2958465");
        row("ENCODEDATE truncates", "ENCODEDATE(2024.9,2.9,29.9)", "45351");
        row("ENCODEDATE no leap day", "ENCODEDATE(2023,2,29)", "0");
        row("ENCODEDATE month 13", "ENCODEDATE(2024,13,1)", "0");
        row("ENCODEDATE month 0", "ENCODEDATE(2024,0,1)", "0");
        row("ENCODEDATE day 32", "ENCODEDATE(2024,1,32)", "0");
        row("YEAR", "YEAR(36526)", "2000");
        row("MONTH", "MONTH(36526)", "1");
        row("DAY", "DAY(36526)", "1");
        row("YEAR with time", "YEAR(45351.5)", "2024");
        row("MONTH with time", "MONTH(45351.5)", "2");
        row("DAY with time", "DAY(45351.5)", "29");
        row("DAY before day zero", "DAY(-1)", "29");
        row("YEAR of year one", "YEAR(ENCODEDATE(1,1,1))", "1");
        row("DAYOFWEEK Thursday", "DAYOFWEEK(ENCODEDATE(2024,2,29))", "4");
        row("DAYOFWEEK day zero Saturday", "DAYOFWEEK(0)", "6");
        row("DAYOFWEEK 2000 Saturday", "DAYOFWEEK(36526)", "6");
        row("DAYOFWEEK Sunday", "DAYOFWEEK(ENCODEDATE(2024,3,3))", "7");
        row("DAYOFWEEK year one Monday", "DAYOFWEEK(ENCODEDATE(1,1,1))", "1");
        row("HOUR", "HOUR(45351.75)", "18");
        row("MINUTE", "MINUTE(45351.75+5/1440)", "5");
        row("SECOND", "SECOND(45351.75+7/86400)", "7");
        row("MILLISECOND", "MILLISECOND(0.5+250/86400000)", "250");
        row("ISLEAPYEAR 2000", "ISLEAPYEAR(2000)", "1");
        row("ISLEAPYEAR 1900", "ISLEAPYEAR(1900)", "0");
        row("ISLEAPYEAR 2024", "ISLEAPYEAR(2024)", "1");
        row("ISLEAPYEAR 2023", "ISLEAPYEAR(2023)", "0");
        row("ISLEAPYEAR 2100", "ISLEAPYEAR(2100)", "0");
        row("ISLEAPYEAR truncates", "ISLEAPYEAR(2024.9)", "1");
        row("DATE", "DATE('1/1/2000')", "36526");
        row("DATE day one", "DATE('31/12/1899')", "1");
        row("DATE with hours and minutes", "DATE('29/02/2024 12:00')", "45351.5");
        row("DATE with seconds", "DATE('29/02/2024 12:00:30')", "45351.5003472222");
        row("DATE no such day", "DATE('31/04/2024')", "0");
        row("DATE other order", "DATE('2024-02-29')", "0");
        row("DATE bad hour", "DATE('29/02/2024 25:00')", "0");
        row("DATE empty", "DATE('')", "0");
        row("DATE word", "DATE('x')", "0");
    }
    void dates() { checkResult(); }

    void now() {
        TKalkoFormula f;
        bool ok = false;
        const qint64 day = qb(f.EvaluateText("INT(NOW)")).toLongLong(&ok);
        QVERIFY(ok);
        const qint64 today = QDate(1899, 12, 30).daysTo(QDate::currentDate());
        QVERIFY2(day >= today - 1 && day <= today + 1, QByteArray::number(day).constData());
        QCOMPARE(qb(f.EvaluateText("NOW()-NOW<1")), QByteArray("1"));
    }

    void randomNumbers() {
        TKalkoFormula f;
        QSet<QByteArray> seen;
        for (int i = 0; i < 200; ++i) {
            const QByteArray text = qb(f.EvaluateText(i % 2 ? "RND" : "RND()"));
            bool ok = false;
            const double v = text.toDouble(&ok);
            QVERIFY2(ok, text.constData());
            QVERIFY2(v >= 0 && v < 1, text.constData());
            seen.insert(text);
        }
        QVERIFY(seen.size() > 100);
    }

    void format_data() {
        resultColumns();
        row("FORMAT thousands and decimals", "FORMAT(',0.00;-,0.00',1234.5)", "1,234.50");
        row("FORMAT negative section", "FORMAT(',0.00;-,0.00',-1234.5)", "-1,234.50");
        row("FORMAT zero", "FORMAT(',0.00;-,0.00',0)", "0.00");
        row("FORMAT one section negative", "FORMAT('0.00',-2.5)", "-2.50");
        row("FORMAT bracketed negative", "FORMAT('0.00;(0.00)',-2.5)", "(2.50)");
        row("FORMAT half up", "FORMAT('0',2.5)", "3");
        row("FORMAT half away from zero", "FORMAT('0',-2.5)", "-3");
        row("FORMAT odd half", "FORMAT('0',1.5)", "2");
        row("FORMAT half of one decimal", "FORMAT('0.0',0.25)", "0.3");
        row("FORMAT negative half of one decimal", "FORMAT('0.0',-0.25)", "-0.3");
        row("FORMAT leading zeros", "FORMAT('000',7)", "007");
        row("FORMAT literal text", "FORMAT('0 kg',5)", "5 kg");
        row("FORMAT millions", "FORMAT(',0',1234567)", "1,234,567");
        row("FORMAT hash groups", "FORMAT('#,##0.0',1234567.25)", "1,234,567.3");
        row("FORMAT optional decimals", "FORMAT('#.##',1.5)", "1.5");
        row("FORMAT number text", "FORMAT('0.00','2.5')", "2.50");
        row("FORMAT word fails", "FORMAT('0.00','x')", "0");
        row("FORMATF fixed", "FORMATF('%f',3.14159)", "3.141590");
        row("FORMATF two decimals", "FORMATF('%.2f',3.14159)", "3.14");
        row("FORMATF exponent", "FORMATF('%e',3.14159)", "3.141590e+00");
        row("FORMATF upper exponent", "FORMATF('%E',3.14159)", "3.141590E+00");
        row("FORMATF general", "FORMATF('%g',3.14159)", "3.14159");
        row("FORMATF upper general", "FORMATF('%G',1.0E-10)", "1E-10");
        row("FORMATF width", "FORMATF('%8.3f',3.14159)", "   3.142");
        row("FORMATF left", "FORMATF('%-8.3f|',3.14159)", "3.142   |");
        row("FORMATF plus", "FORMATF('%+.1f',3.14159)", "+3.1");
        row("FORMATF space", "FORMATF('% .1f',3.14159)", " 3.1");
        row("FORMATF alternate", "FORMATF('%#.0f',3.14159)", "3.");
        row("FORMATF zero pad", "FORMATF('%08.3f',3.14159)", "0003.142");
        row("FORMATF exponent width", "FORMATF('%5.1e',1234.56)", "1.2e+03");
        row("FORMATF percent signs", "FORMATF('%%%.1f%%',3.14159)", "%3.1%");
        row("FORMATF literal text", "FORMATF('x=%.1f kg',3.14159)", "x=3.1 kg");
        row("FORMATF number text", "FORMATF('%.2f','2.5')", "2.50");
        row("FORMATF word fails", "FORMATF('%.2f','abc')", "0");
        row("FORMATF widest", "LENGTH(FORMATF('%99.1f',3.14159))", "99");
        row("FORMATF most decimals", "LENGTH(FORMATF('%.99f',1))", "101");
        row("FORMATF long output", "LENGTH(FORMATF('%99.99f',1.0E300))", "401");
        row("FORMATDATE full", "FORMATDATE('dd/mm/yyyy hh:nn:ss',ENCODEDATE(2024,2,29)+0.5)",
            "29/02/2024 12:00:00");
        row("FORMATDATE short", "FORMATDATE('d/m/yy',36526)", "1/1/00");
        row("FORMATDATE ISO order", "FORMATDATE('yyyy-mm-dd',45351)", "2024-02-29");
        row("FORMATDATE short time", "FORMATDATE('h:n:s',0.75+65/86400)", "18:1:5");
        row("FORMATDATE milliseconds", "FORMATDATE('hh:nn:ss.zzz',0.5+1.25/86400)", "12:00:01.250");
        row("FORMATDATE short milliseconds", "FORMATDATE('z',0.5+7/86400000)", "7");
        row("FORMATDATE literal brackets", "FORMATDATE('[yyyy]',0)", "[1899]");
        // A run longer than its field is read field after field.
        row("FORMATDATE six y", "FORMATDATE('yyyyyy',45351)", "202424");
        row("FORMATDATE three y", "FORMATDATE('yyy',45351)", "2424");
        row("FORMATDATE three d", "FORMATDATE('ddd',45351)", "2929");
        row("FORMATDATE four z", "FORMATDATE('zzzz',0.5+7/86400000)", "0077");
        row("FORMATDATE five m", "FORMATDATE('MmMmM',45351)", "02022");
        row("FORMATDATE out of range fails", "FORMATDATE('yyyy',1.0E20)", "0");
    }
    void format() { checkResult(); }

    // Only one floating-point conversion may reach the formatter.
    void formatfRejects_data() {
        QTest::addColumn<QByteArray>("format");
        for (const char* f :
             {"%s",     "%d",           "%i",    "%x",        "%c",   "%p",
              "%n",     "%a",           "%F",    "%.2f %.2f", "%f%f", "%*f",
              "%.*f",   "%lf",          "%Lf",   "%hf",       "%5$f", "no conversion",
              "",       "%%",           "%",     "%5",        "%.2",  "%100f",
              "%.100f", "%1000000000f", "%.2f%s"})
            QTest::newRow(*f ? f : "empty") << QByteArray(f);
    }
    void formatfRejects() {
        QFETCH(QByteArray, format);
        TKalkoFormula f;
        const std::string text = "FORMATF('" + format.toStdString() + "',3.14159)";
        QCOMPARE(qb(f.EvaluateText(text)), QByteArray("0"));
        const std::string code = f.TranslateText(text);
        QVERIFY(outcomeOf([&] { f.RunCode(code); }).kind != "none");
    }

    void inputAndMsg() {
        TKalkoFormula f;
        QCOMPARE(qb(f.EvaluateText("INPUT('c','p','d')")), QByteArray("0"));
        QCOMPARE(qb(f.EvaluateText("MSG('t','c',0)+7")), QByteArray("0"));
        QVERIFY(outcomeOf([&] { f.RunCode(f.TranslateText("INPUT('c','p','d')")); }).kind !=
                "none");

        std::string caption, prompt, initial, answer = "42";
        bool accept = true;
        f.OnInput = [&](const std::string& c, const std::string& p, std::string& value) {
            caption = c;
            prompt = p;
            initial = value;
            value = answer;
            return accept;
        };
        QCOMPARE(qb(f.EvaluateText("INPUT('Title','Dose?','5')+1")), QByteArray("43"));
        QCOMPARE(qb(caption), QByteArray("Title"));
        QCOMPARE(qb(prompt), QByteArray("Dose?"));
        QCOMPARE(qb(initial), QByteArray("5"));
        accept = false;
        answer = "typed then cancelled";
        QCOMPARE(qb(f.EvaluateText("INPUT('a','b','c')")), QByteArray(""));

        std::string text, msgCaption;
        int flags = -1;
        f.OnMsg = [&](const std::string& t, const std::string& c, int fl) {
            text = t;
            msgCaption = c;
            flags = fl;
            return 6;
        };
        QCOMPARE(qb(f.EvaluateText("MSG('Hello','Cap',4)")), QByteArray("6"));
        QCOMPARE(qb(text), QByteArray("Hello"));
        QCOMPARE(qb(msgCaption), QByteArray("Cap"));
        QCOMPARE(flags, 4);
    }

    void constructs_data() {
        resultColumns();
        row("CONDITION skips the other branch", "CONDITION(0,1/0,2)", "2");
        row("CONDITION true branch", "CONDITION(1,2,1/0)", "2");
        row("CONDITION keeps text", "CONDITION('1','a','b')", "a");
        row("CONDITION text condition fails", "CONDITION('x',1,2)", "0");
        row("IFF does not skip", "IFF(0,1/0,2)", "0");
        row("LOOP never", "LOOP(0,1)", "0");
        row("TILL once", "TILL(1,1)", "1");
        row("SERIES never", "SERIES(0,0,0,0)", "0");
        row("LOOP counts", "BLOCK(DEFINE('i',0), LOOP($i<3, $i++))", "3");
        row("LOOP changes variable", "BLOCK(DEFINE('i',0), LOOP($i<3, $i++), $i)", "3");
        row("TILL counts", "BLOCK(DEFINE('i',0), TILL($i++, $i>=4))", "4");
        row("SERIES counts", "SERIES(DEFINE('i',1), $i<=4, $i++, 0)", "4");
        row("SERIES order",
            "BLOCK(DEFINE('s',0), SERIES(DEFINE('i',1), $i<=4, $i++, "
            "$s:=$s*10+$i), $s)",
            "1234");
        row("SERIES factorial",
            "BLOCK(DEFINE('f',1), SERIES(DEFINE('i',1), $i<=5, $i++, $f:=$f*$i), $f)", "120");
        row("nested construct",
            "BLOCK(DEFINE('n',0), DEFINE('s',0), LOOP($n<10, BLOCK($n++, "
            "CONDITION($n%2, $s:=$s+$n, 0))), $s)",
            "25");
        row("RETURN ends the run", "BLOCK(RETURN(5),7)", "5");
        row("RETURN before an operator", "RETURN(1)+5", "1");
        row("RETURN out of a loop",
            "BLOCK(DEFINE('i',0), LOOP(1, CONDITION($i>=3, RETURN($i*10), $i++)))", "30");
        row("IF THEN ENDIF", "IF 1 THEN 5 ENDIF", "5");
        row("IF ELSE ENDD", "IF 0 THEN 5 ELSE 6 ENDD", "6");
        row("WHILE DO WEND", "BLOCK(DEFINE('i',0), WHILE $i<5 DO $i++ WEND, $i)", "5");
        row("REPEAT UNTIL", "BLOCK(DEFINE('i',0), REPEAT $i++ UNTIL $i>=3), $i)", "3");
        row("FOR DO NEXT",
            "BLOCK(DEFINE('s',0), FOR DEFINE('i',1), $i<=4, $i++ DO $s:=$s+$i NEXT, $s)", "10");
        row("BEGIN END", "BEGIN 1, 2 END", "2");
        row("VAR", "VAR 'x', 'y' END", "2");
        row("VAR then use", "BEGIN VAR 'x' END, $x := 4, $x*2 END", "8");
    }
    void constructs() { checkResult(); }

    void variables_data() {
        resultColumns();
        row("DEFINE gives value", "DEFINE('v',1)", "1");
        row("DEFINES with assignments", "BLOCK(DEFINES('a','b'), $a := 2, $b := $a*5, $b)", "10");
        row("DEFINES counts", "DEFINES('a','b','c')", "3");
        row("DEFINES starts at zero", "BLOCK(DEFINES('i'), $i)", "0");
        row("VAL keeps text", "BLOCK(DEFINE('v','x'), VAL('v'))", "x");
        row("SET by other case", "BLOCK(DEFINE('v',1), SET('V',7), $v)", "7");
        row("SET gives value", "BLOCK(DEFINE('v',1), SET('v',7))", "7");
        row("INC reads text as number", "BLOCK(DEFINE('v','4'), INC('v'))", "5");
        row("DEC", "BLOCK(DEFINE('v',4), DEC('v'), $v)", "3");
        row("decrement", "BLOCK(DEFINE('v',4), $v--)", "3");
        row("increment gives new value", "BLOCK(DEFINE('v',4), $v++)", "5");
        row("assignment reads old value", "BLOCK(DEFINE('v',5), $v:=$v+1, $v)", "6");
        row("assignment of text", "BLOCK(DEFINE('x',1), $x := 'hi', $x@'!')", "hi!");
        row("value from another variable", "BLOCK(DEFINE('v',1), DEFINE('w',$v+1), $w)", "2");
        row("index list", "BLOCK(DEFINE('A1_2',9), $A[1,2])", "9");
        row("index expression", "BLOCK(DEFINE('a2',4), $a[1+1])", "4");
        row("three indexes with semicolons", "BLOCK(DEFINE('a1_2_3',6), $a[1;2;3])", "6");
        row("name expression", "BLOCK(DEFINE('ab',4), $('a'@'b'))", "4");
        row("string name", "BLOCK(DEFINE('q',2), $'q'++)", "3");
        row("string name assigned", "BLOCK(DEFINE('q',2), $'q':=$'q'*10)", "20");
        row("missing variable", "$x", "0");
        row("redefinition", "DEFINE('v',1)+DEFINE('v',2)", "0");
    }
    void variables() { checkResult(); }

    void caseSensitiveVariables() {
        TKalkoFormula f;
        f.setCaseSensitive(true);
        QCOMPARE(qb(f.EvaluateText("BLOCK(DEFINES('a','A'), $a:=1, $A:=2, $a*10+$A)")),
                 QByteArray("12"));
        const Outcome o = outcomeOf([&] { f.RunCode(f.TranslateText("$x")); });
        QCOMPARE(o.kind, QByteArray("formula"));
        QCOMPARE(o.message, QByteArray("Variable x dose not exists"));
    }

    // Variables created by one run are gone at the start of the next.
    void createdVariablesLiveOneRun() {
        TKalkoFormula f;
        QCOMPARE(qb(f.EvaluateText("DEFINE('v',1)")), QByteArray("1"));
        QCOMPARE(qb(f.EvaluateText("DEFINE('v',2)")), QByteArray("2"));
        QCOMPARE(qb(f.EvaluateText("$v")), QByteArray("0"));
        const std::string code = f.TranslateText("DEFINE('w',3)");
        f.RunCode(code);
        f.RunCode(code);
        QCOMPARE(f.values().at(0).value, 3.0);
    }

    void declaredVariables_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArrayList>("names");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("product") << QByteArray("X*Y") << QByteArrayList{"X", "Y"}
                                 << QVariantList{3.0, 4.0} << QByteArray("12");
        QTest::newRow("lower-case text") << QByteArray("x*y") << QByteArrayList{"X", "Y"}
                                         << QVariantList{3.0, 4.0} << QByteArray("12");
        QTest::newRow("lower-case names")
            << QByteArray("X+1") << QByteArrayList{"x"} << QVariantList{2.0} << QByteArray("3");
        QTest::newRow("text value") << QByteArray("X@'!'") << QByteArrayList{"X"}
                                    << QVariantList{QByteArray("hi")} << QByteArray("hi!");
        QTest::newRow("number text value") << QByteArray("X*2") << QByteArrayList{"X"}
                                           << QVariantList{QByteArray("4")} << QByteArray("8");
        QTest::newRow("by name") << QByteArray("$X+1") << QByteArrayList{"X"} << QVariantList{2.0}
                                 << QByteArray("3");
        QTest::newRow("SET then read") << QByteArray("BLOCK(SET('X',7),X)") << QByteArrayList{"X"}
                                       << QVariantList{1.0} << QByteArray("7");
        QTest::newRow("assigned then read")
            << QByteArray("BLOCK($X:=7, X*2)") << QByteArrayList{"X"} << QVariantList{1.0}
            << QByteArray("14");
        QTest::newRow("redefining a declared name fails")
            << QByteArray("BLOCK(DEFINE('X',1),5)") << QByteArrayList{"X"} << QVariantList{1.0}
            << QByteArray("0");
        QTest::newRow("created next to declared")
            << QByteArray("BLOCK(DEFINE('Z',4), $Z+X)") << QByteArrayList{"X"} << QVariantList{1.0}
            << QByteArray("5");
        QTest::newRow("digits in names") << QByteArray("V1+V2") << QByteArrayList{"V1", "V2"}
                                         << QVariantList{1.0, 2.0} << QByteArray("3");
        QTest::newRow("underscore")
            << QByteArray("_a*2") << QByteArrayList{"_A"} << QVariantList{4.0} << QByteArray("8");
        QTest::newRow("unused without the check")
            << QByteArray("5") << QByteArrayList{"X"} << QVariantList{1.0} << QByteArray("5");
    }
    void declaredVariables() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArrayList, names);
        QFETCH(QVariantList, values);
        QFETCH(QByteArray, expected);
        TKalkoFormula f;
        std::string result = "unset";
        f.EvaluateText(str(text), int(names.size()), toNames(names), toItems(values), result);
        QCOMPARE(qb(result), expected);
    }

    void declaredVariablesPerRun() {
        TKalkoFormula f;
        f.TranslateText("X*2", 1, {"X"});
        std::string result;
        f.RunToText(1, {TCalcItem::number(3)}, result);
        QCOMPARE(qb(result), QByteArray("6"));
        f.RunToText(1, {TCalcItem::number(5)}, result);
        QCOMPARE(qb(result), QByteArray("10"));

        // Names declared earlier are not kept for a text that declares none.
        QVERIFY_THROWS_EXCEPTION(FormulaException, f.TranslateText("X"));
        QCOMPARE(int(f.errorCode()), int(ErrUnknownIdent));

        StringArray names;
        TCalcArray values;
        for (int i = 0; i < 255; ++i) {
            names.push_back("V" + std::to_string(i));
            values.push_back(TCalcItem::number(i));
        }
        f.EvaluateText("V254+V0+V1", 255, names, values, result);
        QCOMPARE(qb(result), QByteArray("255"));
    }

    void declaredVariablesCaseSensitive() {
        TKalkoFormula f;
        f.setCaseSensitive(true);
        QVERIFY_THROWS_EXCEPTION(FormulaException, f.TranslateText("X", 1, {"x"}));
        QCOMPARE(int(f.errorCode()), int(ErrUnknownIdent));
        std::string result;
        f.EvaluateText("x+1", 1, {"x"}, {TCalcItem::number(1)}, result);
        QCOMPARE(qb(result), QByteArray("2"));
    }

    void testUsedVars() {
        TKalkoFormula f;
        f.setTestUsedVars(true);
        QVERIFY_THROWS_EXCEPTION(FormulaException, f.TranslateText("X+1", 2, {"X", "Y"}));
        QCOMPARE(int(f.errorCode()), int(ErrVarNotUsed));
        QCOMPARE(qb(f.ErrorText()), QByteArray("Variable not used"));
        std::string result;
        const TCalcArray values{TCalcItem::number(3), TCalcItem::number(2)};
        f.EvaluateText("X+1", 2, {"X", "Y"}, values, result);
        QCOMPARE(qb(result), QByteArray("0"));
        f.EvaluateText("X+Y", 2, {"X", "Y"}, values, result);
        QCOMPARE(qb(result), QByteArray("5"));
        f.EvaluateText("$Y*X", 2, {"X", "Y"}, values, result);
        QCOMPARE(qb(result), QByteArray("6"));
        QCOMPARE(qb(f.EvaluateText("1")), QByteArray("1"));
    }

    // RunCode given a count that does not fit the translation or the values must not
    // read or write past the table.
    void runWithTooManyValues() {
        TKalkoFormula f;
        const std::string code = f.TranslateText("X", 1, {"X"});
        const TCalcArray values{TCalcItem::number(1), TCalcItem::number(2), TCalcItem::number(3)};
        QCOMPARE(outcomeOf([&] { f.RunCode(code, 1, {}); }).kind, QByteArray("formula"));
        const Outcome o = outcomeOf([&] { f.RunCode(code, 3, values); });
        if (o.kind == "none") {
            QCOMPARE(f.values().top(), 1);
            QCOMPARE(f.values().at(0).value, 1.0);
        } else {
            QCOMPARE(o.kind, QByteArray("formula"));
        }
    }

    void externalVariables_data() {
        resultColumns();
        row("read as number", "A+1", "42");
        row("name upper-cased", "a*2", "82");
        row("read as text", "S@'!'", "hi!");
        row("text plus number joins", "S+1", "hi1");
        row("through IFF", "IFF(1,A,0)", "41");
        row("through a function", "ABS(A)", "41");
        row("copy stays a reference", "BLOCK(DEFINE('v',A), VAL('v'))", "41");
        row("ISNUMBER of a number value", "ISNUMBER(A)", "1");
        row("ISNUMBER of a text value", "ISNUMBER(S)", "0");
    }
    void externalVariables() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);
        TKalkoFormula f;
        VarHost host;
        host.attach(f);
        QCOMPARE(qb(f.EvaluateText(str(text))), expected);
        QVERIFY(!host.valueCalls.empty());
        for (const auto& [name, n, want] : host.valueCalls) {
            QCOMPARE(n, 0);
            QCOMPARE(want, false);
        }
        QVERIFY(host.countCalls.empty());
    }

    void externalCaseSensitiveName() {
        TKalkoFormula f;
        VarHost host;
        host.vars["a"] = {"5"};
        host.attach(f);
        f.setCaseSensitive(true);
        QCOMPARE(qb(f.EvaluateText("a*2")), QByteArray("10"));
        QCOMPARE(qb(std::get<0>(host.valueCalls.front())), QByteArray("a"));
    }

    // Inside the variable-arity functions an external variable gives all its values.
    void externalExpansion_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<bool>("wantNumber");
        QTest::addColumn<int>("expansions");
        QTest::newRow("MAX") << QByteArray("MAX(L)") << QByteArray("7") << true << 1;
        QTest::newRow("MIN") << QByteArray("MIN(L)") << QByteArray("1") << true << 1;
        QTest::newRow("SUM with a number")
            << QByteArray("SUM(L,10)") << QByteArray("21") << true << 1;
        QTest::newRow("AVG") << QByteArray("AVG(L)") << QByteArray("3.66666666666667") << true << 1;
        QTest::newRow("SUMOFSQUARES")
            << QByteArray("SUMOFSQUARES(L)") << QByteArray("59") << true << 1;
        QTest::newRow("twice around a number")
            << QByteArray("MAX(L,20,L)") << QByteArray("20") << true << 2;
        QTest::newRow("CONCAT keeps the order")
            << QByteArray("CONCAT('a',L,'b')") << QByteArray("a173b") << false << 1;
        QTest::newRow("COUNT skips empty values")
            << QByteArray("COUNT(M)") << QByteArray("2") << false << 1;
        QTest::newRow("CONCAT of empty values")
            << QByteArray("CONCAT(M)") << QByteArray("xy") << false << 1;
    }
    void externalExpansion() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);
        QFETCH(bool, wantNumber);
        QFETCH(int, expansions);
        TKalkoFormula f;
        VarHost host;
        host.attach(f);
        QCOMPARE(qb(f.EvaluateText(str(text))), expected);

        const std::string name = text.contains('L') ? "L" : "M";
        std::vector<int> asked;
        for (const auto& [n, index, want] : host.valueCalls) {
            QCOMPARE(qb(n), qb(name));
            QCOMPARE(want, wantNumber);
            asked.push_back(index);
        }
        std::vector<int> order;
        for (int i = 0; i < expansions; ++i)
            order.insert(order.end(), {2, 1, 0});
        QCOMPARE(asked, order);
        QCOMPARE(int(host.countCalls.size()), expansions);
        for (const auto& [n, want] : host.countCalls)
            QCOMPARE(want, wantNumber);
    }

    void externalVariableErrors() {
        TKalkoFormula f;
        f.setExternGetVar(true);
        Outcome o = outcomeOf([&] { f.RunCode(f.TranslateText("A*1")); });
        QCOMPARE(o.kind, QByteArray("formula"));
        QCOMPARE(o.message, QByteArray("GetVarValue not set!"));
        QCOMPARE(qb(f.EvaluateText("A+1")), QByteArray("0"));
        QCOMPARE(qb(f.EvaluateText("ISNUMBER(A)+5")), QByteArray("5")); // never an error

        VarHost host;
        host.attach(f, false);
        o = outcomeOf([&] { f.RunCode(f.TranslateText("MAX(L)")); });
        QCOMPARE(o.kind, QByteArray("formula"));
        QCOMPARE(o.message, QByteArray("GetVarsCount or GetVarValue not set!"));

        host.attach(f, true);
        o = outcomeOf([&] { f.RunCode(f.TranslateText("MAX(Z,1)")); });
        QCOMPARE(o.kind, QByteArray("formula"));
        QCOMPARE(o.message, QByteArray("\"Z\" returns zero vars!"));
        QCOMPARE(qb(f.EvaluateText("MAX(L)")), QByteArray("7"));

        // Without the setting an unknown name is no variable at all.
        TKalkoFormula plain;
        plain.GetVarValue = f.GetVarValue;
        QVERIFY_THROWS_EXCEPTION(FormulaException, plain.TranslateText("A"));
        QCOMPARE(int(plain.errorCode()), int(ErrUnknownIdent));
    }

    void stepMode() {
        TKalkoFormula f;
        int steps = 0;
        f.OnStep = [&] { ++steps; };
        QCOMPARE(qb(f.EvaluateText("1+2*3")), QByteArray("7"));
        QCOMPARE(steps, 0);

        f.setStep(true);
        QCOMPARE(qb(f.EvaluateText("1+2*3")), QByteArray("7"));
        QCOMPARE(steps, 6); // three numbers, two operators, the end
        for (const char* text : {"BLOCK(DEFINE('i',0), LOOP($i<3, $i++), $i)", "BLOCK(RETURN(5),7)",
                                 "CONDITION(0,1/0,2)"}) {
            TKalkoFormula plain;
            QCOMPARE(qb(f.EvaluateText(text)), qb(plain.EvaluateText(text)));
        }

        // A stop asked for before the run is forgotten when the run starts.
        f.requestStop();
        steps = 0;
        QCOMPARE(qb(f.EvaluateText("1+2*3")), QByteArray("7"));
        QCOMPARE(steps, 6);
    }

    void requestStopEndsRun() {
        TKalkoFormula f;
        f.setStep(true);
        int steps = 0;
        f.OnStep = [&] {
            if (++steps == 50) f.requestStop();
        };
        const std::string code = f.TranslateText("LOOP(1,1)");
        f.RunCode(code);
        QCOMPARE(steps, 50);
        steps = 0;
        f.RunCode(code); // the request of the last run was cleared
        QCOMPARE(steps, 50);
        steps = 100;
        QCOMPARE(qb(f.EvaluateText("1+2*3")), QByteArray("7"));
    }

    void instructionBudget() {
        TKalkoFormula f;
        f.setInstructionBudget(10000);
        QCOMPARE(qb(f.EvaluateText("LOOP(1,1)")), QByteArray("0"));
        const std::string code = f.TranslateText("LOOP(1,1)");
        QVERIFY(outcomeOf([&] { f.RunCode(code); }).kind != "none");
        // The budget is per run.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(qb(f.EvaluateText("BLOCK(DEFINE('i',0), LOOP($i<100, $i++), $i)")),
                     QByteArray("100"));
    }

    // The cost of a run counts what takes time, not only instructions: a
    // created variable costs VariableUnits, so a budget that a loop of plain
    // instructions fits into stops the same loop when it creates variables.
    void budgetChargesVariables_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QByteArray>("result");
        QTest::newRow("a thousand variables fit") << 1000 << QByteArray("1000");
        QTest::newRow("ten thousand do not") << 10000 << QByteArray("0");
    }
    void budgetChargesVariables() {
        QFETCH(int, count);
        QFETCH(QByteArray, result);
        TKalkoFormula f;
        f.setInstructionBudget(1'000'000);
        const QByteArray loop =
            "BLOCK(DEFINE('i',0), LOOP($i<" + QByteArray::number(count) + ", $i++), $i)";
        QCOMPARE(qb(f.EvaluateText(loop.toStdString())), QByteArray::number(count));
        const QByteArray creating = "BLOCK(DEFINE('i',0), LOOP($i<" + QByteArray::number(count) +
                                    ", DEFINE('v'@$i, $i++)), $i)";
        QCOMPARE(qb(f.EvaluateText(creating.toStdString())), result);
    }

    // Texts copied or read are charged by their length, a unit for every
    // BytesPerUnit bytes: a 4 MB text read a hundred times passes a budget
    // that reading it three times fits into.
    void budgetChargesReading() {
        TKalkoFormula f;
        f.setInstructionBudget(20'000'000);
        QCOMPARE(qb(f.EvaluateText("BLOCK(DEFINE('s',STRINGOFCHAR('x',4000000)), DEFINE('i',0), "
                                   "LOOP($i<3, $i++), LENGTH($s))")),
                 QByteArray("4000000"));
        QCOMPARE(qb(f.EvaluateText("BLOCK(DEFINE('s',STRINGOFCHAR('x',4000000)), DEFINE('i',0), "
                                   "LOOP($i<100, BLOCK(LENGTH($s), $i++)), $i)")),
                 QByteArray("0"));
    }

    // One run holds at most the ceiling: texts on the stack, variables and
    // their names all count; under it the same texts give their result, and
    // the next run starts with nothing of the failed one held.
    void memoryCeiling_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("result");
        const QByteArray big = "STRINGOFCHAR('x',4000000)";
        QTest::newRow("one text under it") << "LENGTH(" + big + ")" << QByteArray("4000000");
        QTest::newRow("three texts under it")
            << "COUNT(" + big + "," + big + "," + big + ")" << QByteArray("3");
        QTest::newRow("eight texts over it")
            << "COUNT(" + (big + ",").repeated(7) + big + ")" << QByteArray("0");
        QTest::newRow("variables over it")
            << QByteArray("BLOCK(DEFINE('i',0), LOOP($i<200000, DEFINE('v'@$i, $i++)), $i)")
            << QByteArray("0");
        QTest::newRow("long names over it")
            << QByteArray("BLOCK(DEFINE('i',0), LOOP($i<100, DEFINE(STRINGOFCHAR('n',1000000)@$i, "
                          "$i++)), $i)")
            << QByteArray("0");
        QTest::newRow("a few variables under it")
            << QByteArray("BLOCK(DEFINE('i',0), LOOP($i<1000, DEFINE('v'@$i, $i++)), $i)")
            << QByteArray("1000");
    }
    void memoryCeiling() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, result);
        TKalkoFormula f;
        f.setMemoryCeiling(24u << 20);
        QCOMPARE(qb(f.EvaluateText(str(text))), result);
        QCOMPARE(qb(f.EvaluateText("LENGTH(STRINGOFCHAR('x',4000000))")), QByteArray("4000000"));
    }

    // Long operands cost time in proportion to their length.
    void linearInLength_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("result");
        QTest::newRow("FORMATDATE long run")
            << QByteArray("LENGTH(FORMATDATE(STRINGOFCHAR('d',1600000),1))")
            << QByteArray("1600000");
        QTest::newRow("FORMATDATE long literal")
            << QByteArray("LENGTH(FORMATDATE(STRINGOFCHAR('x',1600000),1))")
            << QByteArray("1600000");
        QTest::newRow("POS long needle missing")
            << QByteArray("POS(STRINGOFCHAR('a',1600000)@'b', STRINGOFCHAR('a',3200000))")
            << QByteArray("0");
        QTest::newRow("POS long needle found")
            << QByteArray("POS(STRINGOFCHAR('a',1600000)@'b', STRINGOFCHAR('a',3200000)@'b')")
            << QByteArray("1600001");
        QTest::newRow("CONCAT of many")
            << "LENGTH(CONCAT(" + QByteArray("STRINGOFCHAR('x',1000),").repeated(8000) + "'y'))"
            << QByteArray("8000001");
    }
    void linearInLength() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, result);
        TKalkoFormula f;
        QElapsedTimer t;
        t.start();
        QCOMPARE(qb(f.EvaluateText(str(text))), result);
        // Linear, these take milliseconds; quadratic, minutes.
        QVERIFY2(t.elapsed() < 5000,
                 qPrintable(QString::number(t.elapsed()) + QStringLiteral(" ms")));
    }

    void runtimeErrors_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<QByteArray>("message"); // empty: the platform's own text
        auto err = [](const char* name, const char* text, const char* kind,
                      const char* message = "") {
            QTest::newRow(name) << QByteArray(text) << QByteArray(kind) << QByteArray(message);
        };
        err("division by zero", "1/0", "math");
        err("zero by zero", "0/0", "math");
        err("DIV by zero", "1 DIV 0", "math");
        err("MOD by zero", "5 MOD 0", "math");
        err("zero to a negative power", "0^-1", "math");
        err("root of a negative", "SQRT(-1)", "math");
        err("LOG of zero", "LOG(0)", "math");
        err("LG of a negative", "LG(-1)", "math");
        err("EXP overflow", "EXP(1000)", "math");
        err("ASIN out of range", "ASIN(2)", "math");
        err("ACOSH below one", "ACOSH(0.5)", "math");
        err("ATANH beyond one", "ATANH(2)", "math");
        err("product overflow", "1.0E308*10", "math");
        err("VARIANCE of one value", "VARIANCE(5)", "math");
        err("text times number", "'x'*1", "convert");
        err("text condition", "IFF('x',5,6)", "convert");
        err("text argument", "ABS('x')", "convert");
        err("comma decimal", "'1,5'*2", "convert");
        err("text among numbers", "MAX(1,'x')", "convert");
        err("INC of text", "BLOCK(DEFINE('v','x'), INC('v'))", "convert");
        err("missing variable", "$x", "formula", "Variable X dose not exists");
        err("missing indexed variable", "$A[1,2]", "formula", "Variable A1_2 dose not exists");
        err("VAL missing", "VAL('nope')", "formula", "Variable nope dose not exists");
        err("SET missing", "SET('nope',1)", "formula", "Variable nope dose not exists");
        err("assign missing", "$x:=1", "formula", "Variable X dose not exists");
        err("INC missing", "INC('nope')", "formula", "Variable dose not exists");
        err("increment missing", "$x++", "formula", "Variable dose not exists");
        err("decrement missing", "$x--", "formula", "Variable dose not exists");
        err("DEFINE twice", "DEFINE('v',1)+DEFINE('v',2)", "formula", "Variable already exists");
        err("DEFINES same name other case", "DEFINES('a','A')", "formula",
            "Variable already exists");
        err("DEFINES existing", "BLOCK(DEFINE('a',1),DEFINES('b','a'))", "formula",
            "Variable already exists");
    }
    void runtimeErrors() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, kind);
        QFETCH(QByteArray, message);
        TKalkoFormula f;
        const std::string code = f.TranslateText(str(text));
        for (int pass = 0; pass < 2; ++pass) {
            const Outcome o = pass == 0 ? outcomeOf([&] { f.RunCode(code); }) : outcomeOf([&] {
                std::string result;
                f.RunToText(0, {}, result);
            });
            QCOMPARE(o.kind, kind);
            if (!message.isEmpty()) QCOMPARE(o.message, message);
        }
        QCOMPARE(qb(f.EvaluateText(str(text))), QByteArray("0"));
    }

    // Code handed to RunCode directly: bad bytes fail cleanly instead of reading wild memory.
    void malformedCode_data() {
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<QByteArray>("message"); // empty: any message
        const QByteArray wrong = "Wrong bytecode!";
        QTest::newRow("byte 200") << op(200) << wrong;
        QTest::newRow("byte 200 after a number") << num(1) + op(200) + op(0) << wrong;
        QTest::newRow("byte 1") << op(1) << wrong;
        QTest::newRow("user function marker") << op(232) << wrong;
        QTest::newRow("member function marker") << op(248) << wrong;
        QTest::newRow("truncated number")
            << op(Op::PushNumber) + QByteArray(3, '\0') << QByteArray();
        QTest::newRow("string longer than code")
            << op(Op::PushString) + u32(0x7FFFFFFF) + "ab" << QByteArray();
        QTest::newRow("external name longer than code")
            << op(Op::ExternVar) + u32(1000) << QByteArray();
        QTest::newRow("truncated jump") << op(Op::Jump) + QByteArray(1, '\1') << QByteArray();
        QTest::newRow("function index past table")
            << op(Op::Call) + op(200) + op(0) << QByteArray();
        QTest::newRow("truncated call") << op(Op::Call) << QByteArray();
        QTest::newRow("operator on empty stack") << op(Op::Add) << QByteArray();
        QTest::newRow("operator with one value") << num(1) + op(Op::Mul) << QByteArray();
        QTest::newRow("drop on empty stack") << op(Op::Drop) << QByteArray();
        QTest::newRow("conditional jump on empty stack")
            << op(Op::JumpIfZero) + u32(0) << QByteArray();
        QTest::newRow("variable count missing") << op(Op::Call) + op(29) + op(255) << QByteArray();
        QTest::newRow("huge variable count")
            << num(1.0e9) + op(Op::Call) + op(29) + op(255) << QByteArray();
        QTest::newRow("fewer values than arguments")
            << num(1) + op(Op::Call) + op(40) + op(3) << QByteArray();
        QTest::newRow("declared variable past table") << op(Op::PushVar) + op(5) << QByteArray();
    }
    void malformedCode() {
        QFETCH(QByteArray, code);
        QFETCH(QByteArray, message);
        TKalkoFormula f;
        const Outcome o = outcomeOf([&] { f.RunCode(str(code)); });
        QCOMPARE(o.kind, QByteArray("formula"));
        if (!message.isEmpty()) QCOMPARE(o.message, message);
        QCOMPARE(qb(f.EvaluateText("6*7")), QByteArray("42"));
    }

    void codeWithoutEnd() {
        TKalkoFormula f;
        f.RunCode(str(num(7)));
        QCOMPARE(f.values().top(), 1);
        QCOMPARE(f.values().at(0).value, 7.0);
        // A translated text can be run more than once.
        const std::string code = f.TranslateText("2+3");
        f.RunCode(code);
        f.RunCode(code);
        QCOMPARE(f.values().top(), 1);
        QCOMPARE(f.values().at(0).value, 5.0);
    }

    void runToTextAfterFailedTranslation() {
        TKalkoFormula f;
        f.TranslateText("5");
        std::string result;
        f.RunToText(0, {}, result);
        QCOMPARE(qb(result), QByteArray("5"));
        QVERIFY_THROWS_EXCEPTION(FormulaException, f.TranslateText("1+"));
        result = "unset";
        const Outcome o = outcomeOf([&] { f.RunToText(0, {}, result); });
        if (o.kind == "none")
            QCOMPARE(qb(result), QByteArray(""));
        else
            QCOMPARE(o.kind, QByteArray("formula"));
    }
};

QTEST_GUILESS_MAIN(TstFunctions)
#include "tst_functions.moc"
