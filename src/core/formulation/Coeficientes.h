#pragma once

#include <array>
#include <span>
#include <string_view>

// The raw-material coefficient tables held in memory: the content of each
// element in each raw material, as a fraction of one. Plain C++, no Qt; the
// data module reads the database rows and hands them to LlenarCoeficientes.

inline constexpr int kComponentes = 12; // IdComponente 1..12
inline constexpr int kElementos = 9;    // IdElemento 1..9

// Indexed [IdComponente][IdElemento] from 1; row 0 and column 0 stay 0, so the
// numbers of the database are the indices.
using TMatrizCoeficientes = std::array<std::array<double, kElementos + 1>, kComponentes + 1>;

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
void LlenarCoeficientes(TMatrizCoeficientes& matriz, std::span<const TFilaCoeficiente> filas);

// The cells the configuration window shows and lets the user edit: row =
// IdComponente, column = IdElemento; component 11 exists in the nitrate table only.
bool CeldaEditable(int fila, int columna, TablaCoeficientes tabla);

// Captions of the configuration window (UTF-8): raw material 1..12 and element
// 1..9; an empty view outside those ranges.
std::string_view EtiquetaComponente(int idComponente);
std::string_view EtiquetaElemento(int idElemento);
