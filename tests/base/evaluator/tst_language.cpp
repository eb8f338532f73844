// The expression language: scanner, translator code, operator priorities and
// meanings, result texts, translation errors and keyword constants.
#include "EvaluatorTestSupport.h"
#include "LocaleUnderTest.h"
#include "evaluator/formula.h"

#include <QtTest>

#include <bit>
#include <clocale>
#include <cstdlib>
#include <numbers>

namespace {

// Tests an expression language end to end through TKalkoFormula: how the scanner reads text, how
// operators group and rank, what each operator yields, how results are printed, the byte code the
// translator emits, and the error codes and messages for bad input. Most tests come in Qt Test
// pairs: a _data slot adds named rows, and the slot with the same name runs once for each row.
// Result rows go through the ResultTable helpers. The byte-code rows are built from num, op, call,
// jump and pushText pieces that end in End. The slots shown here each make their own formula
// instance, so constants, settings and error state never carry from one slot to the next. The
// helper repeat joins n copies of s and returns an empty array when n is zero or less.
QByteArray repeat(const QByteArray& s, int n) {
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

} // namespace

// ResultTable supplies resultColumns, row and checkResult, which the result-only tables share. For
// every X_data slot, Qt Test runs the slot X once per row that it adds.
class TstLanguage : public QObject, ResultTable {
    Q_OBJECT

private:
private slots:
    // Qt Test runs initTestCase before any other slot, and if it fails the remaining slots are
    // skipped.
    void initTestCase() { verifyLocaleUnderTest(); }

    // Several rules here show up again in errors_data. A brace comment is allowed only once,
    // before any other brace comment, and the stray closing braces right after it are skipped. An
    // exponent is read only after a decimal point: "1.e2" is 100, but "1E5" is an unknown
    // identifier. A # code keeps its low 8 bits, so 321 - 256 = 65 gives 'A'. Hex is read as
    // 32-bit two's complement: $80000000 gives -2147483648, and a leading zero still lets
    // $0FFFFFFFF fit and give -1.
    void scanner_data() {
        resultColumns();
        row("blanks: space tab CR LF", " \t1\r\n+\n2 ", "3");
        row("brace comment before", "{note}1+2", "3");
        row("brace comment between", "1+{note}2", "3");
        row("closing braces after a comment skipped", "{a}}} }2", "2");
        row("brace comment runs to end", "5 {never closed", "5");
        row("slashes inside a brace comment", "{//}4", "4");
        row("keyword inside a comment not replaced", "{TRUE}1", "1");
        row("line comment", "1+ // rest of line\n2", "3");
        row("line comment then blanks and comments", "// a\n  // b\r\n {c} 7", "7");
        row("line comment at end", "8 // end", "8");
        row("single slash divides", "8/2", "4");
        row("doubled single quote", "'It''s'", "It's");
        row("doubled double quote", "\"say \"\"hi\"\"\"", "say \"hi\"");
        row("other quote inside", "'a\"b'", "a\"b");
        row("empty string", "''", "");
        row("quote only", "''''", "'");
        row("character codes joined", "'x'#13#10'y'", "x\r\ny");
        row("codes only", "#65#66", "AB");
        row("code keeps low 8 bits", "#321", "A");
        row("parts in both quotes joined", "'a'\"b\"#67", "abC");
        row("code zero kept inside", "LENGTH('a'#0'b')", "3");
        row("keyword inside a string", "'TRUE'", "TRUE");
        row("hex", "$1F", "31");
        row("hex lower-case digits", "$1f", "31");
        row("hex leading zero", "$0ff", "255");
        row("hex largest int32", "$7FFFFFFF", "2147483647");
        row("hex sign bit", "$80000000", "-2147483648");
        row("hex all ones", "$0FFFFFFFF", "-1");
        row("integer", "45", "45");
        row("fraction", "0.75", "0.75");
        row("exponent after fraction", "2.5E3", "2500");
        row("lower-case exponent", "2.5e3", "2500");
        row("exponent with plus", "2.5E+3", "2500");
        row("negative exponent", "1.5E-7", "1.5E-7");
        row("point without digits", "1.", "1");
        row("exponent after empty fraction", "1.e2", "100");
        row("leading zeros", "007", "7");
        row("TRUE", "TRUE+TRUE", "2");
        row("false lower-case", "false", "0");
        row("DIV", "7 div 2", "3");
        row("MOD", "7 Mod 2", "1");
        row("AND", "1 and 0", "0");
        row("OR", "0 or 1", "1");
        row("NOT", "not 0", "1");
        row("vertical bar", "0|1", "1");
        row("XOR", "1 xor 1", "0");
        row("PI", "pi", "3.14159265358979");
        row("semicolon as comma", "IFF(1;2;3)", "2");
        row("trailing comma dropped", "ABS(-3,)", "3");
        row("trailing comma before blank and paren", "MAX(1,2, )", "2");
        row("leading plus ignored", "+5", "5");
        row("plus after minus", "-+5", "-5");
    }
    void scanner() { checkResult(); }

