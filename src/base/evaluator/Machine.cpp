// The machine: runs the byte code on a stack of values.

#include "evaluator/FormulaInternal.h"

#include "numbers/NumberText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

using namespace evaluator;

namespace {

// Texts up to this capacity stay in their stack slot between runs; a stack of
// up to kUsualStack items stays allocated.
constexpr size_t kSmallText = 256;
constexpr int kUsualStack = 256;
// A hash node (next pointer, key, value, cached hash) with the allocator's
// header, beside the key's own text.
constexpr size_t kIndexEntryBytes = 64;

// Reading of a string operand as a number: blanks around it, an optional sign,
// digits with "." as decimal point, an optional exponent.
bool parseLenient(std::string_view s, double& out) {
    // Only spaces are trimmed. Digits may stand on either side of the point, so ".5" and "5."
    // read, but "." alone, "1e" and "1,5" do not; " -1.5e3 " reads as -1500.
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
    // Anything after the number, a second number included, means the text is not a number.
    if (i != s.size()) return false;
    // Overflow is not a number; underflow reads as 0.
    return NumberText::decimalToDouble(s, out) != NumberText::DecimalResult::Overflow;
}

} // namespace

// The stack starts with 256 items, the size releaseHeld shrinks it back to.
TFormulaCalc::TFormulaCalc(TKalkoFormula* owner) : items_(256), owner_(owner) {}

// Each growth adds 256 items and is charged against the memory ceiling first. heldBig_ makes the
// next run shrink the stack back.
bool TFormulaCalc::grow() {
    if (!owner_->chargeMemory(256 * sizeof(TCalcItem))) return false;
    owner_->heldBig_ = true;
    capacity_ += 256;
    items_.resize(capacity_);
    return true;
}

bool TFormulaCalc::pushString(std::string_view s) {
    // The text is charged before any growth, so a refused text leaves the stack unchanged.
    if (!owner_->chargeText(s.size())) return false;
    if (top_ == capacity_ && !grow()) return false;
    TCalcItem& it = items_[top_++];
    it.text.assign(s);
    it.kind = TCalcItem::String;
    return true;
}

bool TFormulaCalc::pushItem(const TCalcItem& src) {
    if (top_ == capacity_ && !grow()) return false;
    items_[top_++] = src;
    return true;
}

// Returns false without a fault when the item does not read as a number or when GetVarValue is not
// set, so callers can fall back to text. It records a fault only when a charge fails.
bool TFormulaCalc::tryNumberOf(const TCalcItem& it, double& out) const {
    switch (it.kind) {
    case TCalcItem::Number:
        out = it.value;
        return true;
    case TCalcItem::String:
        return owner_->chargeScan(it.text.size()) && parseLenient(it.text, out);
    default: {
        std::string v;
        if (!owner_->GetVarValue) return false;
        owner_->GetVarValue(it.text, 0, v, false);
        return owner_->chargeScan(v.size()) && parseLenient(v, out);
    }
    }
}

// Unlike tryNumberOf, a text that is not a number is a Convert fault, quoting at most 200
// characters of it. An external variable goes through externValue, which fails when GetVarValue is
// not set.
bool TFormulaCalc::numberOf(const TCalcItem& it, double& out) const {
    std::string v;
    if (it.kind == TCalcItem::String) {
        if (!owner_->chargeScan(it.text.size())) return false;
        if (parseLenient(it.text, out)) return true;
        v = it.text.substr(0, 200);
    } else {
        if (!owner_->externValue(it.text, v) || !owner_->chargeScan(v.size())) return false;
        if (parseLenient(v, out)) return true;
    }
    if (v.size() > 200) v.resize(200);
    return owner_->fail(Fault::Convert, "'" + v + "' is not a valid floating point value");
}

// Numbers are written by NumberText; texts and external values are charged as text of their
// length.
bool TFormulaCalc::text(const TCalcItem& it, std::string& out) const {
    switch (it.kind) {
    case TCalcItem::Number:
        out.clear();
        NumberText::appendFloatText(out, it.value);
        return true;
    case TCalcItem::String:
        if (!owner_->chargeText(it.text.size())) return false;
        out = it.text;
        return true;
    default:
        return owner_->externValue(it.text, out) && owner_->chargeText(out.size());
    }
}

