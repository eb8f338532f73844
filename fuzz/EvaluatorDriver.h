#pragma once

// Feeds one untrusted input to the evaluator the way the fuzzer and the replay
// of its corpus both do. Plain C++ so the libFuzzer target and the Qt test share
// it.
//
// Input layout: a first byte of 0x80 or above is a settings byte (no text of the
// language can start with one, so plain texts stay readable seeds) and the text
// is the rest; otherwise the whole input is the text, run with the main
// window's settings.
//
// Only FormulaException, FormulaMathError and FormulaConvertError are caught;
// anything else (std::bad_alloc, std::length_error, ...) escapes on purpose.
// Besides "nothing escapes", run() checks what the evaluator promises about
// reuse: TranslateText + RunToText and EvaluateText agree, a long-lived instance
// answers like a fresh one (optional: it costs a third evaluation), a fixed text
// still gives its result after the input, and a translation error's message is
// ErrorText(), and the translated code reads back whole.

#include "evaluator/formula.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace evaluatorfuzz {

// The CLI's budget (dictagro-cli evaluar), scaled down: the cost model makes
// a run's time and memory grow in proportion to the units it is charged, so a
// text that takes too long here for its units would take BudgetScale times as
// long in the CLI. Small enough that a loop gives up within a millisecond; big
// enough for every seed that does not loop for ever.
inline constexpr uint64_t CliBudget = 50'000'000;
inline constexpr uint64_t BudgetScale = 5000;
inline constexpr uint64_t InstructionBudget = CliBudget / BudgetScale;

// Run on the long-lived instance after every input, with the input's settings:
// anything the input left behind that changes a later result shows here.
inline constexpr std::string_view CanaryText = "SUM(1,2,3)";
inline constexpr std::string_view CanaryResult = "6";

struct Settings {
    bool caseSensitive = false;
    bool unQuotedString = false;
    bool externGetVar = false;
    bool externHandlers = true; // with externGetVar: GetVarValue and GetVarsCount set
    bool declareXY = false;     // variables X and Y declared
    bool testUsedVars = false;
    bool caseSensitiveString = true;
};

struct Input {
    Settings settings;
    std::string_view text;
};

inline Input SplitInput(const uint8_t* data, size_t size) {
    Input in;
    const char* chars = reinterpret_cast<const char*>(data);
    if (size == 0 || data[0] < 0x80) {
        in.text = std::string_view(chars, size);
        return in;
    }
    const uint8_t b = data[0];
    in.settings.caseSensitive = b & 0x01;
    in.settings.unQuotedString = b & 0x02;
    in.settings.externGetVar = b & 0x04;
    in.settings.externHandlers = !(b & 0x08);
    in.settings.declareXY = b & 0x10;
    in.settings.testUsedVars = b & 0x20;
    in.settings.caseSensitiveString = !(b & 0x40);
    in.text = std::string_view(chars + 1, size - 1);
    return in;
}

// The translator writes only listed opcodes, each one whole: its listing has
// no "?" line and does not end cut short.
inline bool ReadsBack(std::string_view code) {
    const std::string listing = disassemble(code);
    for (size_t start = 0; start < listing.size();) {
        const size_t end = listing.find('\n', start);
        const std::string_view line(listing.data() + start, end - start);
        const std::string_view rest = line.substr(line.find(' ') + 1);
        if (rest.starts_with("? ") || rest.ends_with(" cut short")) return false;
        start = end + 1;
    }
    return true;
}

// Random numbers and the clock make two runs of the same text differ.
inline bool IsDeterministic(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper.find("RND") == std::string::npos && upper.find("RANDOMIZE") == std::string::npos &&
           upper.find("NOW") == std::string::npos;
}

