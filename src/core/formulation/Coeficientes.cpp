/*
 * Holds two coefficient matrices and the fixed layout of their grids: which component rows exist,
 * which element columns each row may fill, and their labels. llenarCoeficientes rebuilds a matrix
 * from stored rows. CeldaEditable, etiquetaComponente and etiquetaElemento answer questions about
 * the grid from the same tables. All of them index from 1, with 0 as the blank row or column.
 */
#include "formulation/Coeficientes.h"

#include <algorithm>

TMatrizCoeficientes Coef_UREA{};
TMatrizCoeficientes Coef_Nitrato{};

namespace {

struct Componente {
    int id; // its IdComponente, which must be its index
    std::string_view etiqueta;
    std::array<int, 3> elementos; // elements that carry a value; 0 ends the list
    bool soloNitrato;
};

using namespace MateriaPrima;
using namespace Elemento;

// Index = IdComponente; entry 0 is the blank row of the grids.
constexpr std::array<Componente, kComponentes + 1> kComponentesTabla{{
    {0, "", {0, 0, 0}, false},
    {Relleno, "% Relleno", {CaO, 0, 0}, false},
    {Urea, "Urea", {N, 0, 0}, false},
    {SulfatoAmonio, "Sulfato de Amonio", {N, S, 0}, false},
    {SulfatoPotasio, "Sulfato de Potasio", {K2O, S, 0}, false},
    {KCl, "KCl", {K2O, Cl, 0}, false},
    {KMAG, "KMAG", {K2O, MgO, S}, false},
    {DAP, "DAP", {N, P2O5, 0}, false},
    {MAP, "MAP", {N, P2O5, 0}, false},
    {Borato, "Fuente de Boro", {B2O3, 0, 0}, false},
    {SulfatoZinc, "ZnSO4", {S, Zn, 0}, false},
    {NitratoAmonio, "Nitrato de Amonio", {N, 0, 0}, true},
    {Kieserita, "Kieserita", {MgO, 0, 0}, false},
}};
// Compilation fails if any entry's id differs from its position, so a reordered enum or table
// cannot silently label the wrong rows.
static_assert([] {
    for (std::size_t i = 0; i < kComponentesTabla.size(); ++i)
        if (kComponentesTabla[i].id != int(i)) return false;
    return true;
}());

constexpr std::array<std::string_view, kElementos + 1> kElementosTabla{
    "", "N", "P2O5", "K2O", "MgO", "S", "CI", "CaO", "B", "Zn"};

// The range shared by every lookup: 0 and anything past the last component or element are outside
// it.
bool enRango(int idComponente, int idElemento) {
    return idComponente >= 1 && idComponente <= kComponentes && idElemento >= 1 &&
           idElemento <= kElementos;
}

} // namespace

void llenarCoeficientes(TMatrizCoeficientes& matriz, std::span<const TFilaCoeficiente> filas) {
    // The matrix is cleared first, so cells without a row read 0. Rows out of range are skipped,
    // and a repeated cell keeps the value of the last row for it.
    matriz = {};
    for (const TFilaCoeficiente& f : filas) {
        if (enRango(f.IdComponente, f.IdElemento))
            matriz[std::size_t(f.IdComponente)][std::size_t(f.IdElemento)] = f.Valor;
    }
}

bool CeldaEditable(int fila, int columna, TablaCoeficientes tabla) {
    if (!enRango(fila, columna)) return false;
    const Componente& c = kComponentesTabla[std::size_t(fila)];
    if (c.soloNitrato && tabla != TablaCoeficientes::Nitrato) return false;
    // The trailing 0s in elementos never match, because column 0 was already rejected by enRango.
    return std::ranges::find(c.elementos, columna) != c.elementos.end();
}

std::string_view etiquetaComponente(int idComponente) {
    if (idComponente < 1 || idComponente > kComponentes) return {};
    return kComponentesTabla[std::size_t(idComponente)].etiqueta;
}

std::string_view etiquetaElemento(int idElemento) {
    if (idElemento < 1 || idElemento > kElementos) return {};
    return kElementosTabla[std::size_t(idElemento)];
}
