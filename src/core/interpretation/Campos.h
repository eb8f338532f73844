/*
 * Keeps every numeric field of the main window in X-macro lists that are expanded more than once.
 * Here they become the enums Entrada, Salida, Color and Leyenda, and Campos.cpp turns them into
 * parallel constant tables built from the same lists in the same order. Because of that shared
 * order, an enum value is also the index of its row, which Campos::de and the colour and caption
 * lookups use directly. The Campos functions give the row of an id, the id of a component name,
 * the colours and the caption text, and IdCampo carries either an input or an output for code that
 * handles both.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// The main window's numeric fields, declared once: the 20 inputs and the 57
// outputs with their component names, defaults, decimals, display formats and
// colours, and the captions and colours the window and the report share. The
// window, the recalculation, the CLI and the report walk these tables; nothing
// else lists the fields.

// The colours of the window's fields and of the report's boxes.
// X(name, on screen, on paper) as 0xRRGGBB; on screen kSinColor leaves the
// widget its own, on paper a box without colour is white.
#define DICTAGRO_COLORES(X)                                                                        \
    X(Defecto, kSinColor, 0xFFFFFF)                                                                \
    X(Amarillo, 0xFFFF00, 0xFFFF00)      /* the user's inputs */                                   \
    X(AmarilloClave, 0xFFFF80, 0xFFFF80) /* the three identifying fields */                        \
    X(Azul, 0x17B4FF, 0x91C8FF)          /* lighter on paper, so the figures read */               \
    X(VerdeClaro, 0xBBFFBB, 0xBBFFBB)                                                              \
    X(Rosado, 0xFE9CCB, 0xFE9CCB)                                                                  \
    X(Plata, 0xC0C0C0, 0xC0C0C0)

// The captions of the window's grid and of the report, in plain text: both
// set the digits after a letter as subscripts, and the window breaks a caption
// where it has a line break. The inputs' labels are among them.
// X(name, text)
#define DICTAGRO_ROTULOS(X)                                                                        \
    X(Produccion, "Producción")                                                                    \
    X(Acidez, "Acidez")                                                                            \
    X(Ca, "Ca")                                                                                    \
    X(P, "P")                                                                                      \
    X(K, "K")                                                                                      \
    X(Mg, "Mg")                                                                                    \
    X(PorcientoN, "%N")                                                                            \
    X(PorcientoP2O5, "%P2O5")                                                                      \
    X(PorcientoK2O, "%K2O")                                                                        \
    X(PorcientoMgO, "%MgO")                                                                        \
    X(PorcientoB, "%B")                                                                            \
    X(PRNT, "PRNT")                                                                                \
    X(SacoFC, "Saco FC")                                                                           \
    X(SacoNA, "Saco NA")                                                                           \
    X(SacoCaCO3, "Saco CaCO3")                                                                     \
    X(pH, "pH")                                                                                    \
    X(Cu, "Cu")                                                                                    \
    X(Zn, "Zn")                                                                                    \
    X(Mn, "Mn")                                                                                    \
    X(Fe, "Fe")                                                                                    \
    X(AnalisisSuelo, "Análisis de Suelo")                                                          \
    X(ResultadosAnalisis, "Resultados de análisis de suelo")                                       \
    X(ProduccionFaHa, "Producción Fa/Ha")                                                          \
    X(FaHa, "Fa/Ha")                                                                               \
    X(ExtraccionCosecha, "Extracción por cosecha")                                                 \
    X(P2O5Ha, "P2O5/Ha")                                                                           \
    X(K2OHa, "K2O/Ha")                                                                             \
    X(MgOHa, "MgO/Ha")                                                                             \
    X(MgOHaEspaciado, "MgO / Ha")                                                                  \
    X(N, "N")                                                                                      \
    X(P2O5, "P2O5")                                                                                \
    X(K2O, "K2O")                                                                                  \
    X(MgO, "MgO")                                                                                  \
    X(B, "B")                                                                                      \
    X(B2O3, "B2O3")                                                                                \
    X(PorcientoB2O3, "%B2O3")                                                                      \
    X(FertilizacionRecomendada, "Fertilización Recomendada")                                       \
    X(FertilizacionRecomendadaMinuscula, "Fertilización recomendada")                              \
    X(FormulaCompleta, "Fórmula Completa")                                                         \
    X(FormulaCompletaPorciento, "Fórmula Completa (%)")                                            \
    X(NitratoAmonio, "Nitrato de Amonio")                                                          \
    X(NutrientesRequeridos, "Nutrientes requeridos Kg/Ha")                                         \
    X(KgHa, "Kg/Ha")                                                                               \
    X(ScHa, "Sc/Ha")                                                                               \
    X(OptimoK2O, "Optimo para K2O")                                                                \
    X(OptimoMgO, "Optimo para MgO")                                                                \
    X(Promedio, "Promedio")                                                                        \
    X(Diferencia, "Diferencia")                                                                    \
    X(DiferenciaPorciento, "Diferencia %")                                                         \
    X(Encalado, "Encalado")                                                                        \
    X(KgCaCO3Ha, "Kg\nCaCO3/Ha")                                                                   \
    X(CaCO3KgHa, "CaCO3 Kg/Ha")                                                                    \
    X(SacosHa, "Sacos/Ha")                                                                         \
    X(SacoFCKg, "Saco FC\nKg")                                                                     \
    X(SacoNAKg, "Saco NA\nKg")                                                                     \
    X(SacoCaCO3Kg, "Saco\nCaCO3 Kg")                                                               \
    X(Kg, "Kg")                                                                                    \
    X(CmolL, "cmol(+)/L")                                                                          \
    X(MgL, "mg/L")

