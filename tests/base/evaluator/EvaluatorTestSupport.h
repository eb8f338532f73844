#pragma once

// Code fragments written the way the translator lays them out, and the
// (text, expected result) table shape shared by the evaluator's tests.

#include "evaluator/formula.h"

#include <QtTest>

#include <bit>

inline QByteArray qb(const std::string& s) {
    return QByteArray::fromStdString(s);
}
inline std::string str(const QByteArray& b) {
    return std::string(b.constData(), size_t(b.size()));
}

inline QByteArray num(double v) {
    QByteArray b(1, char(Op::PushNumber));
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i)
        b.append(char((bits >> (8 * i)) & 0xFF));
    return b;
}
inline QByteArray u32(uint32_t v) {
    QByteArray b;
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
    return b;
}
inline QByteArray op(uint8_t o) {
    return QByteArray(1, char(o));
}
inline QByteArray jump(uint8_t o, uint32_t target) {
    return op(o) + u32(target);
}
inline QByteArray pushText(uint8_t o, const QByteArray& s) {
    return op(o) + u32(uint32_t(s.size())) + s;
}
inline QByteArray call(uint8_t index, uint8_t count) {
    return op(Op::Call) + op(index) + op(count);
}
inline const QByteArray End = op(Op::End);

// Rows of (text, expected result) evaluated on a fresh evaluator.
struct ResultTable {
    static void resultColumns() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("expected");
    }
    static void row(const char* name, const QByteArray& text, const QByteArray& expected) {
        QTest::newRow(name) << text << expected;
    }
    static void checkResult() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);
        TKalkoFormula f;
        QCOMPARE(qb(f.EvaluateText(str(text))), expected);
    }
};
