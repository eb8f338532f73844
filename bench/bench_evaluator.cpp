// Cost of one recalculation: the 55 recommendation texts as the main window
// builds them, translated and run by TKalkoFormula, with muparser on the same
// texts as a peer, plus the number text conversions that splice values in.
//
// The texts are made once, before any timing, by walking the recalculation
// steps over the template table below with our own evaluator, exactly as the
// main window does; a few known results of the default inputs are checked
// first, so a broken evaluator cannot produce flattering figures.

#include "NumberText.h"
#include "formula.h"

#include <benchmark/benchmark.h>
#include <muParser.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "bench_evaluator: setup failed: %s\n", why.c_str());
    std::exit(2);
}

// ---- The recalculation, as data ----------------------------------------

// What one step does. Names are output names without the "cxceInt" prefix, or
// value-text placeholders without their brackets.
enum class Act : uint8_t {
    Input,      // [name] := text of the input
    Fraction,   // [name] := text of the input / 100
    Eval,       // output name := result of the template ("[D]" stands for [arg])
    EvalToText, // [name] := result of the template, not through an output
    Hold,       // [name] := text of the number held by output name
    Scale031,   // output name := number held * 0.31, outside the evaluator
    EvalRow,    // Eval once per column into name + column suffix
    HoldRow,    // Hold once per column
    Percent,    // the four percentage differences, outside the evaluator
};

struct Step {
    int number;
    Act act;
    const char* name;
    const char* text = nullptr;
    const char* arg = nullptr;
};

