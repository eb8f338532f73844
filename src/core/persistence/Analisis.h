#pragma once

#include "persistence/Resultado.h"

#include <QDate>
#include <QString>

class TDMCommon;

// The analysis as the main window holds it: what "G&uardar Análisis" stores
// and what a transfer from the search window writes back. Only inputs; none of
// the computed recommendations.
struct DatosAnalisis {
    QDate Fecha; // sampling date, without time of day
    QString Propietario;
    QString Lote;
    QString Finca;
    QString Provincia;
    QString Canton;
    QString Distrito;
    double FanegasxHectarea = 0; // stored as an integer, rounded half away from zero
    // The five main soil values.
    double Acidez = 0;
    double Ca = 0;
    double P = 0;
    double K = 0;
    double Mg = 0;
    // The five additional ones, always stored even when their panel is hidden.
    double pH = 0;
    double Cu = 0;
    double Zn = 0;
    double Mn = 0;
    double Fe = 0;
};

// Saves the analysis: refuses a blank owner, then a blank lot; updates the
// first stored row with the same date, owner and lot (texts as typed, not
// trimmed), otherwise inserts a new row. Success is an information message:
// "El Análisis ha sido guardado." or "El Análisis ha sido actualizado.";
// a failure is an error with the database's own text, and no row is changed.
Resultado GuardarAnalisis(TDMCommon& dm, const DatosAnalisis& datos);

// Blanks and control characters removed from both ends, as the owner and lot
// checks see the text.
QString RecortarBlancos(const QString& texto);
