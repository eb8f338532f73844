/*
 * Implements the generar and materias-primas subcommands, which print formulas as CSV on stdout.
 * Each one parses its arguments with leer into an Argumentos and checks the numeric and 0/1
 * options. preparar then parses the NOMBRE=VALOR changes, loads the coefficient arrays of the
 * database into a TDMCommon and applies the changes to a Recalculo. The formula code hands each
 * row to a Filas sink, and imprimir writes the collected rows in one piece. Both subcommands
 * return 2 on any argument or database failure and 0 otherwise.
 */
#include "cli/Formulacion.h"

#include "cli/Cambios.h"
#include "cli/Costos.h"
#include "cli/Rutas.h"
#include "formulation/Coeficientes.h"
#include "formulation/GeneracionFormulas.h"
#include "interpretation/Recalculo.h"
#include "numbers/NumberText.h"
#include "persistence/UDMCommon.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The options of a subcommand: "--name value" pairs (a value-less flag maps
// to an empty text) and the NOMBRE=VALOR arguments in order.
struct Argumentos {
    // Keyed by the option name without its leading "--". Each name appears at most once, because
    // leer rejects a repeat.
    std::map<std::string, std::string> opciones;
    // Pointers into argv itself, in the order given, for leerCambios.
    std::vector<char*> cambios;
};

// Starts at index 2 to skip the program and the subcommand. conocidas maps each allowed name to
// whether it takes a value. Any argument not starting with "--" is a change. A value-taking option
// takes the next argument whatever it looks like, so "--relleno --base" sets relleno to "--base".
bool leer(int argc, char** argv, const std::map<std::string, bool>& conocidas, Argumentos& a) {
    for (int i = 2; i < argc; ++i) {
        if (std::strncmp(argv[i], "--", 2) != 0) {
            a.cambios.push_back(argv[i]);
            continue;
        }
        // The lookup uses the text after "--", so a bare "--" looks up an empty name, which none
        // of the option sets passed in this file contain.
        auto it = conocidas.find(argv[i] + 2);
        if (it == conocidas.end()) {
            std::fprintf(stderr, "dictagro-cli: opción desconocida: %s\n", argv[i]);
            return false;
        }
        if (a.opciones.count(it->first)) {
            std::fprintf(stderr, "dictagro-cli: opción repetida: %s\n", argv[i]);
            return false;
        }
        if (!it->second) {
            a.opciones[it->first] = {};
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "dictagro-cli: falta el valor de %s\n", argv[i]);
            return false;
        }
        // The pre-increment consumes the value, so the loop does not read it again as a change.
        a.opciones[it->first] = argv[++i];
    }
    return true;
}

// A numeric option, or its default; false with a message when not a number.
bool numero(const Argumentos& a, const char* nombre, double& valor) {
    // An absent option leaves valor untouched. The value the caller put there beforehand, such as
    // a field of ParametrosGeneracion, is the default.
    auto it = a.opciones.find(nombre);
    if (it == a.opciones.end()) return true;
    auto v = NumberText::textToFloat(it->second);
    // A parse that yields infinity or NaN is rejected like text that does not parse.
    if (!v || !std::isfinite(*v)) {
        std::fprintf(stderr, "dictagro-cli: --%s no es un número: %s%s\n", nombre,
                     it->second.c_str(), pistaNumero(it->second).c_str());
        return false;
    }
    valor = *v;
    return true;
}

// Only the exact texts "0" and "1" pass, so "01" or "true" fail. An absent option keeps the
// caller's default.
bool opcion01(const Argumentos& a, const char* nombre, int& valor) {
    auto it = a.opciones.find(nombre);
    if (it == a.opciones.end()) return true;
    if (it->second != "0" && it->second != "1") {
        std::fprintf(stderr, "dictagro-cli: --%s debe ser 0 o 1: %s\n", nombre, it->second.c_str());
        return false;
    }
    valor = it->second == "1";
    return true;
}

// The coefficient arrays from the database, as the program loads them at
// start. By default it is the program's own database, made on first use when
// installed; the message saying where goes to stderr, keeping stdout for data.
bool cargarBase(const Argumentos& a, TDMCommon& dm) {
    const auto it = a.opciones.find("base");
    // Without --base a null pointer goes to baseElegida, which picks the default database.
    const auto ruta = baseElegida(it != a.opciones.end() ? it->second.c_str() : nullptr);
    if (!ruta) return false;
    const Resultado r = dm.DataModuleCreate(*ruta);
    // Both checks are needed: opening may report success while the database is still unusable.
    if (!r.ok() || !dm.BaseDisponible()) {
        std::fprintf(stderr, "dictagro-cli: %s\n", r.mensaje.toLocal8Bit().constData());
        return false;
    }
    // A coefficient read as 0 would give wrong formulas without a word.
    if (!dm.avisosCoeficientes().isEmpty()) {
        for (const QString& aviso : dm.avisosCoeficientes())
            std::fprintf(stderr, "dictagro-cli: %s\n", aviso.toLocal8Bit().constData());
        std::fputs("dictagro-cli: las tablas de coeficientes están dañadas; restaure los valores "
                   "de fábrica desde Configuración o cree la base de nuevo\n",
                   stderr);
        return false;
    }
    return true;
}

// The inputs read and applied as interpretar does, with the coefficients of
// the database loaded; false (a message said why) when either fails.
bool preparar(const Argumentos& a, TDMCommon& dm, Recalculo& r) {
    // The changes are parsed first, and the short-circuit skips opening the database when they are
    // invalid.
    auto cambios = leerCambios(a.cambios);
    if (!cambios || !cargarBase(a, dm)) return false;
    interpretar(r, *cambios);
    return true;
}

