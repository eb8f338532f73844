// The translator: tokens to postfix byte code in one pass, with an operator
// stack where each operator waits until one that binds less tightly is read.

#include "evaluator/FormulaInternal.h"

#include <algorithm>

using namespace evaluator;

namespace {

// Operator priorities from the opcode list, indexed by token: tokens and
// opcodes share their numbers. Barriers on the operator stack ("(", ",")
// and the empty stack (top 0) have none.
struct Priorities {
    int8_t read[256];
    int8_t wait[256];
    // Every byte starts at -1 (no priority), then each opcode row overwrites its own byte. Because
    // the constructor is constexpr, both tables are built at compile time.
    constexpr Priorities() : read(), wait() {
        for (int i = 0; i < 256; ++i)
            read[i] = wait[i] = -1;
        for (const Op::Info& op : Op::kTable) {
            read[op.byte] = op.readPriority;
            wait[op.byte] = op.waitPriority;
        }
    }
};
constexpr Priorities kPriority;

// Tokens outside 0..255 have no row in the tables and read as no operator.
int readPriority(int token) {
    return token >= 0 && token < 256 ? kPriority.read[token] : -1;
}

// Keyword tokens share numbers with opcodes; none may read as an operator.
static_assert([] {
    // Every listed token must have -1 in both tables; otherwise an operand or keyword would be
    // taken for an operator by ParseOperand's loop. Since the lambda indexes the tables in a
    // constant expression, a listed token outside 0..255 would also fail to compile.
    for (int t : std::initializer_list<int>{TokReturn, TokDec, TokInc, TokSeries, TokTill,
                                            TokAssign, TokLoop, TokCondition, TokFunction,
                                            TokString, TokVariable, TokNumber, TokExternVar,
                                            int('('), int(')'), int(','), int('$'), int('[')})
        if (kPriority.read[t] >= 0 || kPriority.wait[t] >= 0) return false;
    return true;
}());

} // namespace

// ---------------------------------------------------------------- stacks

TFormulaStack::TFormulaStack() : bytes_(256) {}

void TFormulaStack::grow() {
    capacity_ += 256;
    bytes_.resize(capacity_);
}

// A Call's index and count sit below it on the operator stack (parsePrimary pushes count, index,
// then Call), so the index is on top once Call is gone. out[0] is left for the opcode. It returns
// 3 (Call's length), or 1 when fewer than two bytes remain.
int TFormulaStack::popCall(uint8_t* out) {
    if (count_ < 2) return 1;
    out[1] = bytes_[count_ - 1]; // index
    out[2] = bytes_[count_ - 2]; // argument count
    count_ -= 2;
    return 3;
}

// The buffer at least doubles, so emitting stays linear overall; the 256 spare bytes cover small
// buffers.
void TKalkoFormula::growCode(size_t n) {
    codeBuf_.resize(std::max(codeBuf_.size() * 2, codeLen_ + n + 256));
}

// A lookahead restores only pos_. tokenValue_, tokenText_ and errorCode_ keep the peeked token's
// values, and a constant replaced in source_ stays replaced, which is harmless because scanning
// resumes at the same place.
int TKalkoFormula::NextToken(bool lookahead) {
    if (!lookahead) return ScanToken();
    const size_t saved = pos_;
    const int t = ScanToken();
    pos_ = saved;
    return t;
}

void TKalkoFormula::appendNumber(double v) {
    char b[9];
    b[0] = static_cast<char>(Op::PushNumber);
    std::memcpy(b + 1, &v, 8); // the code format is little-endian, as is this host
    emitBytes(b, 9);
}

void TKalkoFormula::appendString(uint8_t op, std::string_view s) {
    emitByte(op);
    emitU32(static_cast<uint32_t>(s.size()));
    emitBytes(s.data(), s.size());
}

// Returns the offset of the 4-byte target. Forward jumps are emitted without a target and
// patchJump fills it in later.
size_t TKalkoFormula::appendJump(uint8_t op, uint32_t target) {
    emitByte(op);
    const size_t at = codeLen_;
    emitU32(target);
    return at;
}

