#include "evaluator/formula.h"

#include "numbers/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Tokens that are not a character code.
enum : int {
    TokEnd = -1,
    TokError = 0,
    TokExternVar = 231,
    TokReturn = 235,
    TokDec = 236,
    TokInc = 237,
    TokSeries = 238,
    TokTill = 239,
    TokAssign = 240,
    TokLoop = 243,
    TokCondition = 244,
    TokFunction = 245,
    TokString = 246,
    TokXor = 247,
    TokLessEq = 249,
    TokGreaterEq = 250,
    TokNotEqual = 252,
    TokVariable = 253,
    TokNumber = 254,
};

// Operator priorities, smaller binds tighter: the one an operator has when read
// after an operand, and the one it keeps while waiting on the operator stack.
// Tokens and opcodes share their numbers, so one table serves both.
struct Priorities {
    int8_t read[256];
    int8_t wait[256];
    constexpr Priorities() : read(), wait() {
        for (int i = 0; i < 256; ++i)
            read[i] = wait[i] = -1;
        const auto set = [this](int op, int r, int w) {
            read[op] = static_cast<int8_t>(r);
            wait[op] = static_cast<int8_t>(w);
        };
        set('^', 2, 2);
        set(Op::Negate, -1, 3);
        set('!', -1, 3);
        for (int op : {'*', '/', '\\', '%'})
            set(op, 4, 4);
        for (int op : {'+', '-', '@'})
            set(op, 5, 5);
        for (int op : {int('&'), int('|'), int(Op::Xor)})
            set(op, 6, 7);
        for (int op :
             {int('='), int('<'), int('>'), int(Op::LessEq), int(Op::GreaterEq), int(Op::NotEqual)})
            set(op, 7, 6);
    }
};
constexpr Priorities kPriority;

int readPriority(int token) {
    return token >= 0 && token < 256 ? kPriority.read[token] : -1;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

uint32_t nameHashStep(uint32_t h, char c) {
    return (h ^ static_cast<unsigned char>(c)) * 16777619u; // FNV-1a
}
constexpr uint32_t kNameHashSeed = 2166136261u;
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char upperChar(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
    // Latin-1 letters: the 8-bit texts come from a Western code page.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char>(c - 32);
    return static_cast<char>(c);
}

uint32_t readU32(std::string_view code, size_t at) {
    return uint32_t(uint8_t(code[at])) | uint32_t(uint8_t(code[at + 1])) << 8 |
           uint32_t(uint8_t(code[at + 2])) << 16 | uint32_t(uint8_t(code[at + 3])) << 24;
}

const char* const kWrongBytecode = "Wrong bytecode!";

// Reading of a string operand as a number: blanks around it, an optional sign,
// digits with "." as decimal point, an optional exponent.
bool parseLenient(std::string_view s, double& out) {
    size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ')
        ++b;
    while (e > b && s[e - 1] == ' ')
        --e;
    s = s.substr(b, e - b);
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < s.size() && isDigit(s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i]))
            ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        const size_t ex = i;
        while (i < s.size() && isDigit(s[i]))
            ++i;
        if (i == ex) return false;
    }
    if (i != s.size()) return false;
    // Overflow is not a number; underflow reads as 0.
    return NumberText::DecimalToDouble(s, out) != NumberText::DecimalResult::Overflow;
}

} // namespace

// ---------------------------------------------------------------- stacks

TFormulaStack::TFormulaStack(TKalkoFormula* owner) : bytes_(256), owner_(owner) {}

void TFormulaStack::grow() {
    capacity_ += 256;
    bytes_.resize(capacity_);
}

int TFormulaStack::popCall(uint8_t* out) {
    if (count_ < 2) return 1;
    out[1] = bytes_[count_ - 1]; // index
    out[2] = bytes_[count_ - 2]; // argument count
    count_ -= 2;
    return 3;
}

void TKalkoFormula::growCode(size_t n) {
    codeBuf_.resize(std::max(codeBuf_.size() * 2, codeLen_ + n + 256));
}

TFormulaCalc::TFormulaCalc(TKalkoFormula* owner) : items_(256), owner_(owner) {}

void TFormulaCalc::grow() {
    capacity_ += 256;
    items_.resize(capacity_);
}

bool TFormulaCalc::pushString(std::string_view s) {
    if (!owner_->chargeText(s.size())) return false;
    if (top_ == capacity_) grow();
    TCalcItem& it = items_[top_++];
    it.text.assign(s);
    it.kind = TCalcItem::String;
    return true;
}

void TFormulaCalc::pushItem(const TCalcItem& src) {
    if (top_ == capacity_) grow();
    items_[top_++] = src;
}

bool TFormulaCalc::tryNumberOf(const TCalcItem& it, double& out) const {
    switch (it.kind) {
    case TCalcItem::Number:
        out = it.value;
        return true;
    case TCalcItem::String:
        return parseLenient(it.text, out);
    default: {
        std::string v;
        if (!owner_->GetVarValue) return false;
        owner_->GetVarValue(it.text, 0, v, false);
        return parseLenient(v, out);
    }
    }
}

bool TFormulaCalc::numberOf(const TCalcItem& it, double& out) const {
    std::string v;
    if (it.kind == TCalcItem::String) {
        if (parseLenient(it.text, out)) return true;
        v = it.text;
    } else {
        if (!owner_->externValue(it.text, v)) return false;
        if (parseLenient(v, out)) return true;
    }
    if (v.size() > 200) v.resize(200);
    return owner_->fail(Fault::Convert, "'" + v + "' is not a valid floating point value");
}

bool TFormulaCalc::text(const TCalcItem& it, std::string& out) const {
    switch (it.kind) {
    case TCalcItem::Number:
        out.clear();
        NumberText::AppendFloatText(out, it.value);
        return true;
    case TCalcItem::String:
        out = it.text;
        return true;
    default:
        return owner_->externValue(it.text, out);
    }
}

// ---------------------------------------------------------------- component

