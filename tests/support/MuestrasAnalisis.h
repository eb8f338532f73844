#pragma once

#include "BaseDePrueba.h"
#include "persistence/Analisis.h"

#include <QDate>

#include <iterator>

// The stored analyses the search tests look for; the lots name the rows in
// the expectations.
struct Muestra {
    const char16_t* lote;
    const char16_t* propietario;
    const char16_t* finca;
    const char16_t* provincia;
    QDate fecha;
    double pH;
    double acidez;
};

inline const Muestra kMuestras[] = {
    {u"A1", u"SAN JUAN", u"LA PAZ", u"CARTAGO", QDate(2024, 3, 1), 5.25, 1234.5},
    {u"A2", u"ANA MORA", u"EL ROBLE", u"CARTAGO", QDate(2024, 3, 2), 6, 0.1},
    {u"B1", u"PEÑA HERMANOS", u"LA PAZ", u"HEREDIA", QDate(2024, 3, 2), 5.5, 0},
    {u"B2", u"O'BRIEN", u"SANTA FE", u"HEREDIA", QDate(2024, 3, 3), 4.125, 2},
    {u"C1", u"LUIS_1", u"", u"LIMON", QDate(2024, 3, 5), 7, 0.3},
};

// Stores the samples through the saving code, then two rows written by other
// means: N1 with a NULL district, and N2 with nothing but its lot. False when
// the database did not end with exactly those rows.
inline bool GuardarMuestras(BaseDePrueba& base) {
    for (const Muestra& m : kMuestras) {
        DatosAnalisis d;
        d.Lote = QString::fromUtf16(m.lote);
        d.Propietario = QString::fromUtf16(m.propietario);
        d.Finca = QString::fromUtf16(m.finca);
        d.Provincia = QString::fromUtf16(m.provincia);
        d.Canton = QStringLiteral("CENTRAL");
        d.Distrito = QStringLiteral("ORIENTAL");
        d.Fecha = m.fecha;
        d.pH = m.pH;
        d.Acidez = m.acidez;
        d.Ca = 3;
        d.FanegasxHectarea = 40;
        if (guardarAnalisis(base.dm, d).tipo != TipoMensaje::Informacion) return false;
    }
    base.sql(QStringLiteral("insert into Analisis_Suelo (Fecha, Propietario, Lote, Finca, "
                            "Provincia, Canton) values ('2024-03-02', 'SAN JUAN', 'N1', 'LA "
                            "PAZ', 'CARTAGO', 'CENTRAL')"));
    base.sql(QStringLiteral("insert into Analisis_Suelo (Lote) values ('N2')"));
    return base.filas() == int(std::size(kMuestras)) + 2;
}