// The target becomes the current code length, so the jump lands on whatever is emitted next.
void TKalkoFormula::patchJump(size_t at) {
    const uint32_t here = static_cast<uint32_t>(codeLen_);
    for (int i = 0; i < 4; ++i)
        codeBuf_[at + i] = static_cast<char>((here >> (8 * i)) & 0xFF);
}

// Emits operators until the barrier is on top. The barrier itself stays, and an empty stack also
// stops the loop.
void TKalkoFormula::popDownTo(uint8_t barrier) {
    while (operators_.count() > 0 && operators_.top() != barrier)
        popOperator();
}

// The barrier has no wait priority, so ParseOperand's loop cannot pop past it. The returned token
// (often "," or ")") has already been read and is left for the caller to check.
int TKalkoFormula::parseWithBarrier(uint8_t barrier) {
    operators_.push(barrier);
    const int t = ParseOperand();
    if (t == TokError) return TokError;
    popDownTo(barrier);
    operators_.pop();
    return t;
}

namespace {
// Counts ParseOperand's recursion depth; the destructor undoes the count on every return path,
// errors included.
struct DepthGuard {
    int& d;
    explicit DepthGuard(int& depth) : d(depth) { ++d; }
    ~DepthGuard() { --d; }
};
} // namespace

// One operand after its prefix operators, from its first token t; gives the
// token after it.
[[gnu::always_inline]] inline int TKalkoFormula::parsePrimary(int t) {
    switch (t) {
    case TokNumber:
        appendNumber(tokenValue_);
        return NextToken();
    case TokString:
        appendString(Op::PushString, tokenText_);
        return NextToken();
    case TokExternVar:
        appendString(Op::ExternVar, tokenText_);
        return NextToken();
    case TokVariable:
        emitByte(Op::PushVar);
        // The index fits one byte because TranslateSource rejects more than 255 variables.
        emitByte(static_cast<uint8_t>(tokenValue_));
        return NextToken();
    case '(':
        operators_.push('(');
        t = ParseOperand();
        if (t == TokError) return TokError;
        if (t != ')') {
            errorCode_ = ErrCloseExpected;
            return TokError;
        }
        popDownTo('(');
        operators_.pop();
        return NextToken();
    case TokFunction: {
        const int index = static_cast<int>(tokenValue_);
        const int params = functionTable()[index].paramCount;
        // Pushes count, index and Call in that order so that popCall finds them. A negative
        // paramCount means a variable count, which ParseArguments emits as a number after the
        // arguments.
        operators_.push(static_cast<uint8_t>(params < 0 ? Op::CountOnTop : params));
        operators_.push(static_cast<uint8_t>(index));
        operators_.push(Op::Call);
        return ParseArguments(params);
    }
    case TokCondition:
        return parseCondition();
    case TokLoop:
        return parseLoop();
    case TokTill:
        return parseTill();
    case TokSeries:
        return parseSeries();
    case TokReturn:
        return parseReturn();
    case '$':
        return parseReference();
    // TokEnd also lands here, so an empty text fails; TranslateSource then turns the unset error
    // code into ErrSyntax.
    default:
        return TokError;
    }
}

int TKalkoFormula::ParseOperand() {
    DepthGuard guard(depth_);
    if (depth_ > MaxNesting + 1) { // the text itself is level 1
        errorCode_ = ErrSyntax;
        tooDeep_ = true;
        return TokError;
    }
    for (;;) {
        int t = NextToken();
        // A prefix "+" is dropped. "-" and "!" become prefix opcodes with wait priority 3, so
        // "-a*b" gives (-a)*b (Mul reads at 4), while "-2^2" gives -(2^2) (Pow reads at 2).
        if (t == '+') t = NextToken();
        if (t == '-' || t == '!') {
            // Waits for the operand that follows, with everything after it.
            operators_.push(t == '-' ? Op::Negate : Op::Not);
            continue;
        }
        t = parsePrimary(t);
        if (t == TokError || t == TokEnd) return t;
        const int rp = readPriority(t);
        if (rp < 0) return t;
        // Waiting operators that bind at least as tightly go first; barriers
        // and the empty stack (top 0) have no priority and stop this.
        for (int wp; (wp = kPriority.wait[operators_.top()]) >= 0 && wp <= rp;)
            popOperator();
        operators_.push(static_cast<uint8_t>(t));
    }
}