TKalkoFormula::TKalkoFormula() : operators_(this), calc_(this) {
    setVarNameLiterals("_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    for (int i = 0; i < FunctionCount; ++i)
        addName(FunctionTable()[i].name, NameFunction, i);
    static const std::pair<const char*, int> kTokens[] = {
        {"XOR", TokXor},   {"PI", TokNumber},     {"CONDITION", TokCondition}, {"LOOP", TokLoop},
        {"TILL", TokTill}, {"SERIES", TokSeries}, {"RETURN", TokReturn}};
    for (const auto& [name, token] : kTokens)
        addName(name, NameToken, token);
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
    for (const auto& c : kConstants)
        AddConstant(c[0], c[1]);
}

void TKalkoFormula::setVarNameLiterals(std::string v) {
    varNameLiterals_ = std::move(v);
    std::memset(identStart_, 0, sizeof identStart_);
    std::memset(identPart_, 0, sizeof identPart_);
    for (unsigned char c : varNameLiterals_) {
        if (c == 0) continue; // the end marker can never be part of a name
        identStart_[c] = identPart_[c] = true;
    }
    for (char c = '0'; c <= '9'; ++c)
        identPart_[static_cast<unsigned char>(c)] = true;

    // One class per character, in the scanner's order of precedence: blanks
    // and comments, numbers, "$", strings, then operators. Names are found
    // after the classes (a name character may also be an operator's).
    const auto set = [this](std::string_view chars, CharClass cls) {
        for (unsigned char c : chars)
            charClass_[c] = identStart_[c] && cls >= CcPlusMinus ? CcIllegal : cls;
    };
    std::memset(charClass_, CcIllegal, sizeof charClass_);
    set("!%&()*.=@[\\]^|", CcSingle);
    set("+-", CcPlusMinus);
    set(",;", CcComma);
    set(":", CcColon);
    set(">", CcGreater);
    set("<", CcLess);
    set("/", CcSlash);
    set("'\"#", CcQuote);
    set("$", CcDollar);
    set("0123456789", CcDigit);
    set(" \t\r\n{", CcSpace);
    charClass_[0] = CcEnd;
}

void TKalkoFormula::upperCase(std::string& s) const {
    for (char& c : s)
        c = upperChar(static_cast<unsigned char>(c));
}

void TKalkoFormula::AddConstant(std::string_view name, std::string_view replacement) {
    std::string upper(name);
    upperCase(upper);
    if (constantIndex_.count(upper)) throw FormulaException("Constant already defined");
    constantIndex_.emplace(upper, static_cast<int>(constants_.size()));
    addName(upper, NameConstant, static_cast<int>(constants_.size()));
    constants_.push_back(TConstItem{std::move(upper), std::string(replacement)});
}

bool TKalkoFormula::fail(Fault kind, std::string message) {
    if (fault_ == Fault::None) {
        fault_ = kind;
        faultMessage_ = std::move(message);
    }
    return false;
}

bool TKalkoFormula::chargeText(size_t length) {
    if (length > MaxTextLength) return fail(Fault::Formula, "Text too long");
    if (budget_) {
        used_ += length / 64;
        if (used_ > budget_) return fail(Fault::Formula, "Instruction budget exhausted");
    }
    return true;
}

bool TKalkoFormula::externValue(const std::string& name, std::string& out) {
    if (!GetVarValue) return fail(Fault::Formula, "GetVarValue not set!");
    out.clear();
    GetVarValue(name, 0, out, false);
    return true;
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
    return "Syntax error";
}

// ---------------------------------------------------------------- scanner

// Skips blanks and comments from p as the scanner does; returns the position
// of the next token's first character.
static size_t skipSpace(const std::string& src, size_t p) {
    const size_t end = src.size() - 1; // the appended end marker
    for (;;) {
        while (p < end && isBlank(src[p]))
            ++p;
        if (p < end && src[p] == '{') {
            while (p < end && src[p] != '}')
                ++p;
            // Blanks and further "}" are skipped, but a second "{" is not a comment.
            while (p < end && (isBlank(src[p]) || src[p] == '}'))
                ++p;
        }
        if (p + 1 < end && src[p] == '/' && src[p + 1] == '/') {
            while (p < end && src[p] != '\n' && src[p] != '\r')
                ++p;
            continue;
        }
        return p;
    }
}

int TKalkoFormula::NextToken(bool lookahead) {
    if (!lookahead) return ScanToken();
    const size_t saved = pos_;
    const int t = ScanToken();
    pos_ = saved;
    return t;
}

// Position of the next token's first character from p: blanks and comments
// skipped, keyword constants replaced in the source as a real scan would.
size_t TKalkoFormula::tokenStart(size_t p) {
    const auto atEnd = [this](size_t q) { return q >= source_.size() - 1; };
    for (;;) {
        const char c = source_[p];
        if (isBlank(c) || c == '{' || c == '/') p = skipSpace(source_, p);
        const unsigned char ch = static_cast<unsigned char>(source_[p]);
        if (atEnd(p) || isDigit(static_cast<char>(ch)) || !identStart_[ch]) return p;
        size_t q = p;
        while (!atEnd(q) && identPart_[static_cast<unsigned char>(source_[q])])
            ++q;
        upper_.clear();
        uint32_t h = kNameHashSeed;
        for (size_t i = p; i < q; ++i) {
            upper_ += upperChar(static_cast<unsigned char>(source_[i]));
            h = nameHashStep(h, upper_.back());
        }
        const NameEntry* e = findName(upper_, h);
        if (!e || e->kind != NameConstant || !replaceConstant(p, q, e->value)) return p;
    }
}

// Replaces the identifier at [p, q) by the constant's text; scanning resumes at
// p. A replacement no longer than the name is written flush right over it with
// blanks before it, which read the same and move nothing: a long text full of
// AND stays linear. Longer ones shift the rest of the source, so their total
// work is bounded, as is the number of replacements (a constant may expand to
// itself).
bool TKalkoFormula::replaceConstant(size_t p, size_t q, int constant) {
    const std::string& text = constants_[constant].replacement;
    if (++replacements_ > kMaxReplacements) return false;
    if (text.size() <= q - p) {
        const size_t at = q - text.size();
        std::fill(source_.begin() + static_cast<std::ptrdiff_t>(p),
                  source_.begin() + static_cast<std::ptrdiff_t>(at), ' ');
        source_.replace(at, text.size(), text);
        return true;
    }
    shifted_ += source_.size() - q;
    if (shifted_ > kMaxShiftedBytes) return false;
    source_.replace(p, q - p, text);
    return true;
}

bool TKalkoFormula::charTokenAt(size_t p, char c) const {
    return p < source_.size() - 1 && source_[p] == c && !identStart_[static_cast<unsigned char>(c)];
}

int TKalkoFormula::ScanToken() {
    errorCode_ = ErrOk;
    for (;;) {
        const char* src = source_.data();
        char c = src[pos_];
        uint8_t cls = charClass_[static_cast<unsigned char>(c)];
        if (cls == CcSpace || (cls == CcSlash && src[pos_ + 1] == '/')) {
            pos_ = skipSpace(source_, pos_);
            c = src[pos_];
            cls = charClass_[static_cast<unsigned char>(c)];
            if (cls == CcSpace) cls = CcIllegal; // a "{" right after a brace comment
        }
        switch (cls) {
        case CcSlash:
            if (identStart_[static_cast<unsigned char>('/')]) break;
            ++pos_;
            return '/';
        case CcEnd:
            if (pos_ >= source_.size() - 1) return TokEnd;
            break; // a NUL inside the text is an illegal character
        case CcDigit:
            return scanNumber();
        case CcDollar:
            if (pos_ + 1 < source_.size() - 1 && isDigit(src[pos_ + 1])) return scanHex();
            ++pos_;
            return '$';
        case CcQuote:
            return scanString();
        case CcPlusMinus: {
            // "+" followed by "+" is "++"; a run of them pairs up from its end,
            // since each one looks at the token the next one forms.
            ++pos_;
            size_t p = pos_, first = 0;
            int run = 0;
            for (;;) {
                p = tokenStart(p);
                if (!charTokenAt(p, c)) break;
                if (run++ == 0) first = p;
                ++p;
            }
            if (run % 2 == 1) {
                pos_ = first + 1;
                return c == '+' ? TokInc : TokDec;
            }
            return c;
        }
        case CcComma:
            // A comma directly before ")" is dropped (and so is a run of them).
            ++pos_;
            for (size_t p = pos_;; ++p) {
                p = tokenStart(p);
                if (charTokenAt(p, ')')) {
                    pos_ = p + 1;
                    return ')';
                }
                if (!charTokenAt(p, ',') && !charTokenAt(p, ';')) return ',';
            }
        case CcColon:
            if (src[pos_ + 1] == '=') {
                pos_ += 2;
                return TokAssign;
            }
            errorCode_ = ErrSyntax;
            return TokError;
        case CcGreater:
            ++pos_;
            if (src[pos_] == '=') {
                ++pos_;
                return TokGreaterEq;
            }
            return '>';
        case CcLess:
            ++pos_;
            if (src[pos_] == '=') {
                ++pos_;
                return TokLessEq;
            }
            if (src[pos_] == '>') {
                ++pos_;
                return TokNotEqual;
            }
            return '<';
        case CcSingle:
            ++pos_;
            return c;
        default:
            break;
        }
        if (identStart_[static_cast<unsigned char>(c)] && c != 0) {
            const int t = scanIdentifier();
            if (t == -2) continue; // keyword constant replaced: scan its text
            return t;
        }
        errorCode_ = ErrIllegalChar;
        errorPos_ = pos_;
        return TokError;
    }
}

[[gnu::always_inline]] inline int TKalkoFormula::scanNumber() {
    // The value is built while the digits are read: a mantissa below 2^53 over
    // an exact power of ten is one correctly rounded division. Longer numbers
    // and exponents go through the general decimal reader.
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* src = source_.data();
    const size_t start = pos_;
    size_t p = pos_;
    uint64_t m = 0;
    while (isDigit(src[p]))
        m = m * 10 + static_cast<uint64_t>(src[p++] - '0');
    size_t fraction = 0;
    bool general = false;
    if (src[p] == '.') {
        const size_t f = ++p;
        while (isDigit(src[p]))
            m = m * 10 + static_cast<uint64_t>(src[p++] - '0');
        fraction = p - f;
        if (src[p] == 'E' || src[p] == 'e') {
            ++p;
            if (src[p] == '+' || src[p] == '-') ++p;
            const size_t ex = p;
            while (isDigit(src[p]))
                ++p;
            if (p == ex) {
                pos_ = p;
                errorCode_ = ErrSyntax;
                return TokError;
            }
            general = true;
        }
    }
    pos_ = p;
    if (!general && p - start <= 20 && m < (uint64_t(1) << 53) && fraction <= 22) {
        tokenValue_ = static_cast<double>(m) / kPow10[fraction];
        return TokNumber;
    }
    // A value outside the double range is a syntax error; an underflow is 0.
    if (NumberText::DecimalToDouble(std::string_view(src + start, p - start), tokenValue_) ==
        NumberText::DecimalResult::Overflow) {
        errorCode_ = ErrSyntax;
        return TokError;
    }
    return TokNumber;
}

int TKalkoFormula::scanHex() {
    ++pos_; // "$"
    uint64_t v = 0;
    const size_t start = pos_;
    for (;;) {
        const char c = source_[pos_];
        int d = 0;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else
            break;
        v = v * 16 + static_cast<uint64_t>(d);
        ++pos_;
        if (v > 0xFFFFFFFFull) {
            errorCode_ = ErrSyntax;
            return TokError;
        }
    }
    tokenText_.assign(source_, start - 1, pos_ - start + 1);
    tokenValue_ = static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(v)));
    return TokNumber;
}

