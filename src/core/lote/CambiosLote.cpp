/*
 * Turns a read row and the caller's options into the ordered input changes that interpretar()
 * replays, one change per input given.
 */
#include "lote/CambiosLote.h"

namespace Lote {

std::vector<Cambio> cambiosDe(const Fila& fila, const Opciones& opciones) {
    std::vector<Cambio> cambios;
    for (const CampoEntrada& e : Campos::entradas()) {
        const auto i = static_cast<size_t>(e.id);
        const std::optional<double> v = fila.valores[i] ? fila.valores[i] : opciones.valores[i];
        if (v) cambios.push_back({e.id, *v});
    }
    return cambios;
}

} // namespace Lote
