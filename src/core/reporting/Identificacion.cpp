/*
 * Holds the identification of an analysis and turns it into captioned items and a one-line
 * summary. linea builds on datos, so both share the same captions and order. An invalid date gives
 * an empty text, which vacia, datos and linea all treat as absent.
 */
#include "reporting/Identificacion.h"

bool Identificacion::vacia() const {
    return Propietario.isEmpty() && Lote.isEmpty() && Finca.isEmpty() && Provincia.isEmpty() &&
           Canton.isEmpty() && Distrito.isEmpty() && !Fecha.isValid();
}

QList<Identificacion::Dato> Identificacion::datos() const {
    return {
        {QStringLiteral("Propietario"), Propietario},
        {QStringLiteral("Lote"), Lote},
        {QStringLiteral("Finca"), Finca},
        {QStringLiteral("Provincia"), Provincia},
        {QStringLiteral("Cantón"), Canton},
        {QStringLiteral("Distrito"), Distrito},
        {QStringLiteral("Fecha de muestreo"),
         Fecha.isValid() ? Fecha.toString(QStringLiteral("dd/MM/yyyy")) : QString()},
    };
}

QString Identificacion::linea() const {
    QStringList partes;
    for (const Dato& d : datos()) {
        if (!d.texto.trimmed().isEmpty()) partes.append(d.rotulo + QStringLiteral(": ") + d.texto);
    }
    return partes.join(QStringLiteral("   "));
}