// Keeps the first fault of a run; later ones leave it as it was. Always false, so callers can
// return its result directly.
bool TKalkoFormula::fail(Fault kind, std::string message) {
    if (fault_ == Fault::None) {
        fault_ = kind;
        faultMessage_ = std::move(message);
    }
    return false;
}

// A budget_ of 0 means no instruction budget. Texts cost length / BytesPerUnit units, so a text
// shorter than BytesPerUnit costs nothing in the budget.
bool TKalkoFormula::chargeText(size_t length) {
    if (length > MaxTextLength) return fail(Fault::Formula, "Text too long");
    if (budget_) {
        used_ += length / BytesPerUnit;
        if (used_ > budget_) return fail(Fault::Formula, "Instruction budget exhausted");
    }
    if (length > kSmallText / 2) heldBig_ = true; // its capacity may reach twice that
    return chargeMemory(length);
}

bool TKalkoFormula::chargeScan(size_t length) {
    return chargeWork(length / BytesPerUnit);
}

bool TKalkoFormula::chargeWork(uint64_t units) {
    if (budget_) {
        used_ += units;
        if (used_ > budget_) return fail(Fault::Formula, "Instruction budget exhausted");
    }
    return true;
}

// Also -1 when the charge fails; fault_ then tells it apart from a name that was not found.
int TKalkoFormula::lookUpVariable(std::string_view name) {
    if (!chargeWork(LookupUnits + name.size() / BytesPerUnit)) return -1;
    return findVariable(name);
}

namespace {
// A text with a capacity of up to 15 is counted as held inside the string object; a larger one
// counts as its capacity plus the terminator.
size_t heapBytes(const std::string& s) {
    return s.capacity() > 15 ? s.capacity() + 1 : 0; // short texts live inside the object
}
} // namespace

// Everything a run can make grow, counted as allocated.
size_t TKalkoFormula::heldMemory() const {
    // Every allocated slot of the stack counts with its text, the slots above the top included.
    size_t bytes = calc_.items_.capacity() * sizeof(TCalcItem) + codeBuf_.capacity() +
                   source_.capacity() + lastCode_.capacity();
    for (const TCalcItem& it : calc_.items_)
        bytes += heapBytes(it.text);
    bytes += varNames_.capacity() * sizeof(std::string) + varValues_.capacity() * sizeof(TCalcItem);
    for (const std::string& n : varNames_)
        bytes += heapBytes(n);
    for (const TCalcItem& v : varValues_)
        bytes += heapBytes(v.text);
    // A created variable's index entry: a node with the upper-cased name, and a bucket.
    for (size_t i = static_cast<size_t>(varCount_); i < varNames_.size(); ++i)
        bytes += kIndexEntryBytes + heapBytes(varNames_[i]);
    bytes += createdIndex_.bucket_count() * sizeof(void*);
    for (const std::string& e : expansion_)
        bytes += sizeof(std::string) + heapBytes(e);
    return bytes;
}

// Counts what the run holds when the charges since the last count could have
// passed the ceiling. The count reads the stack and the variables, so it is
// charged like any reading.
bool TKalkoFormula::checkMemory(size_t adding) {
    // The charge grows with the stack's capacity and the number of variables: a quarter of a unit
    // per item read.
    const size_t held = heldMemory() + adding;
    if (budget_) {
        used_ += (static_cast<uint64_t>(calc_.capacity_) + varNames_.size()) / 4;
        if (used_ > budget_) return fail(Fault::Formula, "Instruction budget exhausted");
    }
    if (held > memoryCeiling_) return fail(Fault::Formula, "Memory ceiling exceeded");
    // Close to the ceiling every charge would count again; a sixteenth of the
    // ceiling between counts keeps their cost in proportion to the growth.
    grown_ = 0;
    // With a ceiling of 16 MB and 15.5 MB held, headroom_ is max(0.5 MB, 1 MB) = 1 MB.
    headroom_ = std::max(memoryCeiling_ - held, memoryCeiling_ / 16);
    return true;
}

// What a run left behind beyond the small texts and the usual stack goes back
// to the system, so that the next run starts as a fresh instance would.
void TKalkoFormula::releaseHeld() {
    heldBig_ = false;
    if (calc_.capacity_ > kUsualStack) {
        calc_.items_.resize(kUsualStack);
        calc_.items_.shrink_to_fit();
        calc_.capacity_ = kUsualStack;
    }
    for (TCalcItem& it : calc_.items_)
        if (it.text.capacity() > kSmallText) std::string().swap(it.text);
    createdIndex_ = {};
    // Declared variables stay. Those the run created are cut off, together with their index
    // entries.
    varNames_.resize(static_cast<size_t>(varCount_));
    varValues_.resize(static_cast<size_t>(varCount_));
    varNames_.shrink_to_fit();
    varValues_.shrink_to_fit();
    StringArray().swap(expansion_);
}

