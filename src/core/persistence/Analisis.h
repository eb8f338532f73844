#pragma once

#include "persistence/ColumnasAnalisis.h"
#include "persistence/Resultado.h"
#include "reporting/Identificacion.h"

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

class Recalculo;
class TDMCommon;

// What names an analysis, as the main window's own texts and date hold it:
// the sampling date (without time of day) and the six texts.
struct IdentificacionAnalisis {
#define DICTAGRO_MIEMBRO(tipo, miembro, ...) TiposColumna<TipoColumna::tipo>::Dato miembro{};
    DICTAGRO_ANALISIS_IDENTIFICACION(DICTAGRO_MIEMBRO)
};

// The analysis as the main window holds it: what "G&uardar Análisis" stores
// and what a transfer from the search window writes back. Only inputs; none of
// the computed recommendations.
struct DatosAnalisis : IdentificacionAnalisis {
    DICTAGRO_ANALISIS_VALORES(DICTAGRO_MIEMBRO)
    DICTAGRO_ANALISIS_FORMULA(DICTAGRO_MIEMBRO)
    DICTAGRO_ANALISIS_FUENTE(DICTAGRO_MIEMBRO)
#undef DICTAGRO_MIEMBRO
};

// Saves the analysis: refuses a blank owner, then a blank lot, then a text
// longer than its column holds (naming the field); then, in one atomic
// statement, replaces the stored row with the same date, owner and lot (texts
// as typed, not trimmed; the key allows one) or inserts a new row. Success is an information
// message: "El Análisis ha sido guardado." or "El Análisis ha sido actualizado."; a failure is an
// error with the database's own text, and no row is changed.
Resultado guardarAnalisis(TDMCommon& dm, const DatosAnalisis& datos);

// Blanks and control characters removed from both ends, as the owner and lot
// checks see the text.
QString recortarBlancos(const QString& texto);

// The stored analysis a save of `d` would replace (same date, owner and lot)
// when any value it holds would change; empty when there is none, or when the
// save would only add what an older row lacks.
Resultado analisisReemplazado(TDMCommon& dm, const DatosAnalisis& d,
                              std::optional<DatosAnalisis>& reemplazado);
// The question asked before replacing it: whose analysis, which lot and date.
QString preguntaReemplazo(const DatosAnalisis& reemplazado);

// The report's identification strip for an analysis' identification.
Identificacion identificacionReporte(const IdentificacionAnalisis& id);

// The main window's side of an analysis: its identification plus the inputs
// the table maps. `entrada` reads one input; `conUrea` is the nitrogen source.
DatosAnalisis analisisDeEntradas(const IdentificacionAnalisis& id,
                                 const std::function<double(Entrada)>& entrada, bool conUrea);
DatosAnalisis analisisDeEntradas(const IdentificacionAnalisis& id, const Recalculo& r,
                                 bool conUrea);

// And back: the identification as the window shows it (texts capitalised, as
// its inputs capitalise what is typed), and each mapped input handed its
// value, in the insert statement's order. A value the row lacks (saved before
// it was kept) leaves the input as it is.
IdentificacionAnalisis identificacionMostrada(const DatosAnalisis& d);
void trasladarAEntradas(const DatosAnalisis& d, const std::function<void(Entrada, double)>& poner);
void trasladarAEntradas(const DatosAnalisis& d, Recalculo& r);
