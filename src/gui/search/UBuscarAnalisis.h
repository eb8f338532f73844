#pragma once

#include "persistence/Analisis.h"
#include "persistence/BusquedaAnalisis.h"
#include "reporting/TablaExportable.h"

#include <QDialog>

#include <array>
#include <optional>

class QCheckBox;
class QCloseEvent;
class QDateEdit;
class QKeyEvent;
class QLayout;
class QLineEdit;
class QPushButton;
class QTableView;
class ModeloBusqueda;

// The search list as the grid shows it, for the export and the print: the
// visible columns with their captions, formats and widths, the bands, and one
// line per row.
TablaExportable tablaDeBusqueda(const QList<FilaAnalisis>& filas);

// "Búsqueda de Análisis": lists saved analyses, carries one back to the main
// window, deletes, exports and prints the list. It closes only through
// "&Trasladar al Dictagro" or "&Cerrar" (Esc).
class TfrmBuscarAnalisis : public QDialog {
    Q_OBJECT
public:
    TfrmBuscarAnalisis(TDMCommon& dm, QWidget* parent);
    ~TfrmBuscarAnalisis() override;

    // The analysis chosen with "&Trasladar al Dictagro"; set when exec()
    // returns Accepted.
    const std::optional<DatosAnalisis>& elegido() const { return elegido_; }

    // Refuses to close while false; only the two closing buttons set it.
    bool PuedeCerrar() const { return puedeCerrar_; }

public slots:
    void btnBusquedaFiltradaClick();
    void btnListarAnalisisClick();
    void btnOkClick();
    void btnCerrarClick();
    void btnEliminarClick();
    void btnEliminarTodosClick();
    void btnExportarClick();
    void btnVistaPreviaClick();
    // The chosen analyses of one owner and lot, charted over their dates.
    void btnHistorialLoteClick();
    // A laboratory's results file, reviewed, then saved; the list then shows
    // every analysis.
    void btnImportarResultadosClick();
    // The interpretation reports of the chosen analyses: one PDF with a page
    // each, or one PDF each in a folder.
    void btnReportesPdfClick();

    void done(int resultado) override;

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QWidget* crearBotonera();
    QWidget* crearFiltros();
    QLayout* crearFiltrosTexto();
    QWidget* crearFiltroFecha();
    QWidget* crearRejilla();
    FiltroAnalisis leerFiltro() const;
    void EliminarAnalisis(bool Todos);
    // The keys to delete, once confirmed; nullopt when nothing is to be done.
    std::optional<QList<qint64>> idsAEliminar(bool Todos);
    // After a search or a refresh: a message for its outcome, and the focus
    // on the first row as a freshly opened list has it.
    void mostrar(const Resultado& r);
    // Every row of the result, fetched to its end; nullopt after an error,
    // which has been shown.
    std::optional<TablaExportable> tablaCompleta();

    TDMCommon& dm_;
    ModeloBusqueda* modelo_ = nullptr;
    bool puedeCerrar_ = false;
    std::optional<DatosAnalisis> elegido_;

    std::array<QLineEdit*, 6> textos_{}; // Provincia, Cantón, Distrito, Finca, Lote, Propietario
    QCheckBox* cxchkFecha = nullptr;
    QDateEdit* cxdeDesde = nullptr;
    QDateEdit* cxdeHasta = nullptr;
    QTableView* cxgAnalisis = nullptr;
};