// Templates are written with their placeholders in brackets; the literal
// pieces between them are copied unchanged (their blanks included).
const Step kSteps[] = {
    {1, Act::Input, "FaHa"},
    {2, Act::Eval, "EC_P2O5", "[FaHa]*258*0.32*0.0012*2.34"},
    {2, Act::Eval, "EC_K2O_Ha", "[FaHa]*258*0.32*0.022*1.2"},
    {2, Act::Eval, "EC_MgO_Ha", "[FaHa]*258*0.32*0.0012*1.65"},
    {3, Act::Hold, "EC_P2O5"},
    {3, Act::Hold, "EC_K2O_Ha"},
    {3, Act::Hold, "EC_MgO_Ha"},
    {4, Act::Input, "Acidez"},
    {4, Act::Input, "Ca"},
    {4, Act::Input, "P"},
    {4, Act::Input, "K"},
    {4, Act::Input, "Mg"},
    {5, Act::Fraction, "fN"},
    {5, Act::Fraction, "fP2O5"},
    {5, Act::Fraction, "fK2O"},
    {5, Act::Fraction, "fMgO"},
    {5, Act::Fraction, "fB"},
    {6, Act::Input, "PRNT"},
    {6, Act::Input, "FC_Sc_Kg"},
    {6, Act::Input, "NA_Sc_Kg"},
    {6, Act::Input, "CaCO3_Sc_Kg"},
    {7, Act::Eval, "NR_Nitrogeno",
     "IFF((3*[FaHa])+90>350,350,IFF((3*[FaHa])+90<150,150,(3*[FaHa])+90))"},
    {8, Act::Eval, "NR_P2O5",
     "IFF(IFF((20-(2*[P])+(0.5*[FaHa]))<([EC_P2O5]/2),[EC_P2O5]/2,20-(2*[P])+(0.5*[FaHa]))>80,80,"
     "IFF((20-(2*[P])+(0.5*[FaHa]))<([EC_P2O5]/2),[EC_P2O5]/2,20-(2*[P])+(0.5*[FaHa])))"},
    {9, Act::Eval, "NR_K2O",
     "IFF([K]<=0.7,IFF(IFF(((150-500*[K])+(2.5*[FaHa]))<([EC_K2O_Ha]*0.75),[EC_K2O_Ha]*0.75,"
     "(150-500*[K])+(2.5*[FaHa]))>350,350,IFF(((150-500*[K])+(2.5*[FaHa]))<([EC_K2O_Ha]*0.75),"
     "[EC_K2O_Ha]*0.75,(150-500*[K])+(2.5*[FaHa]))),IFF(IFF(((150-500*[K])+(2.5*[FaHa]))<("
     "[EC_K2O_Ha]*0.5),[EC_K2O_Ha]*0.5,(150-500*[K])+(2.5*[FaHa]))>350,350,IFF(((150-500*[K])+("
     "2.5*[FaHa]))<([EC_K2O_Ha]*0.5),[EC_K2O_Ha]*0.5,(150-500*[K])+(2.5*[FaHa]))))"},
    {10, Act::Eval, "NR_MgO",
     "IFF(IFF((35-(40*[Mg])+(0.8*[FaHa]))<([EC_MgO_Ha]*3),[EC_MgO_Ha]*3,35-(40*[Mg])+(0.8*[FaHa]))"
     ">90,90,IFF((35-(40*[Mg])+(0.8*[FaHa]))<([EC_MgO_Ha]*3),[EC_MgO_Ha]*3,35-(40*[Mg])+(0.8*["
     "FaHa])))"},
    {11, Act::Eval, "NR_B2O3",
     "IFF([FaHa]<20,4,(IFF((([FaHa]>=20) AND ([FaHa]<100)),[FaHa]*0.2,20)))"},
    {11, Act::Scale031, "NR_B2O3"},
    {12, Act::Hold, "NR_Nitrogeno"},
    {12, Act::Hold, "NR_P2O5"},
    {12, Act::Hold, "NR_K2O"},
    {12, Act::Hold, "NR_MgO"},
    {12, Act::Hold, "NR_B2O3"},
    {13, Act::Eval, "FRFC_KgHa_K2O", "[NR_K2O]*100/[fK2O]/100"},
    {13, Act::Eval, "FRFC_KgHa_MgO", "(([NR_MgO]*100)/[fMgO])/100"},
    {13, Act::Eval, "FRFC_KgHa_Promedio",
     "(((([NR_K2O]*100)/[fK2O])/100)+((([NR_MgO]*100)/[fMgO])/100))/2"},
    {14, Act::Hold, "FRFC_KgHa_K2O"},
    {14, Act::Hold, "FRFC_KgHa_MgO"},
    {14, Act::Hold, "FRFC_KgHa_Promedio"},
    {15, Act::Eval, "FRFC_ScHa_K2O", "[FRFC_KgHa_K2O]/[FC_Sc_Kg]"},
    {15, Act::Eval, "FRFC_ScHa_MgO", "[FRFC_KgHa_MgO]/[FC_Sc_Kg]"},
    {15, Act::Eval, "FRFC_ScHa_Promedio", "[FRFC_KgHa_Promedio]/[FC_Sc_Kg]"},
    {16, Act::Eval, "FRFC_KgHa_Diferencia", "ABS([FRFC_KgHa_Promedio]-[FRFC_KgHa_K2O])"},
    // Rows: [fX] and [R] are the column's fraction and requirement, a
    // placeholder ending in "_X" takes the column's suffix.
    {17, Act::EvalRow, "NR_OK2O", "[fX]*[FRFC_KgHa_K2O]"},
    {18, Act::HoldRow, "NR_OK2O"},
    {19, Act::EvalRow, "NR_DK2O", "[NR_OK2O_X]-[R]"},
    {20, Act::EvalRow, "NR_OMgO", "[fX]*[FRFC_KgHa_MgO]"},
    {21, Act::HoldRow, "NR_OMgO"},
    {22, Act::EvalRow, "NR_DMgO", "[NR_OMgO_X]-[R]"},
    {23, Act::EvalRow, "NR_P", "[fX]*[FRFC_KgHa_Promedio]"},
    {24, Act::HoldRow, "NR_P"},
    {25, Act::EvalRow, "NR_D", "[NR_P_X]-[R]"},
    {26, Act::Hold, "NR_DK2O_N"},
    {26, Act::Hold, "NR_DMgO_N"},
    {26, Act::Hold, "NR_D_N"},
    {27, Act::Eval, "FRNA_KgHa_K2O", "IFF([D]>0,0,(ABS([D])*100)/33.5)", "NR_DK2O_N"},
    {27, Act::Eval, "FRNA_KgHa_MgO", "IFF([D]>0,0,(ABS([D])*100)/33.5)", "NR_DMgO_N"},
    {27, Act::Eval, "FRNA_KgHa_Promedio", "IFF([D]>0,0,(ABS([D])*100)/33.5)", "NR_D_N"},
    {28, Act::Hold, "FRNA_KgHa_K2O"},
    {28, Act::Hold, "FRNA_KgHa_MgO"},
    {28, Act::Hold, "FRNA_KgHa_Promedio"},
    {29, Act::Eval, "FRNA_ScHa_K2O", "[FRNA_KgHa_K2O]/[NA_Sc_Kg]"},
    {29, Act::Eval, "FRNA_ScHa_MgO", "[FRNA_KgHa_MgO]/[NA_Sc_Kg]"},
    {29, Act::Eval, "FRNA_ScHa_Promedio", "[FRNA_KgHa_Promedio]/[NA_Sc_Kg]"},
    {30, Act::EvalToText, "S4", "[Acidez]+[Ca]+[K]+[Mg]"},
    {30, Act::EvalToText, "S3", "[Ca]+[K]+[Mg]"},
    {31, Act::Eval, "KgCaCO3_Ha",
     "IFF(IFF((([S4])*(80-(100*([S3])/([S4])))/[PRNT])*1000 > 4000,4000,(([S4])*(80-(100*([S3])/(["
     "S4])))/[PRNT])*1000) < 0,0,IFF((([S4])*(80-(100*([S3])/([S4])))/[PRNT])*1000 > 4000,4000,( (["
     "S4]) * (80-(100*([S3])/([S4]))) /[PRNT])*1000   ) )"},
    {32, Act::Hold, "KgCaCO3_Ha"},
    {33, Act::Eval, "ScHa", "[KgCaCO3_Ha]/[CaCO3_Sc_Kg]"},
    {34, Act::Percent, "NR_Dif"},
};