    // Power groups from the left, so 2^3^2 is (2^3)^2 = 64, not 512. A chain of comparisons
    // compares each result with the next operand: 2=2=2 becomes (2=2)=2, then 1=2, then 0.
    // Concatenation shares the level of plus, so 1+2@3 is 3@3 = "33" and 1@2+3 is "12"+3 = 15.
    // AND, OR and XOR group from the right: 0 AND 1 OR 1 is 0 AND (1 OR 1) = 0. A comparison and a
    // logical operator are taken in the order they are written: 150>=20 AND 150<100 is ((1 AND
    // 150) < 100) = 1.
    void priorities_data() {
        resultColumns();
        row("power from the left", "2^3^2", "64");
        row("division from the left", "8/4/2", "1");
        row("minus plus from the left", "1-2+3", "2");
        row("comparisons from the left", "1=1=1", "1");
        row("comparison chain compares result", "2=2=2", "0");
        row("times over plus", "1+2*3", "7");
        row("power over times", "2*3^2", "18");
        row("negation looser than power", "-2^2", "-4");
        row("negation tighter than times", "-3*2", "-6");
        row("negative exponent", "2^-1", "0.5");
        row("not tighter than times", "!0*5", "5");
        row("not tighter than comparison", "!1=0", "1");
        row("times a negated power", "2*-3^2", "-18");
        row("times a negative", "(3*-5)+90", "75");
        row("plus before comparison", "(3*45)+90>350", "0");
        row("plus before equals", "1+1=2", "1");
        row("DIV same level as times", "7 DIV 2 * 2", "6");
        row("MOD same level as times", "2*7 MOD 4", "2");
        row("concat same level as plus, left first", "1+2@3", "33");
        row("concat then plus", "1@2+3", "15");
        row("AND OR from the right", "0 AND 1 OR 1", "0");
        row("OR AND from the right", "1 OR 1 AND 0", "1");
        row("XOR AND from the right", "1 XOR 1 AND 0", "1");
        row("comparison first then OR", "3 < 2 OR 1", "1");
        row("OR first then comparison", "2 OR 0 < 1", "0");
        row("unbracketed range test", "150>=20 AND 150<100", "1");
        row("bracketed range test", "((150>=20) AND (150<100))", "0");
    }
    void priorities() { checkResult(); }

    // A row of the form (x)+7 expecting "0" checks that x is a failure. A failed text prints "0",
    // while a real result of 0 would print 7. Plus adds when both sides read as numbers and
    // otherwise joins their texts, even when the sum overflows. DIV and MOD first cut both
    // operands to integers, so 7.9 MOD 2.5 is 7 MOD 2 = 1. DIV cuts toward zero (-7 DIV 2 = -3),
    // and a MOD result takes the sign of its left side. Texts compare by byte value, so 'a' (97)
    // is not below 'B' (66). A comma is not read as a decimal point.
    void operators_data() {
        resultColumns();
        row("plus numbers", "2+3", "5");
        row("plus number text", "'3'+4", "7");
        row("plus two number texts", "'3'+'4'", "7");
        row("plus text and number", "'a'+4", "a4");
        row("plus number and text", "4+'a'", "4a");
        row("plus texts", "'a'+'b'", "ab");
        row("plus fraction and text", "1.5+'x'", "1.5x");
        row("plus overflow joins texts", "1.0E308+1.0E308", "1E3081E308");
        row("plus exact sum compared", "0.5+0.25=0.75", "1");
        row("plus inexact sum compared", "0.1+0.2=0.3", "0");
        row("minus", "10-4", "6");
        row("minus number texts", "'10'-'4'", "6");
        row("minus text fails", "'a'-1", "0");
        row("times", "6*7", "42");
        row("times number text", "'1.5'*2", "3");
        row("times text with comma fails", "'1,5'*2", "0");
        row("divide", "7/2", "3.5");
        row("divide by zero", "1/0", "0");
        row("zero by zero", "0/0", "0");
        row("negative by zero", "-1/0", "0");
        row("DIV", "7 DIV 2", "3");
        row("DIV negative left", "-7 DIV 2", "-3");
        row("DIV negative right", "7 DIV -2", "-3");
        row("DIV truncates operands", "7.9 DIV 2.5", "3");
        row("DIV by zero", "(1 DIV 0)+7", "0");
        row("DIV by truncated zero", "(1 DIV 0.5)+7", "0");
        row("DIV beyond 64-bit integers", "(1.0E300 DIV 1)+7", "0");
        row("MOD negative left", "-7 MOD 2", "-1");
        row("MOD negative right", "7 MOD -2", "1");
        row("MOD truncates operands", "7.9 MOD 2.5", "1");
        row("MOD by truncated zero", "(5 MOD 0.5)+7", "0");
        row("power integral", "2^10", "1024");
        row("zero to zero", "0^0", "1");
        row("zero to positive", "0^2", "0");
        row("zero to positive fraction", "0^0.5", "0");
        row("zero to negative", "(0^-1)+7", "0");
        row("negative integral exponent", "2^-2", "0.25");
        row("negative base odd", "(-2)^3", "-8");
        row("negative base even", "(-2)^2", "4");
        row("fractional exponent", "4^0.5", "2");
        row("cube root", "27^(1/3)", "3");
        row("power of ten negative", "10^-2", "0.01");
        row("negative base fractional exponent", "((-8)^(1/3))+7", "0");
        row("largest squared exponent", "(-1)^2147483647", "-1");
        row("beyond squared exponent", "((-1)^2147483648)+7", "0");
        row("power overflow", "(2^1024)+7", "0");
        row("concat numbers", "1@2", "12");
        row("concat result read as number", "(1@2)*2", "24");
        row("concat number text", "'a'@1/4", "a0.25");
        row("concat empty", "0.5@''", "0.5");
        row("number texts compared as numbers", "'10'<'9'", "0");
        row("texts compared ordinally", "'abc'<'abd'", "1");
        row("texts case-sensitive", "'A'='a'", "0");
        row("lower after upper", "'a'<'B'", "0");
        row("text against number", "'x'>1", "1");
        row("number texts equal", "'1.0'='1'", "1");
        row("not equal", "2<>2", "0");
        row("less or equal", "2<=2", "1");
        row("greater or equal", "3>=4", "0");
        row("text greater or equal", "'b'>='a'", "1");
        row("text not equal", "'a'<>'A'", "1");
        row("AND true", "2 AND 3", "1");
        row("AND false", "2 AND 0", "0");
        row("OR false", "0 OR 0", "0");
        row("OR fraction true", "0 OR 0.5", "1");
        row("XOR both", "2 XOR 3", "0");
        row("XOR one", "2 XOR 0", "1");
        row("AND on text fails", "('x' AND 1)+7", "0");
        row("not zero", "!0", "1");
        row("not five", "!5", "0");
        row("not fraction", "!0.1", "0");
        row("not number text", "!'0'", "1");
        row("negate number text", "-'3'", "-3");
    }
    void operators() { checkResult(); }

