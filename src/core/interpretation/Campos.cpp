#include "interpretation/Campos.h"

namespace {

constexpr CampoEntrada kEntradas[] = {
#define DICTAGRO_FILA(nombre, etiqueta, defecto, decimales, formato)                               \
    {Entrada::nombre, "cxceInt" #nombre, etiqueta, defecto, decimales, formato},
    DICTAGRO_ENTRADAS(DICTAGRO_FILA)
#undef DICTAGRO_FILA
};

constexpr CampoSalida kSalidas[] = {
#define DICTAGRO_FILA(nombre, formato, color)                                                      \
    {Salida::nombre, "cxceInt" #nombre, formato, Color::color},
    DICTAGRO_SALIDAS(DICTAGRO_FILA)
#undef DICTAGRO_FILA
};

static_assert(std::size(kEntradas) == kNumEntradas);
static_assert(std::size(kSalidas) == kNumSalidas);

} // namespace

namespace Campos {

std::span<const CampoEntrada, kNumEntradas> Entradas() {
    return kEntradas;
}
std::span<const CampoSalida, kNumSalidas> Salidas() {
    return kSalidas;
}

std::optional<Entrada> BuscarEntrada(std::string_view nombre) {
    for (const auto& c : kEntradas)
        if (c.nombre == nombre) return c.id;
    return std::nullopt;
}

std::optional<Salida> BuscarSalida(std::string_view nombre) {
    for (const auto& c : kSalidas)
        if (c.nombre == nombre) return c.id;
    return std::nullopt;
}

std::optional<std::uint32_t> Rgb(Color c) {
    switch (c) {
    case Color::Azul:
        return 0x17B4FF; // 23,180,255
    case Color::VerdeClaro:
        return 0xBBFFBB; // 187,255,187
    case Color::Rosado:
        return 0xFE9CCB; // 254,156,203
    case Color::Plata:
        return 0xC0C0C0;
    case Color::Defecto:
        break;
    }
    return std::nullopt;
}

} // namespace Campos