// X(name, caption, default, decimals, display format)
#define DICTAGRO_ENTRADAS(X)                                                                       \
    X(Produccion_FaHa, Produccion, 40, 0, ",0;-,0")                                                \
    X(RA_Acidez, Acidez, 0, 2, ",0.00;-,0.00")                                                     \
    X(RA_Calcio, Ca, 0, 2, ",0.00;-,0.00")                                                         \
    X(RA_Fosforo, P, 0, 1, ",0.0;-,0.0")                                                           \
    X(RA_Potasio, K, 0, 2, ",0.00;-,0.00")                                                         \
    X(RA_Magnesio, Mg, 0, 2, ",0.00;-,0.00")                                                       \
    X(FC_Nitrogeno, PorcientoN, 0, 2, ",0.0#;-,0.0#")                                              \
    X(FC_P2O5, PorcientoP2O5, 0, 2, ",0.0#;-,0.0#")                                                \
    X(FC_K2O, PorcientoK2O, 0, 2, ",0.0#;-,0.0#")                                                  \
    X(FC_MgO, PorcientoMgO, 0, 2, ",0.0#;-,0.0#")                                                  \
    X(FC_B2O3, PorcientoB, 0, 2, ",0.0#;-,0.0#")                                                   \
    X(PRNT, PRNT, 80, 0, ",0;-,0")                                                                 \
    X(FC_Sc_Kg, SacoFC, 45, 0, ",0;-,0")                                                           \
    X(NA_Sc_Kg, SacoNA, 45, 0, ",0;-,0")                                                           \
    X(CaCO3_Sc_Kg, SacoCaCO3, 45, 0, ",0;-,0")                                                     \
    X(RA_pH, pH, 0, 2, ",0.00;-,0.00")                                                             \
    X(RA_Cu, Cu, 0, 1, ",0.0;-,0.0")                                                               \
    X(RA_Zn, Zn, 0, 1, ",0.0;-,0.0")                                                               \
    X(RA_Mn, Mn, 0, 1, ",0.0;-,0.0")                                                               \
    X(RA_Fe, Fe, 0, 1, ",0.0;-,0.0")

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

