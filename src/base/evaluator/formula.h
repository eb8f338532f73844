#pragma once

// The expression language behind every recommendation: a scanner, a one-pass
// translator to postfix byte code (operator stack with two priorities per
// operator) and a value-stack machine. Plain C++, no Qt.
//
// Errors on the hot path (EvaluateText) travel as status values, not C++
// exceptions: a recalculation with default inputs fails several texts on
// purpose, and throwing would cost more than evaluating them. The public
// throwing operations (TranslateText, RunCode, RunToText) wrap the same code.

#include "evaluator/Opcodes.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// One value: a number, a string or a reference to an external variable.
struct TCalcItem {
    enum Kind : uint8_t { Number = 0, String = 1, ExternVar = 2 };

    double value = 0;
    std::string text; // the string (String) or the variable name (ExternVar)
    uint8_t kind = Number;

    static TCalcItem number(double v) { return TCalcItem{v, {}, Number}; }
    static TCalcItem string(std::string s) { return TCalcItem{0, std::move(s), String}; }
};

using TCalcArray = std::vector<TCalcItem>;
using StringArray = std::vector<std::string>;

// Translation errors (message = ErrorText) and the evaluator's own run-time
// messages ("Wrong bytecode!", "Variable already exists", ...).
class FormulaException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Run-time arithmetic failures: division by zero, invalid operation, overflow.
class FormulaMathError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A string operand that is not a number.
class FormulaConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Translation error codes.
enum : uint8_t {
    ErrOk = 0,
    ErrIllegalChar = 1,
    ErrUnknownIdent = 2,
    ErrCloseExpected = 3,
    ErrOpenExpected = 4,
    ErrSyntax = 5,
    ErrVarNotUsed = 6,
    ErrNotEnoughParams = 7,
};

class TKalkoFormula;

// Operator stack of the translator: bytes, growing by 256.
class TFormulaStack {
public:
    TFormulaStack();

    [[gnu::always_inline]] void push(uint8_t b) {
        if (count_ == capacity_) grow();
        bytes_[count_++] = b;
    }
    uint8_t top() const { return count_ ? bytes_[count_ - 1] : 0; }
    uint8_t pop() { return count_ ? bytes_[--count_] : 0; }
    // Removes the top entry, writes its code to out (room for 3 bytes) and
    // gives the length: a function entry (count, index, Op::Call pushed in
    // that order) comes off as Op::Call, index, count.
    int popInstruction(uint8_t* out) {
        if (count_ == 0) return 0;
        out[0] = bytes_[--count_];
        return out[0] == Op::Call ? popCall(out) : 1;
    }
    int count() const { return count_; }
    int capacity() const { return capacity_; }
    void clear() { count_ = 0; }

private:
    void grow();
    int popCall(uint8_t* out);
    std::vector<uint8_t> bytes_;
    int count_ = 0;
    int capacity_ = 256; // bytes_.size(), kept apart for the push fast path
};

enum class Fault : uint8_t { None, Formula, Math, Convert };

// Value stack of the machine, growing by 256 items and never shrinking.
class TFormulaCalc {
public:
    explicit TFormulaCalc(TKalkoFormula* owner);

    void clear() { top_ = 0; }
    int top() const { return top_; }
    int capacity() const { return capacity_; }
    TKalkoFormula& owner() const { return *owner_; }

    // False (with the owner's fault set) when growing the stack passes the
    // memory ceiling.
    [[gnu::always_inline]] bool pushNumber(double v) {
        if (top_ == capacity_ && !grow()) return false;
        TCalcItem& it = items_[top_++];
        it.value = v;
        it.kind = TCalcItem::Number;
        // A slot keeps its string capacity, but a number carries no old text:
        // items are copied whole, and a leftover long text would come along.
        it.text.clear();
        return true;
    }
    bool pushString(std::string_view s); // false when the budget or the ceiling is passed
    bool pushItem(const TCalcItem& it);
    // Item at depth k (0 = top), without popping.
    TCalcItem& at(int k) { return items_[top_ - 1 - k]; }
    const TCalcItem& at(int k) const { return items_[top_ - 1 - k]; }
    void drop(int n = 1) { top_ -= n; }

