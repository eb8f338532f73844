#pragma once

// The byte code, declared once. Each row: name, byte, operands, items popped
// and pushed, read and wait priority (-1: none; smaller binds tighter), and
// meaning. Operand bytes follow the opcode; numbers are little-endian; jump
// targets are 0-based offsets within the code. The bytes are the stored and
// printed code format: they never change.
//
// Operands: None; U8 (a declared variable's index); U8U8 (function index,
// argument count, 255 when the count is on top); U32 (jump target); Text (u32
// length L, then L bytes); F64 (8 bytes IEEE double).
//
// A binary operator's token is its opcode, so the priorities serve the
// translator's operator stack directly.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// clang-format off
//    name        byte ops   pops   push read wait meaning
#define EVALUATOR_OPCODES(X)                                                                                   \
    X(End,        0,   None, 0,      0,  -1,  -1, "ends the run")                                              \
    X(Not,        33,  None, 1,      1,  -1,   3, "\"!\": x -> (x == 0)")                                      \
    X(Mod,        37,  None, 2,      1,   4,   4, "\"%\": a b -> a MOD b (64-bit integers)")                   \
    X(And,        38,  None, 2,      1,   6,   7, "\"&\": a b -> a AND b")                                     \
    X(Mul,        42,  None, 2,      1,   4,   4, "\"*\": a b -> a * b")                                       \
    X(Add,        43,  None, 2,      1,   5,   5, "\"+\": a b -> a + b, or the joined texts when not numbers") \
    X(Sub,        45,  None, 2,      1,   5,   5, "\"-\": a b -> a - b")                                       \
    X(Div,        47,  None, 2,      1,   4,   4, "\"/\": a b -> a / b")                                       \
    X(Less,       60,  None, 2,      1,   7,   6, "\"<\": a b -> (a < b)")                                     \
    X(Equal,      61,  None, 2,      1,   7,   6, "\"=\": a b -> (a = b)")                                     \
    X(Greater,    62,  None, 2,      1,   7,   6, "\">\": a b -> (a > b)")                                     \
    X(Concat,     64,  None, 2,      1,   5,   5, "\"@\": a b -> text(a) text(b)")                             \
    X(IntDiv,     92,  None, 2,      1,   4,   4, "\"\\\": a b -> a DIV b (64-bit integers)")                  \
    X(Pow,        94,  None, 2,      1,   2,   2, "\"^\": a b -> a to the power b")                            \
    X(Or,         124, None, 2,      1,   6,   7, "\"|\": a b -> a OR b")                                      \
    X(ExternVar,  231, Text, 0,      1,  -1,  -1, "-> the external variable named by the text")                \
    X(Drop,       241, None, 1,      0,  -1,  -1, "x ->")                                                      \
    X(Jump,       242, U32,  0,      0,  -1,  -1, "jumps to the target")                                       \
    X(JumpIfZero, 244, U32,  1,      0,  -1,  -1, "x -> ; jumps to the target when x is 0")                    \
    X(Call,       245, U8U8, Varies, 1,  -1,  -1, "the arguments -> the function's result")                    \
    X(PushString, 246, Text, 0,      1,  -1,  -1, "-> the text")                                               \
    X(Xor,        247, None, 2,      1,   6,   7, "\"XOR\": a b -> a XOR b")                                   \
    X(LessEq,     249, None, 2,      1,   7,   6, "\"<=\": a b -> (a <= b)")                                   \
    X(GreaterEq,  250, None, 2,      1,   7,   6, "\">=\": a b -> (a >= b)")                                   \
    X(Negate,     251, None, 1,      1,  -1,   3, "prefix \"-\": x -> -x")                                     \
    X(NotEqual,   252, None, 2,      1,   7,   6, "\"<>\": a b -> (a <> b)")                                   \
    X(PushVar,    253, U8,   0,      1,  -1,  -1, "-> a copy of the declared variable")                        \
    X(PushNumber, 254, F64,  0,      1,  -1,  -1, "-> the number")
