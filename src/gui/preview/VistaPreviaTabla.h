#pragma once

#include "reporting/TablaExportable.h"

#include <QDialog>

#include <memory>

class QLabel;
class QPrinter;
class QSpinBox;

namespace ImpresionTabla {
class Paginas;
}

// A grid printed as a table (the title, the band row in its colours, the
// captions and the rows, scaled to the page width, letter landscape with 0.5
// inch margins), previewed before printing. Only the pages on screen are
// painted, so a list of thousands of pages opens at once and holds little
// memory; printing (to a printer or to a PDF file, through the print dialog)
// paints every page, with progress and a way to cancel.
class VistaPreviaTabla : public QDialog {
    Q_OBJECT
public:
    // Not yet shown: the caller shows it modally (exec) or not (show) and
    // owns it.
    VistaPreviaTabla(TablaExportable tabla, QWidget* padre);
    ~VistaPreviaTabla() override;

    static VistaPreviaTabla* crear(TablaExportable tabla, QWidget* padre) {
        return new VistaPreviaTabla(std::move(tabla), padre);
    }

    // The printer the preview lays the pages out for; the print and page
    // set-up dialogs change it.
    QPrinter& impresora() { return *impresora_; }
    int paginas() const;
    // The page at the middle of the view, from 0.
    int paginaActual() const;
    // How many pages have been painted for the screen since it opened.
    int paginasPintadas() const;

public slots:
    void btnImprimirClick();
    void btnConfigurarPaginaClick();
    void btnAjustarClick();
    void btnCerrarClick();
    void irAPagina(int pagina);
    // Paints every page on the printer as it is set up, with progress; false
    // when it was cancelled or failed (the failure already said).
    bool imprimir();

private:
    class Hojas;

    void paginar();
    // The page number and zoom fields follow the view.
    void paginaMostrada();

    TablaExportable tabla_;
    std::unique_ptr<QPrinter> impresora_;
    std::unique_ptr<ImpresionTabla::Paginas> paginas_;
    Hojas* hojas_ = nullptr;
    QSpinBox* spnPagina_ = nullptr;
    QLabel* lblPaginas_ = nullptr;
    QSpinBox* spnZoom_ = nullptr;
};
