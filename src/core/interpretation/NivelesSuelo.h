#pragma once

#include "interpretation/Campos.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class Recalculo;

// What a farmer reads from an analysis: each laboratory value and the values
// derived from them, rated against a table of critical levels.

// X(name, input it reads or none, caption, unit, critical level, upper bound
//   of the middle class or kSinSuperior, largest level accepted, texts of the
//   three classes). The table's order is the order they are shown and printed.
#define DICTAGRO_INDICADORES(X)                                                                    \
    X(pH, RA_pH, "pH", "", 5.5, 6.5, 14, "Ácido", "Adecuado", "Alto")                              \
    X(Acidez, RA_Acidez, "Acidez", "cmol(+)/L", 0.5, kSinSuperior, 1000, "Adecuada", "Alta", "")   \
    X(Ca, RA_Calcio, "Ca", "cmol(+)/L", 4, 20, 1000, "Bajo", "Medio", "Alto")                      \
    X(Mg, RA_Magnesio, "Mg", "cmol(+)/L", 1, 10, 1000, "Bajo", "Medio", "Alto")                    \
    X(K, RA_Potasio, "K", "cmol(+)/L", 0.2, 1.5, 1000, "Bajo", "Medio", "Alto")                    \
    X(P, RA_Fosforo, "P", "mg/L", 10, 40, 100000, "Bajo", "Medio", "Alto")                         \
    X(Cu, RA_Cu, "Cu", "mg/L", 1, 20, 100000, "Bajo", "Medio", "Alto")                             \
    X(Zn, RA_Zn, "Zn", "mg/L", 3, 15, 100000, "Bajo", "Medio", "Alto")                             \
    X(Mn, RA_Mn, "Mn", "mg/L", 5, 50, 100000, "Bajo", "Medio", "Alto")                             \
    X(Fe, RA_Fe, "Fe", "mg/L", 10, 100, 100000, "Bajo", "Medio", "Alto")                           \
    X(CICE, Ninguna, "CICE", "cmol(+)/L", 5, 25, 1000, "Baja", "Media", "Alta")                    \
    X(SatAcidez, Ninguna, "Sat. acidez", "%", 10, kSinSuperior, 100, "Adecuada", "Alta", "")       \
    X(Ca_Mg, Ninguna, "Ca/Mg", "", 2, 5, 1000, "Bajo", "Adecuado", "Alto")                         \
    X(Ca_K, Ninguna, "Ca/K", "", 5, 25, 1000, "Bajo", "Adecuado", "Alto")                          \
    X(Mg_K, Ninguna, "Mg/K", "", 2.5, 15, 1000, "Bajo", "Adecuado", "Alto")                        \
    X(CaMg_K, Ninguna, "(Ca+Mg)/K", "", 10, 40, 1000, "Bajo", "Adecuado", "Alto")

enum class Indicador : std::uint8_t {
#define DICTAGRO_ENUM(nombre, ...) nombre,
    DICTAGRO_INDICADORES(DICTAGRO_ENUM)
#undef DICTAGRO_ENUM
};

inline constexpr int kNumIndicadores = 16;
// The first ten are the laboratory's own values.
inline constexpr int kNumValoresLaboratorio = 10;

// Below the critical level, from it up to the upper bound, above the bound.
enum class Clase : std::uint8_t { Bajo, Medio, Alto };

// One row of the levels table. Without an upper bound there are two classes.
struct Rango {
    double critico = 0;
    std::optional<double> superior;
    bool operator==(const Rango&) const = default;
};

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

class NivelesCriticos {
public:
    // The factory table.
    NivelesCriticos();
    static NivelesCriticos fabrica() { return {}; }

    const Rango& operator[](Indicador i) const { return rangos_[static_cast<int>(i)]; }
    // Stores the range as given; check it with validar() first.
    void poner(Indicador i, const Rango& r) { rangos_[static_cast<int>(i)] = r; }
    bool operator==(const NivelesCriticos&) const = default;

private:
    std::array<Rango, kNumIndicadores> rangos_;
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

// "nivel", the input's component name or the derived value's key, the value
// in number text (or "—"), the class's text; tab-separated, one line each.
std::string lineas(const Interpretacion& interpretacion);

} // namespace NivelesSuelo
