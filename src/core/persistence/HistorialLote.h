#pragma once

#include "interpretation/NivelesSuelo.h"
#include "persistence/BusquedaAnalisis.h"

#include <QDate>
#include <QList>
#include <QString>

#include <variant>
#include <vector>

// A lot's history: the laboratory values of the chosen analyses of one owner
// and lot over their sampling dates.
struct PuntoHistorial {
    QDate fecha;
    // In the order of the soil levels' table; NaN for a value not stored.
    NivelesSuelo::ValoresLaboratorio valores{};
};

struct HistorialLote {
    QString propietario;
    QString lote;
    std::vector<PuntoHistorial> puntos; // by date, oldest first
};

// The history of the chosen rows, or why there is none: nothing chosen, rows
// of more than one owner or lot (compared as stored), or no row with a date.
std::variant<HistorialLote, QString> historialLote(const QList<const FilaAnalisis*>& elegidas);
