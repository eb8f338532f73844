/*
 * Builds the indicator table from DICTAGRO_INDICADORES at compile time and rates soil values
 * against it. valores() pulls the ten laboratory inputs from a Recalculo in table order.
 * interpretar() adds CICE, the acidity saturation and four ratios, then classes each value against
 * a NivelesCriticos. textoMostrado(), adecuada() and lineas() turn the resulting Calificacion rows
 * into window or tab-separated text. Every lookup goes through kIndicadores by enum value, which
 * the static_assert below keeps valid.
 */
#include "interpretation/NivelesSuelo.h"

#include "interpretation/Recalculo.h"
#include "numbers/DisplayFormat.h"
#include "numbers/NumberText.h"

#include <algorithm>
#include <cmath>

namespace {

// Lets a macro row write kSinSuperior for its upper bound, so its Rango is built as {critico,
// nullopt}.
constexpr std::optional<double> kSinSuperior = std::nullopt;
// The table names an input bare, or Ninguna.
namespace entradas {
using enum Entrada;
// With `using enum Entrada` a row can name its input bare (RA_pH) or write Ninguna, and either one
// becomes an optional<Entrada>.
constexpr std::optional<Entrada> Ninguna = std::nullopt;
} // namespace entradas

constexpr std::array<DefinicionIndicador, kNumIndicadores> kIndicadores{{
#define DICTAGRO_FILA(nombre, entrada, etiqueta, unidad, critico, superior, maximo, c0, c1, c2)    \
    {Indicador::nombre,                                                                            \
     #nombre,                                                                                      \
     std::optional<Entrada>(entradas::entrada),                                                    \
     etiqueta,                                                                                     \
     unidad,                                                                                       \
     {critico, superior},                                                                          \
     maximo,                                                                                       \
     {c0, c1, c2}},
    DICTAGRO_INDICADORES(DICTAGRO_FILA)
#undef DICTAGRO_FILA
}};

// Row i must carry id i, because de() and NivelesCriticos index by enum value. The first ten rows
// must have an input, because valores() dereferences it without checking.
static_assert([] {
    for (int i = 0; i < kNumIndicadores; ++i)
        if (static_cast<int>(kIndicadores[i].id) != i) return false;
    for (int i = 0; i < kNumValoresLaboratorio; ++i)
        if (!kIndicadores[i].entrada) return false;
    return true;
}());

// Relative: the levels go from 0.2 to 100,000.
constexpr double kHolgura = 1e-9;

// v is below the level only by more than 1e-9 of the level, or by more than 1e-9 absolute when the
// level is under 1. Example: Ca/Mg 1.9999999999997 against level 2 is not below, so it is Medio.
bool menor(double v, double nivel) {
    return v < nivel - kHolgura * std::max(1.0, std::fabs(nivel));
}

// a / b, nothing for a divisor of 0.
std::optional<double> cociente(double a, double b) {
    // Only an exact zero divisor gives no value; a tiny divisor still gives a huge quotient.
    if (b == 0) return std::nullopt;
    return a / b;
}

} // namespace

NivelesCriticos::NivelesCriticos() {
    for (const DefinicionIndicador& d : kIndicadores)
        rangos_[static_cast<int>(d.id)] = d.fabrica;
}

std::string_view Calificacion::texto() const {
    if (!clase) return NivelesSuelo::kSinValor;
    return NivelesSuelo::de(id).clases[static_cast<int>(*clase)];
}

