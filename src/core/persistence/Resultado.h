#pragma once

#include <QString>

// What an operation tells the window: a message to show and its kind. The
// window shows it through Mensajes; core code never shows anything itself.
enum class TipoMensaje { Ninguno, Error, Informacion };

struct Resultado {
    TipoMensaje tipo = TipoMensaje::Ninguno;
    QString mensaje;

    // Anything but an error: the operation did what it was asked.
    bool ok() const { return tipo != TipoMensaje::Error; }

    static Resultado exito() { return {}; }
    static Resultado error(QString texto) { return {TipoMensaje::Error, std::move(texto)}; }
    static Resultado informacion(QString texto) {
        return {TipoMensaje::Informacion, std::move(texto)};
    }
};