    // Conversions of Part "values": false (with the owner's fault set) on failure.
    bool number(const TCalcItem& it, double& out) const {
        if (it.kind == TCalcItem::Number) {
            out = it.value;
            return true;
        }
        return numberOf(it, out);
    }
    bool text(const TCalcItem& it, std::string& out) const;
    bool number(int depth, double& out) const { return number(at(depth), out); }
    bool text(int depth, std::string& out) const { return text(at(depth), out); }
    // Like number() but silent: used where a failed reading is an answer (comparisons, "+").
    bool tryNumber(const TCalcItem& it, double& out) const {
        if (it.kind == TCalcItem::Number) {
            out = it.value;
            return true;
        }
        return tryNumberOf(it, out);
    }

private:
    friend class TKalkoFormula;
    bool grow();
    bool numberOf(const TCalcItem& it, double& out) const;
    bool tryNumberOf(const TCalcItem& it, double& out) const;
    std::vector<TCalcItem> items_;
    int top_ = 0;
    int capacity_ = 256; // items_.size(), kept apart for the push fast path
    TKalkoFormula* owner_;
};

// A built-in function: reads its arguments on the stack, fills result; false
// (with the owner's fault set) on failure.
using FunctionHandler = bool (*)(TFormulaCalc& calc, TCalcItem& result);

struct FTableItem {
    const char* name;
    int paramCount; // -1: any number
    FunctionHandler handler;
};

constexpr int FunctionCount = 72;
// The 72 built-in functions in index order; the index is part of the code format.
const FTableItem* functionTable();
int findFunction(std::string_view upperName); // -1 when unknown

// The code read back, one instruction a line: offset, opcode name, operands
// (a text as the language writes it, a call by its function's name and
// argument count, "*" when the count is on top). A byte that is no opcode
// shows as "?" and its value; code cut short inside an instruction ends the
// listing with "cut short".
std::string disassemble(std::string_view code);

struct TConstItem {
    std::string name; // upper-cased
    std::string replacement;
};

using TKalkoFormulaGetVarProc =
    std::function<void(const std::string& Vname, int n, std::string& Val, bool wantnumber)>;
using TKalkoFormulaGetVarsCountProc =
    std::function<void(const std::string& Vname, int& count, bool wantnumber)>;
// INPUT: false when the user cancelled (the result is then an empty text).
using TKalkoFormulaInputProc =
    std::function<bool(const std::string& caption, const std::string& prompt, std::string& value)>;
// MSG: the number of the button pressed.
using TKalkoFormulaMsgProc =
    std::function<int(const std::string& text, const std::string& caption, int flags)>;

class TKalkoFormula {
public:
    TKalkoFormula();
    TKalkoFormula(const TKalkoFormula&) = delete;
    TKalkoFormula& operator=(const TKalkoFormula&) = delete;

    // Settings.
    bool UnQuotedString() const { return unQuotedString_; }
    void setUnQuotedString(bool v) { unQuotedString_ = v; }
    bool TestUsedVars() const { return testUsedVars_; }
    void setTestUsedVars(bool v) { testUsedVars_ = v; }
    bool CaseSensitive() const { return caseSensitive_; }
    void setCaseSensitive(bool v) { caseSensitive_ = v; }
    bool Step() const { return step_; }
    void setStep(bool v) { step_ = v; }
    bool CaseSensitiveString() const { return caseSensitiveString_; }
    void setCaseSensitiveString(bool v) { caseSensitiveString_ = v; }
    bool ExternGetVar() const { return externGetVar_; }
    void setExternGetVar(bool v) { externGetVar_ = v; }
    const std::string& VarNameLiterals() const { return varNameLiterals_; }
    void setVarNameLiterals(std::string v);

    // Host events.
    TKalkoFormulaGetVarProc GetVarValue;
    TKalkoFormulaGetVarsCountProc GetVarsCount;
    std::function<void()> OnStep; // runs between instructions in step mode
    TKalkoFormulaInputProc OnInput;
    TKalkoFormulaMsgProc OnMsg;

    // Operations.
    void AddConstant(std::string_view name, std::string_view replacement);
    // Throws FormulaException(ErrorText()) on a translation error.
    std::string TranslateText(std::string_view text, int varCount = 0,
                              const StringArray& varNames = {});
    // Throw FormulaException, FormulaMathError or FormulaConvertError on a run-time error.
    void RunCode(std::string_view code, int varCount = 0, const TCalcArray& varValues = {});
    void RunToText(int varCount, const TCalcArray& varValues, std::string& result);
    // Never throws: any failure gives "0".
    void EvaluateText(std::string_view text, int varCount, const StringArray& varNames,
                      const TCalcArray& varValues, std::string& result);
    std::string EvaluateText(std::string_view text);
    std::string ErrorText() const;
    uint8_t errorCode() const { return errorCode_; }
    // The last translation's syntax error was nesting deeper than MaxNesting.
    bool nestingTooDeep() const { return tooDeep_; }
    void requestStop() { stopRequest_ = 1; }

