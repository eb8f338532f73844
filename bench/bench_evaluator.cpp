// Cost of one recalculation: the 55 recommendation texts as the main window
// builds them, translated and run by TKalkoFormula, with muparser on the same
// texts as a peer, plus the number text conversions that splice values in.
//
// The texts are made once, before any timing, by running the program's own
// recalculation and recording every text it evaluates; a few known results of
// the default inputs are checked first, so a broken evaluator cannot produce
// flattering figures.

#include "ComunBench.h"
#include "evaluator/formula.h"
#include "interpretation/Recalculo.h"
#include "numbers/NumberText.h"

#include <benchmark/benchmark.h>
#include <muParser.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Hands the reason to dieSetup with this program's name; the process exits with status 2.
[[noreturn]] void die(const std::string& why) {
    dieSetup("bench_evaluator", why);
}

// record dies unless both its callback and the recalculation's own count see exactly this many
// texts.
constexpr size_t kTextsPerRecalculation = 55;

// One evaluation recorded from the recalculation, numbered in the order it happened.
struct Expression {
    int order = 0;      // 1-based position in the recalculation
    std::string target; // output or value text receiving the result
    std::string text;
    std::string result;
    std::string failure; // why our evaluator gave "0", empty when it did not fail
    std::string muText;  // the same arithmetic in muparser's syntax
};

// `texts` and `muTexts` are parallel to `exprs`, in recording order. `bytes` sums the original
// texts' sizes and serves as the byte count for both evaluators, so their throughputs compare like
// for like.
struct Corpus {
    std::string name;
    std::vector<Expression> exprs;
    std::vector<std::string> texts; // exprs[i].text, contiguous for the timed loops
    std::vector<std::string> muTexts;
    size_t bytes = 0;
    std::array<std::string, kNumSalidas> outputs; // result texts after the run
};