struct Column {
    const char* suffix;
    const char* fraction;
    const char* requirement;
};

const Column kColumns[] = {
    {"_N", "fN", "NR_Nitrogeno"}, {"_P2O5", "fP2O5", "NR_P2O5"}, {"_K2O", "fK2O", "NR_K2O"},
    {"_MgO", "fMgO", "NR_MgO"},   {"_B2O3", "fB", "NR_B2O3"},
};

constexpr size_t kTextsPerRecalculation = 55;

// Input values by placeholder; the formula contents are percentages.
using InputSet = std::map<std::string, double>;

const InputSet kDefaults = {
    {"FaHa", 40}, {"Acidez", 0}, {"Ca", 0},        {"P", 0},         {"K", 0},
    {"Mg", 0},    {"fN", 0},     {"fP2O5", 0},     {"fK2O", 0},      {"fMgO", 0},
    {"fB", 0},    {"PRNT", 80},  {"FC_Sc_Kg", 45}, {"NA_Sc_Kg", 45}, {"CaCO3_Sc_Kg", 45},
};

const InputSet kTypical = {
    {"FaHa", 45}, {"Acidez", 0.4}, {"Ca", 4.5},      {"P", 12},        {"K", 0.35},
    {"Mg", 1.2},  {"fN", 18},      {"fP2O5", 5},     {"fK2O", 15},     {"fMgO", 6},
    {"fB", 0.2},  {"PRNT", 80},    {"FC_Sc_Kg", 45}, {"NA_Sc_Kg", 45}, {"CaCO3_Sc_Kg", 45},
};

struct Output {
    std::string text; // what the evaluator returned
    double held = 0;  // the number the field holds
};

struct Expression {
    int step = 0;
    std::string output;
    std::string text;
    std::string result;
    std::string failure; // why our evaluator gave "0", empty when it did not fail
    std::string muText;  // the same arithmetic in muparser's syntax
};

struct Corpus {
    std::string name;
    std::vector<Expression> exprs;
    std::vector<std::string> texts; // exprs[i].text, contiguous for the timed loops
    std::vector<std::string> muTexts;
    size_t bytes = 0;
    std::map<std::string, Output> outputs;
    std::map<std::string, std::string> valueTexts;
};

std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// Why a text gives "0": runs it again through the throwing operations.
std::string failureOf(const std::string& text) {
    TKalkoFormula f;
    try {
        f.TranslateText(text);
        std::string r;
        f.RunToText(0, {}, r);
        return {};
    } catch (const FormulaException& e) {
        return std::string("FormulaException: ") + e.what();
    } catch (const FormulaMathError& e) {
        return std::string("FormulaMathError: ") + e.what();
    } catch (const FormulaConvertError& e) {
        return std::string("FormulaConvertError: ") + e.what();
    } catch (const std::exception& e) {
        return std::string("exception: ") + e.what();
    }
}

