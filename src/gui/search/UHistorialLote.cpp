/*
 * Charts one laboratory value of a lot's history against its sampling dates. The dialog keeps its
 * own copy of the history and of the critical levels. The combo gets one entry per laboratory
 * value, in the order of the indicators' table, so a combo index is also an Indicador and an index
 * into each point's values. Every change of the combo calls mostrarValor, which builds a whole new
 * chart and swaps it into the view.
 */
#include "search/UHistorialLote.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

// Builds the QString from the view's explicit length, so the view needs no terminating null.
QString u(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Milliseconds since the epoch at local midnight of the date, the x unit that QDateTimeAxis and
// every series share.
qreal msDe(const QDate& d) {
    return static_cast<qreal>(d.startOfDay().toMSecsSinceEpoch());
}

} // namespace

TfrmHistorialLote::TfrmHistorialLote(HistorialLote historial, const NivelesCriticos& niveles,
                                     QWidget* parent)
    : QDialog(parent), historial_(std::move(historial)), niveles_(niveles) {
    setObjectName(QStringLiteral("frmHistorialLote"));
    setWindowTitle(
        QStringLiteral("Historial del Lote: %1, %2").arg(historial_.propietario, historial_.lote));
    resize(640, 420);

    cbValor = new QComboBox;
    cbValor->setObjectName(QStringLiteral("cbValor"));
    for (int i = 0; i < kNumValoresLaboratorio; ++i) {
        const DefinicionIndicador& d = NivelesSuelo::indicadores()[i];
        cbValor->addItem(d.unidad.empty()
                             ? u(d.etiqueta)
                             : QStringLiteral("%1 (%2)").arg(u(d.etiqueta), u(d.unidad)));
    }
    grfHistorial = new QChartView;
    grfHistorial->setObjectName(QStringLiteral("grfHistorial"));
    grfHistorial->setRenderHint(QPainter::Antialiasing);
    auto* cerrar = new QPushButton(QStringLiteral("&Cerrar"));
    cerrar->setObjectName(QStringLiteral("btnCerrar"));
    connect(cerrar, &QPushButton::clicked, this, &QDialog::accept);

    auto* arriba = new QHBoxLayout;
    arriba->addWidget(new QLabel(QStringLiteral("Valor:")));
    arriba->addWidget(cbValor);
    arriba->addStretch(1);
    arriba->addWidget(cerrar);
    auto* v = new QVBoxLayout(this);
    v->addLayout(arriba);
    v->addWidget(grfHistorial, 1);

    connect(cbValor, &QComboBox::currentIndexChanged, this, &TfrmHistorialLote::mostrarValor);
    // The explicit call below draws the first chart even when this index was already current and
    // no signal fired; when the signal did fire, the chart is simply built twice.
    cbValor->setCurrentIndex(static_cast<int>(Indicador::Ca));
    mostrarValor(cbValor->currentIndex());
}

void TfrmHistorialLote::mostrarValor(int indice) {
    // An index outside the table, such as the -1 a cleared combo reports, leaves the current chart
    // in place.
    if (indice < 0 || indice >= kNumValoresLaboratorio) return;
    const auto id = static_cast<Indicador>(indice);
    const DefinicionIndicador& d = NivelesSuelo::de(id);
    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setTitle(QStringLiteral("%1 por fecha de muestreo").arg(u(d.etiqueta)));
    chart->legend()->setAlignment(Qt::AlignBottom);

    auto* valores = new QLineSeries;
    valores->setName(u(d.etiqueta));
    valores->setPointsVisible(true);
    // Both bounds start at zero, so the y axis always includes zero: values 2 and 5 give minimo 0
    // and maximo 5.
    double minimo = 0, maximo = 0;
    for (const PuntoHistorial& p : historial_.puntos) {
        const double x = p.valores[indice];
        if (!std::isfinite(x)) continue; // not stored in that analysis
        valores->append(msDe(p.fecha), x);
        maximo = std::max(maximo, x);
        minimo = std::min(minimo, x);
    }
    // One date alone still gets a span for the level lines.
    const QDate desde =
        historial_.puntos.front().fecha.addDays(historial_.puntos.size() == 1 ? -15 : 0);
    const QDate hasta =
        historial_.puntos.back().fecha.addDays(historial_.puntos.size() == 1 ? 15 : 0);
    chart->addSeries(valores);
    // Each dashed line spans the same dates as the x axis and raises maximo so it stays inside the
    // plot; it never lowers minimo.
    const Rango& r = niveles_[id];
    const auto nivel = [&](double y, const QString& nombre) {
        auto* s = new QLineSeries;
        s->setName(nombre);
        s->append(msDe(desde), y);
        s->append(msDe(hasta), y);
        QPen pluma(Qt::DashLine);
        pluma.setColor(QColor(0xC0, 0x30, 0x30));
        s->setPen(pluma);
        chart->addSeries(s);
        maximo = std::max(maximo, y);
    };
    nivel(r.critico, QStringLiteral("Nivel crítico"));
    if (r.superior) nivel(*r.superior, QStringLiteral("Límite superior"));

    auto* ejeX = new QDateTimeAxis;
    ejeX->setFormat(QStringLiteral("dd/MM/yyyy"));
    ejeX->setRange(desde.startOfDay(), hasta.startOfDay());
    // One tick per date, kept between 2 and 6: one point gives 2 ticks, ten points give 6.
    ejeX->setTickCount(std::clamp(static_cast<int>(historial_.puntos.size()), 2, 6));
    auto* ejeY = new QValueAxis;
    // Ten per cent headroom above the top, so maximo 5 gives 0..5.5 before applyNiceNumbers rounds
    // it; when everything is zero the span falls back to 0..1.
    ejeY->setRange(minimo, maximo > minimo ? maximo * 1.1 : minimo + 1);
    ejeY->applyNiceNumbers();
    chart->addAxis(ejeX, Qt::AlignBottom);
    chart->addAxis(ejeY, Qt::AlignLeft);
    // The dashed levels are attached too, so all lines share one scale.
    for (QAbstractSeries* s : chart->series()) {
        s->attachAxis(ejeX);
        s->attachAxis(ejeY);
    }
    // setChart releases the previous chart to the caller, so it is deleted here; without this each
    // change of the combo would leave a chart behind.
    QChart* anterior = grfHistorial->chart();
    grfHistorial->setChart(chart);
    delete anterior;
}
