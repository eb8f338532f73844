#pragma once

// What the evaluator's scanner, translator and machine share among
// themselves; not part of the evaluator's interface.

#include "evaluator/formula.h"

#include <cstdint>
#include <string_view>

namespace evaluator {

// Scanner tokens. An operator's token is its opcode (Op::Add is "+",
// Op::LessEq is "<="); a single character is its own code; the rest follow.
enum : int {
    TokReplaced = -2, // a keyword constant was replaced: scan its text
    TokEnd = -1,
    TokError = 0,
    TokExternVar = Op::ExternVar,
    TokReturn = 235,
    TokDec = 236,
    TokInc = 237,
    TokSeries = 238,
    TokTill = 239,
    TokAssign = 240,
    TokLoop = 243,
    TokCondition = 244,
    TokFunction = Op::Call,
    TokString = Op::PushString,
    TokVariable = Op::PushVar,
    TokNumber = Op::PushNumber,
};

// Functions whose index the translator writes itself.
enum class FunctionIndex : uint8_t { Set = 0, Val = 1, Inc = 5, Dec = 6 };

inline constexpr const char* kWrongBytecode = "Wrong bytecode!";

inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

inline char upperChar(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
    // Latin-1 letters: the 8-bit texts come from a Western code page.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char>(c - 32);
    return static_cast<char>(c);
}

inline uint32_t readU32(std::string_view code, size_t at) {
    return uint32_t(uint8_t(code[at])) | uint32_t(uint8_t(code[at + 1])) << 8 |
           uint32_t(uint8_t(code[at + 2])) << 16 | uint32_t(uint8_t(code[at + 3])) << 24;
}

} // namespace evaluator
