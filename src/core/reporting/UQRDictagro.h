#pragma once

#include "interpretation/Aportes.h"
#include "interpretation/Campos.h"
#include "interpretation/NivelesSuelo.h"
#include "reporting/Identificacion.h"

#include <QDate>
#include <QRectF>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

class QPagedPaintDevice;
class QPainter;
class Recalculo;

// The table the interpretation report is bound to: the analysis' main numbers,
// one record at most, open only while a report is shown. No report element
// reads it; it travels with the report as the analysis it was made for.
class TMTInt {
public:
    struct Columna {
        std::string_view nombre; // "FaHa"
        Entrada origen;          // the main-window input it is taken from
    };
    static constexpr int kNumColumnas = 10;
    static std::span<const Columna, kNumColumnas> columnas();

    void abrir();
    // Closing drops the record, as an in-memory table does.
    void cerrar();
    bool abierta() const { return abierta_; }

    // Appends the record when there is none, otherwise rewrites it; each
    // column gets the value of its input.
    void guardar(const std::function<double(Entrada)>& valorDe);

    // Nothing when the table is closed or empty, or the column is unknown.
    std::optional<double> valor(std::string_view columna) const;

private:
    bool abierta_ = false;
    std::optional<std::array<double, kNumColumnas>> registro_;
};

// What the main-window field of a component name shows, display format
// included; nothing when there is no such field.
using TextosMostrados = std::function<std::optional<QString>(const QString& componente)>;

// The one-page interpretation report: a fixed layout of captions and value
// boxes on a letter page in landscape, drawn by one routine on any painter.
// Its unit is the pixel at 96 dpi; (0, 0) is the top left corner inside the
// 0.5 inch margins, so the page's printable area is 960 x 720.
class TQRDictagro {
public:
    static constexpr double kAncho = 960;
    static constexpr double kAlto = 720;
    static constexpr double kMargen = 48; // 0.5 inch

    // Every box shows "0"; the title memo holds its design text.
    TQRDictagro();

    static QString titulo();

    // Where the soil levels are printed: their frame on the page, as cajas().
    static QRectF marcoSuelo();
    // Where the chart of supplies is drawn, on the page.
    static QRectF marcoAportes();

    // The value boxes in layout order: component name and place on the page.
    struct Caja {
        QString nombre;
        QRectF rect;
    };
    static std::span<const Caja> cajas();

    // The text of a box; nothing for a name that is not a box.
    std::optional<QString> texto(const QString& caja) const;

    QString qrpmIntDescripcion;
    TMTInt* DataSet = nullptr;
    // Whose analysis it is: printed in the title band, in place of the title
    // memo once that is empty.
    Identificacion identificacion;
    // The soil levels, printed in the lower left of the page when given.
    std::optional<Interpretacion> suelo;
    // What each dose supplies against the requirement, charted in vector
    // drawing along the bottom of the page when given.
    std::optional<Aportes::Tabla> aportes;

    // Draws the page on a painter whose unit is the report's pixel, with the
    // date given as the date of printing.
    void dibujar(QPainter& p, const QDate& fecha) const;

    // Letter, landscape, 0.5 inch margins.
    static void prepararPagina(QPagedPaintDevice& dispositivo);
    // Paints the page on a device whose page is already prepared; false when
    // the device cannot be painted on.
    bool imprimir(QPagedPaintDevice& dispositivo) const;
    // Writes the page as a PDF file; the reason when it could not be written,
    // empty on success. An existing file is replaced only by a complete one.
    QString guardarPdf(const QString& ruta) const;

private:
    friend QString LlenarReporte(TQRDictagro& reporte, const TextosMostrados& textos);
    std::vector<QString> textos_; // parallel to Cajas()
};

// Gives every box the text its field shows, then empties the title memo.
// Returns the failure (a field the source does not know), empty on success.
QString LlenarReporte(TQRDictagro& reporte, const TextosMostrados& textos);

// The shown texts of a model, as the main window would show them after the
// same recalculation: inputs and outputs through their display formats. The
// model must outlive the source.
TextosMostrados textosDe(const Recalculo& r);
