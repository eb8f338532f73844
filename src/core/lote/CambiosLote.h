#pragma once

#include "interpretation/Recalculo.h"
#include "lote/LectorLote.h"

#include <array>
#include <optional>
#include <vector>

namespace Lote {

// What the caller gives for the values a file usually lacks (the formula, the
// material constants, the production, the nitrogen source).
struct Opciones {
    std::array<std::optional<double>, kNumEntradas> valores{};
    std::optional<double> conUrea;
};

// A row as the window would take it typed: each input the row or the options
// give, the row's value winning, as one change in the order of the 20 inputs.
// Inputs neither gives keep their defaults.
std::vector<Cambio> cambiosDe(const Fila& fila, const Opciones& opciones);

} // namespace Lote
