#pragma once

#include "costs/Materiales.h"
#include "formulation/Coeficientes.h"
#include "formulation/GeneracionFormulas.h"
#include "interpretation/Recalculo.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

// What a candidate formula costs, from the kilograms of each raw material in
// its row and the price of the catalogue's material linked to that raw
// material.

// The price of each raw material of the coefficient tables (IdComponente),
// from the catalogue rows that name it; the last such row wins.
struct PreciosComponentes {
    std::array<std::optional<double>, kComponentes + 1> precio;
    std::array<std::string, kComponentes + 1> nombre;
    // Whether any raw material has a price: without one no cost is shown.
    bool algunPrecio() const;
};
PreciosComponentes preciosComponentes(std::span<const Material> catalogo);

struct CostoFormula {
    std::optional<double> tonelada; // per tonne of formula
    std::optional<double> hectarea; // of the row's dose
    // The raw materials the row uses that have no price (UTF-8, ", "-separated).
    std::string faltan;
};

// A raw material the row does not use needs no price; one it uses without a
// price leaves both costs empty and is named in `faltan`. A row with a
// negative quantity (a grade the recipe cannot make) has no cost either.
CostoFormula costoFormula(const FilaFormula& fila, const PreciosComponentes& precios);
// The cost per hectare of `dosis` kg of a formula costing `tonelada` per tonne.
inline double costoHectarea(double tonelada, double dosis) {
    return tonelada * dosis / 1000;
}

// The row whose dose costs least per hectare (the first on a tie), none when
// no row has a cost.
std::optional<std::size_t> menorCostoHectarea(std::span<const FilaFormula> filas,
                                              const PreciosComponentes& precios);
// The raw materials some row uses without a price, each once, in the order
// the rows first need them.
std::vector<std::string> sinPrecio(std::span<const FilaFormula> filas,
                                   const PreciosComponentes& precios);

// The fixed recipe for a grade (pedidoMateriasPrimas without the
// extra nitrogen): the raw materials per 100 kg; none after an arithmetic
// fault. Its cost per tonne is costoFormula's.
std::optional<FilaFormula> recetaDe(const GradosFormula& grado, FuenteNitrogeno fuente,
                                    const TMatrizCoeficientes& urea,
                                    const TMatrizCoeficientes& nitrato);

// What the typed formula costs at the main window's three doses (for K2O, for
// MgO, their mean), per hectare.
struct CostosDosis {
    CostoFormula formula;                       // per tonne; faltan names what lacks a price
    std::array<std::optional<double>, 3> dosis; // kg/ha of each dose
    std::array<std::optional<double>, 3> hectarea;
};
CostosDosis costosDosis(const Recalculo& r, FuenteNitrogeno fuente, const TMatrizCoeficientes& urea,
                        const TMatrizCoeficientes& nitrato, const PreciosComponentes& precios);
// The line the main window shows (UTF-8), with `moneda` before each amount:
// the cost per tonne and per hectare of each dose, or which price is missing,
// or that the recipe cannot make the grade. Empty when no price is known.
std::string textoCostosDosis(const CostosDosis& c, const PreciosComponentes& precios,
                             std::string_view moneda);
// An amount as the windows show it: the currency, then ",0.00".
std::string textoMonto(double monto, std::string_view moneda);