// ---- muparser spelling of the same texts ---------------------------------

// IFF(c,a,b) becomes ((c)?(a):(b)), found by walking the argument list (the
// arguments hold further IFFs and brackets of their own); AND and OR become
// && and ||, ABS becomes abs (muparser's names are case-sensitive).
std::string toMuparser(std::string_view s) {
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            // A number, exponent included, so its "E" is not read as a name.
            size_t j = i;
            while (j < s.size() &&
                   (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '.' ||
                    ((s[j] == '-' || s[j] == '+') && (s[j - 1] == 'E' || s[j - 1] == 'e'))))
                ++j;
            out.append(s.substr(i, j - i));
            i = j;
            continue;
        }
        if (!std::isalpha(static_cast<unsigned char>(c)) && c != '_') {
            out += c;
            ++i;
            continue;
        }
        size_t j = i;
        while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_'))
            ++j;
        std::string word(s.substr(i, j - i));
        for (auto& ch : word)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        i = j;
        if (word == "AND") {
            out += "&&";
        } else if (word == "OR") {
            out += "||";
        } else if (word == "ABS") {
            out += "abs";
        } else if (word == "IFF") {
            while (i < s.size() && s[i] == ' ')
                ++i;
            if (i >= s.size() || s[i] != '(') die("IFF without \"(\" in " + std::string(s));
            std::vector<std::string_view> args;
            int depth = 0;
            size_t start = ++i;
            for (; i < s.size(); ++i) {
                if (s[i] == '(') {
                    ++depth;
                } else if (s[i] == ')') {
                    if (depth == 0) break;
                    --depth;
                } else if ((s[i] == ',' || s[i] == ';') && depth == 0) {
                    args.push_back(s.substr(start, i - start));
                    start = i + 1;
                }
            }
            if (i >= s.size()) die("IFF not closed in " + std::string(s));
            args.push_back(s.substr(start, i - start));
            ++i; // the ")"
            if (args.size() != 3) die("IFF without three arguments in " + std::string(s));
            out += "((" + toMuparser(args[0]) + ")?(" + toMuparser(args[1]) + "):(" +
                   toMuparser(args[2]) + "))";
        } else {
            out += word;
        }
    }
    return out;
}

// ---- Walking the steps ----------------------------------------------------

class Recalculation {
public:
    Recalculation(std::string name, const InputSet& inputs) : inputs_(inputs) {
        c_.name = std::move(name);
    }

    Corpus run() {
        for (const Step& s : kSteps)
            step(s);
        if (c_.exprs.size() != kTextsPerRecalculation)
            die(c_.name + ": " + std::to_string(c_.exprs.size()) + " texts instead of " +
                std::to_string(kTextsPerRecalculation));
        for (auto& e : c_.exprs) {
            e.failure = failureOf(e.text);
            e.muText = toMuparser(e.text);
            c_.texts.push_back(e.text);
            c_.muTexts.push_back(e.muText);
            c_.bytes += e.text.size();
        }
        return std::move(c_);
    }

private:
    double input(const std::string& name) const {
        auto it = inputs_.find(name);
        if (it == inputs_.end()) die("no input " + name);
        return it->second;
    }

    Output& output(const std::string& name) {
        auto it = c_.outputs.find(name);
        if (it == c_.outputs.end()) die("output " + name + " read before it was written");
        return it->second;
    }

    std::string splice(const std::string& templ) const {
        std::string out;
        for (size_t i = 0; i < templ.size();) {
            if (templ[i] != '[') {
                out += templ[i++];
                continue;
            }
            const size_t close = templ.find(']', i);
            if (close == std::string::npos) die("unclosed placeholder in " + templ);
            const std::string name = templ.substr(i + 1, close - i - 1);
            auto it = c_.valueTexts.find(name);
            if (it == c_.valueTexts.end()) die("value text [" + name + "] used before it was made");
            out += it->second;
            i = close + 1;
        }
        return out;
    }

    std::string evaluate(int number, const std::string& outputName, const std::string& templ) {
        Expression e;
        e.step = number;
        e.output = outputName;
        e.text = splice(templ);
        F_.EvaluateText(e.text, 0, {}, {}, e.result);
        c_.exprs.push_back(e);
        return e.result;
    }

