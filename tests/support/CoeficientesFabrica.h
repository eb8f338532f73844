#pragma once

#include "formulation/Coeficientes.h"

// The factory coefficients as the issue lists them, transcribed apart from the
// schema's data file so that a slip in either shows. Component 11 exists in
// the nitrate tables only.
struct CeldaFabrica {
    int componente;
    int elemento;
    double valor;
    bool soloNitrato;
};

inline constexpr CeldaFabrica kCeldasFabrica[] = {
    {1, 7, 0.30, false},  {2, 1, 0.46, false},  {3, 1, 0.21, false},  {3, 5, 0.24, false},
    {4, 3, 0.50, false},  {4, 5, 0.18, false},  {5, 3, 0.60, false},  {5, 6, 0.47, false},
    {6, 3, 0.22, false},  {6, 4, 0.18, false},  {6, 5, 0.22, false},  {7, 1, 0.18, false},
    {7, 2, 0.46, false},  {8, 1, 0.11, false},  {8, 2, 0.52, false},  {9, 8, 0.15, false},
    {10, 5, 0.18, false}, {10, 9, 0.36, false}, {11, 1, 0.335, true}, {12, 4, 0.27, false},
};

// Puts the factory values into the program's arrays, as loading a fresh
// database would.
inline void CargarCoeficientesFabrica() {
    Coef_UREA = {};
    Coef_Nitrato = {};
    for (const CeldaFabrica& c : kCeldasFabrica) {
        Coef_Nitrato[c.componente][c.elemento] = c.valor;
        if (!c.soloNitrato) Coef_UREA[c.componente][c.elemento] = c.valor;
    }
}