int TKalkoFormula::scanString() {
    tokenText_.clear();
    const size_t end = source_.size() - 1;
    for (;;) {
        const char c = source_[pos_];
        if (c == '\'' || c == '"') {
            ++pos_;
            for (;;) {
                if (pos_ >= end) { // not closed before the end of the text
                    errorCode_ = ErrSyntax;
                    return TokError;
                }
                if (source_[pos_] == c) {
                    if (source_[pos_ + 1] == c) {
                        tokenText_ += c;
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                tokenText_ += source_[pos_++];
            }
        } else if (c == '#') {
            ++pos_;
            uint64_t v = 0;
            const size_t d0 = pos_;
            while (isDigit(source_[pos_])) {
                v = v * 10 + static_cast<uint64_t>(source_[pos_] - '0');
                ++pos_;
                if (v > 0x7FFFFFFF) {
                    errorCode_ = ErrSyntax;
                    return TokError;
                }
            }
            if (pos_ == d0) {
                errorCode_ = ErrSyntax;
                return TokError;
            }
            tokenText_ += static_cast<char>(v & 0xFF);
        } else {
            return TokString;
        }
    }
}

void TKalkoFormula::addName(const std::string& upper, NameKind kind, int value) {
    if ((nameCount_ + 1) * 2 > names_.size()) { // keep the table at most half full
        std::vector<NameEntry> old(std::max<size_t>(256, names_.size() * 2));
        old.swap(names_);
        nameCount_ = 0;
        for (NameEntry& e : old)
            if (e.kind != NameEmpty) addName(e.name, e.kind, e.value);
    }
    uint32_t h = kNameHashSeed;
    for (char c : upper)
        h = nameHashStep(h, c);
    const size_t mask = names_.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
        NameEntry& e = names_[i];
        if (e.kind == NameEmpty) {
            e = NameEntry{upper, h, kind, value};
            ++nameCount_;
            return;
        }
        if (e.hash == h && e.name == upper) {
            // XOR, PI and the construct keywords come first, then constants, then functions.
            if (kind >= e.kind) {
                e.kind = kind;
                e.value = value;
            }
            return;
        }
    }
}

const TKalkoFormula::NameEntry* TKalkoFormula::findName(std::string_view upper, uint32_t h) const {
    const size_t mask = names_.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
        const NameEntry& e = names_[i];
        if (e.kind == NameEmpty) return nullptr;
        if (e.hash == h && e.name == upper) return &e;
    }
}

