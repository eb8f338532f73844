/*
 * Turns NOMBRE=VALOR arguments into Cambio values, checking each as the window would. It also
 * builds the hint for an exponent written with a lower-case e.
 */
#include "cli/Cambios.h"

#include "interpretation/EntradaNumerica.h"
#include "numbers/NumberText.h"

#include <cmath>
#include <cstdio>
#include <string_view>

std::optional<std::vector<Cambio>> leerCambios(std::span<char* const> argumentos) {
    std::vector<Cambio> cambios;
    for (const char* a : argumentos) {
        std::string_view arg = a;
        // An argument without '=' takes the whole text as its name and is reported as an unknown
        // entry.
        size_t igual = arg.find('=');
        std::string_view nombre = arg.substr(0, igual);
        auto entrada = Campos::buscarEntrada(nombre);
        if (igual == std::string_view::npos || !entrada) {
            std::fprintf(stderr, "dictagro-cli: entrada desconocida: %.*s\n",
                         static_cast<int>(nombre.size()), nombre.data());
            return std::nullopt;
        }
        std::string_view texto = arg.substr(igual + 1);
        // "," as decimal separator, as the window takes it.
        const std::string normal = EntradaNumerica::normalizar(texto);
        // The strict reader takes the normalized text. INF and NAN parse but fail isfinite, so
        // they are reported as not a number.
        auto valor = NumberText::textToFloat(normal);
        if (!valor || !std::isfinite(*valor)) {
            std::fprintf(stderr, "dictagro-cli: %.*s no es un número: %.*s%s\n",
                         static_cast<int>(nombre.size()), nombre.data(),
                         static_cast<int>(texto.size()), texto.data(), pistaNumero(texto).c_str());
            return std::nullopt;
        }
        // Every input is a quantity: the window refuses a minus sign too.
        if (EntradaNumerica::esNegativo(normal)) {
            std::fprintf(stderr, "dictagro-cli: %.*s no puede ser negativo: %.*s\n",
                         static_cast<int>(nombre.size()), nombre.data(),
                         static_cast<int>(texto.size()), texto.data());
            return std::nullopt;
        }
        cambios.push_back({*entrada, *valor});
    }
    return cambios;
}

std::string pistaNumero(std::string_view texto) {
    // The hint comes only when upper-casing the raw text makes it a valid finite number. So "1e3"
    // gets the hint, but "1e" and "1,5e3" get none: the comma is not normalized here, and
    // textToFloat rejects it.
    if (texto.find('e') == std::string_view::npos) return {};
    std::string mayuscula(texto);
    for (char& c : mayuscula)
        if (c == 'e') c = 'E';
    const auto v = NumberText::textToFloat(mayuscula);
    if (!v || !std::isfinite(*v)) return {};
    return " (el exponente se escribe con E mayúscula: " + mayuscula + ")";
}
