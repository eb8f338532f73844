#pragma once

#include <string>
#include <string_view>

// The typing rules of the numeric inputs, apart from any widget: what a
// half-typed text may look like and which number it reads as.
namespace EntradaNumerica {

// "," typed as decimal separator becomes "."; nothing else changes.
std::string normalizar(std::string_view texto);

// Whether the text may stand in an input at all: empty, a lone "-" or ".", a
// finite number in "." notation, or a number in the program's own exponent
// form (as another part of the program may write it, "1.25E-5").
bool esNumero(std::string_view texto);

// Whether the text begins with a minus sign. Every input is a quantity (a
// production, a soil content, a grade, a sack weight) that cannot be
// negative, so no input takes one.
bool esNegativo(std::string_view texto);

// Whether a keystroke that turns `anterior` into `texto` is taken by an input
// with this many decimals: the text must stay a non-negative number with no
// more decimals than allowed. A value written with more digits by the program may still be
// edited as long as the keystroke adds no decimal place.
bool aceptable(std::string_view texto, int decimales, std::string_view anterior = {});

// The number an input's text reads as; 0 when empty or only a sign or a
// separator, or when it is not a number at all; infinite when the digits
// are too many for a double (which Aceptable refuses).
double Valor(std::string_view texto);

} // namespace EntradaNumerica