int TKalkoFormula::ParseArguments(int params) {
    int t = NextToken();
    // With no parameters the "()" is optional. popOperator then emits the Call pushed by
    // parsePrimary.
    if (params == 0) {
        if (t == '(') {
            t = NextToken();
            if (t == TokError) return TokError;
            if (t != ')') {
                errorCode_ = ErrCloseExpected;
                return TokError;
            }
            t = NextToken();
        }
        popOperator();
        return t;
    }
    if (t != '(') {
        if (t != TokError) errorCode_ = ErrOpenExpected;
        return TokError;
    }
    operators_.push('(');
    // Each argument gets its own "," barrier. A "," after the last argument falls through to the
    // ")" check below and fails with ErrCloseExpected.
    if (params > 0) {
        for (int i = 1; i <= params; ++i) {
            operators_.push(',');
            t = ParseOperand();
            if (t == TokError) return TokError;
            popDownTo(',');
            if (t != ',' && i < params) {
                errorCode_ = ErrNotEnoughParams;
                return TokError;
            }
            operators_.pop();
        }
    } else {
        // The peek makes "f()" a call with no arguments. The count n is emitted after the
        // arguments, so it is on top as CountOnTop needs.
        t = NextToken(true);
        if (t == TokError) return TokError;
        int n = 0;
        while (t != ')') {
            ++n;
            t = parseWithBarrier(',');
            if (t == TokError) return TokError;
            if (t != ',' && t != ')') {
                errorCode_ = ErrCloseExpected;
                return TokError;
            }
        }
        appendNumber(n);
        // With no arguments the ")" was only peeked, so it is read here.
        if (n == 0) t = NextToken();
    }
    if (t != ')') {
        errorCode_ = ErrCloseExpected;
        return TokError;
    }
    // Removes the "(" barrier, then emits the Call waiting beneath it.
    popDownTo('(');
    operators_.pop();
    popOperator();
    return NextToken();
}

// Each construct fails with the code of its missing piece; a nested failure
// keeps the code already set.
#define EXPECT_TOKEN(tok, expected, code)                                                          \
    do {                                                                                           \
        if ((tok) == TokError) return TokError;                                                    \
        if ((tok) != (expected)) {                                                                 \
            errorCode_ = (code);                                                                   \
            return TokError;                                                                       \
        }                                                                                          \
    } while (0)

// The layout is: condition, JumpIfZero to else, then-value, Jump to end, else-value, end. Only one
// branch runs, so exactly one value is left.
int TKalkoFormula::parseCondition() {
    int t = NextToken();
    EXPECT_TOKEN(t, '(', ErrOpenExpected);
    t = parseWithBarrier('(');
    EXPECT_TOKEN(t, ',', ErrNotEnoughParams);
    const size_t a = appendJump(Op::JumpIfZero);
    t = parseWithBarrier(',');
    EXPECT_TOKEN(t, ',', ErrNotEnoughParams);
    const size_t b = appendJump(Op::Jump);
    patchJump(a);
    t = parseWithBarrier(',');
    EXPECT_TOKEN(t, ')', ErrCloseExpected);
    patchJump(b);
    return NextToken();
}

// A loop's value counts the runs of its body: it starts at `start` and is
// raised by 1 at the returned label, which the loop jumps back to.
uint32_t TKalkoFormula::appendRunCounter(double start) {
    // The counter stays on the stack under the body's values, and each body value is dropped.
    appendNumber(start);
    const uint32_t label = static_cast<uint32_t>(codeLen_);
    appendNumber(1.0);
    emitByte(Op::Add);
    return label;
}

