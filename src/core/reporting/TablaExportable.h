#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// A grid as the user sees it, for export to a workbook and for printing: an
// optional row of bands over the column captions, then the rows. The search
// list and the generated formulas are both described this way.
struct BandaTabla {
    QString titulo;     // may be empty: a band without caption
    int primeraColumna; // index into columnas
    int columnas;       // how many columns it spans
    QColor color;       // invalid: no colour of its own
};

struct ColumnaTabla {
    QString titulo;
    QString formato; // display pattern (",0.0#;-,0.0#") for numbers; empty for texts and dates
    int ancho = 75;  // screen width in pixels at 96 dpi; the print scales the whole to the page
    Qt::Alignment alineacion = Qt::AlignLeft;
};

struct TablaExportable {
    QString titulo; // report title of the print
    // Lines a workbook starts with, above the grid (whose analysis it is).
    QStringList encabezado;
    QList<BandaTabla> bandas;
    QList<ColumnaTabla> columnas;
    // One list per row, one value per column: double for numbers, QDate for
    // dates, QString for texts, a null QVariant for a missing value.
    QList<QList<QVariant>> filas;
};

// What a cell holds, as both the workbook and the print treat it.
enum class TipoCelda { Vacia, Numero, Fecha, Texto };

inline TipoCelda tipoDeCelda(const QVariant& v) {
    if (v.isNull()) return TipoCelda::Vacia;
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return TipoCelda::Numero;
    case QMetaType::QDate:
        return TipoCelda::Fecha;
    default:
        return TipoCelda::Texto;
    }
}