int TKalkoFormula::scanIdentifier() {
    const size_t start = pos_;
    const size_t end = source_.size() - 1;
    upper_.clear();
    uint32_t h = kNameHashSeed;
    while (pos_ < end && identPart_[static_cast<unsigned char>(source_[pos_])]) {
        const char u = upperChar(static_cast<unsigned char>(source_[pos_++]));
        upper_ += u;
        h = nameHashStep(h, u);
    }
    if (const NameEntry* e = findName(upper_, h)) {
        switch (e->kind) {
        case NameToken:
            if (e->value == TokNumber) tokenValue_ = 3.141592653589793; // PI
            return e->value;
        case NameConstant:
            if (!replaceConstant(start, pos_, e->value)) {
                errorCode_ = ErrSyntax;
                return TokError;
            }
            pos_ = start;
            return -2;
        default:
            tokenValue_ = e->value;
            return TokFunction;
        }
    }
    if (caseSensitive_)
        tokenText_.assign(source_, start, pos_ - start);
    else
        tokenText_ = upper_;
    for (int i = 0; i < varCount_; ++i) {
        bool match;
        if (caseSensitive_) {
            match = varNames_[i] == tokenText_;
        } else {
            std::string n = varNames_[i];
            upperCase(n);
            match = n == upper_;
        }
        if (match) {
            varUsed_[i] = true;
            tokenValue_ = i;
            return TokVariable;
        }
    }
    if (externGetVar_) return TokExternVar;
    if (unQuotedString_ || dollarIdent_) return TokString;
    errorCode_ = ErrUnknownIdent;
    return TokError;
}

// ---------------------------------------------------------------- translator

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

size_t TKalkoFormula::appendJump(uint8_t op, uint32_t target) {
    emitByte(op);
    const size_t at = codeLen_;
    emitU32(target);
    return at;
}

void TKalkoFormula::patchJump(size_t at) {
    const uint32_t here = static_cast<uint32_t>(codeLen_);
    for (int i = 0; i < 4; ++i)
        codeBuf_[at + i] = static_cast<char>((here >> (8 * i)) & 0xFF);
}

void TKalkoFormula::popDownTo(uint8_t barrier) {
    while (operators_.count() > 0 && operators_.top() != barrier)
        popOperator();
}

int TKalkoFormula::ParseWithBarrier(uint8_t barrier) {
    operators_.push(barrier);
    const int t = ParseOperand();
    if (t == TokError) return TokError;
    popDownTo(barrier);
    operators_.pop();
    return t;
}

namespace {
struct DepthGuard {
    int& d;
    explicit DepthGuard(int& depth) : d(depth) { ++d; }
    ~DepthGuard() { --d; }
};
} // namespace