// clang-format on

namespace Op {

#define EVALUATOR_OPCODE_ENUM(name, byte, ...) name = byte,
enum : uint8_t { EVALUATOR_OPCODES(EVALUATOR_OPCODE_ENUM) };
#undef EVALUATOR_OPCODE_ENUM

enum class Operands : uint8_t { None, U8, U8U8, U32, Text, F64 };

// Bytes after the opcode; a Text operand's bytes follow its length.
constexpr size_t operandBytes(Operands o) {
    constexpr uint8_t kBytes[] = {0, 1, 2, 4, 4, 8};
    return kBytes[static_cast<int>(o)];
}

// A Call's argument count when the count is the number on top of the stack.
constexpr uint8_t CountOnTop = 255;
// Items popped by an instruction whose count depends on its operands (Call).
constexpr int8_t Varies = -1;

struct Info {
    std::string_view name;
    uint8_t byte;
    Operands operands;
    int8_t pops;
    int8_t pushes;
    int8_t readPriority;
    int8_t waitPriority;
    std::string_view meaning;
};

#define EVALUATOR_OPCODE_ROW(name, byte, operands, pops, pushes, read, wait, meaning)              \
    Info{#name, byte, Operands::operands, pops, pushes, read, wait, meaning},
inline constexpr Info kTable[] = {EVALUATOR_OPCODES(EVALUATOR_OPCODE_ROW)};
#undef EVALUATOR_OPCODE_ROW

constexpr size_t Count = std::size(kTable);

// Row of each byte; Count for a byte that is no opcode.
inline constexpr std::array<uint8_t, 256> kRowOf = [] {
    std::array<uint8_t, 256> rows{};
    rows.fill(static_cast<uint8_t>(Count));
    for (size_t i = 0; i < Count; ++i)
        rows[kTable[i].byte] = static_cast<uint8_t>(i);
    return rows;
}();

// The opcode's row, or nullptr for a byte that is no opcode.
constexpr const Info* info(uint8_t byte) {
    return kRowOf[byte] < Count ? &kTable[kRowOf[byte]] : nullptr;
}

// The whole instruction's length in bytes, opcode included, before a Text
// operand's own bytes; 0 for a byte that is no opcode.
inline constexpr std::array<uint8_t, 256> kLength = [] {
    std::array<uint8_t, 256> lengths{};
    for (const Info& i : kTable)
        lengths[i.byte] = static_cast<uint8_t>(1 + operandBytes(i.operands));
    return lengths;
}();

namespace detail {
constexpr bool bytesUnique() {
    bool seen[256] = {};
    for (const Info& i : kTable) {
        if (seen[i.byte]) return false;
        seen[i.byte] = true;
    }
    return true;
}
constexpr bool inByteOrder() {
    for (size_t i = 1; i < Count; ++i)
        if (kTable[i - 1].byte >= kTable[i].byte) return false;
    return true;
}
// An operator that is read between operands has a wait priority too, and
// only operators (two items in, one out) or prefix operators (one in, one out)
// carry priorities.
constexpr bool prioritiesFit() {
    for (const Info& i : kTable) {
        if (i.readPriority >= 0 && i.waitPriority < 0) return false;
        if (i.readPriority >= 0 && (i.pops != 2 || i.pushes != 1)) return false;
        if (i.waitPriority >= 0 && i.readPriority < 0 && (i.pops != 1 || i.pushes != 1))
            return false;
        if (i.waitPriority >= 0 && i.operands != Operands::None) return false;
    }
    return true;
}
} // namespace detail

static_assert(detail::bytesUnique(), "two opcodes share a byte");
static_assert(detail::inByteOrder(), "opcode rows are listed by byte");
static_assert(Count < 255, "the row lookup keeps Count as its no-opcode mark");
static_assert(detail::prioritiesFit(), "a priority on an opcode that is no operator");
static_assert(kLength[PushNumber] == 9 && kLength[Call] == 3 && kLength[PushString] == 5);

} // namespace Op
