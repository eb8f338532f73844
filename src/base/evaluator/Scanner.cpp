// The scanner: the source text to tokens. Keyword constants (AND, IF, ...)
// are replaced in the source by their text and scanned again.

#include "evaluator/FormulaInternal.h"

#include "numbers/NumberText.h"

using namespace evaluator;

namespace {

uint32_t nameHashStep(uint32_t h, char c) {
    return (h ^ static_cast<unsigned char>(c)) * 16777619u; // FNV-1a
}
constexpr uint32_t kNameHashSeed = 2166136261u;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Skips blanks and comments from p as the scanner does; returns the position
// of the next token's first character.
size_t skipSpace(const std::string& src, size_t p) {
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

} // namespace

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
        case CcPlusMinus:
            return scanSign(c);
        case CcComma:
            return scanComma();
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
                return Op::GreaterEq;
            }
            return '>';
        case CcLess:
            ++pos_;
            if (src[pos_] == '=') {
                ++pos_;
                return Op::LessEq;
            }
            if (src[pos_] == '>') {
                ++pos_;
                return Op::NotEqual;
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
            if (t == TokReplaced) continue;
            return t;
        }
        errorCode_ = ErrIllegalChar;
        errorPos_ = pos_;
        return TokError;
    }
}

// "+" followed by "+" is "++"; a run of them pairs up from its end, since
// each one looks at the token the next one forms.
int TKalkoFormula::scanSign(char c) {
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

// A comma directly before ")" is dropped (and so is a run of them).
int TKalkoFormula::scanComma() {
    ++pos_;
    for (size_t p = pos_;; ++p) {
        p = tokenStart(p);
        if (charTokenAt(p, ')')) {
            pos_ = p + 1;
            return ')';
        }
        if (!charTokenAt(p, ',') && !charTokenAt(p, ';')) return ',';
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
    if (NumberText::decimalToDouble(std::string_view(src + start, p - start), tokenValue_) ==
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
            return TokReplaced;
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