int TKalkoFormula::ParseOperand() {
    DepthGuard guard(depth_);
    if (depth_ > MaxNesting + 1) { // the text itself is level 1
        errorCode_ = ErrSyntax;
        return TokError;
    }
    for (;;) {
        int t = NextToken();
        if (t == '+') t = NextToken();
        switch (t) {
        case TokNumber:
            appendNumber(tokenValue_);
            t = NextToken();
            break;
        case TokString:
            appendString(Op::PushString, tokenText_);
            t = NextToken();
            break;
        case TokExternVar:
            appendString(Op::ExternVar, tokenText_);
            t = NextToken();
            break;
        case TokVariable:
            emitByte(Op::PushVar);
            emitByte(static_cast<uint8_t>(tokenValue_));
            t = NextToken();
            break;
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
            t = NextToken();
            break;
        case '-':
            operators_.push(Op::Negate);
            continue; // the operand that follows, with everything after it
        case '!':
            operators_.push(Op::Not);
            continue;
        case TokFunction: {
            const int index = static_cast<int>(tokenValue_);
            const int params = FunctionTable()[index].paramCount;
            operators_.push(static_cast<uint8_t>(params < 0 ? 255 : params));
            operators_.push(static_cast<uint8_t>(index));
            operators_.push(Op::Call);
            t = ParseArguments(params);
            break;
        }
        case TokCondition:
            t = ParseCondition();
            break;
        case TokLoop:
            t = ParseLoop();
            break;
        case TokTill:
            t = ParseTill();
            break;
        case TokSeries:
            t = ParseSeries();
            break;
        case TokReturn:
            t = ParseReturn();
            break;
        case '$':
            t = ParseReference();
            break;
        default:
            return TokError;
        }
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
        t = NextToken(true);
        if (t == TokError) return TokError;
        int n = 0;
        while (t != ')') {
            ++n;
            t = ParseWithBarrier(',');
            if (t == TokError) return TokError;
            if (t != ',' && t != ')') {
                errorCode_ = ErrCloseExpected;
                return TokError;
            }
        }
        appendNumber(n);
        if (n == 0) t = NextToken();
    }
    if (t != ')') {
        errorCode_ = ErrCloseExpected;
        return TokError;
    }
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

int TKalkoFormula::ParseCondition() {
    int t = NextToken();
    EXPECT_TOKEN(t, '(', ErrOpenExpected);
    t = ParseWithBarrier('(');
    EXPECT_TOKEN(t, ',', ErrNotEnoughParams);
    const size_t a = appendJump(Op::JumpIfZero);
    t = ParseWithBarrier(',');
    EXPECT_TOKEN(t, ',', ErrNotEnoughParams);
    const size_t b = appendJump(Op::Jump);
    patchJump(a);
    t = ParseWithBarrier(',');
    EXPECT_TOKEN(t, ')', ErrCloseExpected);
    patchJump(b);
    return NextToken();
}

// A loop's value counts the runs of its body: it starts at `start` and is
// raised by 1 at the returned label, which the loop jumps back to.
uint32_t TKalkoFormula::appendRunCounter(double start) {
    appendNumber(start);
    const uint32_t label = static_cast<uint32_t>(codeLen_);
    appendNumber(1.0);
    emitByte(Op::Add);
    return label;
}

int TKalkoFormula::ParseLoop() {
    int t = NextToken();
    EXPECT_TOKEN(t, '(', ErrOpenExpected);
    const uint32_t loop = appendRunCounter(-1.0);
    t = ParseWithBarrier('(');
    if (t == TokError) return TokError;
    const size_t exit = appendJump(Op::JumpIfZero);
    EXPECT_TOKEN(t, ',', ErrNotEnoughParams);
    t = ParseWithBarrier(',');
    if (t == TokError) return TokError;
    emitByte(Op::Drop);
    appendJump(Op::Jump, loop);
    patchJump(exit);
    EXPECT_TOKEN(t, ')', ErrCloseExpected);
    return NextToken();
}

int TKalkoFormula::ParseTill() {
    int t = NextToken();
    EXPECT_TOKEN(t, '(', ErrOpenExpected);
    const uint32_t loop = appendRunCounter(0.0);
    t = ParseWithBarrier('(');
    if (t == TokError) return TokError;
    emitByte(Op::Drop);
    EXPECT_TOKEN(t, ',', ErrNotEnoughParams);
    t = ParseWithBarrier(',');
    if (t == TokError) return TokError;
    appendJump(Op::JumpIfZero, loop);
    EXPECT_TOKEN(t, ')', ErrCloseExpected);
    return NextToken();
}

int TKalkoFormula::ParseSeries() {
    int t = NextToken();
    EXPECT_TOKEN(t, '(', ErrOpenExpected);
    t = ParseWithBarrier('(');
    if (t == TokError) return TokError;
    emitByte(Op::Drop);
    const uint32_t loop = appendRunCounter(-1.0);
    EXPECT_TOKEN(t, ',', ErrNotEnoughParams);
    t = ParseWithBarrier(',');
    if (t == TokError) return TokError;
    const size_t exit = appendJump(Op::JumpIfZero);
    const size_t toBody = appendJump(Op::Jump);
    const uint32_t step = static_cast<uint32_t>(codeLen_);
    EXPECT_TOKEN(t, ',', ErrNotEnoughParams);
    t = ParseWithBarrier(',');
    if (t == TokError) return TokError;
    emitByte(Op::Drop);
    appendJump(Op::Jump, loop);
    patchJump(toBody);
    EXPECT_TOKEN(t, ',', ErrNotEnoughParams);
    t = ParseWithBarrier(',');
    if (t == TokError) return TokError;
    emitByte(Op::Drop);
    appendJump(Op::Jump, step);
    patchJump(exit);
    EXPECT_TOKEN(t, ')', ErrCloseExpected);
    return NextToken();
}

int TKalkoFormula::ParseReturn() {
    int t = NextToken();
    EXPECT_TOKEN(t, '(', ErrOpenExpected);
    t = ParseWithBarrier('(');
    EXPECT_TOKEN(t, ')', ErrCloseExpected);
    emitByte(Op::End);
    return NextToken();
}

int TKalkoFormula::ParseReference() {
    dollarIdent_ = true;
    int t = NextToken();
    dollarIdent_ = false;
    if (t == TokVariable || t == TokString) {
        appendString(Op::PushString, tokenText_);
        if (NextToken(true) == '[') {
            NextToken();
            t = ParseWithBarrier('(');
            if (t == TokError) return TokError;
            while (t != ']') {
                EXPECT_TOKEN(t, ',', ErrSyntax);
                emitByte(Op::Concat);
                appendString(Op::PushString, "_");
                emitByte(Op::Concat);
                t = ParseWithBarrier('(');
                if (t == TokError) return TokError;
            }
            emitByte(Op::Concat);
        }
    } else if (t == '(') {
        t = ParseWithBarrier('(');
        EXPECT_TOKEN(t, ')', ErrCloseExpected);
    } else {
        if (t != TokError) errorCode_ = ErrSyntax;
        return TokError;
    }
    const auto call = [this](uint8_t index, uint8_t count) {
        emitByte(Op::Call);
        emitByte(index);
        emitByte(count);
    };
    t = NextToken();
    switch (t) {
    case TokDec:
        call(6, 1);
        return NextToken();
    case TokInc:
        call(5, 1);
        return NextToken();
    case TokAssign:
        t = ParseWithBarrier('(');
        if (t == TokError) return TokError;
        call(0, 2);
        return t;
    default:
        call(1, 1);
        return t;
    }
}

#undef EXPECT_TOKEN

bool TKalkoFormula::TranslateSource(std::string_view text, int varCount,
                                    const StringArray& varNames) {
    lastCode_.clear();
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
    source_ += '\0';
    pos_ = 0;
    varCount_ = varCount;
    codeLen_ = 0;
    depth_ = 0;
    replacements_ = 0;
    shifted_ = 0;
    errorCode_ = ErrOk;
    const int t = ParseOperand();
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
    operators_.clear();
    calc_.clear();
    if (!TranslateSource(text, varCount, varNames)) throw FormulaException(ErrorText());
    lastCode_.assign(codeBuf_.data(), codeLen_);
    lastCode_ += '\0';
    return lastCode_;
}

// ---------------------------------------------------------------- machine

int TKalkoFormula::findVariable(std::string_view name) const {
    std::string key(name);
    if (!caseSensitive_) {
        upperCase(key);
        for (int i = 0; i < varCount_ && i < static_cast<int>(varNames_.size()); ++i) {
            std::string n = varNames_[i];
            upperCase(n);
            if (n == key) return i;
        }
    } else {
        for (int i = 0; i < varCount_ && i < static_cast<int>(varNames_.size()); ++i)
            if (varNames_[i] == key) return i;
    }
    auto it = createdIndex_.find(key);
    return it == createdIndex_.end() ? -1 : it->second;
}

bool TKalkoFormula::createVariable(std::string_view name, const TCalcItem& value) {
    if (findVariable(name) >= 0) return fail(Fault::Formula, "Variable already exists");
    if (!chargeText(name.size() + value.text.size() + 64)) return false;
    std::string key(name);
    if (!caseSensitive_) upperCase(key);
    createdIndex_.emplace(std::move(key), static_cast<int>(varNames_.size()));
    varNames_.emplace_back(name);
    varValues_.push_back(value);
    return true;
}

void TKalkoFormula::StartArguments(int n) {
    argTotal_ = n;
    argNext_ = 1;
    expansion_.clear();
    expansionNext_ = -1;
}

bool TKalkoFormula::NextArgument(bool wantNumber, TCalcItem& out, bool& more) {
    if (expansionNext_ >= 0) {
        out.kind = TCalcItem::String;
        out.text = expansion_[expansionNext_++];
        if (expansionNext_ >= static_cast<int>(expansion_.size())) expansionNext_ = -1;
    } else {
        const TCalcItem& it = calc_.at(argNext_);
        if (it.kind != TCalcItem::ExternVar) {
            out = it;
            ++argNext_;
        } else {
            if (!GetVarsCount || !GetVarValue)
                return fail(Fault::Formula, "GetVarsCount or GetVarValue not set!");
            const std::string name = it.text;
            int s = 0;
            GetVarsCount(name, s, wantNumber);
            if (s <= 0) return fail(Fault::Formula, "\"" + name + "\" returns zero vars!");
            expansion_.assign(s, std::string());
            for (int n = s - 1, k = 0; n >= 0; --n, ++k)
                GetVarValue(name, n, expansion_[k], wantNumber);
            out.kind = TCalcItem::String;
            out.text = expansion_[0];
            expansionNext_ = s > 1 ? 1 : -1;
            ++argNext_;
        }
    }
    more = argNext_ <= argTotal_ || expansionNext_ >= 0;
    return true;
}

namespace {

// Results that the platform's floating-point unit would refuse.
bool checkResult(TKalkoFormula& f, double r, double a, double b) {
    if (std::isnan(r) && !std::isnan(a) && !std::isnan(b))
        return f.fail(Fault::Math, "Invalid floating point operation");
    if (std::isinf(r) && std::isfinite(a) && std::isfinite(b))
        return f.fail(Fault::Math, "Floating point overflow");
    return true;
}

bool truncInt64(TKalkoFormula& f, double x, int64_t& out) {
    const double t = std::trunc(x);
    if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0))
        return f.fail(Fault::Math, "Invalid floating point operation");
    out = static_cast<int64_t>(t);
    return true;
}

