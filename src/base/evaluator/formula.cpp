// The evaluator as its users see it: settings, the built-in names, the
// messages, and the one call that translates and runs a text. The scanner,
// translator and machine have their own files.

#include "evaluator/FormulaInternal.h"

#include <cstring>

using namespace evaluator;

// The identifier characters are set before any name is added; the name table is then filled with
// each function under its table index, the keyword tokens and the keyword constants.
TKalkoFormula::TKalkoFormula() : calc_(this) {
    setVarNameLiterals("_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    for (int i = 0; i < FunctionCount; ++i)
        addName(functionTable()[i].name, NameFunction, i);
    // PI is classified as a number token, and XOR maps straight to its opcode rather than to a
    // token of its own.
    static const std::pair<const char*, int> kTokens[] = {
        {"XOR", Op::Xor},  {"PI", TokNumber},     {"CONDITION", TokCondition}, {"LOOP", TokLoop},
        {"TILL", TokTill}, {"SERIES", TokSeries}, {"RETURN", TokReturn}};
    for (const auto& [name, token] : kTokens)
        addName(name, NameToken, token);
    // Each keyword constant is spliced in as plain text. For example, IF a THEN b ELSE c ENDIF
    // becomes CONDITION(a,BLOCK(b),BLOCK(c),0) before parsing.
    static const char* const kConstants[][2] = {
        {"FALSE", "0"},      {"TRUE", "1"},        {"DIV", "\\"},
        {"MOD", "%"},        {"AND", "&"},         {"OR", "|"},
        {"NOT", "!"},        {"BEGIN", "BLOCK("},  {"END", ")"},
        {"ENDD", "))"},      {"VAR", "DEFINES("},  {"IF", "CONDITION("},
        {"THEN", ",BLOCK("}, {"ELSE", "),BLOCK("}, {"ENDIF", "),0)"},
        {"WHILE", "LOOP("},  {"DO", ",BLOCK("},    {"WEND", "))"},
        {"FOR", "SERIES("},  {"NEXT", "))"},       {"REPEAT", "TILL(BLOCK("},
        {"UNTIL", "),"},
    };
    // AddConstant throws on a repeated name, so every entry in this list must be unique even after
    // upper-casing.
    for (const auto& c : kConstants)
        AddConstant(c[0], c[1]);
}

void TKalkoFormula::upperCase(std::string& s) const {
    for (char& c : s)
        c = upperChar(static_cast<unsigned char>(c));
}

void TKalkoFormula::AddConstant(std::string_view name, std::string_view replacement) {
    std::string upper(name);
    upperCase(upper);
    // Names are compared upper-cased, so "true" after "TRUE" is a duplicate and throws.
    if (constantIndex_.count(upper)) throw FormulaException("Constant already defined");
    // The new index is the vector's size taken before push_back, which keeps the index map, the
    // name table and constants_ pointing at the same entry.
    constantIndex_.emplace(upper, static_cast<int>(constants_.size()));
    addName(upper, NameConstant, static_cast<int>(constants_.size()));
    constants_.push_back(TConstItem{std::move(upper), std::string(replacement)});
}

std::string TKalkoFormula::ErrorText() const {
    switch (errorCode_) {
    case ErrOk:
        return "Ok";
    case ErrIllegalChar:
        return std::string("Illegal character '") +
               (errorPos_ < source_.size() ? source_[errorPos_] : ' ') + "'";
    case ErrUnknownIdent:
        return "Unknown identifier '" + tokenText_ + "'";
    case ErrCloseExpected:
        return "\")\" expected";
    case ErrOpenExpected:
        return "\"(\" expected";
    case ErrSyntax:
        return "Syntax error";
    case ErrVarNotUsed:
        return "Variable not used";
    case ErrNotEnoughParams:
        return "Not enough parameters";
    }
    // Any other code reads as a plain syntax error.
    return "Syntax error";
}

void TKalkoFormula::EvaluateText(std::string_view text, int varCount, const StringArray& varNames,
                                 const TCalcArray& varValues, std::string& result) {
    // Both stacks are emptied first, so entries left by an earlier failed run cannot leak into
    // this one.
    try {
        operators_.clear();
        calc_.clear();
        if (TranslateSource(text, varCount, varNames)) {
            emitByte(Op::End);
            lastCode_.assign(codeBuf_.data(), codeLen_);
            // Success needs a run without fault, at least one value left, and that value readable
            // as text. Only then is the top read into result and dropped.
            if (run(lastCode_, varCount, varValues) && calc_.top() > 0 && calc_.text(0, result)) {
                calc_.drop();
                return;
            }
        }
    } catch (...) {
        // A host handler or an allocation failed: the text fails like any other.
    }
    // Translation errors, run faults, an empty stack, a failed conversion and caught exceptions
    // all land here. A failure therefore looks the same as a computed "0".
    result.assign(1, '0');
}

std::string TKalkoFormula::EvaluateText(std::string_view text) {
    std::string r;
    EvaluateText(text, 0, {}, {}, r);
    return r;
}