bool TKalkoFormula::externValue(const std::string& name, std::string& out) {
    // A fault only when the callback is missing. For a name the callback does not fill, out stays
    // as the clear left it.
    if (!GetVarValue) return fail(Fault::Formula, "GetVarValue not set!");
    out.clear();
    GetVarValue(name, 0, out, false);
    return true;
}

int TKalkoFormula::findVariable(std::string_view name) const {
    // Without case sensitivity, both sides are upper-cased for each comparison. Declared variables
    // are searched one by one; created ones are found through the index, whose keys were
    // upper-cased the same way.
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
    // Fails on a name already declared or created. The index maps the key to the position the name
    // takes in varNames_, after all earlier ones.
    if (!chargeWork(VariableUnits + name.size() / BytesPerUnit)) return false;
    if (findVariable(name) >= 0) return fail(Fault::Formula, "Variable already exists");
    // The name is kept twice (the list and the index).
    heldBig_ = true;
    if (!chargeText(2 * name.size() + value.text.size() + VariableBytes)) return false;
    std::string key(name);
    if (!caseSensitive_) upperCase(key);
    createdIndex_.emplace(std::move(key), static_cast<int>(varNames_.size()));
    varNames_.emplace_back(name);
    varValues_.push_back(value);
    return true;
}

void TKalkoFormula::StartArguments(int n) {
    // Arguments are numbered from 1 to n. expansion_ holds the values of an external variable that
    // is spread over several arguments.
    argTotal_ = n;
    argNext_ = 1;
    expansion_.clear();
    expansionNext_ = -1;
}

// When the next argument is an external variable, GetVarsCount says how many values it has, and
// each value becomes an argument of its own. They are stored in reverse: with 3 values,
// expansion_[0] is value 2, [1] is value 1 and [2] is value 0; the first is returned at once.
bool TKalkoFormula::NextArgument(bool wantNumber, TCalcItem& out, bool& more) {
    if (expansionNext_ >= 0) {
        out.kind = TCalcItem::String;
        out.text = expansion_[expansionNext_++];
        if (expansionNext_ >= static_cast<int>(expansion_.size())) expansionNext_ = -1;
    } else {
        const TCalcItem& it = calc_.at(argNext_);
        if (it.kind != TCalcItem::ExternVar) {
            if (!chargeText(it.text.size())) return false;
            out = it;
            ++argNext_;
        } else {
            if (!GetVarsCount || !GetVarValue)
                return fail(Fault::Formula, "GetVarsCount or GetVarValue not set!");
            const std::string name = it.text;
            int s = 0;
            GetVarsCount(name, s, wantNumber);
            // A variable with no values is a fault, not an empty list of arguments.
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
    // more stays true while declared arguments remain or expanded values are waiting.
    more = argNext_ <= argTotal_ || expansionNext_ >= 0;
    return true;
}

namespace {

// Results that the platform's floating-point unit would refuse.
bool checkResult(TKalkoFormula& f, double r, double a, double b) {
    // A NaN or infinity already present in an operand passes on without a fault.
    if (std::isnan(r) && !std::isnan(a) && !std::isnan(b))
        return f.fail(Fault::Math, "Invalid floating point operation");
    if (std::isinf(r) && std::isfinite(a) && std::isfinite(b))
        return f.fail(Fault::Math, "Floating point overflow");
    return true;
}

bool truncInt64(TKalkoFormula& f, double x, int64_t& out) {
    // The range is [-2^63, 2^63). NaN fails the comparison as well, so both 1e19 and NaN are
    // refused.
    const double t = std::trunc(x);
    if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0))
        return f.fail(Fault::Math, "Invalid floating point operation");
    out = static_cast<int64_t>(t);
    return true;
}

bool power(TKalkoFormula& f, double base, double exponent, double& out) {
    // 0^0 and NaN^0 give 1; 0 to a positive power gives 0.
    if (exponent == 0) {
        out = 1;
        return true;
    }
    if (base == 0 && exponent > 0) {
        out = 0;
        return true;
    }
    // For 2^-3: e = 3, r = 8 after the squaring, then 1/8. 0^-2 leaves r = 0 and is a division by
    // zero.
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
    // Other exponents go through exp and log: 4^0.5 = exp(0.5 × ln 4) = 2. A negative base has no
    // real result here, and 0 to any negative power that reaches this point is a division by zero.
    if (base < 0) return f.fail(Fault::Math, "Invalid floating point operation");
    if (base == 0) return f.fail(Fault::Math, "Floating point division by zero");
    out = std::exp(exponent * std::log(base));
    return checkResult(f, out, base, exponent);
}

} // namespace

