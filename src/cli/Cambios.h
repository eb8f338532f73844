#pragma once

#include "interpretation/Campos.h"

#include <optional>
#include <span>
#include <vector>

class Recalculo;

// One NOMBRE=VALOR argument: an input and the value typed into it.
struct Cambio {
    Entrada entrada;
    double valor;
};

// Reads NOMBRE=VALOR arguments in order; at the first bad one says why on
// stderr and gives nothing.
std::optional<std::vector<Cambio>> LeerCambios(std::span<char* const> argumentos);

// Starts as the window does (defaults, one recalculation when first shown),
// then applies each input as one value change followed by one recalculation.
void Interpretar(Recalculo& r, const std::vector<Cambio>& cambios);