// A loop runs while its condition is nonzero. The counter starts at -1 and reaches 0 at the label
// before the first test, so a condition that is false at once gives 0.
int TKalkoFormula::parseLoop() {
    int t = NextToken();
    EXPECT_TOKEN(t, '(', ErrOpenExpected);
    const uint32_t loop = appendRunCounter(-1.0);
    t = parseWithBarrier('(');
    if (t == TokError) return TokError;
    const size_t exit = appendJump(Op::JumpIfZero);
    EXPECT_TOKEN(t, ',', ErrNotEnoughParams);
    t = parseWithBarrier(',');
    if (t == TokError) return TokError;
    emitByte(Op::Drop);
    appendJump(Op::Jump, loop);
    patchJump(exit);
    EXPECT_TOKEN(t, ')', ErrCloseExpected);
    return NextToken();
}

// The body runs before the test, and the loop repeats while the condition is 0. The counter
// reaches 1 before the first run, so a single run gives 1.
int TKalkoFormula::parseTill() {
    int t = NextToken();
    EXPECT_TOKEN(t, '(', ErrOpenExpected);
    const uint32_t loop = appendRunCounter(0.0);
    t = parseWithBarrier('(');
    if (t == TokError) return TokError;
    emitByte(Op::Drop);
    EXPECT_TOKEN(t, ',', ErrNotEnoughParams);
    t = parseWithBarrier(',');
    if (t == TokError) return TokError;
    appendJump(Op::JumpIfZero, loop);
    EXPECT_TOKEN(t, ')', ErrCloseExpected);
    return NextToken();
}

// The text order is init, condition, step, body. The code runs init, then condition, body, step,
// condition, and so on. The step is placed before the body and reached by jumps; the value is the
// number of body runs.
int TKalkoFormula::parseSeries() {
    int t = NextToken();
    EXPECT_TOKEN(t, '(', ErrOpenExpected);
    t = parseWithBarrier('(');
    if (t == TokError) return TokError;
    emitByte(Op::Drop);
    const uint32_t loop = appendRunCounter(-1.0);
    EXPECT_TOKEN(t, ',', ErrNotEnoughParams);
    t = parseWithBarrier(',');
    if (t == TokError) return TokError;
    const size_t exit = appendJump(Op::JumpIfZero);
    const size_t toBody = appendJump(Op::Jump);
    const uint32_t step = static_cast<uint32_t>(codeLen_);
    EXPECT_TOKEN(t, ',', ErrNotEnoughParams);
    t = parseWithBarrier(',');
    if (t == TokError) return TokError;
    emitByte(Op::Drop);
    appendJump(Op::Jump, loop);
    patchJump(toBody);
    EXPECT_TOKEN(t, ',', ErrNotEnoughParams);
    t = parseWithBarrier(',');
    if (t == TokError) return TokError;
    emitByte(Op::Drop);
    appendJump(Op::Jump, step);
    patchJump(exit);
    EXPECT_TOKEN(t, ')', ErrCloseExpected);
    return NextToken();
}

int TKalkoFormula::parseReturn() {
    int t = NextToken();
    EXPECT_TOKEN(t, '(', ErrOpenExpected);
    t = parseWithBarrier('(');
    EXPECT_TOKEN(t, ')', ErrCloseExpected);
    emitByte(Op::End);
    return NextToken();
}