    // The shapes the recommendation formulas produce.
    void systemTexts_data() {
        // The clamp rows keep (3*n)+90 between 150 and 350, giving for example 3*45+90 = 225
        // unchanged. The product chain works out as 45*258 = 11610, then *0.32 = 3715.2, then
        // *0.0012 = 4.45824, then *2.34 = 10.4322816. "1E-7*2" gives "0" because, without a
        // decimal point, the E is an unknown identifier (see errors_data). ABS(10--4) fails
        // because the second minus ends the argument.
        resultColumns();
        row("clamp middle", "IFF((3*45)+90>350,350,IFF((3*45)+90<150,150,(3*45)+90))", "225");
        row("clamp high", "IFF((3*100)+90>350,350,IFF((3*100)+90<150,150,(3*100)+90))", "350");
        row("clamp low", "IFF((3*10)+90>350,350,IFF((3*10)+90<150,150,(3*10)+90))", "150");
        row("range in", "IFF(((25>=20) AND (25<100)),25*0.2,20)", "5");
        row("range out", "IFF(((120>=20) AND (120<100)),120*0.2,20)", "20");
        row("ABS difference", "ABS(10-4)", "6");
        row("ABS double minus fails", "ABS(10--4)", "0");
        row("ABS bracketed negative", "ABS(10-(-4))", "14");
        row("product chain", "45*258*0.32*0.0012*2.34", "10.4322816");
        row("IF THEN ENDIF", "IF 1 THEN 5 ENDIF", "5");
        row("IF false without ELSE", "IF 0 THEN 5 ENDIF", "0");
        row("IF THEN ELSE ENDD", "IF 0 THEN 5 ELSE 6 ENDD", "6");
        row("embedded small number", "1.5E-7*2", "3E-7");
        row("embedded exponent without fraction", "1E-7*2", "0");
    }
    void systemTexts() { checkResult(); }

    // Results keep at most 15 significant digits with trailing zeros dropped. The plain form is
    // used from 0.0001 up to 999999999999999, and any value outside that range switches to
    // mantissa E exponent form. For example, 123456789012345678 rounds its 15th digit to give
    // 1.23456789012346E17, and 10^15 already prints as 1E15. Negative zero prints as 0.
    void resultText_data() {
        resultColumns();
        row("integer", "7", "7");
        row("half", "0.5", "0.5");
        row("third", "1/3", "0.333333333333333");
        row("two thirds", "2/3", "0.666666666666667");
        row("negative", "-210", "-210");
        row("negative zero", "-0", "0");
        row("all digits kept", "9.2731392", "9.2731392");
        row("fixed up to 15 digits", "1000000000000000-1", "999999999999999");
        row("ten to fifteen", "100000*100000*100000", "1E15");
        row("ten-thousandth", "0.0001", "0.0001");
        row("hundred-thousandth", "0.00001", "1E-5");
        row("small with digits", "0.0000125", "1.25E-5");
        row("large", "2.0E20", "2E20");
        row("rounded to 15 digits", "123456789012345678", "1.23456789012346E17");
        row("literal exponent form", "2.5E-7", "2.5E-7");
    }
    void resultText() { checkResult(); }

