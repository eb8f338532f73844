#pragma once

#include "interpretation/NivelesSuelo.h"
#include "interpretation/Recalculo.h"
#include "lote/CambiosLote.h"
#include "lote/LectorLote.h"
#include "persistence/Analisis.h"
#include "reporting/TablaExportable.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <string>

class TDMCommon;
class TQRDictagro;

// What happens to each row of a laboratory's file once read: the command
// line's lote and the search window's import share it.
namespace Lote {

enum class Estado : std::uint8_t { Aceptada, Rechazada, Reemplazada };

// Decides a read row's fate and notes why: saving needs the sampling date
// that identifies the analysis, and a later row with the same date, owner and
// lot replaces this one.
Estado decidir(Fila& fila, bool exigeFecha);

IdentificacionAnalisis identificacionDe(const Fila& fila);
// The nitrogen source: the row's, else the options', else urea.
bool conUrea(const Fila& fila, const Opciones& opciones);

// The row as the window would take it typed (see cambiosDe), into r.
void interpretarFila(const Fila& fila, const Opciones& opciones, Recalculo& r);
// The analysis a save stores for the row: its identification and the inputs
// its interpretation takes (an interpretation changes no input).
DatosAnalisis datosDe(const Fila& fila, const Opciones& opciones);
// A stored analysis as a transfer into a freshly opened window takes it:
// the defaults, then each value it holds as one change.
void interpretarAnalisis(const DatosAnalisis& analisis, Recalculo& r);

// resumen.csv and resumen.xlsx: the captions, the workbook's columns, and
// one row as CSV text (CRLF ended) and as cells.
QStringList titulosResumen();
TablaExportable tablaResumen(const QStringList& titulos);
void filaResumen(const Fila& fila, const Recalculo& r, const Interpretacion& suelo,
                 std::string& csv, QList<QVariant>& celdas);
// errores.csv's line for a note.
std::string lineaNota(const Nota& nota);
// RFC 4180: a field with a comma, a quote or a line break goes in quotes,
// its quotes doubled.
void agregarCsv(std::string& out, const QString& texto);

// The interpretation report of r, filled as `reporte` fills it; empty, or
// why it cannot be filled.
QString llenarInforme(TQRDictagro& informe, const Identificacion& identificacion,
                      const Recalculo& r, const Interpretacion& suelo);
// NNNN-PROPIETARIO-LOTE.pdf, safe on every file system.
QString nombrePdf(qint64 linea, const QString& propietario, const QString& lote);

// The interpretation report of each analysis, rated with `niveles`: with
// unArchivo, all as the pages of one PDF at ruta; otherwise one PDF each in
// the folder ruta, named by its place in the list (as nombrePdf). Nothing is
// replaced but regular files. The failures, empty on success.
QStringList escribirReportes(const QList<DatosAnalisis>& analisis, const NivelesCriticos& niveles,
                             const QString& ruta, bool unArchivo);

// Runs trabajo(0) .. trabajo(n - 1) on every core (at most 8): for rows that
// do not depend on each other.
void enParalelo(size_t n, const std::function<void(size_t)>& trabajo);

// Saving a lot: every analysis in one transaction, so that any failure (the
// database's, a later one of the caller, a cancel) leaves the database as it
// was. Rolls back when destroyed unless confirmed.
class Guardado {
public:
    explicit Guardado(TDMCommon& dm);
    ~Guardado();
    Guardado(const Guardado&) = delete;
    Guardado& operator=(const Guardado&) = delete;

    // Opens the transaction; an error when the database refuses.
    Resultado empezar();
    // Saves one analysis with the window's rule; after a failure, rolls
    // everything back and takes nothing more. False once failed.
    bool guardar(const DatosAnalisis& datos, qint64 linea);
    // Commits; on failure everything is rolled back.
    Resultado confirmar();
    // Rolls everything back (a cancel, or a failure elsewhere).
    void deshacer();

    bool fallido() const { return estado_ == Fallido; }
    // "línea N: why" for a refused save, or the database's text.
    const QString& fallo() const { return fallo_; }
    qint64 guardados() const { return guardados_; }

private:
    enum EstadoGuardado : std::uint8_t { Cerrado, Abierto, Confirmado, Fallido };
    TDMCommon& dm_;
    EstadoGuardado estado_ = Cerrado;
    QString fallo_;
    qint64 guardados_ = 0;
};

} // namespace Lote