bool power(TKalkoFormula& f, double base, double exponent, double& out) {
    if (exponent == 0) {
        out = 1;
        return true;
    }
    if (base == 0 && exponent > 0) {
        out = 0;
        return true;
    }
    if (exponent == std::trunc(exponent) && std::fabs(exponent) <= 2147483647.0) {
        // Repeated squaring in extended precision, rounded once when stored.
        long long e = static_cast<long long>(std::fabs(exponent));
        long double r = 1, b = base;
        while (e) {
            if (e & 1) r *= b;
            e >>= 1;
            if (e) b *= b;
        }
        if (exponent < 0) {
            if (r == 0) return f.fail(Fault::Math, "Floating point division by zero");
            r = 1 / r;
        }
        if (std::isinf(r) || std::fabs(r) > std::numeric_limits<double>::max())
            return f.fail(Fault::Math, "Floating point overflow");
        out = static_cast<double>(r);
        return true;
    }
    if (base < 0) return f.fail(Fault::Math, "Invalid floating point operation");
    if (base == 0) return f.fail(Fault::Math, "Floating point division by zero");
    out = std::exp(exponent * std::log(base));
    return checkResult(f, out, base, exponent);
}

} // namespace

bool TKalkoFormula::binary(uint8_t op) {
    TCalcItem& L = calc_.at(1);
    TCalcItem& R = calc_.at(0);
    double a = 0, b = 0, r = 0;
    switch (op) {
    case Op::Add: {
        if (calc_.tryNumber(L, a) && calc_.tryNumber(R, b)) {
            r = a + b;
            if (!(std::isinf(r) && std::isfinite(a) && std::isfinite(b)) &&
                !(std::isnan(r) && !std::isnan(a) && !std::isnan(b)))
                break;
        }
        // Not two numbers (or the sum failed): the texts are joined.
        [[fallthrough]];
    }
    case Op::Concat: {
        std::string lt, rt;
        if (!calc_.text(L, lt) || !calc_.text(R, rt)) return false;
        if (!chargeText(lt.size() + rt.size())) return false;
        L.text = std::move(lt);
        L.text += rt;
        L.kind = TCalcItem::String;
        calc_.drop();
        return true;
    }
    case Op::Sub:
    case Op::Mul:
    case Op::Div:
        if (!calc_.number(L, a) || !calc_.number(R, b)) return false;
        if (op == Op::Sub) {
            r = a - b;
        } else if (op == Op::Mul) {
            r = a * b;
        } else {
            if (b == 0) {
                if (a == 0 || std::isnan(a))
                    return fail(Fault::Math, "Invalid floating point operation");
                return fail(Fault::Math, "Floating point division by zero");
            }
            r = a / b;
        }
        if (!checkResult(*this, r, a, b)) return false;
        break;
    case Op::IntDiv:
    case Op::Mod: {
        int64_t x = 0, y = 0;
        if (!calc_.number(L, a) || !calc_.number(R, b)) return false;
        if (!truncInt64(*this, a, x) || !truncInt64(*this, b, y)) return false;
        if (y == 0) return fail(Fault::Math, "Division by zero");
        if (y == -1 && x == std::numeric_limits<int64_t>::min())
            return fail(Fault::Math, "Integer overflow");
        r = static_cast<double>(op == Op::IntDiv ? x / y : x % y);
        break;
    }
    case Op::Pow:
        if (!calc_.number(L, a) || !calc_.number(R, b)) return false;
        if (!power(*this, a, b, r)) return false;
        break;
    case Op::And:
    case Op::Or:
    case Op::Xor: {
        if (!calc_.number(L, a) || !calc_.number(R, b)) return false;
        const bool x = a != 0, y = b != 0;
        r = (op == Op::And ? (x && y) : op == Op::Or ? (x || y) : (x != y)) ? 1 : 0;
        break;
    }
    default: { // comparisons
        int c = 0;
        if (calc_.tryNumber(L, a) && calc_.tryNumber(R, b)) {
            c = a < b ? -1 : a > b ? 1 : 0;
        } else {
            std::string lt, rt;
            if (!calc_.text(L, lt) || !calc_.text(R, rt)) return false;
            if (!caseSensitiveString_) {
                upperCase(lt);
                upperCase(rt);
            }
            c = lt.compare(rt);
            c = c < 0 ? -1 : c > 0 ? 1 : 0;
        }
        bool holds = false;
        switch (op) {
        case Op::Less:
            holds = c < 0;
            break;
        case Op::Greater:
            holds = c > 0;
            break;
        case Op::Equal:
            holds = c == 0;
            break;
        case Op::LessEq:
            holds = c <= 0;
            break;
        case Op::GreaterEq:
            holds = c >= 0;
            break;
        default:
            holds = c != 0;
            break;
        }
        r = holds ? 1 : 0;
        break;
    }
    }
    L.value = r;
    L.kind = TCalcItem::Number;
    L.text.clear();
    calc_.drop();
    return true;
}

