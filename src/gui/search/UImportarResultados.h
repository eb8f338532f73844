#pragma once

#include "persistence/Analisis.h"

#include <QDialog>

#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;
class TDMCommon;

// "Importar Resultados": a laboratory's results file reviewed before any row
// is saved (which column went to which field, the dialect detected, each
// row's fate), then the accepted rows saved in one transaction that a cancel
// rolls back.
class TfrmImportarResultados : public QDialog {
    Q_OBJECT
public:
    TfrmImportarResultados(TDMCommon& dm, QWidget* parent);

    // Reads the file for the review; empty on success, otherwise why it
    // cannot be read at all.
    QString leer(const QString& ruta);

    qint64 aceptadas() const { return aceptadas_; }
    // How many analyses the accepted import saved.
    qint64 guardados() const { return guardados_; }

public slots:
    // Saves the accepted rows, all or none; closes the dialog when they are.
    void btnImportarClick();

private:
    struct FilaRevision {
        qint64 linea = 0;
        std::optional<DatosAnalisis> datos; // only for an accepted row
    };

    TDMCommon& dm_;
    std::vector<FilaRevision> filas_;
    qint64 aceptadas_ = 0;
    qint64 guardados_ = 0;

    QLabel* lblArchivo = nullptr;
    QLabel* lblDialecto = nullptr;
    QLabel* lblResumen = nullptr;
    QTableWidget* cxgColumnas = nullptr;
    QTableWidget* cxgFilas = nullptr;
    QPushButton* btnImportar = nullptr;
};