    void store(const std::string& name, const std::string& result) {
        auto held = NumberText::TextToFloat(result);
        if (!held) die(name + ": the evaluator returned \"" + result + "\", not a number text");
        c_.outputs[name] = Output{result, *held};
    }

    void hold(const std::string& name) {
        c_.valueTexts[name] = NumberText::FloatToText(output(name).held);
    }

    void step(const Step& s) {
        switch (s.act) {
        case Act::Input:
            c_.valueTexts[s.name] = NumberText::FloatToText(input(s.name));
            break;
        case Act::Fraction:
            c_.valueTexts[s.name] = NumberText::FloatToText(input(s.name) / 100);
            break;
        case Act::Eval: {
            std::string templ = s.text;
            if (s.arg) templ = replaceAll(templ, "[D]", "[" + std::string(s.arg) + "]");
            store(s.name, evaluate(s.number, s.name, templ));
            break;
        }
        case Act::EvalToText:
            c_.valueTexts[s.name] = evaluate(s.number, s.name, s.text);
            break;
        case Act::Hold:
            hold(s.name);
            break;
        case Act::Scale031: {
            Output& o = output(s.name);
            o.held *= 0.31;
            o.text = NumberText::FloatToText(o.held);
            break;
        }
        case Act::EvalRow:
            for (const Column& col : kColumns) {
                std::string templ =
                    replaceAll(s.text, "[fX]", "[" + std::string(col.fraction) + "]");
                templ = replaceAll(templ, "[R]", "[" + std::string(col.requirement) + "]");
                templ = replaceAll(templ, "_X]", std::string(col.suffix) + "]");
                const std::string name = s.name + std::string(col.suffix);
                store(name, evaluate(s.number, name, templ));
            }
            break;
        case Act::HoldRow:
            for (const Column& col : kColumns)
                hold(s.name + std::string(col.suffix));
            break;
        case Act::Percent:
            // No percentage for boron; a zero requirement stops the
            // recalculation there, leaving this column and the next ones.
            for (const Column& col : kColumns) {
                if (std::string_view(col.suffix) == "_B2O3") break;
                const double req = output(col.requirement).held;
                if (req == 0) break;
                const double q = output(std::string("NR_D") + col.suffix).held / req;
                const double back = NumberText::TextToFloat(NumberText::FloatToText(q)).value_or(0);
                const double pct = back * 100;
                c_.outputs[s.name + std::string(col.suffix)] =
                    Output{NumberText::FloatToText(pct), pct};
            }
            break;
        }
    }

    const InputSet& inputs_;
    TKalkoFormula F_;
    Corpus c_;
};

// Known results of the default inputs: without them a broken evaluator could
// look fast.
void checkDefaults(const Corpus& c) {
    const std::pair<const char*, const char*> expected[] = {
        {"EC_P2O5", "9.2731392"},
        {"NR_Nitrogeno", "210"},
        {"NR_P2O5", "40"},
        {"NR_K2O", "250"},
        {"NR_MgO", "67"},
        {"NR_B2O3", "2.48"},
        {"NR_D_N", "-210"},
        {"FRNA_KgHa_K2O", "626.865671641791"},
        {"FRNA_KgHa_Promedio", "626.865671641791"},
        {"KgCaCO3_Ha", "0"},
        {"NR_Dif_MgO", "-100"},
    };
    std::string bad;
    for (const auto& [name, want] : expected) {
        auto it = c.outputs.find(name);
        const std::string got = it == c.outputs.end() ? "(not written)" : it->second.text;
        if (got != want) bad += std::string("\n  ") + name + ": expected " + want + ", got " + got;
    }
    if (!bad.empty()) die("wrong results for the default inputs:" + bad);
}

// Where our evaluator computes a value, muparser must agree; a disagreement is
// worth a look but does not stop the measurement.
void crossCheck(const Corpus& c) {
    mu::Parser p;
    for (const auto& e : c.exprs) {
        if (!e.failure.empty()) continue;
        double theirs = 0;
        try {
            p.SetExpr(e.muText);
            theirs = p.Eval();
        } catch (const mu::Parser::exception_type& ex) {
            std::fprintf(stderr, "warning: %s step %d %s: muparser rejects %s: %s\n",
                         c.name.c_str(), e.step, e.output.c_str(), e.muText.c_str(),
                         ex.GetMsg().c_str());
            continue;
        }
        const double ours = NumberText::TextToFloat(e.result).value_or(NAN);
        const double tol = 1e-12 * std::max({1.0, std::fabs(ours), std::fabs(theirs)});
        if (!(std::fabs(ours - theirs) <= tol))
            std::fprintf(stderr, "warning: %s step %d %s: ours %s, muparser %.17g\n  text: %s\n",
                         c.name.c_str(), e.step, e.output.c_str(), e.result.c_str(), theirs,
                         e.text.c_str());
    }
}