namespace NivelesSuelo {

std::span<const DefinicionIndicador, kNumIndicadores> indicadores() {
    return kIndicadores;
}

std::optional<Indicador> buscar(std::string_view clave) {
    for (const DefinicionIndicador& d : kIndicadores)
        if (d.clave == clave) return d.id;
    return std::nullopt;
}

Clase clasificar(double v, const Rango& r) {
    if (menor(v, r.critico)) return Clase::Bajo;
    // A value equal to the bound stays Medio. Without a bound nothing is Alto.
    if (r.superior && menor(*r.superior, v)) return Clase::Alto;
    return Clase::Medio;
}

// Checks run in order and the first failure is returned. isfinite rejects NaN and infinities
// before the range tests.
std::optional<std::string> validar(Indicador i, const Rango& r) {
    const DefinicionIndicador& d = de(i);
    const std::string maximo = NumberText::floatToText(d.maximo);
    const std::string nombre(d.etiqueta);
    if (!std::isfinite(r.critico) || r.critico < 0 || r.critico > d.maximo)
        return "El nivel crítico de " + nombre + " debe estar entre 0 y " + maximo + ".";
    // Whether a row has an upper bound is fixed by the factory row; a range may not add or drop
    // one.
    if (d.fabrica.superior.has_value() != r.superior.has_value())
        return d.fabrica.superior ? "Falta el límite superior de " + nombre + "."
                                  : nombre + " no tiene límite superior.";
    if (r.superior &&
        (!std::isfinite(*r.superior) || *r.superior <= r.critico || *r.superior > d.maximo))
        return "El límite superior de " + nombre + " debe ser mayor que el nivel crítico (" +
               NumberText::floatToText(r.critico) + ") y no mayor que " + maximo + ".";
    return std::nullopt;
}

ValoresLaboratorio valores(const Recalculo& r) {
    ValoresLaboratorio v{};
    for (int i = 0; i < kNumValoresLaboratorio; ++i)
        v[i] = r.entrada(*kIndicadores[i].entrada);
    return v;
}

Interpretacion interpretar(const ValoresLaboratorio& v, const NivelesCriticos& n) {
    auto lab = [&](Indicador i) { return v[static_cast<int>(i)]; };
    const double acidez = lab(Indicador::Acidez), ca = lab(Indicador::Ca), mg = lab(Indicador::Mg),
                 k = lab(Indicador::K);
    // Example: acidity 0.5, Ca 4, Mg 1, K 0.2 give CICE 5.7 and saturation 0.5/5.7*100 ≈ 8.77,
    // which is below 10 and so rated "Adecuada".
    const double cice = acidez + ca + mg + k;
    std::array<std::optional<double>, kNumIndicadores> valor;
    for (int i = 0; i < kNumValoresLaboratorio; ++i)
        valor[i] = v[i];
    valor[static_cast<int>(Indicador::CICE)] = cice;
    // An all-zero CICE leaves the saturation with neither value nor class.
    const auto sat = cociente(acidez, cice);
    valor[static_cast<int>(Indicador::SatAcidez)] = sat ? std::optional(*sat * 100) : std::nullopt;
    valor[static_cast<int>(Indicador::Ca_Mg)] = cociente(ca, mg);
    valor[static_cast<int>(Indicador::Ca_K)] = cociente(ca, k);
    valor[static_cast<int>(Indicador::Mg_K)] = cociente(mg, k);
    valor[static_cast<int>(Indicador::CaMg_K)] = cociente(ca + mg, k);

    Interpretacion out;
    for (int i = 0; i < kNumIndicadores; ++i) {
        const auto id = static_cast<Indicador>(i);
        // A class is made only when there is a value.
        out[i] = {id, valor[i],
                  valor[i] ? std::optional(clasificar(*valor[i], n[id])) : std::nullopt};
    }
    return out;
}

Interpretacion interpretar(const Recalculo& r, const NivelesCriticos& n) {
    return interpretar(valores(r), n);
}

std::string textoMostrado(const Calificacion& c) {
    if (!c.valor) return std::string(kSinValor);
    const DefinicionIndicador& d = de(c.id);
    // This one-decimal default covers the saturation and the ratios.
    std::string_view formato = ",0.0;-,0.0";
    if (d.entrada)
        formato = Campos::de(*d.entrada).formato;
    else if (c.id == Indicador::CICE)
        formato = ",0.00;-,0.00";
    return DisplayFormat::formatFloat(formato, *c.valor);
}

std::optional<bool> adecuada(const Calificacion& c) {
    if (!c.clase) return std::nullopt;
    // For a two-class row (no upper bound) the wanted class is Bajo; otherwise it is Medio.
    // Example: acidity 0.3 is Bajo, so it returns true.
    return *c.clase == (de(c.id).fabrica.superior ? Clase::Medio : Clase::Bajo);
}

std::string lineas(const Interpretacion& interpretacion) {
    std::string out;
    for (const Calificacion& c : interpretacion) {
        const DefinicionIndicador& d = de(c.id);
        out.append("nivel\t");
        // Laboratory values are named by their input's component name, derived values by their
        // key.
        out.append(d.entrada ? Campos::de(*d.entrada).nombre : d.clave).append(1, '\t');
        if (c.valor)
            NumberText::appendFloatText(out, *c.valor);
        else
            out.append(kSinValor);
        out.append(1, '\t').append(c.texto()).append(1, '\n');
    }
    return out;
}

} // namespace NivelesSuelo
