#pragma once

#include "interpretation/Recalculo.h"

#include <optional>
#include <span>
#include <vector>

// Reads NOMBRE=VALOR arguments in order, each an input and the value typed
// into it; at the first bad one says why on stderr and gives nothing.
std::optional<std::vector<Cambio>> leerCambios(std::span<char* const> argumentos);
