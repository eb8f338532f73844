#pragma once

#include <QString>

#include <functional>

class QWidget;

// The three message dialogs every part of the program shows to the user.
namespace Mensajes {

enum class Tipo { Confirmacion, Error, Informacion };

struct Mensaje {
    Tipo tipo;
    QString titulo;
    QString texto;

    friend bool operator==(const Mensaje&, const Mensaje&) = default;
};

// A responder replaces the real dialogs (tests): it gets every message and, for a
// confirmation, returns the answer (true = "&Sí"). Returns the previous responder;
// an empty one restores the dialogs.
using Respondedor = std::function<bool(const Mensaje&)>;
Respondedor instalarRespondedor(Respondedor r);

// The window the dialogs are centred over; nullptr (or a hidden window) centres
// them on the screen. The window may be destroyed afterwards.
void establecerVentanaPrincipal(QWidget* ventana);

} // namespace Mensajes

// "Confirmación": true only when the user chooses "&Sí"; "&No", Escape and the
// close box answer false.
bool MensajeConfirmacion(const QString& texto);
void MensajeError(const QString& texto);
void MensajeInformacion(const QString& texto);
