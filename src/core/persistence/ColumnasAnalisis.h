#pragma once

#include "interpretation/Campos.h"

#include <QDate>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// The columns of Analisis_Suelo, declared once. The member of DatosAnalisis
// and of FilaAnalisis is named as the SQL column, and the saving code binds
// each as ":prm" and the column. The structs, the statements' parameters,
// the search's reading and grid, the export and the main window's mapping all
// expand these tables.
//
// X(type, member and SQL column, grid caption, grid position, width, display
//   format, shown, band, main-window input)

// What names an analysis: a save updates the row with the same date, owner
// and lot. No input of the main window; its own texts and date.
#define DICTAGRO_ANALISIS_IDENTIFICACION(X)                                                        \
    X(Fecha, Fecha, u"Fecha", 0, 75, "", true, Muestra, Ninguna)                                   \
    X(Texto, Propietario, u"Propietario", 3, 100, "", true, Muestra, Ninguna)                      \
    X(Texto, Lote, u"Lote", 2, 100, "", true, Muestra, Ninguna)                                    \
    X(Texto, Finca, u"Finca", 1, 100, "", true, Muestra, Ninguna)                                  \
    X(Texto, Provincia, u"Provincia", 17, 100, "", true, Ubicacion, Ninguna)                       \
    X(Texto, Canton, u"Cantón", 18, 100, "", true, Ubicacion, Ninguna)                             \
    X(Texto, Distrito, u"Distrito", 19, 100, "", true, Ubicacion, Ninguna)

// The production and the ten soil values, each a main-window input. The five
// additional values are stored even while their panel is hidden.
#define DICTAGRO_ANALISIS_VALORES(X)                                                               \
    X(Entero, FanegasxHectarea, u"Fa/Ha", 4, 50, ",0;-,0", false, Muestra, Produccion_FaHa)        \
    X(Real, Acidez, u"Acidez", 7, 50, ",0.0#;-,0.0#", true, Cmol, RA_Acidez)                       \
    X(Real, Ca, u"Ca", 9, 50, ",0.0#;-,0.0#", true, Cmol, RA_Calcio)                               \
    X(Real, P, u"P", 11, 50, ",0.0#;-,0.0#", true, Mg, RA_Fosforo)                                 \
    X(Real, K, u"K", 8, 50, ",0.0#;-,0.0#", true, Cmol, RA_Potasio)                                \
    X(Real, Mg, u"Mg", 10, 50, ",0.0#;-,0.0#", true, Cmol, RA_Magnesio)                            \
    X(Real, Zn, u"Zn", 13, 50, ",0.0#;-,0.0#", true, Mg, RA_Zn)                                    \
    X(Real, pH, u"pH", 5, 50, ",0.0#;-,0.0#", true, Muestra, RA_pH)                                \
    X(Real, Cu, u"Cu", 12, 50, ",0.0#;-,0.0#", true, Mg, RA_Cu)                                    \
    X(Real, Mn, u"Mn", 14, 50, ",0.0#;-,0.0#", true, Mg, RA_Mn)                                    \
    X(Real, Fe, u"Fe", 15, 50, ",0.0#;-,0.0#", true, Mg, RA_Fe)

// What produced the saved recommendation: the commercial formula and the
// material constants (main-window inputs), and the nitrogen source (1 urea,
// 0 ammonium nitrate). Empty in rows saved before they were kept: a transfer
// then leaves the window's own values.
#define DICTAGRO_ANALISIS_FORMULA(X)                                                               \
    X(Opcional, FC_Nitrogeno, u"FC N", 20, 50, ",0.0#;-,0.0#", false, Muestra, FC_Nitrogeno)       \
    X(Opcional, FC_P2O5, u"FC P2O5", 21, 50, ",0.0#;-,0.0#", false, Muestra, FC_P2O5)              \
    X(Opcional, FC_K2O, u"FC K2O", 22, 50, ",0.0#;-,0.0#", false, Muestra, FC_K2O)                 \
    X(Opcional, FC_MgO, u"FC MgO", 23, 50, ",0.0#;-,0.0#", false, Muestra, FC_MgO)                 \
    X(Opcional, FC_B2O3, u"FC B2O3", 24, 50, ",0.0#;-,0.0#", false, Muestra, FC_B2O3)              \
    X(Opcional, PRNT, u"PRNT", 25, 50, ",0.0#;-,0.0#", false, Muestra, PRNT)                       \
    X(Opcional, FC_Sc_Kg, u"Saco FC", 26, 50, ",0.0#;-,0.0#", false, Muestra, FC_Sc_Kg)            \
    X(Opcional, NA_Sc_Kg, u"Saco NA", 27, 50, ",0.0#;-,0.0#", false, Muestra, NA_Sc_Kg)            \
    X(Opcional, CaCO3_Sc_Kg, u"Saco CaCO3", 28, 50, ",0.0#;-,0.0#", false, Muestra, CaCO3_Sc_Kg)
#define DICTAGRO_ANALISIS_FUENTE(X)                                                                \
    X(Opcional, ConUrea, u"Con Urea", 29, 50, "0", false, Muestra, Ninguna)

// Everything the saving code writes, in the order of the insert statement.
#define DICTAGRO_ANALISIS_GUARDADAS(X)                                                             \
    DICTAGRO_ANALISIS_IDENTIFICACION(X)                                                            \
    DICTAGRO_ANALISIS_VALORES(X)                                                                   \
    DICTAGRO_ANALISIS_FORMULA(X)                                                                   \
    DICTAGRO_ANALISIS_FUENTE(X)

