#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// The main window's numeric fields, declared once: the 20 inputs and the 57
// outputs with their component names, defaults, decimals, display formats and
// colours. The window, the recalculation, the CLI and the report walk these
// tables; nothing else lists the fields.

// X(name, label, default, decimals, display format)
#define DICTAGRO_ENTRADAS(X)                                                                       \
    X(Produccion_FaHa, "Producción", 40, 0, ",0;-,0")                                              \
    X(RA_Acidez, "Acidez", 0, 2, ",0.00;-,0.00")                                                   \
    X(RA_Calcio, "Ca", 0, 2, ",0.00;-,0.00")                                                       \
    X(RA_Fosforo, "P", 0, 1, ",0.0;-,0.0")                                                         \
    X(RA_Potasio, "K", 0, 2, ",0.00;-,0.00")                                                       \
    X(RA_Magnesio, "Mg", 0, 2, ",0.00;-,0.00")                                                     \
    X(FC_Nitrogeno, "%N", 0, 2, ",0.0#;-,0.0#")                                                    \
    X(FC_P2O5, "%P2O5", 0, 2, ",0.0#;-,0.0#")                                                      \
    X(FC_K2O, "%K2O", 0, 2, ",0.0#;-,0.0#")                                                        \
    X(FC_MgO, "%MgO", 0, 2, ",0.0#;-,0.0#")                                                        \
    X(FC_B2O3, "%B", 0, 2, ",0.0#;-,0.0#")                                                         \
    X(PRNT, "PRNT", 80, 0, ",0;-,0")                                                               \
    X(FC_Sc_Kg, "Saco FC", 45, 0, ",0;-,0")                                                        \
    X(NA_Sc_Kg, "Saco NA", 45, 0, ",0;-,0")                                                        \
    X(CaCO3_Sc_Kg, "Saco CaCO3", 45, 0, ",0;-,0")                                                  \
    X(RA_pH, "pH", 0, 2, ",0.00;-,0.00")                                                           \
    X(RA_Cu, "Cu", 0, 1, ",0.0;-,0.0")                                                             \
    X(RA_Zn, "Zn", 0, 1, ",0.0;-,0.0")                                                             \
    X(RA_Mn, "Mn", 0, 1, ",0.0;-,0.0")                                                             \
    X(RA_Fe, "Fe", 0, 1, ",0.0;-,0.0")

// X(name, display format, colour)
#define DICTAGRO_SALIDAS(X)                                                                        \
    X(EC_P2O5, ",0.0;,-0.0", VerdeClaro)                                                           \
    X(EC_K2O_Ha, ",0.0;,-0.0", VerdeClaro)                                                         \
    X(EC_MgO_Ha, ",0.0;,-0.0", VerdeClaro)                                                         \
    X(NR_Nitrogeno, ",0.0#;,-0.0#", Azul)                                                          \
    X(NR_P2O5, ",0.0#;,-0.0#", Azul)                                                               \
    X(NR_K2O, ",0.0#;,-0.0#", Azul)                                                                \
    X(NR_MgO, ",0.0#;,-0.0#", Azul)                                                                \
    X(NR_B2O3, ",0.0#;,-0.0#", Azul)                                                               \
    DICTAGRO_FILA_BALANCE(X, OK2O)                                                                 \
    DICTAGRO_FILA_BALANCE(X, DK2O)                                                                 \
    DICTAGRO_FILA_BALANCE(X, OMgO)                                                                 \
    DICTAGRO_FILA_BALANCE(X, DMgO)                                                                 \
    DICTAGRO_FILA_BALANCE(X, P)                                                                    \
    DICTAGRO_FILA_BALANCE(X, D)                                                                    \
    X(NR_Dif_N, ",0%;,-0%", Rosado)                                                                \
    X(NR_Dif_P2O5, ",0%;,-0%", Plata)                                                              \
    X(NR_Dif_K2O, ",0%;,-0%", Plata)                                                               \
    X(NR_Dif_MgO, ",0%;,-0%", Plata)                                                               \
    DICTAGRO_FILA_FR(X, K2O)                                                                       \
    DICTAGRO_FILA_FR(X, MgO)                                                                       \
    DICTAGRO_FILA_FR(X, Promedio)                                                                  \
    X(FRFC_KgHa_Diferencia, ",0;,-0", Rosado)                                                      \
    X(KgCaCO3_Ha, ",0.0;,-0.0", VerdeClaro)                                                        \
    X(ScHa, ",0.0;,-0.0", VerdeClaro)

// One row of the nutrient balance: the five columns N, P2O5, K2O, MgO, B.
#define DICTAGRO_FILA_BALANCE(X, fila)                                                             \
    X(NR_##fila##_N, ",0;,-0", Defecto)                                                            \
    X(NR_##fila##_P2O5, ",0;,-0", Defecto)                                                         \
    X(NR_##fila##_K2O, ",0;,-0", Defecto)                                                          \
    X(NR_##fila##_MgO, ",0;,-0", Defecto)                                                          \
    X(NR_##fila##_B2O3, ",0;,-0", Defecto)

// One row of the recommended fertilization: formula and nitrate, kg and sacks.
#define DICTAGRO_FILA_FR(X, fila)                                                                  \
    X(FRFC_KgHa_##fila, ",0;,-0", VerdeClaro)                                                      \
    X(FRFC_ScHa_##fila, ",0.0;,-0.0", VerdeClaro)                                                  \
    X(FRNA_KgHa_##fila, ",0;,-0", VerdeClaro)                                                      \
    X(FRNA_ScHa_##fila, ",0.0;,-0.0", VerdeClaro)

enum class Entrada : std::uint8_t {
#define DICTAGRO_ENUM(nombre, ...) nombre,
    DICTAGRO_ENTRADAS(DICTAGRO_ENUM)
#undef DICTAGRO_ENUM
};

enum class Salida : std::uint8_t {
#define DICTAGRO_ENUM(nombre, ...) nombre,
    DICTAGRO_SALIDAS(DICTAGRO_ENUM)
#undef DICTAGRO_ENUM
};

inline constexpr int kNumEntradas = 20;
inline constexpr int kNumSalidas = 57;

enum class Color : std::uint8_t { Defecto, Azul, VerdeClaro, Rosado, Plata };

struct CampoEntrada {
    Entrada id;
    std::string_view nombre;   // component name, "cxceInt..."
    std::string_view etiqueta; // UTF-8
    double defecto;
    int decimales;
    std::string_view formato;
};

struct CampoSalida {
    Salida id;
    std::string_view nombre;
    std::string_view formato;
    Color color;
};

namespace Campos {

std::span<const CampoEntrada, kNumEntradas> Entradas();
std::span<const CampoSalida, kNumSalidas> Salidas();

inline const CampoEntrada& De(Entrada e) {
    return Entradas()[static_cast<int>(e)];
}
inline const CampoSalida& De(Salida s) {
    return Salidas()[static_cast<int>(s)];
}

std::optional<Entrada> BuscarEntrada(std::string_view nombre);
std::optional<Salida> BuscarSalida(std::string_view nombre);

// Screen colours as 0xRRGGBB; Defecto has none.
std::optional<std::uint32_t> Rgb(Color c);
inline constexpr std::uint32_t kAmarilloClave = 0xFFFF80; // the three identifying fields

} // namespace Campos