// Expanded from DICTAGRO_ENTRADAS, so values run from 0 to 19 in list order: Produccion_FaHa is 0,
// FC_Nitrogeno 6 and RA_Fe 19. Inserting a row renumbers every id after it, and the rows in
// kEntradas move with them.
enum class Entrada : std::uint8_t {
// Variadic so the same helper takes the five-argument input rows, the three-argument output and
// colour rows, and the two-argument caption rows. Only the first argument, the name, is kept.
#define DICTAGRO_ENUM(nombre, ...) nombre,
    DICTAGRO_ENTRADAS(DICTAGRO_ENUM)
#undef DICTAGRO_ENUM
};

// DICTAGRO_SALIDAS is expanded only here and in Campos.cpp, after DICTAGRO_FILA_BALANCE and
// DICTAGRO_FILA_FR are defined, so it can use them. Each balance row pastes its name into five
// ids, OK2O giving NR_OK2O_N through NR_OK2O_B2O3, and each FR row into four, K2O giving
// FRFC_KgHa_K2O, FRFC_ScHa_K2O, FRNA_KgHa_K2O and FRNA_ScHa_K2O. Counting 8 plain ids and then 6
// balance rows of 5 gives NR_OK2O_N the value 8, NR_Dif_N the value 38 and the last id, ScHa, the
// value 56.
enum class Salida : std::uint8_t {
#define DICTAGRO_ENUM(nombre, ...) nombre,
    DICTAGRO_SALIDAS(DICTAGRO_ENUM)
#undef DICTAGRO_ENUM
};

// These counts are kept by hand. The static_asserts in Campos.cpp compare them with the lengths of
// the expanded tables, so adding or removing a row in DICTAGRO_ENTRADAS or DICTAGRO_SALIDAS fails
// to compile until the matching count is changed. They also fix the extent of the spans returned
// by Campos::entradas and salidas.
inline constexpr int kNumEntradas = 20;
inline constexpr int kNumSalidas = 57;

// Values follow DICTAGRO_COLORES, with Defecto first at 0, and each indexes its pair of screen and
// paper colours in kColores.
enum class Color : std::uint8_t {
#define DICTAGRO_ENUM(nombre, ...) nombre,
    DICTAGRO_COLORES(DICTAGRO_ENUM)
#undef DICTAGRO_ENUM
};

// Values follow DICTAGRO_ROTULOS and index the caption texts. These are a separate enum from
// Entrada, even where a name such as PRNT or pH appears in both.
enum class Leyenda : std::uint8_t {
#define DICTAGRO_ENUM(nombre, ...) nombre,
    DICTAGRO_ROTULOS(DICTAGRO_ENUM)
#undef DICTAGRO_ENUM
};

// One row of the inputs table, built at compile time in Campos.cpp from a DICTAGRO_ENTRADAS row.
// Its string_views point into string literals, so a row can be copied and kept for the life of the
// program.
struct CampoEntrada {
    // Equal to the row's index in Campos::entradas(), which Campos::de relies on.
    Entrada id;
    // For example "cxceIntRA_Acidez" for RA_Acidez: the id's name, stringized, after the prefix.
    std::string_view nombre; // component name, "cxceInt..."
    // The caption id from the list, such as Acidez for RA_Acidez. FC_B2O3 is given PorcientoB,
    // whose text is "%B".
    Leyenda leyenda;
    // Taken from leyenda when the table is built, so it always equals Campos::texto(leyenda).
    std::string_view etiqueta; // its caption's text, UTF-8
    // The starting value: 40 for Produccion_FaHa, 80 for PRNT, 45 for each sack weight and 0 for
    // every other input.
    double defecto;
    // Between 0 and 2 in the list, matching the places after the point in formato: 2 with ",0.00",
    // 1 with ",0.0", and 2 with ",0.0#".
    int decimales;
    // Two sections split by ';', the second carrying the minus sign. In the inputs the sign comes
    // before the first comma ("-,0.00"), while the outputs write it after (",-0.0").
    std::string_view formato;
    Color color; // every input is yellow
};