// Why a text gives "0": runs it again through the throwing operations.
std::string failureOf(const std::string& text) {
    // Runs the text through TranslateText and RunToText, the operations that throw. It returns
    // empty when neither throws; otherwise it returns the exception's kind and message.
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
std::string muparserSpelling(std::string_view s) {
    // Scans left to right, copying numbers and other characters unchanged and rewriting only
    // words. Every word is uppercased first, so keywords match in any case. For example, "iff(a>0;
    // b; abs(c))" becomes "((A>0)?( B):( abs(C)))".
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        // Letters and digits are swallowed along with the number, as is a sign right after E or e.
        // This keeps 1.25E-5 whole instead of splitting it into a name and "-5".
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
        // Words that are not keywords are written out uppercased as well, so muparser sees every
        // variable name in capitals.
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
            // Spaces are allowed between IFF and its "(". Any other character there stops the run.
            while (i < s.size() && s[i] == ' ')
                ++i;
            if (i >= s.size() || s[i] != '(') die("IFF without \"(\" in " + std::string(s));
            std::vector<std::string_view> args;
            int depth = 0;
            size_t start = ++i;
            // Commas or semicolons split arguments only at depth 0, so the separators of a nested
            // IFF or bracket stay inside its argument.
            for (; i < s.size(); ++i) {
                if (s[i] == '(') {
                    ++depth;
                } else if (s[i] == ')') {
                    // The ")" that closes the IFF is the first one reached at depth 0.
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
            // Each argument is rewritten recursively, so nested IFFs and keywords inside arguments
            // are converted too.
            out += "((" + muparserSpelling(args[0]) + ")?(" + muparserSpelling(args[1]) + "):(" +
                   muparserSpelling(args[2]) + "))";
        } else {
            out += word;
        }
    }
    return out;
}

// ---- The corpus: one recalculation, recorded ----------------------------

Corpus record(std::string name, InputSet inputs) {
    Corpus c;
    c.name = std::move(name);
    // The inputs override the defaults before Recalcular. An empty set therefore records the
    // default inputs.
    Recalculo r;
    for (const auto& [e, v] : inputs)
        r.setEntrada(e, v);
    // The callback appends each evaluation in order. It strips the "cxceInt" prefix from the
    // target name when present.
    r.alEvaluar = [&c](std::string_view target, std::string_view text, std::string_view result) {
        constexpr std::string_view prefix = "cxceInt";
        if (target.starts_with(prefix)) target.remove_prefix(prefix.size());
        Expression e;
        e.order = static_cast<int>(c.exprs.size()) + 1;
        e.target = target;
        e.text = text;
        e.result = result;
        c.exprs.push_back(std::move(e));
    };
    r.Recalcular();
    // Cleared before `c` is returned, so no later evaluation on `r` writes through the captured
    // reference.
    r.alEvaluar = nullptr;
    if (c.exprs.size() != kTextsPerRecalculation ||
        r.evaluaciones() != static_cast<int>(kTextsPerRecalculation))
        die(c.name + ": " + std::to_string(c.exprs.size()) + " texts seen, " +
            std::to_string(r.evaluaciones()) + " evaluated, instead of " +
            std::to_string(kTextsPerRecalculation));
    // Outputs are stored by Salida id, which is how checkDefaults looks them up.
    for (const CampoSalida& s : Campos::salidas())
        c.outputs[static_cast<int>(s.id)] = r.texto(s.id);
    // The failure check, the muparser spelling and the flat copies are all done here, before any
    // timing.
    for (auto& e : c.exprs) {
        e.failure = failureOf(e.text);
        e.muText = muparserSpelling(e.text);
        c.texts.push_back(e.text);
        c.muTexts.push_back(e.muText);
        c.bytes += e.text.size();
    }
    return c;
}

// Known results of the default inputs: without them a broken evaluator could
// look fast.
void checkDefaults(const Corpus& c) {
    // These are compared as exact text. A change in number formatting therefore fails just as a
    // wrong value does.
    const std::pair<Salida, const char*> expected[] = {
        {Salida::EC_P2O5, "9.2731392"},
        {Salida::NR_Nitrogeno, "210"},
        {Salida::NR_P2O5, "40"},
        {Salida::NR_K2O, "250"},
        {Salida::NR_MgO, "67"},
        {Salida::NR_B2O3, "2.48"},
        {Salida::NR_D_N, "-210"},
        {Salida::FRNA_KgHa_K2O, "626.865671641791"},
        {Salida::FRNA_KgHa_Promedio, "626.865671641791"},
        {Salida::KgCaCO3_Ha, "0"},
        {Salida::NR_Dif_MgO, "-100"},
    };
    std::string bad;
    for (const auto& [s, want] : expected) {
        const std::string& got = c.outputs[static_cast<int>(s)];
        if (got != want)
            bad +=
                "\n  " + std::string(Campos::de(s).nombre) + ": expected " + want + ", got " + got;
    }
    if (!bad.empty()) die("wrong results for the default inputs:" + bad);
}

// Where our evaluator computes a value, muparser must agree; a disagreement is
// worth a look but does not stop the measurement.
void crossCheck(const Corpus& c) {
    // Texts our evaluator failed on are skipped, and a text muparser rejects only gets a warning.
    mu::Parser p;
    for (const auto& e : c.exprs) {
        if (!e.failure.empty()) continue;
        double theirs = 0;
        try {
            p.SetExpr(e.muText);
            theirs = p.Eval();
        } catch (const mu::Parser::exception_type& ex) {
            std::fprintf(stderr, "warning: %s text %d (%s): muparser rejects %s: %s\n",
                         c.name.c_str(), e.order, e.target.c_str(), e.muText.c_str(),
                         ex.GetMsg().c_str());
            continue;
        }
        const double ours = NumberText::textToFloat(e.result).value_or(NAN);
        // The tolerance is relative with a floor of 1. Ours = 626.865671641791 gives a tolerance
        // of about 6.3e-10, while values below 1 get an absolute 1e-12.
        const double tol = 1e-12 * std::max({1.0, std::fabs(ours), std::fabs(theirs)});
        // The comparison is written with `!` so a NaN, such as an unreadable result of ours, also
        // warns.
        if (!(std::fabs(ours - theirs) <= tol))
            std::fprintf(stderr, "warning: %s text %d (%s): ours %s, muparser %.17g\n  text: %s\n",
                         c.name.c_str(), e.order, e.target.c_str(), e.result.c_str(), theirs,
                         e.text.c_str());
    }
}

// Always prints one count line. With `full`, it also prints every text, its muparser spelling and
// muparser's result at 15 significant digits.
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
        std::printf("  %2d %-22s = %-18s %s\n     %s\n     mu: %s = %s\n", e.order,
                    e.target.c_str(), e.result.c_str(), e.failure.c_str(), e.text.c_str(),
                    e.muText.c_str(), theirs.c_str());
    }
}

// ---- Benchmarks --------------------------------------------------------

const StringArray kNoNames;
// Empty name and value lists: the texts are evaluated with no variables supplied.
const TCalcArray kNoValues;

