#pragma once

#include <array>
#include <cstdint>
#include <optional>

// The table of critical levels the soil values are rated against, apart from
// the rating so that the data module can hold one without the fields' tables.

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

class NivelesCriticos {
public:
    // The factory table.
    NivelesCriticos();
    static NivelesCriticos fabrica() { return {}; }

    const Rango& operator[](Indicador i) const { return rangos_[static_cast<int>(i)]; }
    // Stores the range as given; check it with NivelesSuelo::validar() first.
    void poner(Indicador i, const Rango& r) { rangos_[static_cast<int>(i)] = r; }
    bool operator==(const NivelesCriticos&) const = default;

private:
    std::array<Rango, kNumIndicadores> rangos_;
};