// One row of the outputs table, which has no caption, default or decimals, only the format and
// colour from DICTAGRO_SALIDAS.
struct CampoSalida {
    // Equal to its row's index in Campos::salidas(), as for CampoEntrada.
    Salida id;
    // The id's name after "cxceInt", such as "cxceIntNR_OK2O_N". buscarSalida matches it exactly.
    std::string_view nombre;
    std::string_view formato;
    // Set by group. Extraction, fertilization and liming are VerdeClaro and the requirements are
    // Azul. Every balance column is Defecto, so the screen keeps the widget's own colour. NR_Dif_N
    // and FRFC_KgHa_Diferencia are Rosado, and the other three differences are Plata.
    Color color;
};

namespace Campos {

// Spans of fixed extent over the constant tables in Campos.cpp, so the rows live as long as the
// program.
std::span<const CampoEntrada, kNumEntradas> entradas();
std::span<const CampoSalida, kNumSalidas> salidas();

// Indexes by the enum's value: Entrada::PRNT, value 11, gives row 11, whose id is PRNT. The
// argument has to be one of the listed values, since the span holds exactly kNumEntradas rows.
inline const CampoEntrada& de(Entrada e) {
    return entradas()[static_cast<int>(e)];
}
// Same as for inputs: Salida::NR_Nitrogeno, value 3, gives the fourth output row. The argument has
// to be below kNumSalidas.
inline const CampoSalida& de(Salida s) {
    return salidas()[static_cast<int>(s)];
}

// Matches the full component name with case kept. "cxceIntPRNT" gives Entrada::PRNT, while "PRNT"
// or "cxceintPRNT" gives nothing.
std::optional<Entrada> buscarEntrada(std::string_view nombre);
std::optional<Salida> buscarSalida(std::string_view nombre);

// Screen colours as 0xRRGGBB; Defecto has none.
std::optional<std::uint32_t> rgb(Color c);
// Paper colours as 0xRRGGBB.
std::uint32_t rgbImpreso(Color c);

// A caption's text, UTF-8.
std::string_view texto(Leyenda l);

// The unit a soil value is read in (the lab's extraction by volume): the
// acidity and the bases in cmol(+)/L, P and the micronutrients in mg/L;
// nothing for the other inputs.
std::optional<Leyenda> unidad(Entrada e);

} // namespace Campos

// An input or an output, for the layouts that place both.
class IdCampo {
public:
    // Not explicit, so an Entrada or a Salida converts to an IdCampo wherever one is expected.
    // Being constexpr, the constructors let constant layouts hold such values.
    constexpr IdCampo(Entrada e) : entrada_(e), esEntrada_(true) {}
    constexpr IdCampo(Salida s) : salida_(s), esEntrada_(false) {}

    // Exactly one of entrada() and salida() has a value, chosen by esEntrada_.
    std::optional<Entrada> entrada() const {
        return esEntrada_ ? std::optional(entrada_) : std::nullopt;
    }
    std::optional<Salida> salida() const {
        return esEntrada_ ? std::nullopt : std::optional(salida_);
    }
    // The component name, "cxceInt...".
    std::string_view nombre() const {
        // Reads the row from the table of the kind held. The zero kept in the other member is
        // never consulted.
        return esEntrada_ ? Campos::de(entrada_).nombre : Campos::de(salida_).nombre;
    }
    Color color() const {
        return esEntrada_ ? Campos::de(entrada_).color : Campos::de(salida_).color;
    }

private:
    // Two members rather than a union. Each constructor leaves the unused one at its first
    // enumerator, and only the one esEntrada_ names is read.
    Entrada entrada_{};
    Salida salida_{};
    // Has no initializer, and each of the two constructors sets it.
    bool esEntrada_;
};