    // Hard limits for untrusted text. A budget of 0 (the default) runs without
    // limit; otherwise a run fails once its cost passes the budget. The cost is
    // what takes time: one unit per instruction, one per BytesPerUnit bytes of
    // text made, copied or read, and a variable's creation and look-up.
    void setInstructionBudget(uint64_t n) { budget_ = n; }
    // What one run may hold (value stack, variables, texts, code); a run that
    // would hold more fails, at the latest a sixteenth of it later. Always on.
    void setMemoryCeiling(size_t bytes) { memoryCeiling_ = bytes; }
    size_t memoryCeiling() const { return memoryCeiling_; }
    uint64_t lastCost() const { return used_; } // counted only under a budget
    static constexpr int MaxNesting = 256;
    static constexpr size_t MaxTextLength = 16u << 20;
    static constexpr size_t DefaultMemoryCeiling = 128u << 20;
    static constexpr size_t BytesPerUnit = 8;
    static constexpr size_t VariableBytes = 192;
    // A variable's table is one cache miss per look-up and a rehash now and
    // then per creation, whatever the instructions around them.
    static constexpr uint64_t VariableUnits = 256;
    static constexpr uint64_t LookupUnits = 32;

    const TFormulaCalc& values() const { return calc_; }
    const std::string& lastCode() const { return lastCode_; }
    const StringArray& variableNames() const { return varNames_; }
    const TCalcArray& variableValues() const { return varValues_; }
    const std::vector<bool>& variableUsed() const { return varUsed_; }

    // ---- used by the function handlers ----
    bool fail(Fault kind, std::string message);
    Fault fault() const { return fault_; }
    const std::string& faultMessage() const { return faultMessage_; }
    bool chargeText(size_t length); // bytes made or copied, held by the run
    bool chargeScan(size_t length); // bytes read: time only
    bool chargeWork(uint64_t units);
    // findVariable, charged: -1 with the fault set when the budget ran out.
    int lookUpVariable(std::string_view name);
    bool chargeMemory(size_t bytes) {
        grown_ += bytes;
        return grown_ <= headroom_ || checkMemory(bytes);
    }
    int findVariable(std::string_view name) const; // -1 when missing
    bool createVariable(std::string_view name, const TCalcItem& value);
    TCalcItem& variable(int i) { return varValues_[i]; }
    bool externValue(const std::string& name, std::string& out);
    // Argument walk of the variable-arity functions.
    void StartArguments(int n);
    bool NextArgument(bool wantNumber, TCalcItem& out, bool& more);
    std::mt19937_64& random() { return random_; }
    void upperCase(std::string& s) const;

private:
    friend class TFormulaCalc;
    // Scanner.
    int ScanToken();
    int NextToken(bool lookahead = false);
    size_t tokenStart(size_t p);
    bool replaceConstant(size_t p, size_t q, int constant);
    bool charTokenAt(size_t p, char c) const;
    int scanSign(char c);
    int scanComma();
    int scanIdentifier();
    int scanNumber();
    int scanHex();
    int scanString();
    void skipBlanks();
    // Translator.
    bool TranslateSource(std::string_view text, int varCount, const StringArray& varNames);
    int ParseOperand();
    int parsePrimary(int t);
    int ParseArguments(int paramCount);
    int parseWithBarrier(uint8_t barrier);
    int parseCondition();
    int parseLoop();
    int parseTill();
    int parseSeries();
    int parseReturn();
    int parseReference();
    void popDownTo(uint8_t barrier);
    void appendNumber(double v);
    void appendString(uint8_t op, std::string_view s);
    size_t appendJump(uint8_t op, uint32_t target = 0);
    void patchJump(size_t at);
    uint32_t appendRunCounter(double start);
    // Machine.
    bool run(std::string_view code, int varCount, const TCalcArray& varValues);
    bool bindVariables(int varCount, const TCalcArray& varValues);
    bool execute(std::string_view code, size_t& pos);
    bool binary(uint8_t op);
    bool compare(uint8_t op, const TCalcItem& L, const TCalcItem& R, double& r);
    bool numericBinary(uint8_t op);
    bool callFunction(const FTableItem& f, int count);
    void throwFault();
    bool checkMemory(size_t adding);
    size_t heldMemory() const;
    void releaseHeld();