// Takes one text per iteration, wrapping back to the first after the last. The bytes are summed
// from the texts actually used, because the iteration count need not be a multiple of 55.
void OursPerText(benchmark::State& state, const Corpus* c) {
    TKalkoFormula f;
    std::string result;
    size_t i = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        // A single evaluator object is reused across all texts, so any state it keeps between
        // calls is part of what is measured.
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
    // IterationInvariantRate gives texts per second, and kInvert turns that into seconds per text.
    state.counters["per_text"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

// muparser reports what we answer with "0" (for instance a division by zero
// gives inf there, a bad text throws); either way it did the work.
double muEvaluate(mu::Parser& p, const std::string& text) {
    // The parser is reused, and SetExpr is called on every evaluation, so each call includes
    // muparser's parsing as well as evaluating.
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
        // The bytes come from our texts rather than the muparser spellings, so the byte throughput
        // matches OursPerText.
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

// A new string is built every iteration, so its allocation is timed along with the conversion.
void FloatToTextMix(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state) {
        std::string s = NumberText::floatToText(kNumbers[i]);
        benchmark::DoNotOptimize(s.data());
        if (++i == std::size(kNumbers)) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

// The buffer is reserved once and cleared each time, which isolates the formatting from
// allocation.
void AppendFloatTextMix(benchmark::State& state) {
    std::string s;
    s.reserve(64);
    size_t i = 0;
    for (auto _ : state) {
        s.clear();
        NumberText::appendFloatText(s, kNumbers[i]);
        benchmark::DoNotOptimize(s.data());
        if (++i == std::size(kNumbers)) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

// Reads the strings main made with floatToText, which have already been checked to read back.
void TextToFloatMix(benchmark::State& state, const std::vector<std::string>* texts) {
    size_t i = 0;
    for (auto _ : state) {
        auto v = NumberText::textToFloat((*texts)[i]);
        benchmark::DoNotOptimize(v);
        if (++i == texts->size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

// ---- Summary -------------------------------------------------------------

// The CPU time per iteration of a benchmark, when it ran.
std::optional<double> cpu(const SummaryReporter& rep, const std::string& name) {
    if (auto t = rep.times(name)) return t->cpu;
    return std::nullopt;
}

// The reporter gives nanoseconds, so dividing by 1000 gives µs. The 10 µs target is therefore
// 10000 ns, and the muparser target needs its time to be at least 20 times ours.
void summarize(const SummaryReporter& rep, const std::vector<Corpus>& corpora) {
    std::printf("\nSummary (CPU time per iteration)\n");
    for (const auto& c : corpora) {
        auto ours = cpu(rep, "Evaluator/FullSet/" + c.name);
        auto mu = cpu(rep, "muparser/FullSet/" + c.name);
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
    if (auto t = cpu(rep, "NumberText/FloatToText")) {
        std::printf("  FloatToText: %.1f ns\n", *t);
        target("FloatToText", *t < 60, "< 60 ns");
    }
    if (auto t = cpu(rep, "NumberText/TextToFloat")) {
        std::printf("  TextToFloat: %.1f ns\n", *t);
        target("TextToFloat", *t < 25, "< 25 ns");
    }
}

} // namespace

int main(int argc, char** argv) {
    // Our own flag, taken out before the library sees the arguments.
    bool printTexts = false;
    // Compacts argv in place, keeping every argument except --print_texts. Without this, the
    // library would reject the flag as unrecognized.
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
    // Only corpora[0], the one with no overrides, has known results to check.
    corpora.push_back(record("defaults", {}));
    corpora.push_back(record("typical", kTypical));
    checkDefaults(corpora[0]);
    for (const auto& c : corpora) {
        crossCheck(c);
        describe(c, printTexts);
    }

    std::vector<std::string> numberTexts;
    for (double v : kNumbers) {
        numberTexts.push_back(NumberText::floatToText(v));
        // The comparison is against roundTo15 of the value, not the value itself, since the text
        // only has to round-trip to that rounding.
        if (NumberText::textToFloat(numberTexts.back()) != NumberText::roundTo15(v))
            die("number text " + numberTexts.back() + " does not read back");
    }

    for (const auto& c : corpora) {
        // The pointers refer to elements of `corpora`, which is not resized after this point, so
        // they stay valid through the runs.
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
    // `numberTexts` lives until main returns, after the runs.
    benchmark::RegisterBenchmark("NumberText/TextToFloat", TextToFloatMix, &numberTexts);

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // This runs after RunSpecifiedBenchmarks, once the reporter has collected every time.
    summarize(reporter, corpora);
    benchmark::Shutdown();
    return 0;
}
