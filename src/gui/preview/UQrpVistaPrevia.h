#pragma once

#include "reporting/UQRDictagro.h"

#include <QDialog>

#include <memory>

class QPrintDialog;
class QPrinter;
class QPushButton;
class QScrollArea;
class QSpinBox;
class Recalculo;

// The preview of the interpretation report: the page fitted into the window
// or at a typed zoom, printed through the print dialog or saved as a PDF.
// Freed when it closes.
class TQrpVistaPrevia : public QDialog {
    Q_OBJECT
public:
    explicit TQrpVistaPrevia(const TQRDictagro& reporte, QWidget* owner = nullptr);
    ~TQrpVistaPrevia() override;

    const TQRDictagro& reporte() const { return reporte_; }
    // The report printer; the print dialog changes which printer it is.
    QPrinter& impresora() { return *impresora_; }
    QPrintDialog* dialogoImpresion() const { return dialogo_; }
    // The zoom the page is shown at (1 = its real size).
    double zoom() const;

public slots:
    void btnImprimirClick();
    void btnAjustarClick();
    void btnSEZoomPropertiesChange(int porcentaje);
    void btnExportarClick();
    void btnCerrarClick();

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    class Pagina;

    TQRDictagro reporte_;
    std::unique_ptr<QPrinter> impresora_;
    QPrintDialog* dialogo_ = nullptr;
    QScrollArea* QRPreview1 = nullptr;
    Pagina* pagina_ = nullptr;
    QSpinBox* btnSEZoom = nullptr;
};

// Fills a fresh report from the texts and shows it modally in the preview;
// returns when the preview has been closed. Returns the failure's text, empty
// when there was none.
QString mostrarVistaPreviaReporte(const TextosMostrados& textos, QWidget* owner,
                                  TMTInt* dataSet = nullptr,
                                  const Identificacion& identificacion = {},
                                  const std::optional<Interpretacion>& suelo = std::nullopt,
                                  const std::optional<Aportes::Tabla>& aportes = std::nullopt);

// "&Vista Previa" of the main window: MTInt opened and given the model's
// analysis, the report filled from the model's texts (the same path as the
// CLI's report) and previewed modally, MTInt closed again. Returns the
// failure's text for MensajeError, empty when there was none. The page says
// whose analysis it is, rates its soil values against the given levels and
// charts what the doses supply.
QString mostrarVistaPreviaReporte(const Recalculo& r, TMTInt& MTInt, QWidget* owner,
                                  const Identificacion& identificacion = {},
                                  const NivelesCriticos& niveles = NivelesCriticos::fabrica());
