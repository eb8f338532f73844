#pragma once

#include "common/Mensajes.h"

#include <QList>

#include <utility>

// While alive, every message is recorded instead of shown and every confirmation
// gets the answer set here (yes unless told otherwise). The previous responder
// comes back when it goes out of scope.
class MensajesGrabados {
public:
    MensajesGrabados()
        : anterior_(Mensajes::instalarRespondedor([this](const Mensajes::Mensaje& m) {
              mensajes_.append(m);
              return respuesta_;
          })) {}
    ~MensajesGrabados() { Mensajes::instalarRespondedor(std::move(anterior_)); }

    MensajesGrabados(const MensajesGrabados&) = delete;
    MensajesGrabados& operator=(const MensajesGrabados&) = delete;

    void responder(bool respuesta) { respuesta_ = respuesta; }
    const QList<Mensajes::Mensaje>& mensajes() const { return mensajes_; }
    void limpiar() { mensajes_.clear(); }

private:
    QList<Mensajes::Mensaje> mensajes_;
    bool respuesta_ = true;
    Mensajes::Respondedor anterior_;
};