bool TKalkoFormula::callFunction(const FTableItem& f, int count) {
    if (count == 255) {
        double n = 0;
        if (calc_.top_ < 1 || !calc_.number(0, n)) return fail(Fault::Formula, kWrongBytecode);
        if (!(n >= 0 && n < calc_.top_)) return fail(Fault::Formula, kWrongBytecode);
        count = static_cast<int>(n) + 1;
    }
    if (count == 0) {
        calc_.pushNumber(0);
        count = 1;
    }
    if (count > calc_.top_) return fail(Fault::Formula, kWrongBytecode);
    TCalcItem result;
    if (!f.handler(calc_, result)) return false;
    calc_.items_[calc_.top_ - count] = std::move(result);
    calc_.top_ -= count - 1;
    return true;
}

// The common case of two numbers whose result is finite, without the
// conversions and error paths of binary(); false leaves everything to it.
[[gnu::always_inline]] inline bool TKalkoFormula::numericBinary(uint8_t op) {
    TCalcItem& L = calc_.at(1);
    const TCalcItem& R = calc_.at(0);
    if (L.kind != TCalcItem::Number || R.kind != TCalcItem::Number) return false;
    const double a = L.value, b = R.value;
    double r;
    switch (op) {
    case Op::Add:
        r = a + b;
        break;
    case Op::Sub:
        r = a - b;
        break;
    case Op::Mul:
        r = a * b;
        break;
    case Op::Div:
        if (b == 0) return false;
        r = a / b;
        break;
    case Op::Less:
        r = a < b;
        break;
    case Op::Greater:
        r = a > b;
        break;
    case Op::Equal:
        r = a == b;
        break;
    case Op::LessEq:
        r = a <= b;
        break;
    case Op::GreaterEq:
        r = a >= b;
        break;
    case Op::NotEqual:
        r = a != b;
        break;
    case Op::And:
        r = (a != 0) && (b != 0);
        break;
    case Op::Or:
        r = (a != 0) || (b != 0);
        break;
    default:
        return false;
    }
    if (!std::isfinite(r)) return false; // binary() tells overflow from invalid
    L.value = r;
    calc_.drop();
    return true;
}

