// The byte code read back with the opcode list's names.

#include "evaluator/FormulaInternal.h"

#include <charconv>
#include <cstring>

using namespace evaluator;

namespace {

// A text as the language writes it: quoted, with control and 8-bit
// characters as #n.
void appendQuoted(std::string& out, std::string_view s) {
    // Printable ASCII runs go inside one pair of quotes, with a quote doubled; any other byte
    // closes the run and is written as #n. So "a\nb" comes out as 'a'#10'b' and "it's" as 'it''s'.
    bool open = false;
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 32 && c < 127) {
            if (!open) out += '\'';
            open = true;
            out += ch;
            if (ch == '\'') out += '\'';
        } else {
            if (open) out += '\'';
            open = false;
            out += '#';
            out += std::to_string(c);
        }
    }
    if (open) out += '\'';
    // The loop writes nothing for an empty text, so the empty quotes stand for it.
    if (s.empty()) out += "''";
}

// Reads the operands that start at the byte after the opcode; disassemble has already checked that
// they lie within the code.
void appendOperands(std::string& out, const Op::Info& op, std::string_view code, size_t at) {
    switch (op.operands) {
    case Op::Operands::None:
        return;
    case Op::Operands::U8:
        out += ' ';
        out += std::to_string(static_cast<uint8_t>(code[at]));
        return;
    case Op::Operands::U8U8: {
        const auto index = static_cast<uint8_t>(code[at]);
        const auto count = static_cast<uint8_t>(code[at + 1]);
        out += ' ';
        // An index outside the function table is printed as its number; a count of CountOnTop is
        // printed as *.
        out += index < FunctionCount ? functionTable()[index].name : std::to_string(index);
        out += ' ';
        out += count == Op::CountOnTop ? std::string("*") : std::to_string(count);
        return;
    }
    case Op::Operands::U32:
        out += ' ';
        out += std::to_string(readU32(code, at));
        return;
    case Op::Operands::Text:
        out += ' ';
        // The four-byte length comes first, and the text follows right after it.
        appendQuoted(out, code.substr(at + 4, readU32(code, at)));
        return;
    case Op::Operands::F64: {
        double v = 0;
        std::memcpy(&v, code.data() + at, sizeof v);
        char buf[32];
        // to_chars without a precision writes the shortest text that reads back as the same
        // double.
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        out += ' ';
        out.append(buf, r.ptr);
        return;
    }
    }
}

} // namespace

std::string disassemble(std::string_view code) {
    std::string out;
    size_t pos = 0;
    while (pos < code.size()) {
        const auto byte = static_cast<uint8_t>(code[pos]);
        // Each line starts with the instruction's offset, the value jumps take as their target.
        out += std::to_string(pos);
        out += ' ';
        const Op::Info* op = Op::info(byte);
        // A byte with no opcode is shown and skipped on its own, so the listing goes on after it.
        if (!op) {
            out += "? ";
            out += std::to_string(byte);
            out += '\n';
            ++pos;
            continue;
        }
        out += op->name;
        size_t length = Op::kLength[byte];
        // A text instruction's length is its fixed head plus the length it stores; that length is
        // read only once the head is known to lie inside the code.
        if (op->operands == Op::Operands::Text && pos + length <= code.size())
            length += readU32(code, pos + 1);
        // An instruction that runs past the end stops the listing.
        if (pos + length > code.size()) {
            out += " cut short\n";
            break;
        }
        appendOperands(out, *op, code, pos + 1);
        out += '\n';
        pos += length;
    }
    return out;
}
