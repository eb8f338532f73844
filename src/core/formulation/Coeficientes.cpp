#include "formulation/Coeficientes.h"

#include <algorithm>

TMatrizCoeficientes Coef_UREA{};
TMatrizCoeficientes Coef_Nitrato{};

namespace {

struct Componente {
    std::string_view etiqueta;
    std::array<int, 3> elementos; // elements that carry a value; 0 ends the list
    bool soloNitrato;
};

// Index = IdComponente; entry 0 is the blank row of the grids.
constexpr std::array<Componente, kComponentes + 1> kComponentesTabla{{
    {"", {0, 0, 0}, false},
    {"% Relleno", {7, 0, 0}, false},
    {"Urea", {1, 0, 0}, false},
    {"Sulfato de Amonio", {1, 5, 0}, false},
    {"Sulfato de Potasio", {3, 5, 0}, false},
    {"KCl", {3, 6, 0}, false},
    {"KMAG", {3, 4, 5}, false},
    {"DAP", {1, 2, 0}, false},
    {"MAP", {1, 2, 0}, false},
    {"Fuente de Boro", {8, 0, 0}, false},
    {"ZnSO4", {5, 9, 0}, false},
    {"Nitrato de Amonio", {1, 0, 0}, true},
    {"Kieserita", {4, 0, 0}, false},
}};

constexpr std::array<std::string_view, kElementos + 1> kElementosTabla{
    "", "N", "P2O5", "K2O", "MgO", "S", "CI", "CaO", "B", "Zn"};

bool enRango(int idComponente, int idElemento) {
    return idComponente >= 1 && idComponente <= kComponentes && idElemento >= 1 &&
           idElemento <= kElementos;
}

} // namespace

void LlenarCoeficientes(TMatrizCoeficientes& matriz, std::span<const TFilaCoeficiente> filas) {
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
    return std::ranges::find(c.elementos, columna) != c.elementos.end();
}

std::string_view EtiquetaComponente(int idComponente) {
    if (idComponente < 1 || idComponente > kComponentes) return {};
    return kComponentesTabla[std::size_t(idComponente)].etiqueta;
}

std::string_view EtiquetaElemento(int idElemento) {
    if (idElemento < 1 || idElemento > kElementos) return {};
    return kElementosTabla[std::size_t(idElemento)];
}
