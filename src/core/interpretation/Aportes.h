#pragma once

#include "interpretation/Campos.h"

#include <array>
#include <string_view>

class Recalculo;

// What the charts compare: for each nutrient the requirement and what each of
// the three doses of the commercial formula supplies, in kg/ha.
namespace Aportes {

inline constexpr int kNutrientes = 5; // N, P2O5, K2O, MgO, B2O3
inline constexpr int kDosis = 3;      // optimum for K2O, for MgO, mean

// Captions, UTF-8 (the digits are set as subscripts where shown).
inline constexpr std::array<std::string_view, kNutrientes> kNutriente{"N", "P2O5", "K2O", "MgO",
                                                                      "B2O3"};
inline constexpr std::array<std::string_view, kDosis> kDosisNombre{"Óptimo K2O", "Óptimo MgO",
                                                                   "Promedio"};

struct Tabla {
    std::array<double, kNutrientes> requerido{};
    std::array<std::array<double, kNutrientes>, kDosis> aportado{};
    bool operator==(const Tabla&) const = default;
};

// The outputs of the last recalculation: the requirement row and the
// optimum and mean rows of the balance.
Tabla de(const Recalculo& r);

} // namespace Aportes
