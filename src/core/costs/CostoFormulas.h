#pragma once

#include "costs/Materiales.h"
#include "formulation/Coeficientes.h"
#include "formulation/GeneracionFormulas.h"

#include <array>
#include <optional>
#include <span>
#include <string>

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
