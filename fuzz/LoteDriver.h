#pragma once

// Feeds one untrusted file to the reader of laboratory results the way the
// fuzzer and the replay of its corpus both do, and checks what the reader
// promises: every record is given once, in order, with the line it starts
// on; a row it accepts has its owner and lot within the database's length,
// and only finite, non-negative values. Gives the broken promise, or empty.

#include "lote/LectorLote.h"
#include "persistence/ColumnasAnalisis.h"

#include <QBuffer>

#include <cmath>
#include <string>

namespace lotefuzz {

inline std::string run(const uint8_t* data, size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    Lote::Lector lector;
    if (!lector.abrir(&buffer).isEmpty()) return {};
    const char d = lector.delimitador();
    if (d != ',' && d != ';' && d != '\t') return "delimiter outside , ; tab";
    qint64 filas = 0;
    qint64 anterior = 1;
    Lote::Fila f;
    while (lector.siguiente(f)) {
        ++filas;
        if (f.linea <= anterior) return "line numbers do not grow";
        anterior = f.linea;
        if (f.reemplazadaPor && f.reemplazadaPor <= f.linea) return "replaced by an earlier line";
        if (f.rechazada) {
            if (f.notas.isEmpty()) return "refused without a reason";
            continue;
        }
        if (f.Propietario.isEmpty() || f.Lote.isEmpty()) return "accepted without owner or lot";
        for (const QString* t :
             {&f.Propietario, &f.Lote, &f.Finca, &f.Provincia, &f.Canton, &f.Distrito})
            if (t->toUcs4().size() > kLongitudTexto) return "accepted a text too long";
        for (const auto& v : f.valores)
            if (v && (!std::isfinite(*v) || *v < 0)) return "accepted a negative or infinite value";
    }
    if (filas != lector.registros()) return "records counted and read differ";
    return {};
}

} // namespace lotefuzz