// Listed by the search but never written by the saving code.
#define DICTAGRO_ANALISIS_SOLO_LISTA(X)                                                            \
    X(Id, IDAnalisisSuelos, u"IDAnalisisSuelos", 6, 50, "0", false, Muestra, Ninguna)              \
    X(Texto, Pais, u"Pais", 16, 100, "", false, Ubicacion, Ninguna)

#define DICTAGRO_ANALISIS_COLUMNAS(X)                                                              \
    DICTAGRO_ANALISIS_GUARDADAS(X)                                                                 \
    DICTAGRO_ANALISIS_SOLO_LISTA(X)

// The most characters a text column holds (its CHECK in the schema).
inline constexpr int kLongitudTexto = 50;

// The name the saving code binds a column's value under.
#define DICTAGRO_PARAMETRO(miembro) u"prm" #miembro

// Fecha a date without time of day; Entero a number the window holds as a
// double and the table as an integer (rounded half away from zero); Opcional
// a number that older rows lack; Id the row's key.
enum class TipoColumna : std::uint8_t { Fecha, Texto, Entero, Real, Opcional, Id };

// The caption bands over the search grid: sample, cmol(+)/L, mg/L, location.
enum class BandaAnalisis : std::uint8_t { Muestra, Cmol, Mg, Ubicacion };

// A column's C++ types: as the main window holds it, and as the search reads
// it (empty for a NULL).
template <TipoColumna> struct TiposColumna;
template <> struct TiposColumna<TipoColumna::Fecha> {
    using Dato = QDate;
    using Fila = std::optional<QDate>;
};
template <> struct TiposColumna<TipoColumna::Texto> {
    using Dato = QString;
    using Fila = std::optional<QString>;
};
template <> struct TiposColumna<TipoColumna::Entero> {
    using Dato = double;
    using Fila = std::optional<qint64>;
};
template <> struct TiposColumna<TipoColumna::Real> {
    using Dato = double;
    using Fila = std::optional<double>;
};
template <> struct TiposColumna<TipoColumna::Opcional> {
    using Dato = std::optional<double>;
    using Fila = std::optional<double>;
};
template <> struct TiposColumna<TipoColumna::Id> {
    using Fila = qint64; // never NULL
};

// The input column of the tables names an Entrada, or Ninguna.
namespace EntradaAnalisis {
using enum Entrada;
inline constexpr std::nullopt_t Ninguna = std::nullopt;
} // namespace EntradaAnalisis

struct ColumnaAnalisis {
    TipoColumna tipo;
    std::u16string_view columna;   // also the members' name
    std::u16string_view parametro; // as the saving code binds it
    std::u16string_view titulo;    // the grid's and the export's caption
    int posicion;                  // in the search grid
    int ancho;
    std::string_view formato; // display pattern of a number; empty for texts and dates
    bool visible;
    BandaAnalisis banda;
    std::optional<Entrada> entrada;
};

// Every column: first the saved ones in the insert statement's order, then
// those only listed.
inline constexpr ColumnaAnalisis kColumnasAnalisis[] = {
#define DICTAGRO_FILA(tipo, miembro, titulo, posicion, ancho, formato, visible, banda, entrada)    \
    {TipoColumna::tipo,                                                                            \
     u"" #miembro,                                                                                 \
     DICTAGRO_PARAMETRO(miembro),                                                                  \
     titulo,                                                                                       \
     posicion,                                                                                     \
     ancho,                                                                                        \
     formato,                                                                                      \
     visible,                                                                                      \
     BandaAnalisis::banda,                                                                         \
     std::optional<Entrada>(EntradaAnalisis::entrada)},
    DICTAGRO_ANALISIS_COLUMNAS(DICTAGRO_FILA)
#undef DICTAGRO_FILA
};

inline constexpr std::size_t kNumColumnasAnalisis = std::size(kColumnasAnalisis);
inline constexpr std::size_t kNumColumnasGuardadas = 0
#define DICTAGRO_CUENTA(...) +1
    DICTAGRO_ANALISIS_GUARDADAS(DICTAGRO_CUENTA)
#undef DICTAGRO_CUENTA
    ;

namespace ColumnasAnalisis {

// The saved columns, in the insert statement's order.
constexpr std::span<const ColumnaAnalisis> guardadas() {
    return std::span(kColumnasAnalisis, kNumColumnasGuardadas);
}

// Each grid position is taken by exactly one column.
consteval bool posicionesCompletas() {
    for (std::size_t p = 0; p < kNumColumnasAnalisis; ++p) {
        int veces = 0;
        for (const ColumnaAnalisis& c : kColumnasAnalisis)
            veces += c.posicion == int(p);
        if (veces != 1) return false;
    }
    return true;
}
static_assert(posicionesCompletas());

// Each main-window input at most once: the mapping goes both ways.
consteval bool entradasUnicas() {
    for (std::size_t i = 0; i < kNumColumnasAnalisis; ++i) {
        for (std::size_t j = i + 1; j < kNumColumnasAnalisis; ++j) {
            if (kColumnasAnalisis[i].entrada &&
                kColumnasAnalisis[i].entrada == kColumnasAnalisis[j].entrada)
                return false;
        }
    }
    return true;
}
static_assert(entradasUnicas());

} // namespace ColumnasAnalisis
