#pragma once

#include "costs/Materiales.h"

#include <span>
#include <string>
#include <vector>

// The least-cost blend of a grade, and the least-cost supply of a
// requirement from straight materials, as linear programs solved by GLPK.
// Only available materials with a price take part: a missing price is never
// taken as 0.

struct PedidoMezcla {
    Nutrientes grado{};      // guaranteed minimum, %
    Nutrientes tolerancia{}; // allowed above the minimum, %
    double kg = 1000;        // the batch
    int limiteIteraciones = 10000;
};

// Per hectare: each nutrient at least its requirement. The materials' bounds
// are read as kg per hectare; fillers take no part.
struct PedidoAporte {
    Nutrientes kgHa{};
    int limiteIteraciones = 10000;
};

enum class EstadoMezcla {
    Resuelta,
    DatosInvalidos, // the request or a material was refused before solving
    Imposible,      // no blend meets the grade within the bounds
    FalloSolver,    // the solver stopped without an answer
};

struct LineaMezcla {
    std::string material;
    double kg = 0;
    double costo = 0;
    bool relleno = false;
};

// A nutrient the materials cannot bring to its grade: the most they give
// (or, when even their least is too much, that least), in the request's unit.
struct Inalcanzable {
    int nutriente = 0; // index into Nutrientes
    double pedido = 0;
    double limite = 0;
    bool exceso = false; // the least the materials give is above what is allowed
};

struct ResultadoMezcla {
    EstadoMezcla estado = EstadoMezcla::DatosInvalidos;
    // The materials used in catalogue order, the fillers last.
    std::vector<LineaMezcla> lineas;
    double kg = 0, costo = 0;
    Nutrientes obtenido{}; // % of the blend, or kg/ha of a supply
    std::vector<Inalcanzable> inalcanzables;
    // Available materials left out because they have no price.
    std::vector<std::string> sinPrecio;
    // Why there is no blend (UTF-8, one sentence per line); empty when solved.
    std::string mensaje;

    bool resuelta() const { return estado == EstadoMezcla::Resuelta; }
};

ResultadoMezcla mezclaMenorCosto(std::span<const Material> catalogo, const PedidoMezcla& pedido);
ResultadoMezcla aporteMenorCosto(std::span<const Material> catalogo, const PedidoAporte& pedido);

// What keeps a grade from being asked, as the message to show (UTF-8):
// a grade or tolerance negative or not a number, grades over 100 % in sum, a
// batch that is not a positive number. Empty when fine.
std::string errorPedido(const PedidoMezcla& pedido);
std::string errorPedido(const PedidoAporte& pedido);
