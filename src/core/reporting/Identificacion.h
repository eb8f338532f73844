#pragma once

#include <QDate>
#include <QList>
#include <QString>

// Whose analysis a printed page or a workbook is: the owner, the lot, the
// farm, the place and the sampling date, as the main window holds them.
struct Identificacion {
    QString Propietario;
    QString Lote;
    QString Finca;
    QString Provincia;
    QString Canton;
    QString Distrito;
    QDate Fecha; // sampling date; invalid when unknown

    bool vacia() const;

    // Caption and text of each item, in the order they are printed; an item
    // with nothing to say keeps its caption and an empty text.
    struct Dato {
        QString rotulo; // "Propietario"
        QString texto;
    };
    QList<Dato> datos() const;

    // One line: "Propietario: X   Lote: Y   ...", the empty items left out.
    QString linea() const;
};