// A comparison's result, 1 or 0: numbers when both read as numbers, texts otherwise.
bool TKalkoFormula::compare(uint8_t op, const TCalcItem& L, const TCalcItem& R, double& r) {
    double a = 0, b = 0;
    int c = 0;
    // "10" and "9" compare as numbers, and 10 > 9. "10" and "x" compare as texts, and "10" comes
    // first because '1' sorts before both 'x' and 'X'.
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
        // Any other op, NotEqual among them, tests for a difference.
        holds = c != 0;
        break;
    }
    r = holds ? 1 : 0;
    return true;
}

bool TKalkoFormula::binary(uint8_t op) {
    // R is the top item and L the one below it. The result is written into L and R is dropped, so
    // the stack loses one item.
    TCalcItem& L = calc_.at(1);
    TCalcItem& R = calc_.at(0);
    double a = 0, b = 0, r = 0;
    switch (op) {
    case Op::Add: {
        // "2" + "3" reads both texts as numbers and gives 5; "a" + 1 gives the text "a1".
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
            // 0/0 and NaN/0 are invalid operations; any other number over 0 is a division by zero.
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
        // Both operands are truncated first, and the results follow C++ truncating division: 7.9
        // div -2.5 is 7 div -2 = -3, and 7 mod -2 = 1.
        if (!truncInt64(*this, a, x) || !truncInt64(*this, b, y)) return false;
        if (y == 0) return fail(Fault::Math, "Division by zero");
        // The one quotient that does not fit in 64 bits.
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
        // Any nonzero value counts as true.
        const bool x = a != 0, y = b != 0;
        r = (op == Op::And ? (x && y) : op == Op::Or ? (x || y) : (x != y)) ? 1 : 0;
        break;
    }
    default: // comparisons
        if (!compare(op, L, R, r)) return false;
        break;
    }
    L.value = r;
    L.kind = TCalcItem::Number;
    L.text.clear();
    calc_.drop();
    return true;
}

bool TKalkoFormula::callFunction(const FTableItem& f, int count) {
    // With a variable count, the top item is the number of arguments below it, and it is consumed
    // with them: three arguments with 3 on top give a count of 4.
    if (count == Op::CountOnTop) {
        double n = 0;
        if (calc_.top_ < 1 || !calc_.number(0, n)) return fail(Fault::Formula, kWrongBytecode);
        if (!(n >= 0 && n < calc_.top_)) return fail(Fault::Formula, kWrongBytecode);
        count = static_cast<int>(n) + 1;
    }
    // A call without arguments gets a 0 pushed, so that its result has a slot to take.
    if (count == 0) {
        if (!calc_.pushNumber(0)) return false;
        count = 1;
    }
    if (count > calc_.top_) return fail(Fault::Formula, kWrongBytecode);
    TCalcItem result;
    if (!f.handler(calc_, result)) return false;
    // The result takes the lowest argument's slot and the rest are dropped: with a count of 4 and
    // top_ at 10, it goes to slot 6 and top_ becomes 7.
    calc_.items_[calc_.top_ - count] = std::move(result);
    calc_.top_ -= count - 1;
    return true;
}