    // unQuoted turns an unknown identifier into text instead of an error. That text is upper-cased
    // unless caseSensitive is set, and function names are still recognised. Clearing
    // caseSensitiveString makes comparisons of texts ignore case, so 'A'='a' holds.
    void settings_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("unQuoted");
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<bool>("caseSensitiveString");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("unquoted identifier is upper-cased text")
            << QByteArray("foo") << true << false << true << QByteArray("FOO");
        QTest::newRow("unquoted identifier joined")
            << QByteArray("foo@1") << true << false << true << QByteArray("FOO1");
        QTest::newRow("unquoted identifier keeps case when case-sensitive")
            << QByteArray("foo") << true << true << true << QByteArray("foo");
        QTest::newRow("unquoted leaves functions alone")
            << QByteArray("abs(-1)") << true << false << true << QByteArray("1");
        QTest::newRow("case-sensitive still knows keywords and functions")
            << QByteArray("true+abs(-2)+Pi*0") << false << true << true << QByteArray("3");
        QTest::newRow("case-sensitive statement keywords")
            << QByteArray("if 0 then 5 else 6 endd") << false << true << true << QByteArray("6");
        QTest::newRow("case-insensitive texts equal")
            << QByteArray("'A'='a'") << false << false << false << QByteArray("1");
        QTest::newRow("case-insensitive order")
            << QByteArray("'a'<'B'") << false << false << false << QByteArray("1");
        QTest::newRow("case-insensitive not equal")
            << QByteArray("'abc'<>'ABC'") << false << false << false << QByteArray("0");
    }
    void settings() {
        QFETCH(QByteArray, text);
        QFETCH(bool, unQuoted);
        QFETCH(bool, caseSensitive);
        QFETCH(bool, caseSensitiveString);
        QFETCH(QByteArray, expected);
        TKalkoFormula f;
        f.setUnQuotedString(unQuoted);
        f.setCaseSensitive(caseSensitive);
        f.setCaseSensitiveString(caseSensitiveString);
        QCOMPARE(qb(f.EvaluateText(str(text))), expected);
    }

