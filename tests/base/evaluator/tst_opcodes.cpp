// The opcode list against the machine and the disassembler: every row's
// operands and stack needs are what the machine checks, and the listing reads
// back what the translator wrote.
#include "EvaluatorTestSupport.h"
#include "LocaleUnderTest.h"
#include "evaluator/formula.h"

#include <QtTest>

namespace {

// The message of a run of code on an evaluator with one declared variable
// (value 1); "none" when it succeeds. The budget ends a jump to itself.
QByteArray runMessage(const QByteArray& code) {
    // A fresh evaluator is built for each run, so no stack or variable state carries over between
    // the runs one test makes.
    TKalkoFormula f;
    f.setInstructionBudget(1000);
    // Declaring A makes variable 0 exist, so a one-byte variable operand of 0 has something to
    // load; RunCode supplies its value.
    f.TranslateText("A", 1, {"A"});
    try {
        f.RunCode(str(code), 1, {TCalcItem::number(1)});
        return "none";
    } catch (const std::exception& e) {
        // Any exception text is returned, so callers can tell the malformed-code message apart
        // from other run errors such as an exhausted budget.
        return e.what();
    }
}

// The exact text RunCode throws for malformed code; the checks compare messages against it.
const QByteArray kWrong = "Wrong bytecode!";

} // namespace

