/*
 * Validates catalogue materials and reads materials, fillers and grades typed as text. Each
 * problem comes back as a Spanish message, and an empty string means success. The readers reset
 * their output, split the text on '=', '-' and '@', and turn each piece into a number through
 * leerNumero. They end by passing the built material to errorMaterial, so a typed material obeys
 * the same rules as a catalogue row. errorCatalogo runs errorMaterial on each row and adds a
 * duplicate-name check. Every check stops at the first problem it finds.
 */
#include "costs/Materiales.h"

#include "numbers/NumberText.h"

#include <cmath>
#include <set>

namespace {

std::string cita(const Material& m) {
    return "«" + m.nombre + "»";
}

std::string numero(double v) {
    return NumberText::floatToText(v);
}

// A UTF-8 text's length in characters, as the database counts it.
int caracteres(const std::string& s) {
    int n = 0;
    // Counts every byte except UTF-8 continuation bytes (10xxxxxx), so each character counts once
    // whatever its width: "ñ" is two bytes but adds 1.
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

// An absent bound is no error. A present one must be finite and at least 0, so 0 kg passes. cual
// names the bound in the message.
std::string errorCota(const Material& m, const std::optional<double>& cota, const char* cual) {
    if (!cota) return {};
    if (!std::isfinite(*cota))
        return "El " + std::string(cual) + " de " + cita(m) + " no es un número.";
    if (*cota < 0)
        return "El " + std::string(cual) + " de " + cita(m) +
               " no puede ser negativo: " + numero(*cota) + " kg.";
    return {};
}

} // namespace

std::string errorMaterial(const Material& m) {
    if (m.nombre.empty()) return "Un material no tiene nombre.";
    if (caracteres(m.nombre) > kLargoNombreMaterial)
        return "El nombre " + cita(m) + " pasa de " + std::to_string(kLargoNombreMaterial) +
               " caracteres.";
    // The checks run in a fixed order and return the first failure: name, each component, the sum,
    // an empty non-filler, the price, then the bounds. Each component is judged alone before the
    // sum, so 46 and 60 both pass on their own and only their sum of 106 fails below.
    double suma = 0;
    for (int i = 0; i < kComponentesMaterial; ++i) {
        const double c = m.contenido[static_cast<std::size_t>(i)];
        const std::string que =
            "El " + std::string(kNombresComponente[static_cast<std::size_t>(i)]) + " de " + cita(m);
        if (!std::isfinite(c)) return que + " no es un número.";
        if (c < 0) return que + " no puede ser negativo: " + numero(c) + " %.";
        if (c > 100) return que + " pasa de 100 %: " + numero(c) + " %.";
        suma += c;
    }
    if (suma > 100)
        return "El contenido de " + cita(m) + " suma " + numero(NumberText::roundTo15(suma)) +
               " %, más de 100 %.";
    // Only a filler may hold nothing. A filler read by leerRelleno has all contents at 0 and
    // passes here.
    if (suma == 0 && !m.relleno)
        return cita(m) + " no contiene ningún nutriente; solo el relleno puede no tenerlo.";
    // An absent price is not checked. A present one must be finite and lie in 0..kPrecioMaximo.
    if (m.precio) {
        if (!std::isfinite(*m.precio)) return "El precio de " + cita(m) + " no es un número.";
        if (*m.precio < 0)
            return "El precio de " + cita(m) + " no puede ser negativo: " + numero(*m.precio) + ".";
        if (*m.precio > kPrecioMaximo)
            return "El precio de " + cita(m) + " es demasiado grande: " + numero(*m.precio) + ".";
    }
    if (auto e = errorCota(m, m.minimoKg, "mínimo"); !e.empty()) return e;
    if (auto e = errorCota(m, m.maximoKg, "máximo"); !e.empty()) return e;
    // The bounds are compared only when both exist, and equal bounds are allowed.
    if (m.minimoKg && m.maximoKg && *m.minimoKg > *m.maximoKg)
        return "El mínimo de " + cita(m) + " (" + numero(*m.minimoKg) + " kg) pasa de su máximo (" +
               numero(*m.maximoKg) + " kg).";
    return {};
}

std::string errorCatalogo(std::span<const Material> catalogo) {
    // Names are compared byte for byte, so names that differ only in case count as distinct. An
    // invalid material stops the scan before any later duplicate is seen.
    std::set<std::string> nombres;
    for (const Material& m : catalogo) {
        if (auto e = errorMaterial(m); !e.empty()) return e;
        if (!nombres.insert(m.nombre).second) return "El material " + cita(m) + " está dos veces.";
    }
    return {};
}

namespace {

std::optional<double> leerNumero(std::string_view texto) {
    std::string t(texto);
    // The comma becomes a point, so "12,5" reads as 12.5. A minus sign fails the digit filter, so
    // negatives come back empty and negativo tells them apart.
    for (char& c : t)
        if (c == ',') c = '.';
    // Only plain decimals: the strict reader also takes INF and NAN.
    if (t.empty() || t.find_first_not_of("0123456789.") != std::string::npos) return {};
    return NumberText::textToFloat(t);
}

bool negativo(std::string_view texto) {
    // True only for '-' followed by a plain decimal, which lets the price message say "negative"
    // rather than "not a number". "-" alone is not negative.
    return texto.size() > 1 && texto.front() == '-' && leerNumero(texto.substr(1));
}

std::string leerPrecio(std::string_view texto, Material& m) {
    const auto p = leerNumero(texto);
    if (!p && negativo(texto))
        return "El precio de «" + m.nombre + "» no puede ser negativo: " + std::string(texto) + ".";
    if (!p) return "El precio de «" + m.nombre + "» no es un número: " + std::string(texto) + ".";
    m.precio = *p;
    return {};
}

} // namespace

std::string leerGrado(std::string_view texto, Nutrientes& grado) {
    // The output is zeroed first, so missing parts stay 0: "19-19-19" gives {19,19,19,0,0}.
    // Splitting on '-' means a sign cannot be typed: "-5" yields an empty first part, which is not
    // a number.
    grado = {};
    std::size_t parte = 0, inicio = 0;
    while (true) {
        const std::size_t fin = texto.find('-', inicio);
        const std::string_view t = texto.substr(
            inicio, fin == std::string_view::npos ? std::string_view::npos : fin - inicio);
        // This is checked before the part is read, so a sixth part fails even when it is a valid
        // number.
        if (parte == grado.size())
            return "El grado " + std::string(texto) + " tiene más de " +
                   std::to_string(grado.size()) + " partes (N-P2O5-K2O-MgO-B2O3).";
        const auto v = leerNumero(t);
        if (!v)
            return "El " + std::string(kNombresComponente[parte]) + " del grado " +
                   std::string(texto) + " no es un número: «" + std::string(t) + "».";
        grado[parte++] = *v;
        if (fin == std::string_view::npos) break;
        inicio = fin + 1;
    }
    return {};
}

std::string leerMaterial(std::string_view texto, Material& m) {
    // Resetting m leaves S and CaO at 0, the material available and without bounds. The name runs
    // to the first '=' and the price follows the last '@'. For example, "Urea=46@350" gives the
    // name Urea, N 46 and price 350.
    m = {};
    const std::size_t igual = texto.find('=');
    const std::size_t arroba = texto.rfind('@');
    if (igual == std::string_view::npos || arroba == std::string_view::npos || arroba < igual)
        return "El material " + std::string(texto) + " no tiene la forma NOMBRE=GRADO@PRECIO.";
    m.nombre = std::string(texto.substr(0, igual));
    Nutrientes grado;
    if (auto e = leerGrado(texto.substr(igual + 1, arroba - igual - 1), grado); !e.empty())
        return e;
    for (std::size_t i = 0; i < grado.size(); ++i)
        m.contenido[i] = grado[i];
    if (auto e = leerPrecio(texto.substr(arroba + 1), m); !e.empty()) return e;
    // On an error m may hold a partial material, such as the name alone.
    return errorMaterial(m);
}

std::string leerRelleno(std::string_view texto, Material& m) {
    m = {};
    const std::size_t arroba = texto.rfind('@');
    if (arroba == std::string_view::npos)
        return "El relleno " + std::string(texto) + " no tiene la forma NOMBRE@PRECIO.";
    m.nombre = std::string(texto.substr(0, arroba));
    // The name is everything before the last '@'. The contents stay all 0, which errorMaterial
    // accepts only because relleno is set.
    m.relleno = true;
    if (auto e = leerPrecio(texto.substr(arroba + 1), m); !e.empty()) return e;
    return errorMaterial(m);
}
