#pragma once

#include "common/Mensajes.h"
#include "persistence/Resultado.h"

// Shows what an operation reported, through the message dialog of its kind.
inline void mostrarResultado(const Resultado& r) {
    switch (r.tipo) {
    case TipoMensaje::Error:
        MensajeError(r.mensaje);
        break;
    case TipoMensaje::Informacion:
        MensajeInformacion(r.mensaje);
        break;
    case TipoMensaje::Ninguno:
        break;
    }
}