// Inlined into the run loop: one call per instruction costs as much as a
// number push.
[[gnu::always_inline]] inline bool TKalkoFormula::execute(std::string_view code, size_t& pos) {
    const size_t n = code.size();
    const uint8_t op = static_cast<uint8_t>(code[pos]);
    const auto need = [&](int items) {
        return calc_.top_ >= items || fail(Fault::Formula, kWrongBytecode);
    };
    switch (op) {
    case Op::End:
        pos = n;
        return true;
    case Op::PushNumber: {
        if (pos + 9 > n) return fail(Fault::Formula, kWrongBytecode);
        double v = 0;
        std::memcpy(&v, code.data() + pos + 1, 8);
        calc_.pushNumber(v);
        pos += 9;
        return true;
    }
    case Op::PushString:
    case Op::ExternVar: {
        if (pos + 5 > n) return fail(Fault::Formula, kWrongBytecode);
        const uint32_t len = readU32(code, pos + 1);
        if (len > n - pos - 5) return fail(Fault::Formula, kWrongBytecode);
        if (!calc_.pushString(code.substr(pos + 5, len))) return false;
        if (op == Op::ExternVar) calc_.at(0).kind = TCalcItem::ExternVar;
        pos += 5 + len;
        return true;
    }
    case Op::PushVar: {
        if (pos + 2 > n) return fail(Fault::Formula, kWrongBytecode);
        const uint8_t i = static_cast<uint8_t>(code[pos + 1]);
        if (i >= varValues_.size()) return fail(Fault::Formula, kWrongBytecode);
        if (!chargeText(varValues_[i].text.size())) return false;
        calc_.pushItem(varValues_[i]);
        pos += 2;
        return true;
    }
    case Op::Drop:
        if (!need(1)) return false;
        calc_.drop();
        ++pos;
        return true;
    case Op::Jump:
        if (pos + 5 > n) return fail(Fault::Formula, kWrongBytecode);
        pos = readU32(code, pos + 1);
        return true;
    case Op::JumpIfZero: {
        if (pos + 5 > n || !need(1)) return fail(Fault::Formula, kWrongBytecode);
        double v = 0;
        if (!calc_.number(0, v)) return false;
        calc_.drop();
        pos = v == 0 ? readU32(code, pos + 1) : pos + 5;
        return true;
    }
    case Op::Call: {
        if (pos + 3 > n) return fail(Fault::Formula, kWrongBytecode);
        const uint8_t index = static_cast<uint8_t>(code[pos + 1]);
        const uint8_t count = static_cast<uint8_t>(code[pos + 2]);
        if (index >= FunctionCount) return fail(Fault::Formula, kWrongBytecode);
        const FTableItem& f = FunctionTable()[index];
        // Handlers trust their argument layout; refuse code that breaks it.
        if ((f.paramCount < 0) != (count == 255) || (f.paramCount >= 0 && count != f.paramCount))
            return fail(Fault::Formula, kWrongBytecode);
        if (!callFunction(f, count)) return false;
        pos += 3;
        return true;
    }
    case Op::Negate: {
        if (!need(1)) return false;
        double v = 0;
        if (!calc_.number(0, v)) return false;
        TCalcItem& it = calc_.at(0);
        it.value = -v;
        it.kind = TCalcItem::Number;
        it.text.clear();
        ++pos;
        return true;
    }
    case Op::Not: {
        if (!need(1)) return false;
        double v = 0;
        if (!calc_.number(0, v)) return false;
        TCalcItem& it = calc_.at(0);
        it.value = v == 0 ? 1 : 0;
        it.kind = TCalcItem::Number;
        it.text.clear();
        ++pos;
        return true;
    }
    case Op::Mod:
    case Op::And:
    case Op::Mul:
    case Op::Add:
    case Op::Sub:
    case Op::Div:
    case Op::Less:
    case Op::Equal:
    case Op::Greater:
    case Op::Concat:
    case Op::IntDiv:
    case Op::Pow:
    case Op::Or:
    case Op::Xor:
    case Op::LessEq:
    case Op::GreaterEq:
    case Op::NotEqual:
        if (!need(2)) return false;
        if (!numericBinary(op) && !binary(op)) return false;
        ++pos;
        return true;
    default:
        return fail(Fault::Formula, kWrongBytecode);
    }
}

bool TKalkoFormula::run(std::string_view code, int varCount, const TCalcArray& varValues) {
    calc_.clear();
    fault_ = Fault::None;
    faultMessage_.clear();
    errorCode_ = ErrOk;
    stopRequest_ = 0;
    used_ = 0;
    if (varCount < 0 || varCount > varCount_ || static_cast<int>(varValues.size()) < varCount)
        return fail(Fault::Formula, "Variable count does not match the translation");
    // Variables created by an earlier run are dropped.
    if (!createdIndex_.empty()) createdIndex_.clear();
    if (varNames_.size() != static_cast<size_t>(varCount_)) varNames_.resize(varCount_);
    if (varValues_.size() != static_cast<size_t>(varCount_)) varValues_.resize(varCount_);
    for (int i = 0; i < varCount; ++i)
        varValues_[i] = varValues[i];

    size_t pos = 0;
    const size_t n = code.size();
    bool ok = true;
    if (!step_ && !budget_) {
        while (pos < n) {
            if (!execute(code, pos)) {
                ok = false;
                break;
            }
        }
    } else if (!step_) {
        while (pos < n) {
            if (++used_ > budget_) {
                ok = fail(Fault::Formula, "Instruction budget exhausted");
                break;
            }
            if (!execute(code, pos)) {
                ok = false;
                break;
            }
        }
    } else {
        while (pos < n && stopRequest_ == 0) {
            if (OnStep) OnStep();
            if (budget_ && ++used_ > budget_) {
                ok = fail(Fault::Formula, "Instruction budget exhausted");
                break;
            }
            if (!execute(code, pos)) {
                ok = false;
                break;
            }
        }
    }
    stopRequest_ = 0;
    return ok;
}

void TKalkoFormula::throwFault() {
    switch (fault_) {
    case Fault::Math:
        throw FormulaMathError(faultMessage_);
    case Fault::Convert:
        throw FormulaConvertError(faultMessage_);
    default:
        throw FormulaException(faultMessage_);
    }
}

void TKalkoFormula::RunCode(std::string_view code, int varCount, const TCalcArray& varValues) {
    if (!run(code, varCount, varValues)) throwFault();
}

void TKalkoFormula::RunToText(int varCount, const TCalcArray& varValues, std::string& result) {
    const std::string code = lastCode_;
    RunCode(code, varCount, varValues);
    result.clear();
    if (calc_.top() == 0) return;
    if (!calc_.text(0, result)) throwFault();
    calc_.drop();
}

void TKalkoFormula::EvaluateText(std::string_view text, int varCount, const StringArray& varNames,
                                 const TCalcArray& varValues, std::string& result) {
    try {
        operators_.clear();
        calc_.clear();
        if (TranslateSource(text, varCount, varNames)) {
            emitByte(Op::End);
            lastCode_.assign(codeBuf_.data(), codeLen_);
            if (run(lastCode_, varCount, varValues) && calc_.top() > 0 && calc_.text(0, result)) {
                calc_.drop();
                return;
            }
        }
    } catch (...) {
        // A host handler or an allocation failed: the text fails like any other.
    }
    result.assign(1, '0');
}

std::string TKalkoFormula::EvaluateText(std::string_view text) {
    std::string r;
    EvaluateText(text, 0, {}, {}, r);
    return r;
}