inline void Configure(TKalkoFormula& f, const Settings& s) {
    f.setCaseSensitive(s.caseSensitive);
    f.setUnQuotedString(s.unQuotedString);
    f.setExternGetVar(s.externGetVar);
    f.setTestUsedVars(s.testUsedVars);
    f.setCaseSensitiveString(s.caseSensitiveString);
    f.setStep(false);
    f.setInstructionBudget(InstructionBudget);
    if (s.externGetVar && s.externHandlers) {
        // A few values per name, some of them not numbers, none of them long;
        // a name of length divisible by 4 has none (the "returns zero vars" path).
        f.GetVarsCount = [](const std::string& name, int& count, bool) {
            count = static_cast<int>(name.size() % 4);
        };
        f.GetVarValue = [](const std::string& name, int n, std::string& val, bool) {
            static constexpr std::array<const char*, 6> values = {"2.5", "-7",      "",
                                                                  "abc", "1.0E308", "0"};
            val = values[(name.size() + static_cast<size_t>(n < 0 ? -n : n)) % values.size()];
        };
    } else {
        f.GetVarsCount = nullptr;
        f.GetVarValue = nullptr;
    }
    // Dialogs cannot be shown here: INPUT takes its default, MSG presses a button.
    f.OnInput = [](const std::string& caption, const std::string&, std::string&) {
        return !caption.empty();
    };
    f.OnMsg = [](const std::string& text, const std::string&, int) {
        return static_cast<int>(text.size() % 8);
    };
}

// Results can be megabytes long; a report needs only their start.
inline std::string Clip(const std::string& s) {
    return s.size() <= 200 ? s : s.substr(0, 200) + "...(" + std::to_string(s.size()) + " bytes)";
}

class EvaluatorDriver {
public:
    EvaluatorDriver() = default;

    // Runs one input; gives an empty text when everything held, else what broke.
    std::string run(const uint8_t* data, size_t size, bool compareWithFresh = true) {
        const Input in = SplitInput(data, size);
        const StringArray names = {"X", "Y"};
        const TCalcArray values = {TCalcItem::number(3), TCalcItem::string("ab")};
        const int varCount = in.settings.declareXY ? 2 : 0;
        const StringArray noNames;
        const TCalcArray noValues;
        const StringArray& useNames = varCount ? names : noNames;
        const TCalcArray& useValues = varCount ? values : noValues;

        Configure(longLived_, in.settings);
        std::string problem;

        std::string viaRun;
        try {
            const std::string code = longLived_.TranslateText(in.text, varCount, useNames);
            if (!ReadsBack(code))
                problem = "the code holds a byte that is no opcode, or an instruction cut short";
            try {
                longLived_.RunToText(varCount, useValues, viaRun);
            } catch (const FormulaException&) {
                viaRun = "0";
            } catch (const FormulaMathError&) {
                viaRun = "0";
            } catch (const FormulaConvertError&) {
                viaRun = "0";
            }
        } catch (const FormulaException& e) {
            viaRun = "0";
            // what() ends at a NUL that ErrorText() may quote from the text.
            const std::string expected = longLived_.ErrorText();
            if (expected.substr(0, expected.find('\0')) != e.what())
                problem = "TranslateText raised '" + std::string(e.what()) +
                          "' but ErrorText() is '" + expected + "'";
        } catch (const FormulaMathError& e) {
            problem = "TranslateText raised FormulaMathError: " + std::string(e.what());
        } catch (const FormulaConvertError& e) {
            problem = "TranslateText raised FormulaConvertError: " + std::string(e.what());
        }

        std::string viaEvaluate;
        longLived_.EvaluateText(in.text, varCount, useNames, useValues, viaEvaluate);

        const bool deterministic = IsDeterministic(in.text);
        if (problem.empty() && deterministic && viaRun != viaEvaluate)
            problem = "TranslateText+RunToText gave '" + Clip(viaRun) + "', EvaluateText gave '" +
                      Clip(viaEvaluate) + "'";

        std::string canary;
        longLived_.EvaluateText(CanaryText, 0, noNames, noValues, canary);
        if (problem.empty() && canary != CanaryResult)
            problem = "after this text " + std::string(CanaryText) + " gave '" + Clip(canary) +
                      "' instead of '" + std::string(CanaryResult) + "'";

        if (!compareWithFresh) return problem;
        auto fresh = std::make_unique<TKalkoFormula>();
        Configure(*fresh, in.settings);
        const std::string viaFresh =
            varCount ? freshEvaluate(*fresh, in.text, varCount, useNames, useValues)
                     : fresh->EvaluateText(in.text);
        if (problem.empty() && deterministic && viaFresh != viaEvaluate)
            problem = "a reused evaluator gave '" + Clip(viaEvaluate) + "', a fresh one '" +
                      Clip(viaFresh) + "'";
        return problem;
    }

private:
    static std::string freshEvaluate(TKalkoFormula& f, std::string_view text, int varCount,
                                     const StringArray& names, const TCalcArray& values) {
        std::string result;
        f.EvaluateText(text, varCount, names, values, result);
        return result;
    }

    TKalkoFormula longLived_;
};

} // namespace evaluatorfuzz