void describe(const Corpus& c, bool full) {
    size_t failed = 0;
    for (const auto& e : c.exprs)
        failed += !e.failure.empty();
    std::printf("%-8s: %zu texts, %zu bytes, %zu give \"0\" by failing\n", c.name.c_str(),
                c.exprs.size(), c.bytes, failed);
    if (!full) return;
    mu::Parser p;
    for (const auto& e : c.exprs) {
        std::string theirs;
        try {
            p.SetExpr(e.muText);
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.15g", p.Eval());
            theirs = buf;
        } catch (const mu::Parser::exception_type& ex) {
            theirs = "error: " + ex.GetMsg();
        }
        std::printf("  %2d %-22s = %-18s %s\n     %s\n     mu: %s = %s\n", e.step, e.output.c_str(),
                    e.result.c_str(), e.failure.c_str(), e.text.c_str(), e.muText.c_str(),
                    theirs.c_str());
    }
}

// ---- Benchmarks --------------------------------------------------------

const StringArray kNoNames;
const TCalcArray kNoValues;

void OursPerText(benchmark::State& state, const Corpus* c) {
    TKalkoFormula f;
    std::string result;
    size_t i = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        f.EvaluateText(c->texts[i], 0, kNoNames, kNoValues, result);
        benchmark::DoNotOptimize(result.data());
        bytes += c->texts[i].size();
        if (++i == c->texts.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void OursFullSet(benchmark::State& state, const Corpus* c) {
    TKalkoFormula f;
    std::string result;
    for (auto _ : state) {
        for (const auto& t : c->texts) {
            f.EvaluateText(t, 0, kNoNames, kNoValues, result);
            benchmark::DoNotOptimize(result.data());
        }
    }
    const auto n = static_cast<int64_t>(c->texts.size());
    state.SetItemsProcessed(state.iterations() * n);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(c->bytes));
    state.counters["per_text"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

// muparser reports what we answer with "0" (for instance a division by zero
// gives inf there, a bad text throws); either way it did the work.
double muEvaluate(mu::Parser& p, const std::string& text) {
    try {
        p.SetExpr(text);
        return p.Eval();
    } catch (const mu::Parser::exception_type&) {
        return 0;
    }
}

void MuPerText(benchmark::State& state, const Corpus* c) {
    mu::Parser p;
    size_t i = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(muEvaluate(p, c->muTexts[i]));
        bytes += c->texts[i].size();
        if (++i == c->muTexts.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void MuFullSet(benchmark::State& state, const Corpus* c) {
    mu::Parser p;
    for (auto _ : state) {
        for (const auto& t : c->muTexts)
            benchmark::DoNotOptimize(muEvaluate(p, t));
    }
    const auto n = static_cast<int64_t>(c->muTexts.size());
    state.SetItemsProcessed(state.iterations() * n);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(c->bytes));
    state.counters["per_text"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

// Values the recalculation writes: a measured extraction, a long quotient,
// a repeating fraction, an integer, a two-decimal input, an exponent form.
const double kNumbers[] = {9.2731392, 626.865671641791, 1.0 / 3, 250, 0.45, 1.25E-5};

void FloatToTextMix(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state) {
        std::string s = NumberText::FloatToText(kNumbers[i]);
        benchmark::DoNotOptimize(s.data());
        if (++i == std::size(kNumbers)) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void AppendFloatTextMix(benchmark::State& state) {
    std::string s;
    s.reserve(64);
    size_t i = 0;
    for (auto _ : state) {
        s.clear();
        NumberText::AppendFloatText(s, kNumbers[i]);
        benchmark::DoNotOptimize(s.data());
        if (++i == std::size(kNumbers)) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void TextToFloatMix(benchmark::State& state, const std::vector<std::string>* texts) {
    size_t i = 0;
    for (auto _ : state) {
        auto v = NumberText::TextToFloat((*texts)[i]);
        benchmark::DoNotOptimize(v);
        if (++i == texts->size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

// ---- Summary -------------------------------------------------------------

// Prints as usual and keeps each benchmark's CPU time per iteration (the
// median when repetitions are asked for) for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    SummaryReporter() : ConsoleReporter(OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const std::string name = r.run_name.function_name;
            const double ns =
                r.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e9;
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "median") medians_[name] = ns;
            } else {
                sum_[name] += ns;
                ++count_[name];
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::optional<double> ns(const std::string& name) const {
        if (auto it = medians_.find(name); it != medians_.end()) return it->second;
        if (auto it = sum_.find(name); it != sum_.end()) return it->second / count_.at(name);
        return std::nullopt;
    }

private:
    std::map<std::string, double> medians_;
    std::map<std::string, double> sum_;
    std::map<std::string, int> count_;
};

void target(const std::string& what, bool met, const char* goal) {
    std::printf("  target: %-44s %-7s (%s)\n", what.c_str(), met ? "met" : "MISSED", goal);
}

void summarize(const SummaryReporter& rep, const std::vector<Corpus>& corpora) {
    std::printf("\nSummary (CPU time per iteration)\n");
    for (const auto& c : corpora) {
        auto ours = rep.ns("Evaluator/FullSet/" + c.name);
        auto mu = rep.ns("muparser/FullSet/" + c.name);
        if (ours) {
            std::printf("  %-8s full set of %zu, ours:     %9.3f us (%.1f ns per text)\n",
                        c.name.c_str(), c.texts.size(), *ours / 1000, *ours / c.texts.size());
            target(c.name + ": full set translated and run", *ours < 10000, "< 10 us");
        }
        if (mu)
            std::printf("  %-8s full set of %zu, muparser: %9.3f us\n", c.name.c_str(),
                        c.texts.size(), *mu / 1000);
        if (ours && mu) {
            std::printf("  %-8s ratio muparser/ours: %.1fx\n", c.name.c_str(), *mu / *ours);
            target(c.name + ": faster than muparser", *mu / *ours >= 20, ">= 20x");
        }
    }
    if (auto t = rep.ns("NumberText/FloatToText")) {
        std::printf("  FloatToText: %.1f ns\n", *t);
        target("FloatToText", *t < 60, "< 60 ns");
    }
    if (auto t = rep.ns("NumberText/TextToFloat")) {
        std::printf("  TextToFloat: %.1f ns\n", *t);
        target("TextToFloat", *t < 25, "< 25 ns");
    }
}

} // namespace

int main(int argc, char** argv) {
    // Our own flag, taken out before the library sees the arguments.
    bool printTexts = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--print_texts") == 0)
            printTexts = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
#ifndef NDEBUG
    std::printf("note: not an optimised build; configure with -DCMAKE_BUILD_TYPE=Release\n");
#endif

    std::vector<Corpus> corpora;
    corpora.push_back(Recalculation("defaults", kDefaults).run());
    corpora.push_back(Recalculation("typical", kTypical).run());
    checkDefaults(corpora[0]);
    for (const auto& c : corpora) {
        crossCheck(c);
        describe(c, printTexts);
    }

    std::vector<std::string> numberTexts;
    for (double v : kNumbers) {
        numberTexts.push_back(NumberText::FloatToText(v));
        if (NumberText::TextToFloat(numberTexts.back()) != NumberText::RoundTo15(v))
            die("number text " + numberTexts.back() + " does not read back");
    }

    for (const auto& c : corpora) {
        const Corpus* p = &c;
        benchmark::RegisterBenchmark(("Evaluator/PerText/" + c.name).c_str(), OursPerText, p);
        benchmark::RegisterBenchmark(("Evaluator/FullSet/" + c.name).c_str(), OursFullSet, p)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("muparser/PerText/" + c.name).c_str(), MuPerText, p);
        benchmark::RegisterBenchmark(("muparser/FullSet/" + c.name).c_str(), MuFullSet, p)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("NumberText/FloatToText", FloatToTextMix);
    benchmark::RegisterBenchmark("NumberText/AppendFloatText", AppendFloatTextMix);
    benchmark::RegisterBenchmark("NumberText/TextToFloat", TextToFloatMix, &numberTexts);

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    summarize(reporter, corpora);
    benchmark::Shutdown();
    return 0;
}
