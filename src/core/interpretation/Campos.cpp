/*
 * Builds the constant tables behind Campos.h by expanding its lists again. Each table is in the
 * same order as its enum, so a cast enum value indexes its row. Lookups by name scan the tables
 * linearly, and colour lookups read kColores.
 */
#include "interpretation/Campos.h"

namespace {

// Caption texts, indexed by Leyenda value. TextoDe reads this table while kEntradas is being
// built, so it has to be defined first.
constexpr std::string_view kTextos[] = {
#define DICTAGRO_TEXTO(nombre, texto) texto,
    DICTAGRO_ROTULOS(DICTAGRO_TEXTO)
#undef DICTAGRO_TEXTO
};

constexpr std::string_view TextoDe(Leyenda l) {
    return kTextos[static_cast<int>(l)];
}

// The component name joins the prefix to the stringized id, so "cxceInt" and "PRNT" give
// "cxceIntPRNT". Every row gets Amarillo whatever the list says.
constexpr CampoEntrada kEntradas[] = {
#define DICTAGRO_FILA(nombre, leyenda, defecto, decimales, formato)                                \
    {Entrada::nombre, "cxceInt" #nombre, Leyenda::leyenda, TextoDe(Leyenda::leyenda),              \
     defecto,         decimales,         formato,          Color::Amarillo},
    DICTAGRO_ENTRADAS(DICTAGRO_FILA)
#undef DICTAGRO_FILA
};

constexpr CampoSalida kSalidas[] = {
#define DICTAGRO_FILA(nombre, formato, color)                                                      \
    {Salida::nombre, "cxceInt" #nombre, formato, Color::color},
    DICTAGRO_SALIDAS(DICTAGRO_FILA)
#undef DICTAGRO_FILA
};

// These break the build when kNumEntradas or kNumSalidas no longer matches the length of its list.
static_assert(std::size(kEntradas) == kNumEntradas);
static_assert(std::size(kSalidas) == kNumSalidas);

// No colour on screen: the widget keeps its own.
constexpr std::int64_t kSinColor = -1;

// Signed and wider than 32 bits, so the -1 of kSinColor stays apart from every 0xRRGGBB value.
struct Colores {
    std::int64_t pantalla;
    std::uint32_t papel;
};
constexpr Colores kColores[] = {
#define DICTAGRO_FILA(nombre, pantalla, papel) {pantalla, papel},
    DICTAGRO_COLORES(DICTAGRO_FILA)
#undef DICTAGRO_FILA
};

} // namespace

namespace Campos {

std::span<const CampoEntrada, kNumEntradas> entradas() {
    return kEntradas;
}
std::span<const CampoSalida, kNumSalidas> salidas() {
    return kSalidas;
}

// A linear scan with exact, case-kept comparison. Names are unique because the enum names are.
std::optional<Entrada> buscarEntrada(std::string_view nombre) {
    for (const auto& c : kEntradas)
        if (c.nombre == nombre) return c.id;
    return std::nullopt;
}

std::optional<Salida> buscarSalida(std::string_view nombre) {
    for (const auto& c : kSalidas)
        if (c.nombre == nombre) return c.id;
    return std::nullopt;
}

std::optional<std::uint32_t> rgb(Color c) {
    const std::int64_t rgb = kColores[static_cast<int>(c)].pantalla;
    if (rgb == kSinColor) return std::nullopt;
    // Every value in the list other than -1 is at most 0xFFFFFF, so it fits.
    return static_cast<std::uint32_t>(rgb);
}

std::uint32_t rgbImpreso(Color c) {
    return kColores[static_cast<int>(c)].papel;
}

std::string_view texto(Leyenda l) {
    return TextoDe(l);
}

std::optional<Leyenda> unidad(Entrada e) {
    switch (e) {
    case Entrada::RA_Acidez:
    case Entrada::RA_Calcio:
    case Entrada::RA_Potasio:
    case Entrada::RA_Magnesio:
        return Leyenda::CmolL;
    case Entrada::RA_Fosforo:
    case Entrada::RA_Cu:
    case Entrada::RA_Zn:
    case Entrada::RA_Mn:
    case Entrada::RA_Fe:
        return Leyenda::MgL;
    default:
        return std::nullopt;
    }
}

} // namespace Campos
