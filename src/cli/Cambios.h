#pragma once

#include "interpretation/Recalculo.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Reads NOMBRE=VALOR arguments in order, each an input and the value typed
// into it; at the first bad one says why on stderr and gives nothing.
std::optional<std::vector<Cambio>> leerCambios(std::span<char* const> argumentos);

// What to add to "no es un número" for texto: the exponent is read only with an
// upper-case E, so "1e3" gets the hint to write "1E3"; empty otherwise.
std::string pistaNumero(std::string_view texto);
