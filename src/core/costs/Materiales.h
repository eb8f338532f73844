#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The raw-material catalogue with prices: what each material holds, what a
// tonne of it costs, and the bounds a blend puts on it. Plain C++; the data
// module reads the rows and the command line builds them from its options.

// What a material holds, in %: the five nutrients a blend is made for, then
// S and CaO, kept for the record.
enum class Componente : int { N, P2O5, K2O, MgO, B2O3, S, CaO };
inline constexpr int kComponentesMaterial = 7;
inline constexpr int kNutrientesMezcla = 5;
inline constexpr std::array<std::string_view, kComponentesMaterial> kNombresComponente = {
    "N", "P2O5", "K2O", "MgO", "B2O3", "S", "CaO"};

using Contenido = std::array<double, kComponentesMaterial>;
// A grade or a requirement by nutrient (N, P2O5, K2O, MgO, B2O3).
using Nutrientes = std::array<double, kNutrientesMezcla>;

// Longest name the catalogue stores, as every text of the database.
inline constexpr int kLargoNombreMaterial = 50;
// The largest price taken: more than any fertilizer costs in any currency,
// small enough that no sum of prices overflows or loses its cents.
inline constexpr double kPrecioMaximo = 1e12;

struct Material {
    std::string nombre;
    Contenido contenido{};
    std::optional<double> precio; // per tonne; none: unknown, never 0
    std::string fechaPrecio;      // yyyy-mm-dd of the quote, empty when unknown
    bool disponible = true;
    // Kg per tonne of blend (per hectare in a supply); none: unbounded.
    std::optional<double> minimoKg, maximoKg;
    bool relleno = false;
    // The raw material of the coefficient tables it prices (IdComponente), 0 for none.
    int idComponente = 0;
    // Its row in the catalogue (IdMaterial), 0 for one given on the command line.
    int idMaterial = 0;

    double de(Componente c) const { return contenido[static_cast<std::size_t>(c)]; }
};

// What makes a material unusable, as the message to show (UTF-8, naming the
// material and the value): an empty or too long name, a content outside 0..100
// or not a number, contents adding up to more than 100 %, a material that is
// not the filler and holds nothing, a negative or absurd price, a negative
// bound or a minimum above the maximum. Empty when fine.
std::string errorMaterial(const Material& m);

// The first error of the catalogue's materials, or a name used twice.
std::string errorCatalogo(std::span<const Material> catalogo);

// A grade as typed: "19-19-19", up to five parts N-P2O5-K2O-MgO-B2O3 (the
// missing ones 0), "." or "," as decimal separator. The error names the
// part that is not a number; the values themselves are checked by whoever
// uses the grade. Empty when read.
std::string leerGrado(std::string_view texto, Nutrientes& grado);
// "NOMBRE=GRADO@PRECIO": a material of that grade and price per tonne,
// available, without bounds; checked with errorMaterial. Empty when read.
std::string leerMaterial(std::string_view texto, Material& m);
// "NOMBRE@PRECIO": the filler at that price.
std::string leerRelleno(std::string_view texto, Material& m);
