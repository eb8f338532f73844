#pragma once

#include "interpretation/Campos.h"
#include "interpretation/NivelesCriticos.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class Recalculo;

// What a farmer reads from an analysis: each laboratory value and the values
// derived from them, rated against a table of critical levels.

// One row of DICTAGRO_INDICADORES.
struct DefinicionIndicador {
    Indicador id;
    std::string_view clave; // the levels table's key and the CLI's derived names
    std::optional<Entrada> entrada;
    std::string_view etiqueta; // UTF-8
    std::string_view unidad;
    Rango fabrica;
    double maximo; // a level above this is refused
    std::array<std::string_view, 3> clases;
};

// One rated value. A ratio whose divisor is 0 has no value and no class.
struct Calificacion {
    Indicador id;
    std::optional<double> valor;
    std::optional<Clase> clase;
    // The class's text, or "—" without a value.
    std::string_view texto() const;
};

using Interpretacion = std::array<Calificacion, kNumIndicadores>;

namespace NivelesSuelo {

inline constexpr std::string_view kSinValor = "—";

std::span<const DefinicionIndicador, kNumIndicadores> indicadores();
inline const DefinicionIndicador& de(Indicador i) {
    return indicadores()[static_cast<int>(i)];
}
std::optional<Indicador> buscar(std::string_view clave);

// The class of v: below the critical level Bajo, above the upper bound Alto,
// else Medio. A difference of a few units in the last place (a ratio of two
// typed decimals) counts as equal, so a value shown as the level gets the
// level's class.
Clase clasificar(double v, const Rango& r);

// Why a range cannot be stored, in Spanish, or nothing when it can.
std::optional<std::string> validar(Indicador i, const Rango& r);

// The laboratory's ten values, in the table's order.
using ValoresLaboratorio = std::array<double, kNumValoresLaboratorio>;
ValoresLaboratorio valores(const Recalculo& r);

Interpretacion interpretar(const ValoresLaboratorio& v, const NivelesCriticos& n);
Interpretacion interpretar(const Recalculo& r, const NivelesCriticos& n);

// The value as the window and the report show it: a laboratory value as its
// input, CICE with two decimals, the saturation and the ratios with one; "—"
// without a value.
std::string textoMostrado(const Calificacion& c);

// Whether the class is the one wanted: the middle one, or for the acidity and
// its saturation (two classes) the lower one. Nothing without a value.
std::optional<bool> adecuada(const Calificacion& c);

// "nivel", the input's component name or the derived value's key, the value
// in number text (or "—"), the class's text; tab-separated, one line each.
std::string lineas(const Interpretacion& interpretacion);

} // namespace NivelesSuelo
