#pragma once

#include "interpretation/Campos.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// Which field of an analysis a column of a laboratory's results file fills,
// and the table of the names a column may carry. The README lists the same
// table for the laboratories.
namespace CabecerasLote {

enum class Destino : std::uint8_t {
    Propietario,
    Lote,
    Finca,
    Provincia,
    Canton,
    Distrito,
    Fecha,
    Numero,  // one of the 20 inputs
    Formula, // the five grades at once, "18-5-15-6-0.2"
    ConUrea, // the nitrogen source, 1 urea or 0 ammonium nitrate
};

// The unit a value is taken in: the program's own volumetric units, or none
// to check.
enum class Medida : std::uint8_t { Ninguna, CmolL, MgL };

struct Nombre {
    std::string_view nombre; // as normalizar() leaves it: lower case, no accent, no blank
    Destino destino;
    Entrada entrada; // for Destino::Entrada
    Medida medida;
};

std::span<const Nombre> tabla();

// A header as the table compares it: lower case, accents and blanks removed,
// the unit in parentheses at its end taken off into `unidad` (normalised the
// same way).
QString normalizar(const QString& cabecera, QString* unidad = nullptr);

// What a header names; empty for a column the program does not know.
std::optional<Nombre> buscar(const QString& cabecera);

// Whether a unit (normalised) may be taken for a column measured in `medida`;
// an empty unit always is. Otherwise the reason, in Spanish: a gravimetric
// unit cannot be turned into a volumetric one without the soil's density.
std::optional<QString> unidadRechazada(Medida medida, const QString& unidad);

} // namespace CabecerasLote
