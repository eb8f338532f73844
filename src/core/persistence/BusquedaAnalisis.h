#pragma once

#include "persistence/Analisis.h"
#include "persistence/Resultado.h"
#include "persistence/UDMCommon.h"

#include <QDate>
#include <QList>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// One stored analysis as the search lists it. A column that holds no value
// (NULL, possible in rows written by other means) is an empty optional.
struct FilaAnalisis {
#define DICTAGRO_MIEMBRO(tipo, miembro, ...) TiposColumna<TipoColumna::tipo>::Fila miembro{};
    DICTAGRO_ANALISIS_COLUMNAS(DICTAGRO_MIEMBRO)
#undef DICTAGRO_MIEMBRO
};

// Where each column is in a "Select *" on Analisis_Suelo, whatever order the
// table declares; -1 for a column the file lacks. False when a column other
// than those a newer version added is missing.
using PosicionesAnalisis = std::array<int, kNumColumnasAnalisis>;
bool ubicarColumnas(const QSqlRecord& registro, PosicionesAnalisis& posiciones);
// The current row; a missing column reads as empty.
FilaAnalisis leerFilaAnalisis(const QSqlQuery& q, const PosicionesAnalisis& posiciones);

// The filter inputs of the search window, texts as typed.
struct FiltroAnalisis {
    QString Provincia;
    QString Canton;
    QString Distrito;
    QString Finca;
    QString Lote;
    QString Propietario;
    bool PorFecha = false; // the "Fecha:" check box
    QDate Desde;
    QDate Hasta;
};

// With the date filter on, a "hasta" before "desde" moves "desde" to "hasta".
// The window shows the corrected date.
void corregirFechas(FiltroAnalisis& filtro);

// The search window's result (QryBuscarAnalisis): a static result read page by
// page, so a grid shows its first rows at once whatever the table's size.
// Meant for a table model: canFetchMore = PuedeLeerMas, fetchMore = LeerMas.
class TBusquedaAnalisis {
public:
    static constexpr qsizetype kPagina = 256;

    TBusquedaAnalisis() = default;
    TBusquedaAnalisis(const TBusquedaAnalisis&) = delete;
    TBusquedaAnalisis& operator=(const TBusquedaAnalisis&) = delete;

    // "&Búsqueda Filtrada": each text is a pattern "%text%" ("%" and "_"
    // typed by the user are wildcards; letters match without regard to case
    // or accents);
    // a row with a NULL in any of the six text columns is never found. With
    // the date filter, the whole days from "desde" to "hasta" (corrected as
    // CorregirFechas says; Filtro() has the applied dates). Reads the first
    // page; without any row the result is the information "No hay datos
    // disponibles para la consulta hecha.".
    Resultado buscar(TDMCommon& dm, const FiltroAnalisis& filtro);

    // "&Listar Todos": every stored analysis; as Buscar otherwise.
    Resultado listarTodos(TDMCommon& dm);

    // Runs the last search again (same statement and values), as after a
    // delete; no information message when it comes back empty.
    Resultado refrescar();

    // False before any search and after Cerrar.
    bool abierta() const { return dm_ != nullptr; }
    bool puedeLeerMas() const { return consulta_.has_value(); }
    // Appends up to n more rows to Filas().
    Resultado leerMas(qsizetype n = kPagina);
    Resultado leerTodo();
    // Finishes the statement and forgets the rows; call it when the window closes.
    void cerrar();

    const QList<FilaAnalisis>& filas() const { return filas_; }
    // Forgets the rows read so far, for a walk that needs one page at a time.
    void olvidarFilas() { filas_.clear(); }
    const FiltroAnalisis& filtro() const { return filtro_; }

private:
    Resultado ejecutar(bool avisarSinDatos);

    TDMCommon* dm_ = nullptr;
    QString sentencia_;
    Parametros parametros_;
    FiltroAnalisis filtro_;
    std::optional<QSqlQuery> consulta_; // open while rows remain
    QList<FilaAnalisis> filas_;
};

// The whole result at once, for callers without a grid (tests, tools, exports).
struct ResultadoBusqueda {
    Resultado resultado; // as TBusquedaAnalisis::Buscar
    QList<FilaAnalisis> filas;
    FiltroAnalisis filtro; // as applied
};

ResultadoBusqueda buscarAnalisis(TDMCommon& dm, const FiltroAnalisis& filtro);
ResultadoBusqueda listarAnalisis(TDMCommon& dm);

// Deletes the analyses with these identifiers, one statement each; a failing
// delete does not stop the others. Returns one error text per failure.
QStringList EliminarAnalisis(TDMCommon& dm, const QList<qint64>& ids);

// The analysis as the main window takes it: a NULL number becomes 0, a NULL
// text empty text, a NULL date an invalid QDate. Pais is not part of it.
DatosAnalisis datosDeFila(const FilaAnalisis& fila);

struct ResultadoTraslado {
    Resultado resultado; // "No hay análisis disponible" (error) without a row
    std::optional<DatosAnalisis> datos;
};

// "&Trasladar al Dictagro" with the grid's focused row (-1 for none).
ResultadoTraslado trasladar(const QList<FilaAnalisis>& filas, qsizetype filaFoco);