    bool unQuotedString_ = false;
    bool testUsedVars_ = false;
    bool caseSensitive_ = false;
    bool step_ = false;
    bool caseSensitiveString_ = true;
    bool externGetVar_ = false;
    std::string varNameLiterals_;
    bool identStart_[256] = {};
    bool identPart_[256] = {};
    enum CharClass : uint8_t {
        CcIllegal, // or a name's first character: looked up after the classes
        CcSpace,
        CcSlash,
        CcEnd,
        CcDigit,
        CcDollar,
        CcQuote,
        CcPlusMinus,
        CcComma,
        CcColon,
        CcGreater,
        CcLess,
        CcSingle,
    };
    uint8_t charClass_[256] = {};

    std::string source_;
    size_t pos_ = 0; // 0-based index of the next character
    uint8_t errorCode_ = 0;
    uint8_t stopRequest_ = 0;
    TFormulaStack operators_;
    TFormulaCalc calc_;
    // The code being emitted: a plain buffer, since every token appends to it.
    std::vector<char> codeBuf_ = std::vector<char>(1024);
    size_t codeLen_ = 0;
    void growCode(size_t n);
    void emitByte(uint8_t b) {
        if (codeLen_ == codeBuf_.size()) growCode(1);
        codeBuf_[codeLen_++] = static_cast<char>(b);
    }
    void emitBytes(const void* p, size_t n) {
        if (codeLen_ + n > codeBuf_.size()) growCode(n);
        std::memcpy(codeBuf_.data() + codeLen_, p, n);
        codeLen_ += n;
    }
    void emitU32(uint32_t v) {
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        emitBytes(b, 4);
    }
    void popOperator() {
        uint8_t b[3];
        emitBytes(b, static_cast<size_t>(operators_.popInstruction(b)));
    }
    std::string tokenText_;
    double tokenValue_ = 0;
    bool dollarIdent_ = false;
    int depth_ = 0;
    bool tooDeep_ = false;
    size_t replacements_ = 0;
    size_t errorPos_ = 0;
    std::string upper_;  // scratch: the identifier being classified
    size_t shifted_ = 0; // bytes moved by growing keyword replacements
    static constexpr size_t kMaxReplacements = 1u << 20;
    static constexpr size_t kMaxShiftedBytes = 64u << 20;

    int varCount_ = 0;
    StringArray varNames_;
    TCalcArray varValues_;
    std::vector<bool> varUsed_;
    std::unordered_map<std::string, int> createdIndex_;

    std::vector<TConstItem> constants_;
    std::unordered_map<std::string, int> constantIndex_;

    // Every name the scanner classifies before declared variables (XOR, PI,
    // the construct keywords, keyword constants, functions), found by one
    // probe of an open-addressing table keyed by the upper-cased name.
    enum NameKind : uint8_t { NameEmpty, NameFunction, NameConstant, NameToken };
    struct NameEntry {
        std::string name;
        uint32_t hash = 0;
        NameKind kind = NameEmpty;
        int value = 0; // function index, constant index or token
    };
    std::vector<NameEntry> names_;
    size_t nameCount_ = 0;
    void addName(const std::string& upper, NameKind kind, int value);
    const NameEntry* findName(std::string_view upper, uint32_t hash) const;
    std::string lastCode_;

    int argTotal_ = 0;
    int argNext_ = 0;
    StringArray expansion_;
    int expansionNext_ = -1;

    Fault fault_ = Fault::None;
    std::string faultMessage_;
    uint64_t budget_ = 0;
    uint64_t used_ = 0;
    // Memory: grown_ bytes charged since the last count, which left headroom_
    // below the ceiling; heldBig_ says a run made texts or variables worth
    // releasing before the next one.
    size_t memoryCeiling_ = DefaultMemoryCeiling;
    size_t grown_ = 0;
    size_t headroom_ = 0;
    bool heldBig_ = false;
    std::mt19937_64 random_{0x5DEECE66DULL};
};