class TstOpcodes : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { verifyLocaleUnderTest(); }

    void everyOpcode_data() {
        QTest::addColumn<int>("row");
        for (size_t i = 0; i < Op::Count; ++i)
            QTest::newRow(std::string(Op::kTable[i].name).c_str()) << int(i);
    }
    void everyOpcode() {
        QFETCH(int, row);
        const Op::Info& info = Op::kTable[row];
        // Operands a run accepts: variable 0, ABS of one value, target 0, an
        // empty text, the number 1.
        QByteArray operands;
        switch (info.operands) {
        case Op::Operands::None:
            break;
        case Op::Operands::U8:
            operands = op(0);
            break;
        case Op::Operands::U8U8:
            // The function index of ABS followed by argument count 1, matching the single value
            // pushed below.
            operands = op(uint8_t(findFunction("ABS"))) + op(1);
            break;
        case Op::Operands::U32:
        case Op::Operands::Text:
            // As a jump target, 0 is the start of the code; as a text, it is a zero length with no
            // characters after it.
            operands = u32(0);
            break;
        case Op::Operands::F64:
            // num(1) is a whole PushNumber instruction, 9 bytes as the listings' offsets show;
            // dropping its first byte leaves just the 8 bytes of the double.
            operands = num(1).mid(1);
            break;
        }
        const QByteArray instruction = op(info.byte) + operands;
        // The built instruction and kLength must agree on size, so the truncation check below
        // removes a byte the machine really needs.
        QCOMPARE(size_t(instruction.size()), size_t(Op::kLength[info.byte]));
        const int items = info.pops == Op::Varies ? 1 : info.pops;
        QByteArray values;
        for (int i = 0; i < items; ++i)
            values += num(1);

        // A well-formed instruction may still fail for another reason, such as the budget on a
        // jump to 0, but never with the malformed-code message.
        QVERIFY(runMessage(values + instruction) != kWrong);
        // Cutting the last operand byte must be caught as malformed code rather than read past the
        // end.
        if (instruction.size() > 1) QCOMPARE(runMessage(values + instruction.chopped(1)), kWrong);
        // chopped(9) removes one whole pushed number, leaving one value too few for the
        // instruction.
        if (info.pops > 0) QCOMPARE(runMessage(values.chopped(9) + instruction), kWrong);

        // The instruction is disassembled alone, without the pushed values, so it sits at offset
        // 0.
        const QByteArray listing = qb(disassemble(str(instruction)));
        QVERIFY2(listing.startsWith("0 " + qb(std::string(info.name))), listing.constData());
        QCOMPARE(listing.count('\n'), 1);
        QVERIFY(!listing.contains("cut short"));
    }

    void disassembly_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("listing");
        // Each line is a byte offset, an opcode name and its operands; a PushNumber takes 9 bytes,
        // so the numbers sit at 0, 9 and 18, and Mul is emitted before Add.
        QTest::newRow("priorities") << QByteArray("1+2*3")
                                    << QByteArray("0 PushNumber 1\n9 PushNumber 2\n18 PushNumber "
                                                  "3\n27 Mul\n28 Add\n29 End\n");
        // Power binds tighter than prefix minus, so Negate comes after Pow.
        QTest::newRow("prefix minus after power")
            << QByteArray("-2^2")
            << QByteArray("0 PushNumber 2\n9 PushNumber 2\n18 Pow\n19 Negate\n20 End\n");
        QTest::newRow("XOR before comparison")
            << QByteArray("1 XOR 2 <= 3")
            << QByteArray("0 PushNumber 1\n9 PushNumber 2\n18 Xor\n19 PushNumber 3\n28 "
                          "LessEq\n29 End\n");
        // JumpIfZero goes to 28, the else branch; the then branch ends with a Jump to 37, past the
        // else branch.
        QTest::newRow("condition jumps")
            << QByteArray("CONDITION(1,2,3)")
            << QByteArray("0 PushNumber 1\n9 JumpIfZero 28\n14 PushNumber 2\n23 Jump 37\n28 "
                          "PushNumber 3\n37 End\n");
        // Texts are listed in their source quoting; each PushString here is 1+4+3 bytes for three
        // characters, hence offsets 8 and 16.
        QTest::newRow("texts as written")
            << QByteArray("'a''b'@#13#200'c'")
            << QByteArray("0 PushString 'a''b'\n8 PushString #13#200'c'\n16 Concat\n17 End\n");
        QTest::newRow("empty text") << QByteArray("''") << QByteArray("0 PushString ''\n5 End\n");
        // Assignment becomes a call of SET with the name pushed as upper-case text and a fixed
        // count of 2; a Call takes 3 bytes, 15 to 18.
        QTest::newRow("fixed arity call")
            << QByteArray("$x:=5")
            << QByteArray("0 PushString 'X'\n6 PushNumber 5\n15 Call SET 2\n18 End\n");
        // A function with a varying argument count gets the count pushed as a number and is listed
        // with "*"; a negative constant is a positive number followed by Negate.
        QTest::newRow("count on top")
            << QByteArray("SUM(1.5,-0.25)")
            << QByteArray("0 PushNumber 1.5\n9 PushNumber 0.25\n18 Negate\n19 PushNumber 2\n28 "
                          "Call SUM *\n31 End\n");
        // PI is listed with as many digits as reading it back exactly needs, more than the 15 of
        // number text.
        QTest::newRow("shortest exact number")
            << QByteArray("PI") << QByteArray("0 PushNumber 3.141592653589793\n9 End\n");
        // The code after RETURN's End is still emitted and listed.
        QTest::newRow("return mid code")
            << QByteArray("RETURN(1)+2")
            << QByteArray("0 PushNumber 1\n9 End\n10 PushNumber 2\n19 Add\n20 End\n");
    }
    void disassembly() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, listing);
        TKalkoFormula f;
        QCOMPARE(qb(disassemble(f.TranslateText(str(text)))), listing);
    }

    void declaredAndExternNames() {
        TKalkoFormula f;
        // b is the second declared name, so PushVar carries index 1 and takes 2 bytes.
        QCOMPARE(qb(disassemble(f.TranslateText("b+1", 2, {"a", "b"}))),
                 QByteArray("0 PushVar 1\n2 PushNumber 1\n11 Add\n12 End\n"));
        f.setExternGetVar(true);
        // With extern lookup on, an undeclared name is pushed as its upper-cased text: 1+4+3 = 8
        // bytes.
        QCOMPARE(qb(disassemble(f.TranslateText("abc"))), QByteArray("0 ExternVar 'ABC'\n8 End\n"));
    }

    void disassemblyOfBrokenCode_data() {
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<QByteArray>("listing");
        // An unknown opcode is listed as "?" and its number, and the listing goes on at the next
        // byte.
        QTest::newRow("no opcode") << op(200) + End << QByteArray("0 ? 200\n1 End\n");
        // Only three of the eight number bytes are present, so the listing stops at "cut short".
        QTest::newRow("number cut short")
            << op(Op::PushNumber) + QByteArray(3, '\0') << QByteArray("0 PushNumber cut short\n");
        // The length field still says two characters, but the code holds only one.
        QTest::newRow("text longer than code")
            << num(1) + pushText(Op::PushString, "ab").chopped(1)
            << QByteArray("0 PushNumber 1\n9 PushString cut short\n");
        // A function index past the table is listed by number; the instruction itself is complete.
        QTest::newRow("function past table")
            << op(Op::Call) + op(200) + op(1) << QByteArray("0 Call 200 1\n");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    void disassemblyOfBrokenCode() {
        QFETCH(QByteArray, code);
        QFETCH(QByteArray, listing);
        QCOMPARE(qb(disassemble(str(code))), listing);
    }
};

QTEST_GUILESS_MAIN(TstOpcodes)
#include "tst_opcodes.moc"