// Collects the rows that GenerarFormulas or CalcularFormula hand over, in the order they arrive.
struct Filas : DestinoFormulas {
    std::vector<FilaFormula> filas;
    void agregarFila(const FilaFormula& f) override { filas.push_back(f); }
};

// With prices, each row ends with its cost per tonne and per hectare, empty
// where a raw material it uses has no price (named once on stderr).
void imprimir(const std::vector<FilaFormula>& filas, const PreciosComponentes* precios = nullptr) {
    // RecId is the row's 1-based position in the output, not a stored identifier.
    std::string out = "RecId";
    for (std::string_view n : kNombresCamposFormula)
        out.append(1, ',').append(n);
    if (precios) out += ",CostoTonelada,CostoHectarea";
    out.append(1, '\n');
    for (size_t i = 0; i < filas.size(); ++i) {
        out += std::to_string(i + 1);
        for (int c = 0; c < kCamposFormula; ++c) {
            out.append(1, ',');
            // One cell for each of the kCamposFormula fields, in the order of
            // kNombresCamposFormula, so the cells line up with the header.
            NumberText::appendFloatText(out, campo(filas[i], c));
        }
        if (precios) {
            const CostoFormula costo = costoFormula(filas[i], *precios);
            out.append(1, ',');
            // A missing cost leaves the cell empty but keeps its comma, so every row has the same
            // column count.
            if (costo.tonelada) NumberText::appendFloatText(out, *costo.tonelada);
            out.append(1, ',');
            if (costo.hectarea) NumberText::appendFloatText(out, *costo.hectarea);
        }
        out.append(1, '\n');
    }
    // Only the table goes to stdout, in a single write; the missing-price notice goes to stderr.
    std::fwrite(out.data(), 1, out.size(), stdout);
    const std::vector<std::string> faltan =
        precios ? sinPrecio(filas, *precios) : std::vector<std::string>();
    if (!faltan.empty()) {
        std::string nombres;
        for (const std::string& n : faltan)
            nombres += (nombres.empty() ? "" : ", ") + n;
        std::fprintf(stderr, "dictagro-cli: falta el precio de: %s; los costos quedan vacíos\n",
                     nombres.c_str());
    }
}

} // namespace

int generar(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Argumentos a;
    // true means the option takes a value; sugerida is the only bare flag.
    if (!leer(argc, argv,
              {{"relleno", true},
               {"incremento", true},
               {"recomendacion", true},
               {"fuente", true},
               {"desde", true},
               {"hasta", true},
               {"base", true},
               {"sugerida", false}},
              a))
        return 2;
    ParametrosGeneracion p;
    // 0 is the default for both options; the values are cast to the enums only after validation.
    int recomendacion = 0, fuente = 0;
    if (!numero(a, "relleno", p.porcentajeRelleno) || !numero(a, "incremento", p.incremento) ||
        !numero(a, "desde", p.dosisBaja) || !numero(a, "hasta", p.dosisAlta) ||
        !opcion01(a, "recomendacion", recomendacion) || !opcion01(a, "fuente", fuente))
        return 2;
    if (!incrementoValido(p.incremento)) {
        std::fprintf(stderr, "dictagro-cli: --incremento debe ser al menos 1\n");
        return 2;
    }
    if (const std::string error = errorLimitesGeneracion(p); !error.empty()) {
        std::fprintf(stderr, "dictagro-cli: %s\n", error.c_str());
        return 2;
    }
    p.recomendacion = static_cast<Recomendacion>(recomendacion);
    p.fuente = static_cast<FuenteNitrogeno>(fuente);
    TDMCommon dm;
    Recalculo r;
    if (!preparar(a, dm, r)) return 2;
    // Prices are read even with --sugerida, so a catalogue that cannot be read fails the whole
    // command.
    const auto precios = preciosDeBase(dm);
    if (!precios) return 2;
    const TextosRequeridos req = textosRequeridosDe(r);
    Filas filas;
    GenerarFormulas(p, req, Coef_UREA, Coef_Nitrato, filas);
    // --sugerida replaces the table with a single line of comma-separated values from
    // FormulaSugerida.
    if (a.opciones.count("sugerida")) {
        std::string out;
        for (double g : FormulaSugerida(filas.filas)) {
            if (!out.empty()) out.append(1, ',');
            NumberText::appendFloatText(out, g);
        }
        std::puts(out.c_str());
    } else {
        imprimir(filas.filas, &*precios);
    }
    return 0;
}

int materiasPrimas(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Argumentos a;
    if (!leer(argc, argv, {{"con-urea", true}, {"base", true}}, a)) return 2;
    // Urea is the default nitrogen source unless --con-urea 0 is given.
    int conUrea = 1;
    if (!opcion01(a, "con-urea", conUrea)) return 2;
    TDMCommon dm;
    Recalculo r;
    if (!preparar(a, dm, r)) return 2;
    const PedidoFormula p = pedidoMateriasPrimas(
        formulaEscrita(r), conUrea ? FuenteNitrogeno::Urea : FuenteNitrogeno::NitratoDeAmonio, r);
    Filas filas;
    CalcularFormula(p, Coef_UREA, Coef_Nitrato, filas); // a fault leaves the header only
    // No prices are passed, so this table has no cost columns.
    imprimir(filas.filas);
    return 0;
}
