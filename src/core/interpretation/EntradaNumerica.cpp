#include "interpretation/EntradaNumerica.h"

#include "numbers/NumberText.h"

#include <algorithm>
#include <cmath>

namespace EntradaNumerica {

namespace {

bool esDigito(char c) {
    return c >= '0' && c <= '9';
}

// Reads "-", digits, an optional "." and digits; any part may be missing.
// Returns false for anything else, with the number of decimals typed.
bool formaTecleada(std::string_view t, int& decimales) {
    size_t i = 0;
    if (i < t.size() && t[i] == '-') ++i;
    while (i < t.size() && esDigito(t[i]))
        ++i;
    decimales = 0;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && esDigito(t[i]))
            ++i, ++decimales;
    }
    return i == t.size();
}

} // namespace

std::string normalizar(std::string_view texto) {
    std::string s(texto);
    for (char& c : s)
        if (c == ',') c = '.';
    return s;
}

bool esNumero(std::string_view texto) {
    int decimales = 0;
    if (formaTecleada(texto, decimales)) return std::isfinite(Valor(texto));
    auto v = NumberText::textToFloat(texto);
    return v && std::isfinite(*v);
}

bool esNegativo(std::string_view texto) {
    return !texto.empty() && texto.front() == '-';
}

bool aceptable(std::string_view texto, int decimales, std::string_view anterior) {
    if (!esNumero(texto) || esNegativo(texto)) return false;
    int nuevos = 0, previos = 0;
    if (!formaTecleada(texto, nuevos)) return true; // the program's exponent form
    formaTecleada(anterior, previos);
    return nuevos <= std::max(decimales, previos);
}

double Valor(std::string_view texto) {
    if (auto v = NumberText::textToFloat(texto)) return *v;
    int decimales = 0;
    if (!formaTecleada(texto, decimales)) return 0;
    // Complete a half-typed number: "5." is 5, ".5" is 0.5, "-" is 0.
    std::string s(texto);
    bool negativo = !s.empty() && s[0] == '-';
    if (negativo) s.erase(0, 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    if (!s.empty() && s[0] == '.') s.insert(0, 1, '0');
    if (s.empty()) return 0;
    double v = 0;
    if (NumberText::decimalToDouble(s, v) != NumberText::DecimalResult::Ok)
        return HUGE_VAL; // too many digits: never a finite value
    return negativo ? -v : v;
}

} // namespace EntradaNumerica