// The common case of two numbers whose result is finite, without the
// conversions and error paths of binary(); false leaves everything to it.
[[gnu::always_inline]] inline bool TKalkoFormula::numericBinary(uint8_t op) {
    TCalcItem& L = calc_.at(1);
    const TCalcItem& R = calc_.at(0);
    // Only plain numbers take this path; texts and external variables need binary()'s conversions.
    // IntDiv, Mod, Pow and Xor always go to binary().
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

namespace {

// The instruction at pos has its operands within the code, and the stack holds
// the items it pops. Inlined with a constant op, it folds to the comparisons
// that op needs.
[[gnu::always_inline]] inline bool fits(uint8_t op, size_t pos, size_t n, int top) {
    // A length of 1 means no operands. For a text instruction only the head is checked here; the
    // caller checks the text.
    const size_t length = Op::kLength[op];
    const int pops = Op::info(op)->pops;
    return (length <= 1 || pos + length <= n) && (pops <= 0 || top >= pops);
}

// The binary operators share one check in execute().
constexpr bool binaryShape(const Op::Info& i) {
    return i.operands == Op::Operands::None && i.pops == 2 && i.pushes == 1;
}
// A readPriority of 0 or more marks the operators that stand between operands. The static_assert
// below ensures they all pop two and push one with no operands, so the single Op::Add check in
// execute() fits every one of them.
constexpr std::array<bool, 256> kBinary = [] {
    std::array<bool, 256> binary{};
    for (const Op::Info& i : Op::kTable)
        binary[i.byte] = i.readPriority >= 0;
    return binary;
}();
static_assert([] {
    for (const Op::Info& i : Op::kTable)
        if (i.readPriority >= 0 && !binaryShape(i)) return false;
    return true;
}());

} // namespace

// Inlined into the run loop: one call per instruction costs as much as a
// number push.
[[gnu::always_inline]] inline bool TKalkoFormula::execute(std::string_view code, size_t& pos) {
    const size_t n = code.size();
    const uint8_t op = static_cast<uint8_t>(code[pos]);
    const auto wrong = [this] { return fail(Fault::Formula, kWrongBytecode); };
    switch (op) {
    case Op::End:
        // End stops the run by moving past the code; the items left on the stack stay there as its
        // result.
        pos = n;
        return true;
    case Op::PushNumber: {
        if (!fits(Op::PushNumber, pos, n, calc_.top_)) return wrong();
        double v = 0;
        std::memcpy(&v, code.data() + pos + 1, sizeof v);
        if (!calc_.pushNumber(v)) return false;
        pos += Op::kLength[Op::PushNumber];
        return true;
    }
    case Op::PushString:
    case Op::ExternVar: {
        constexpr size_t head = Op::kLength[Op::PushString];
        static_assert(head == Op::kLength[Op::ExternVar]);
        if (!fits(Op::PushString, pos, n, calc_.top_)) return wrong();
        // The length is compared with what remains after the head, which fits() has shown lies
        // inside the code, so the subtraction cannot wrap. With 20 bytes of code and the
        // instruction at 10, at most 10 minus the head bytes of text are accepted.
        const uint32_t len = readU32(code, pos + 1);
        if (len > n - pos - head) return wrong();
        if (!calc_.pushString(code.substr(pos + head, len))) return false;
        // An external variable is pushed as its name and only marked, so its value is fetched when
        // the item is read.
        if (op == Op::ExternVar) calc_.at(0).kind = TCalcItem::ExternVar;
        pos += head + len;
        return true;
    }
    case Op::PushVar: {
        if (!fits(Op::PushVar, pos, n, calc_.top_)) return wrong();
        // The index is one byte, so only the first 256 variables can be pushed this way.
        const uint8_t i = static_cast<uint8_t>(code[pos + 1]);
        if (i >= varValues_.size()) return wrong();
        if (!chargeText(varValues_[i].text.size()) || !calc_.pushItem(varValues_[i])) return false;
        pos += Op::kLength[Op::PushVar];
        return true;
    }
    case Op::Drop:
        if (!fits(Op::Drop, pos, n, calc_.top_)) return wrong();
        calc_.drop();
        ++pos;
        return true;
    case Op::Jump:
        if (!fits(Op::Jump, pos, n, calc_.top_)) return wrong();
        // The target is an absolute offset. One at or past the end ends the run, because the loop
        // stops once pos reaches the code's size.
        pos = readU32(code, pos + 1);
        return true;
    case Op::JumpIfZero: {
        if (!fits(Op::JumpIfZero, pos, n, calc_.top_)) return wrong();
        double v = 0;
        // The condition is popped whether or not the jump is taken.
        if (!calc_.number(0, v)) return false;
        calc_.drop();
        pos = v == 0 ? readU32(code, pos + 1) : pos + Op::kLength[Op::JumpIfZero];
        return true;
    }
    case Op::Call: {
        if (!fits(Op::Call, pos, n, calc_.top_)) return wrong();
        const uint8_t index = static_cast<uint8_t>(code[pos + 1]);
        const uint8_t count = static_cast<uint8_t>(code[pos + 2]);
        if (index >= FunctionCount) return wrong();
        const FTableItem& f = functionTable()[index];
        // Handlers trust their argument layout; refuse code that breaks it.
        if ((f.paramCount < 0) != (count == Op::CountOnTop) ||
            (f.paramCount >= 0 && count != f.paramCount))
            return wrong();
        if (!callFunction(f, count)) return false;
        pos += Op::kLength[Op::Call];
        return true;
    }
    case Op::Negate:
    case Op::Not: {
        // Negate and Not share one check, which the static_assert keeps valid. Not gives 1 for 0
        // and 0 for anything else.
        if (!fits(Op::Negate, pos, n, calc_.top_)) return wrong();
        static_assert(Op::kLength[Op::Not] == 1 && Op::info(Op::Not)->pops == 1);
        double v = 0;
        if (!calc_.number(0, v)) return false;
        TCalcItem& it = calc_.at(0);
        it.value = op == Op::Negate ? -v : v == 0 ? 1 : 0;
        it.kind = TCalcItem::Number;
        it.text.clear();
        ++pos;
        return true;
    }
    default:
        // The operators read between operands, all two items in and one out.
        if (!kBinary[op]) return wrong();
        if (!fits(Op::Add, pos, n, calc_.top_)) return wrong();
        // The fast path is tried first. When it declines, binary() does the full work and reports
        // any fault.
        if (!numericBinary(op) && !binary(op)) return false;
        ++pos;
        return true;
    }
}

// The declared variables take the run's values; variables created by an
// earlier run are dropped.
bool TKalkoFormula::bindVariables(int varCount, const TCalcArray& varValues) {
    // Fewer values than declared variables are allowed; declared variables past varCount keep the
    // values they held before.
    if (varCount < 0 || varCount > varCount_ || static_cast<int>(varValues.size()) < varCount)
        return fail(Fault::Formula, "Variable count does not match the translation");
    if (!createdIndex_.empty()) createdIndex_.clear();
    if (varNames_.size() != static_cast<size_t>(varCount_)) varNames_.resize(varCount_);
    if (varValues_.size() != static_cast<size_t>(varCount_)) varValues_.resize(varCount_);
    for (int i = 0; i < varCount; ++i)
        varValues_[i] = varValues[i];
    return true;
}

bool TKalkoFormula::run(std::string_view code, int varCount, const TCalcArray& varValues) {
    // Every run starts with no fault, no stop request and nothing of the budget used.
    calc_.clear();
    fault_ = Fault::None;
    faultMessage_.clear();
    errorCode_ = ErrOk;
    stopRequest_ = 0;
    used_ = 0;
    if (heldBig_) releaseHeld();
    // What a run starts with, at most: the stack with small texts, and the code.
    grown_ = 0;
    // The estimate counts each stack slot with a small text, plus the declared variables without
    // their texts. The ceiling minus this estimate is what the run may grow before the first
    // count, and a start above the ceiling leaves no headroom rather than wrapping.
    const size_t start = static_cast<size_t>(calc_.capacity_) * (sizeof(TCalcItem) + kSmallText) +
                         codeBuf_.capacity() + source_.capacity() + lastCode_.capacity() +
                         static_cast<size_t>(varCount_) * (sizeof(std::string) + sizeof(TCalcItem));
    headroom_ = memoryCeiling_ > start ? memoryCeiling_ - start : 0;
    if (!bindVariables(varCount, varValues)) return false;

    size_t pos = 0;
    const size_t n = code.size();
    bool ok = true;
    // Three loops, so that the common case, with no stepping and no budget, checks nothing per
    // instruction. With a budget, each instruction costs one unit on top of its own charges.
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
        // Stepping calls OnStep before each instruction. It stops without a fault once a stop has
        // been requested.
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
    // Cleared so that a stop request does not carry over to the next run.
    stopRequest_ = 0;
    return ok;
}

// Turns the recorded fault into the exception of its kind; Fault::Formula and any other kind give
// FormulaException.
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
    // The run gets a view of this local copy rather than of lastCode_ itself.
    const std::string code = lastCode_;
    RunCode(code, varCount, varValues);
    result.clear();
    // An empty stack leaves the result empty. Otherwise the top item's text is the result, and
    // that item is dropped.
    if (calc_.top() == 0) return;
    if (!calc_.text(0, result)) throwFault();
    calc_.drop();
}
