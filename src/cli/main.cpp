// dictagro-cli: the engine without windows, for scripting, batch work and tests.

#include "CrearBase.h"
#include "formula.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Generous for any real text, but a stray LOOP(1,1) still ends.
constexpr uint64_t kInstructionBudget = 50'000'000;

int usage() {
    std::fputs("uso: dictagro-cli evaluar TEXTO\n"
               "     dictagro-cli traducir TEXTO\n"
               "     dictagro-cli crear-base RUTA\n"
               "  evaluar   imprime el resultado del texto (\"0\" si falla)\n"
               "  traducir  imprime los bytes del código, en decimal separados por blancos\n"
               "  crear-base  crea la base de datos en RUTA (nunca sobre un archivo existente)\n",
               stderr);
    return 2;
}

int evaluar(const char* text) {
    TKalkoFormula f;
    f.setInstructionBudget(kInstructionBudget);
    std::string result;
    f.EvaluateText(text, 0, {}, {}, result);
    std::fwrite(result.data(), 1, result.size(), stdout);
    std::fputc('\n', stdout);
    return 0;
}

int traducir(const char* text) {
    TKalkoFormula f;
    std::string code;
    try {
        code = f.TranslateText(text);
    } catch (const FormulaException& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::string out;
    for (unsigned char b : code) {
        if (!out.empty()) out += ' ';
        out += std::to_string(b);
    }
    std::puts(out.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) return usage();
    if (std::strcmp(argv[1], "evaluar") == 0) return evaluar(argv[2]);
    if (std::strcmp(argv[1], "traducir") == 0) return traducir(argv[2]);
    if (std::strcmp(argv[1], "crear-base") == 0) return crearBase(argc, argv);
    return usage();
}
