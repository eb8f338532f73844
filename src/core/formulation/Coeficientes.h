#pragma once

#include <array>
#include <span>
#include <string_view>

// The raw-material coefficient tables held in memory: the content of each
// element in each raw material, as a fraction of one. Plain C++, no Qt; the
// data module reads the database rows and hands them to LlenarCoeficientes.

// The raw materials and the elements by their database numbers
// (IdComponente, IdElemento), so that a coefficient reads T[Borato][B2O3].
// Plain enums in their own namespaces: they index the arrays directly.
namespace MateriaPrima {
enum Id : int {
    Relleno = 1,
    Urea = 2,
    SulfatoAmonio = 3,
    SulfatoPotasio = 4,
    KCl = 5,
    KMAG = 6,
    DAP = 7,
    MAP = 8,
    Borato = 9, // "Fuente de Boro"
    SulfatoZinc = 10,
    NitratoAmonio = 11,
    Kieserita = 12,
};
} // namespace MateriaPrima

namespace Elemento {
enum Id : int {
    N = 1,
    P2O5 = 2,
    K2O = 3,
    MgO = 4,
    S = 5,
    Cl = 6,
    CaO = 7,
    B2O3 = 8, // the boron column, captioned "B"
    Zn = 9,
};
} // namespace Elemento

inline constexpr int kComponentes = MateriaPrima::Kieserita; // IdComponente 1..12
inline constexpr int kElementos = Elemento::Zn;              // IdElemento 1..9

// Indexed [IdComponente][IdElemento] from 1; row 0 and column 0 stay 0, so the
// numbers of the database are the indices.
using TMatrizCoeficientes = std::array<std::array<double, kElementos + 1>, kComponentes + 1>;

// Every coefficient is the content of an element as a fraction of one.
inline constexpr double kCoeficienteMinimo = 0;
inline constexpr double kCoeficienteMaximo = 1;

// Program-wide: only the loading (TDMCommon::CargarCoeficientes) writes them.
extern TMatrizCoeficientes Coef_UREA;    // nitrogen from urea
extern TMatrizCoeficientes Coef_Nitrato; // nitrogen from ammonium nitrate

enum class TablaCoeficientes : char { Urea = 'U', Nitrato = 'N' };

struct TFilaCoeficiente {
    int IdComponente = 0;
    int IdElemento = 0;
    double Valor = 0;
};

// Sets every cell to 0, then stores each row's value in its cell in the given
// order (a later row for the same pair wins). Rows outside 1..12 / 1..9 have
// no cell and are skipped.
void llenarCoeficientes(TMatrizCoeficientes& matriz, std::span<const TFilaCoeficiente> filas);

// The cells the configuration window shows and lets the user edit: row =
// IdComponente, column = IdElemento; component 11 exists in the nitrate table only.
bool CeldaEditable(int fila, int columna, TablaCoeficientes tabla);

// Captions of the configuration window (UTF-8): raw material 1..12 and element
// 1..9; an empty view outside those ranges.
std::string_view etiquetaComponente(int idComponente);
std::string_view etiquetaElemento(int idElemento);