    // Once the allowed name characters are limited to upper-case letters, the scanner rejects a
    // lower-case letter or underscore as an illegal character, even inside a function name. "_x1"
    // is accepted only before that limit is set.
    void varNameLiterals() {
        TKalkoFormula f;
        f.setUnQuotedString(true);
        QCOMPARE(qb(f.EvaluateText("_x1")), QByteArray("_X1"));

        f.setVarNameLiterals("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
        QCOMPARE(qb(f.EvaluateText("ABS(-1)")), QByteArray("1"));
        QVERIFY_THROWS_EXCEPTION(FormulaException, f.TranslateText("abs(-1)"));
        QCOMPARE(int(f.errorCode()), int(ErrIllegalChar));
        QCOMPARE(qb(f.ErrorText()), QByteArray("Illegal character 'a'"));
        QVERIFY_THROWS_EXCEPTION(FormulaException, f.TranslateText("_X"));
        QCOMPARE(qb(f.ErrorText()), QByteArray("Illegal character '_'"));
    }

    // The translator pinned by its bytes, apart from what the machine makes of them.
    void translatorBytes_data() {
        // Each code is the postfix byte form of the text: operands come first, operators follow,
        // and End closes it. The fixed offsets in the jump rows depend on the exact size of every
        // piece before them, so changing how a number or call is encoded moves every target.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("code");
        const QByteArray one = num(1), two = num(2), three = num(3);
        // Builds the row for a binary operator: the operand 1, the operand 2, the operator byte,
        // then End.
        auto bin = [&](const char* name, const char* text, uint8_t o) {
            QTest::newRow(name) << QByteArray(text) << one + two + op(o) + End;
        };

        QTest::newRow("1+2*3") << QByteArray("1+2*3")
                               << one + two + three + op(Op::Mul) + op(Op::Add) + End;
        QTest::newRow("IFF(1>2,3,4)")
            << QByteArray("IFF(1>2,3,4)")
            << one + two + op(Op::Greater) + three + num(4) + call(40, 3) + End;
        // For a function that takes any number of arguments, the argument count is pushed as one
        // more number (3 here), and the call carries 255 in place of a fixed count. BLOCK() pushes
        // a count of 0.
        QTest::newRow("MAX(1,5,3)")
            << QByteArray("MAX(1,5,3)") << one + num(5) + three + num(3) + call(29, 255) + End;
        QTest::newRow("BLOCK without arguments")
            << QByteArray("BLOCK()") << num(0) + call(3, 255) + End;
        // A function without parameters gives the same code with or without empty brackets.
        QTest::newRow("function without parameters") << QByteArray("RND") << call(27, 0) + End;
        QTest::newRow("function without parameters, brackets")
            << QByteArray("RND()") << call(27, 0) + End;

        bin("power", "1^2", Op::Pow);
        bin("times", "1*2", Op::Mul);
        bin("divide", "1/2", Op::Div);
        bin("DIV", "1 DIV 2", Op::IntDiv);
        bin("backslash", "1\\2", Op::IntDiv);
        bin("MOD", "1 MOD 2", Op::Mod);
        bin("plus", "1+2", Op::Add);
        bin("minus", "1-2", Op::Sub);
        bin("concat", "1@2", Op::Concat);
        bin("AND", "1 AND 2", Op::And);
        bin("OR", "1 OR 2", Op::Or);
        bin("XOR", "1 XOR 2", Op::Xor);
        bin("equal", "1=2", Op::Equal);
        bin("not equal", "1<>2", Op::NotEqual);
        bin("less", "1<2", Op::Less);
        bin("greater", "1>2", Op::Greater);
        bin("less or equal", "1<=2", Op::LessEq);
        bin("greater or equal", "1>=2", Op::GreaterEq);
        QTest::newRow("negate") << QByteArray("-1") << one + op(Op::Negate) + End;
        QTest::newRow("not") << QByteArray("!1") << one + op(Op::Not) + End;
        QTest::newRow("NOT keyword") << QByteArray("NOT 1") << one + op(Op::Not) + End;

        // Minus/plus and power emit each operator as soon as its right operand is read, which
        // groups them from the left. The logical operators wait on the stack until the end, which
        // groups them from the right.
        QTest::newRow("left grouping")
            << QByteArray("1-2+3") << one + two + op(Op::Sub) + three + op(Op::Add) + End;
        QTest::newRow("power left grouping")
            << QByteArray("2^3^2") << two + three + op(Op::Pow) + two + op(Op::Pow) + End;
        QTest::newRow("logical right grouping")
            << QByteArray("1 AND 2 OR 3") << one + two + three + op(Op::Or) + op(Op::And) + End;
        QTest::newRow("comparison then logical")
            << QByteArray("1<2 AND 3") << one + two + op(Op::Less) + three + op(Op::And) + End;
        QTest::newRow("logical then comparison")
            << QByteArray("1 AND 2<3") << one + two + op(Op::And) + three + op(Op::Less) + End;
        QTest::newRow("negated power")
            << QByteArray("-2^2") << two + two + op(Op::Pow) + op(Op::Negate) + End;
        QTest::newRow("times negated power")
            << QByteArray("2*-3^2")
            << two + three + two + op(Op::Pow) + op(Op::Negate) + op(Op::Mul) + End;
        QTest::newRow("brackets") << QByteArray("(1+2)*3")
                                  << one + two + op(Op::Add) + three + op(Op::Mul) + End;

        QTest::newRow("decimal literal") << QByteArray("0.1") << num(0.1) + End;
        QTest::newRow("exponent literal") << QByteArray("1.5E-7") << num(1.5e-7) + End;
        QTest::newRow("hex literal") << QByteArray("$1F") << num(31) + End;
        QTest::newRow("PI") << QByteArray("PI") << num(std::numbers::pi) + End;
        QTest::newRow("TRUE replaced") << QByteArray("TRUE") << one + End;
        QTest::newRow("string") << QByteArray("'ab'") << pushText(Op::PushString, "ab") + End;

        // CONDITION(c,a,b): c, 244 A, a, 242 B, [A] b, [B]
        QTest::newRow("CONDITION")
            << QByteArray("CONDITION(1,2,3)")
            << one + jump(Op::JumpIfZero, 28) + two + jump(Op::Jump, 37) + three + End;
        // LOOP: counter -1, [L=9] +1, condition, 244 X, body, drop, 242 L, [X]
        QTest::newRow("LOOP") << QByteArray("LOOP(0,1)")
                              << num(-1) + one + op(Op::Add) + num(0) + jump(Op::JumpIfZero, 48) +
                                     one + op(Op::Drop) + jump(Op::Jump, 9) + End;
        // TILL: counter 0, [L=9] +1, body, drop, condition, 244 L
        QTest::newRow("TILL") << QByteArray("TILL(1,1)")
                              << num(0) + one + op(Op::Add) + one + op(Op::Drop) + one +
                                     jump(Op::JumpIfZero, 9) + End;
        // SERIES: init, drop, -1, [L=19] +1, condition, 244 X, 242 B,
        // [S=48] step, drop, 242 L, [B=63] body, drop, 242 S, [X=78]
        QTest::newRow("SERIES") << QByteArray("SERIES(1,2,3,4)")
                                << one + op(Op::Drop) + num(-1) + one + op(Op::Add) + two +
                                       jump(Op::JumpIfZero, 78) + jump(Op::Jump, 63) + three +
                                       op(Op::Drop) + jump(Op::Jump, 19) + num(4) + op(Op::Drop) +
                                       jump(Op::Jump, 48) + End;
        // RETURN emits End directly after its argument, so the bytes for +1 follow it in the code
        // but are never reached.
        QTest::newRow("RETURN") << QByteArray("RETURN(5)+1")
                                << num(5) + End + one + op(Op::Add) + End;
        // The IF statement compiles like CONDITION, with each branch wrapped in a one-argument
        // BLOCK call.
        QTest::newRow("IF THEN ELSE ENDD")
            << QByteArray("IF 1 THEN 2 ELSE 3 ENDD")
            << one + jump(Op::JumpIfZero, 40) + two + num(1) + call(3, 255) + jump(Op::Jump, 61) +
                   three + num(1) + call(3, 255) + End;
        // A variable name is upper-cased and pushed as a string before the variable call. A quoted
        // name keeps its case.
        QTest::newRow("variable read")
            << QByteArray("$x") << pushText(Op::PushString, "X") + call(1, 1) + End;
        QTest::newRow("variable assign")
            << QByteArray("$x:=5") << pushText(Op::PushString, "X") + num(5) + call(0, 2) + End;
        QTest::newRow("variable increment")
            << QByteArray("$x++") << pushText(Op::PushString, "X") + call(5, 1) + End;
        QTest::newRow("variable decrement")
            << QByteArray("$x--") << pushText(Op::PushString, "X") + call(6, 1) + End;
        QTest::newRow("variable by string")
            << QByteArray("$'ab'") << pushText(Op::PushString, "ab") + call(1, 1) + End;
        QTest::newRow("variable by expression")
            << QByteArray("$('a'@1)")
            << pushText(Op::PushString, "a") + one + op(Op::Concat) + call(1, 1) + End;
        // An index list builds the name by concatenation: "A"@1@"_"@2 gives the name A1_2.
        QTest::newRow("variable with index list")
            << QByteArray("$A[1,2]")
            << pushText(Op::PushString, "A") + one + op(Op::Concat) +
                   pushText(Op::PushString, "_") + op(Op::Concat) + two + op(Op::Concat) +
                   call(1, 1) + End;
    }
    // The slot checks that the returned code and the code kept by the instance are both exactly
    // the expected bytes.
    void translatorBytes() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, code);
        TKalkoFormula f;
        const std::string out = f.TranslateText(str(text));
        QCOMPARE(qb(out), code);
        QCOMPARE(qb(f.lastCode()), code);
    }

    // Y is at index 1 in the declared list {X, Y}, so it compiles to PushVar with operand 1. With
    // setExternGetVar, an unknown identifier becomes an ExternVar push of its upper-cased name
    // instead of error 2.
    void declaredAndExternBytes() {
        TKalkoFormula f;
        QCOMPARE(qb(f.TranslateText("Y*2", 2, {"X", "Y"})),
                 op(Op::PushVar) + op(1) + num(2) + op(Op::Mul) + End);
        f.setExternGetVar(true);
        QCOMPARE(qb(f.TranslateText("abc+1")),
                 pushText(Op::ExternVar, "ABC") + num(1) + op(Op::Add) + End);
    }

    void errors_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArrayList>("declared");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("message");
        // Adds an error row with no declared variables.
        auto err = [](const char* name, const QByteArray& text, int code, const char* message) {
            QTest::newRow(name) << text << QByteArrayList() << code << QByteArray(message);
        };
        const char* close = "\")\" expected";
        const char* open = "\"(\" expected";
        const char* syntax = "Syntax error";
        const char* params = "Not enough parameters";

        err("question mark", "1 ? 2", 1, "Illegal character '?'");
        err("tilde", "1~", 1, "Illegal character '~'");
        err("closing brace alone", "}1", 1, "Illegal character '}'");
        err("second brace comment", "{a}{b}1", 1, "Illegal character '{'");
        err("unknown identifier", "FOO", 2, "Unknown identifier 'FOO'");
        err("unknown identifier upper-cased", "foo+1", 2, "Unknown identifier 'FOO'");
        err("exponent without fraction", "1E5", 2, "Unknown identifier 'E5'");
        err("negative exponent without fraction", "1E-7", 2, "Unknown identifier 'E'");
        err("constant name inside identifier", "TRUEX", 2, "Unknown identifier 'TRUEX'");
        err("open bracket", "(1", 3, close);
        err("open argument list", "ABS(1", 3, close);
        err("too many arguments", "ABS(1,2)", 3, close);
        err("four for IFF", "IFF(1,2,3,4)", 3, close);
        err("argument to function without parameters", "RND(1)", 3, close);
        err("open CONDITION", "CONDITION(1,2,3", 3, close);
        err("LOOP with three parts", "LOOP(1,2,3)", 3, close);
        err("TILL with three parts", "TILL(1,2,3)", 3, close);
        err("SERIES with five parts", "SERIES(1,2,3,4,5)", 3, close);
        err("RETURN with two", "RETURN(1,2)", 3, close);
        err("open name expression", "$('a'", 3, close);
        // An ELSE branch must be closed by ENDD. Closing it with ENDIF reports a missing ")"
        // rather than a syntax error.
        err("ELSE closed by ENDIF", "IF 0 THEN 5 ELSE 6 ENDIF", 3, close);
        err("function without bracket", "ABS 1", 4, open);
        err("function at end", "ABS", 4, open);
        err("variable arity without bracket", "MAX 1", 4, open);
        err("CONDITION without bracket", "CONDITION 1", 4, open);
        err("LOOP at end", "LOOP", 4, open);
        err("TILL without bracket", "TILL 1", 4, open);
        err("SERIES at end", "SERIES", 4, open);
        err("RETURN without bracket", "RETURN 5", 4, open);
        err("empty text", "", 5, syntax);
        err("blanks only", " \t\r\n ", 5, syntax);
        err("comment only", "{nothing}", 5, syntax);
        err("missing operand", "1+", 5, syntax);
        err("missing left operand", "*1", 5, syntax);
        err("two operands", "1 2", 5, syntax);
        err("text left over", "(1))", 5, syntax);
        err("empty brackets", "()", 5, syntax);
        err("empty argument", "ABS()", 5, syntax);
        err("point first", ".5", 5, syntax);
        err("colon alone", "1:2", 5, syntax);
        err("assignment alone", ":=1", 5, syntax);
        err("hash without digits", "#", 5, syntax);
        err("hash after string", "'a'#", 5, syntax);
        err("unterminated single quote", "'abc", 5, syntax);
        err("unterminated double quote", "\"abc", 5, syntax);
        err("string parts not adjacent", "'a' 'b'", 5, syntax);
        err("double minus ends the argument", "ABS(10--4)", 3, close);
        // A minus directly after another operator is a syntax error, unlike "-+5" in scanner_data,
        // where a plus follows a minus.
        err("double minus across blanks", "5 - -3", 5, syntax);
        err("double plus", "1++2", 5, syntax);
        err("dollar alone", "$", 5, syntax);
        err("dollar before operator", "$+1", 5, syntax);
        err("index list without comma", "$A[1 2]", 5, syntax);
        err("number out of range", "1.0E400", 5, syntax);
        err("hex beyond 32 bits", "$100000000", 5, syntax);
        err("comparison without right", "1 <", 5, syntax);
        err("IFF two arguments", "IFF(1,2)", 7, params);
        err("IFF trailing comma", "IFF(1,2,)", 7, params);
        err("three-argument function one", "MIDSTR('a')", 7, params);
        err("ENCODEDATE two", "ENCODEDATE(2000,1)", 7, params);
        err("CONDITION one", "CONDITION(1)", 7, params);
        err("CONDITION two", "CONDITION(1,2)", 7, params);
        err("LOOP one", "LOOP(1)", 7, params);
        err("TILL one", "TILL(1)", 7, params);
        err("SERIES three", "SERIES(1,2,3)", 7, params);
        // This is the only row with declared variables. Y is declared but never used, and errors()
        // enables the used-variable check only when the list is not empty.
        QTest::newRow("declared variable not used") << QByteArray("X+1") << QByteArrayList{"X", "Y"}
                                                    << 6 << QByteArray("Variable not used");
    }
    // The slot checks that the error code, ErrorText and the exception text all agree, and that a
    // failed translation leaves no code behind.
    void errors() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArrayList, declared);
        QFETCH(int, code);
        QFETCH(QByteArray, message);
        TKalkoFormula f;
        StringArray names;
        for (const QByteArray& n : declared)
            names.push_back(n.toStdString());
        f.setTestUsedVars(!names.empty());
        QByteArray thrown;
        try {
            f.TranslateText(str(text), int(names.size()), names);
            QFAIL("the translation succeeded");
        } catch (const FormulaException& e) {
            thrown = e.what();
        }
        QCOMPARE(int(f.errorCode()), code);
        QCOMPARE(qb(f.ErrorText()), message);
        QCOMPARE(thrown, message);
        QVERIFY(f.lastCode().empty());

        // A failed text is "0" for EvaluateText, and the instance goes on working.
        std::string result = "unset";
        // One value is supplied per declared name, so this call fails only because of the text
        // itself.
        f.EvaluateText(str(text), int(names.size()), names, TCalcArray(names.size()), result);
        QCOMPARE(qb(result), QByteArray("0"));
        // The same instance must still translate and run after the failure.
        QCOMPARE(qb(f.EvaluateText("6*7")), QByteArray("42"));
    }

    // A successful translation resets the error state left by a failed one. RunToText then runs
    // the code kept by the instance without translating again.
    void errorStateAfterSuccess() {
        TKalkoFormula f;
        QVERIFY_THROWS_EXCEPTION(FormulaException, f.TranslateText("1+"));
        QCOMPARE(int(f.errorCode()), int(ErrSyntax));
        const std::string code = f.TranslateText("2+3");
        QCOMPARE(int(f.errorCode()), int(ErrOk));
        QCOMPARE(qb(f.ErrorText()), QByteArray("Ok"));
        QCOMPARE(qb(f.lastCode()), qb(code));
        // The stored code ends in a zero byte, the End marker.
        QVERIFY(!code.empty() && code.back() == '\0');
        std::string result;
        f.RunToText(0, {}, result);
        QCOMPARE(qb(result), QByteArray("5"));
    }

    // Every failure, whatever its kind, is the text "0" and nothing else.
    void failuresGiveZero_data() {
        // The rows cover translation errors as well as errors that occur while running. IFF
        // receives all of its arguments already computed, so 1/0 in the branch not chosen still
        // fails. The byte 0x01 after a valid text is an illegal character.
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("illegal character") << QByteArray("2?");
        QTest::newRow("unknown identifier") << QByteArray("2+FOO");
        QTest::newRow("missing close bracket") << QByteArray("(2");
        QTest::newRow("missing open bracket") << QByteArray("ABS 2");
        QTest::newRow("syntax") << QByteArray("2+");
        QTest::newRow("not enough parameters") << QByteArray("IFF(1,2)");
        QTest::newRow("unclosed variable list") << QByteArray("MAX(1,2");
        QTest::newRow("division by zero") << QByteArray("5/0");
        QTest::newRow("invalid operation") << QByteArray("SQRT(-1)+5");
        QTest::newRow("overflow") << QByteArray("1.0E308*10");
        QTest::newRow("text that is no number") << QByteArray("'x'*5");
        QTest::newRow("missing variable") << QByteArray("$x+5");
        QTest::newRow("error in the branch not chosen") << QByteArray("IFF(1,5,1/0)");
        QTest::newRow("stray byte after a valid text") << QByteArray("5\x01");
    }
    // Both EvaluateText forms, the one with an output argument and the one that returns text, must
    // give "0".
    void failuresGiveZero() {
        QFETCH(QByteArray, text);
        TKalkoFormula f;
        std::string result = "unset";
        f.EvaluateText(str(text), 0, {}, {}, result);
        QCOMPARE(qb(result), QByteArray("0"));
        QCOMPARE(qb(f.EvaluateText(str(text))), QByteArray("0"));
        QCOMPARE(qb(f.EvaluateText("6*7")), QByteArray("42"));
    }

    // Constant names match without regard to case. The replacement text is scanned again in place
    // of the name, which is why "SQRT(" can supply the start of a call and why an illegal
    // character inside it is reported.
    void addConstant() {
        TKalkoFormula f;
        f.AddConstant("ten", "10");
        QCOMPARE(qb(f.EvaluateText("TEN*2")), QByteArray("20"));
        QCOMPARE(qb(f.EvaluateText("ten+1")), QByteArray("11"));
        f.AddConstant("YES", "TRUE");
        QCOMPARE(qb(f.EvaluateText("YES+1")), QByteArray("2"));
        f.AddConstant("SQ", "SQRT(");
        QCOMPARE(qb(f.EvaluateText("SQ 16)")), QByteArray("4"));
        // Scanning continues inside the replacement: its bad character is reported.
        f.AddConstant("BAD", "1?");
        QVERIFY_THROWS_EXCEPTION(FormulaException, f.TranslateText("BAD"));
        QCOMPARE(qb(f.ErrorText()), QByteArray("Illegal character '?'"));

        // Each of these duplicates is refused whatever its case, whether it names a constant added
        // here or a built-in word. A refused add leaves the existing constant unchanged.
        for (const char* name : {"TEN", "Ten", "true", "ENDIF", "Var"}) {
            try {
                f.AddConstant(name, "1");
                QFAIL(qPrintable(QStringLiteral("duplicate %1 accepted").arg(QLatin1String(name))));
            } catch (const FormulaException& e) {
                QCOMPARE(QByteArray(e.what()), QByteArray("Constant already defined"));
            }
        }
        QCOMPARE(qb(f.EvaluateText("TEN")), QByteArray("10"));

        // Constants belong to one instance. Another instance does not know TEN and fails, which
        // gives "0".
        TKalkoFormula other;
        QCOMPARE(qb(other.EvaluateText("TEN")), QByteArray("0"));
    }

    // A constant that names itself must not keep the scanner busy for ever.
    void selfReferringConstants() {
        // SELF expands to SELF again, so translation has to stop with an error; the result is "0"
        // and the instance stays usable.
        TKalkoFormula f;
        f.AddConstant("SELF", "SELF");
        QCOMPARE(qb(f.EvaluateText("SELF")), QByteArray("0"));
        QCOMPARE(qb(f.EvaluateText("6*7")), QByteArray("42"));
    }

    void valueStackGrows() {
        // This builds SUM(1,...,300), whose value is 300*301/2 = 45150. The pushed count makes 301
        // values.
        QByteArray text = "SUM(";
        for (int i = 1; i <= 300; ++i)
            text += QByteArray::number(i) + (i < 300 ? "," : ")");
        TKalkoFormula f;
        QCOMPARE(qb(f.EvaluateText(str(text))), QByteArray("45150"));
        QCOMPARE(qb(f.EvaluateText("1+1")), QByteArray("2"));
    }

    void operatorStackGrows() {
        // Logical operators group from the right, so all 300 wait on the stack.
        const QByteArray text = repeat("1 XOR ", 300) + "1";
        TKalkoFormula f;
        QCOMPARE(qb(f.EvaluateText(str(text))), QByteArray("1"));
    }

    void nesting_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("expected");
        // Rows with an empty expected value must fail with ErrSyntax and set nestingTooDeep.
        // Brackets and calls count toward MaxNesting. A long left-grouped sum and a long
        // right-grouped chain of | operators do not, and both still succeed.
        const int limit = TKalkoFormula::MaxNesting;
        QTest::newRow("brackets at the limit")
            << repeat("(", limit) + "1" + repeat(")", limit) << QByteArray("1");
        QTest::newRow("calls at the limit")
            << repeat("ABS(", limit) + "-1" + repeat(")", limit) << QByteArray("1");
        QTest::newRow("brackets past the limit")
            << repeat("(", limit + 1) + "1" + repeat(")", limit + 1) << QByteArray();
        QTest::newRow("calls past the limit")
            << repeat("ABS(", limit + 1) + "-1" + repeat(")", limit + 1) << QByteArray();
        QTest::newRow("hundred thousand brackets")
            << repeat("(", 100000) + "1" + repeat(")", 100000) << QByteArray();
        QTest::newRow("unclosed brackets") << repeat("(", 100000) << QByteArray();
        QTest::newRow("long sum") << repeat("1+", 99999) + "1" << QByteArray("100000");
        QTest::newRow("long right-grouped chain") << repeat("0|", 99999) + "1" << QByteArray("1");
    }
    void nesting() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);
        TKalkoFormula f;
        if (expected.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(FormulaException, f.TranslateText(str(text)));
            QCOMPARE(int(f.errorCode()), int(ErrSyntax));
            QVERIFY(f.nestingTooDeep());
            QCOMPARE(qb(f.EvaluateText(str(text))), QByteArray("0"));
        } else {
            QCOMPARE(qb(f.EvaluateText(str(text))), expected);
        }
    }

    // A long run of prefix operators: the answer, or a syntax error, never a crash.
    void longPrefixChain() {
        // There are 100001 NOT operators, an odd count, applied to 0, so if the text translates
        // the result must be 1. The test accepts either that result or ErrSyntax.
        const QByteArray text = repeat("!", 100001) + "0";
        TKalkoFormula f;
        try {
            f.TranslateText(str(text));
        } catch (const FormulaException&) {
            QCOMPARE(int(f.errorCode()), int(ErrSyntax));
            return;
        }
        std::string result;
        f.RunToText(0, {}, result);
        QCOMPARE(qb(result), QByteArray("1"));
    }
};

// QTEST_GUILESS_MAIN provides a main that runs every slot without a GUI application. The moc
// include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TstLanguage)
#include "tst_language.moc"
