// dictagro-cli: the engine without windows, for scripting, batch work and tests.

#include "CrearBase.h"
#include "NumberText.h"
#include "Recalculo.h"
#include "formula.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Generous for any real text, but a stray LOOP(1,1) still ends.
constexpr uint64_t kInstructionBudget = 50'000'000;

int usage() {
    std::fputs(
        "uso: dictagro-cli evaluar TEXTO\n"
        "     dictagro-cli traducir TEXTO\n"
        "     dictagro-cli interpretar [NOMBRE=VALOR ...]\n"
        "     dictagro-cli crear-base RUTA\n"
        "  evaluar      imprime el resultado del texto (\"0\" si falla)\n"
        "  traducir     imprime los bytes del código, en decimal separados por blancos\n"
        "  interpretar  aplica cada entrada en orden, como al teclearla, e imprime las 57\n"
        "               salidas: nombre, número y texto mostrado, separados por tabuladores\n"
        "  crear-base   crea la base de datos en RUTA (nunca sobre un archivo existente)\n",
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

// Starts as the window does (defaults, one recalculation when first shown),
// then applies each input as one value change followed by one recalculation.
int interpretar(int argc, char** argv) {
    struct Cambio {
        Entrada entrada;
        double valor;
    };
    std::vector<Cambio> cambios;
    for (int i = 0; i < argc; ++i) {
        std::string_view arg = argv[i];
        size_t igual = arg.find('=');
        std::string_view nombre = arg.substr(0, igual);
        auto entrada = Campos::BuscarEntrada(nombre);
        if (igual == std::string_view::npos || !entrada) {
            std::fprintf(stderr, "dictagro-cli: entrada desconocida: %.*s\n",
                         static_cast<int>(nombre.size()), nombre.data());
            return 2;
        }
        std::string_view texto = arg.substr(igual + 1);
        auto valor = NumberText::TextToFloat(texto);
        if (!valor || !std::isfinite(*valor)) {
            std::fprintf(stderr, "dictagro-cli: %.*s no es un número: %.*s\n",
                         static_cast<int>(nombre.size()), nombre.data(),
                         static_cast<int>(texto.size()), texto.data());
            return 2;
        }
        cambios.push_back({*entrada, *valor});
    }
    Recalculo r;
    r.Recalcular();
    for (const Cambio& c : cambios) {
        r.setEntrada(c.entrada, c.valor);
        r.Recalcular();
    }
    std::string out;
    for (const CampoSalida& s : Campos::Salidas()) {
        out.append(s.nombre).append(1, '\t');
        NumberText::AppendFloatText(out, r.valor(s.id));
        out.append(1, '\t').append(r.textoMostrado(s.id)).append(1, '\n');
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // The user's locale may say "," for decimals; no number here depends on it.
    std::setlocale(LC_ALL, "");
    if (argc >= 2 && std::strcmp(argv[1], "interpretar") == 0)
        return interpretar(argc - 2, argv + 2);
    if (argc != 3) return usage();
    if (std::strcmp(argv[1], "evaluar") == 0) return evaluar(argv[2]);
    if (std::strcmp(argv[1], "traducir") == 0) return traducir(argv[2]);
    if (std::strcmp(argv[1], "crear-base") == 0) return crearBase(argc, argv);
    return usage();
}