int TKalkoFormula::parseReference() {
    // With this flag set, scanIdentifier returns an unknown name as TokString. A declared
    // variable's name is still taken as text, not read as a value.
    dollarIdent_ = true;
    int t = NextToken();
    dollarIdent_ = false;
    if (t == TokVariable || t == TokString) {
        appendString(Op::PushString, tokenText_);
        if (NextToken(true) == '[') {
            NextToken();
            t = parseWithBarrier('(');
            if (t == TokError) return TokError;
            // Subscripts are joined into the name: "$a[1,2]" builds "a" @ 1, then "_", then 2,
            // giving "a1_2".
            while (t != ']') {
                EXPECT_TOKEN(t, ',', ErrSyntax);
                emitByte(Op::Concat);
                appendString(Op::PushString, "_");
                emitByte(Op::Concat);
                t = parseWithBarrier('(');
                if (t == TokError) return TokError;
            }
            emitByte(Op::Concat);
        }
    } else if (t == '(') {
        t = parseWithBarrier('(');
        EXPECT_TOKEN(t, ')', ErrCloseExpected);
    } else {
        if (t != TokError) errorCode_ = ErrSyntax;
        return TokError;
    }
    // Emitted directly in the U8U8 order of function index, then count, bypassing the operator
    // stack.
    const auto call = [this](FunctionIndex index, uint8_t count) {
        emitByte(Op::Call);
        emitByte(static_cast<uint8_t>(index));
        emitByte(count);
    };
    t = NextToken();
    switch (t) {
    case TokDec:
        call(FunctionIndex::Dec, 1);
        return NextToken();
    case TokInc:
        call(FunctionIndex::Inc, 1);
        return NextToken();
    case TokAssign:
        // The value extends as far as this operand does, so "$x := 1 + 2" assigns 3. The token
        // after it goes to the caller.
        t = parseWithBarrier('(');
        if (t == TokError) return TokError;
        call(FunctionIndex::Set, 2);
        return t;
    default:
        call(FunctionIndex::Val, 1);
        return t;
    }
}

#undef EXPECT_TOKEN

bool TKalkoFormula::TranslateSource(std::string_view text, int varCount,
                                    const StringArray& varNames) {
    lastCode_.clear();
    // PushVar's operand is one byte, which caps the count at 255.
    if (varCount < 0 || varCount > 255) {
        errorCode_ = ErrSyntax;
        return false;
    }
    if (varCount > 0) {
        varUsed_.assign(varCount, false);
        varNames_.assign(varCount, std::string());
        for (int i = 0; i < varCount && i < static_cast<int>(varNames.size()); ++i)
            varNames_[i] = varNames[i];
        varValues_.assign(varCount, TCalcItem());
        createdIndex_.clear();
    }
    source_.assign(text);
    // The NUL end marker lets the scanner read one character past any position and treat
    // source_.size()-1 as the end.
    source_ += '\0';
    pos_ = 0;
    varCount_ = varCount;
    codeLen_ = 0;
    depth_ = 0;
    tooDeep_ = false;
    replacements_ = 0;
    shifted_ = 0;
    errorCode_ = ErrOk;
    const int t = ParseOperand();
    // The whole text must be one operand. For "1 2", the second number ends the operand and is not
    // TokEnd, so the result is ErrSyntax.
    if (t != TokEnd) {
        if (errorCode_ == ErrOk) errorCode_ = ErrSyntax;
        return false;
    }
    while (operators_.count() > 0)
        popOperator();
    if (testUsedVars_) {
        for (int i = 0; i < varCount_; ++i) {
            if (!varUsed_[i]) {
                errorCode_ = ErrVarNotUsed;
                return false;
            }
        }
    }
    if (codeLen_ == 0) {
        errorCode_ = ErrSyntax;
        return false;
    }
    return true;
}

std::string TKalkoFormula::TranslateText(std::string_view text, int varCount,
                                         const StringArray& varNames) {
    // An earlier failed translation returns without emptying these stacks.
    operators_.clear();
    calc_.clear();
    if (!TranslateSource(text, varCount, varNames)) throw FormulaException(ErrorText());
    lastCode_.assign(codeBuf_.data(), codeLen_);
    // The appended NUL is byte 0, which is Op::End, so the returned code always ends with an End.
    lastCode_ += '\0';
    return lastCode_;
}
