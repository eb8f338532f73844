/*
 * A dialog that fills the grade fields from the given grade and adds a tolerance and a lot size.
 * Each calculation reads the fields, asks mezclaMenorCosto for the cheapest blend from
 * contexto_.catalogo, and fills the table. It sets the cost per tonne beside the cost of the fixed
 * recipe for the same grade, priced with precios_. When contexto_.requerido is set, a second
 * section holds the cheapest straight materials per hectare, solved once during construction. The
 * constructor runs one calculation so the window opens with a result.
 */
#include "formulas/UMezclaMenorCosto.h"

#include "interpretation/EntradaNumerica.h"
#include "numbers/DisplayFormat.h"
#include "numbers/NumberText.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

QString numeroTexto(double v) {
    return QString::fromStdString(NumberText::floatToText(v));
}

QString monto(double v, const QString& moneda) {
    return QString::fromStdString(textoMonto(v, moneda.toStdString()));
}

// A field's number as the inputs read it; the error names the field.
std::optional<double> leer(const QLineEdit* e, const QString& nombre, QString& error) {
    // A blank field reads as 0. Text that does not parse, or parses to infinity or NaN, fills
    // error with the field's name and raw text.
    const std::string t = EntradaNumerica::normalizar(e->text().trimmed().toStdString());
    const auto v = t.empty() ? std::optional<double>(0) : NumberText::textToFloat(t);
    if (!v || !std::isfinite(*v)) {
        error = QStringLiteral("%1 no es un número: %2").arg(nombre, e->text());
        return std::nullopt;
    }
    return v;
}

// A read-only, row-selecting table with no parent until it is added to a layout. The first column
// takes the spare width.
QTableWidget* tabla(const QStringList& titulos, const char* nombre) {
    auto* t = new QTableWidget(0, int(titulos.size()));
    t->setObjectName(QLatin1String(nombre));
    t->setHorizontalHeaderLabels(titulos);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->verticalHeader()->hide();
    t->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    return t;
}

} // namespace

// precios_ is built from contexto_.catalogo in the initializer. This works only because contexto_
// is declared before precios_.
TfrmMezclaMenorCosto::TfrmMezclaMenorCosto(const GradosFormula& grado, Contexto contexto,
                                           QWidget* parent)
    : QDialog(parent), contexto_(std::move(contexto)),
      precios_(preciosComponentes(contexto_.catalogo)) {
    setObjectName(QStringLiteral("frmMezclaMenorCosto"));
    setWindowTitle(QStringLiteral("Mezcla de Menor Costo"));

    auto* filaGrado = new QHBoxLayout;
    for (int i = 0; i < kNutrientesMezcla; ++i) {
        const QString nombre = QString::fromUtf8(kNombresComponente[std::size_t(i)].data());
        // Two decimals, as a grade is written; the blend is made for what is shown.
        auto* e = new QLineEdit(numeroTexto(std::round(grado[std::size_t(i)] * 100) / 100));
        e->setObjectName(QStringLiteral("edt") + nombre);
        e->setMaximumWidth(60);
        filaGrado->addWidget(new QLabel(nombre + QStringLiteral(" %")));
        filaGrado->addWidget(e);
        // Index i here matches kNombresComponente[i] and p.grado[i] in btnCalcularClick.
        edtGrado[std::size_t(i)] = e;
    }
    // The defaults are 0 % tolerance and a 1000 kg lot.
    edtTolerancia = new QLineEdit(QStringLiteral("0"));
    edtTolerancia->setObjectName(QStringLiteral("edtTolerancia"));
    edtTolerancia->setMaximumWidth(50);
    edtKg = new QLineEdit(QStringLiteral("1000"));
    edtKg->setObjectName(QStringLiteral("edtKg"));
    edtKg->setMaximumWidth(70);
    auto* btnCalcular = new QPushButton(QStringLiteral("&Calcular"));
    btnCalcular->setObjectName(QStringLiteral("btnCalcular"));
    auto* filaOpciones = new QHBoxLayout;
    filaOpciones->addWidget(new QLabel(QStringLiteral("Tolerancia sobre cada grado (%)")));
    filaOpciones->addWidget(edtTolerancia);
    filaOpciones->addWidget(new QLabel(QStringLiteral("Lote (kg)")));
    filaOpciones->addWidget(edtKg);
    filaOpciones->addStretch();
    filaOpciones->addWidget(btnCalcular);

    tblMezcla = tabla({QStringLiteral("Material"), QStringLiteral("Kg"),
                       QStringLiteral("Costo (%1)").arg(contexto_.moneda)},
                      "tblMezcla");
    lblMezcla = new QLabel;
    lblMezcla->setObjectName(QStringLiteral("lblMezcla"));
    lblMezcla->setWordWrap(true);
    lblMezcla->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblReceta = new QLabel;
    lblReceta->setObjectName(QStringLiteral("lblReceta"));
    lblReceta->setWordWrap(true);

    auto* grupo = new QGroupBox(QStringLiteral("Grado (mínimo garantizado)"));
    auto* vg = new QVBoxLayout(grupo);
    vg->addLayout(filaGrado);
    vg->addLayout(filaOpciones);
    vg->addWidget(tblMezcla, 1);
    vg->addWidget(lblMezcla);
    vg->addWidget(lblReceta);

    auto* v = new QVBoxLayout(this);
    v->addWidget(grupo, 1);
    // The supply section is built only when the analysis' requirement is given.
    if (contexto_.requerido) v->addWidget(crearAporte(), 1);
    auto* btnCerrar = new QPushButton(QStringLiteral("C&errar"));
    btnCerrar->setObjectName(QStringLiteral("btnCerrar"));
    // Close is not autoDefault, and Calcular is the default button, so Enter in a field
    // recalculates.
    btnCerrar->setAutoDefault(false);
    auto* abajo = new QHBoxLayout;
    abajo->addStretch();
    abajo->addWidget(btnCerrar);
    v->addLayout(abajo);

    connect(btnCalcular, &QPushButton::clicked, this, &TfrmMezclaMenorCosto::btnCalcularClick);
    connect(btnCerrar, &QPushButton::clicked, this, &QDialog::reject);
    btnCalcular->setDefault(true);
    // Taller when the supply section is present.
    resize(560, contexto_.requerido ? 620 : 420);
    btnCalcularClick();
}

// The straight materials per hectare for the analysis' requirement, solved once.
QWidget* TfrmMezclaMenorCosto::crearAporte() {
    auto* grupo = new QGroupBox(QStringLiteral("Aporte con materiales simples por hectárea"));
    tblAporte =
        tabla({QStringLiteral("Material"), QStringLiteral("Kg/ha"),
               QStringLiteral("Costo/ha (%1)").arg(contexto_.moneda), QStringLiteral("Sacos/ha")},
              "tblAporte");
    lblAporte = new QLabel;
    lblAporte->setObjectName(QStringLiteral("lblAporte"));
    lblAporte->setWordWrap(true);
    lblAporte->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* v = new QVBoxLayout(grupo);
    v->addWidget(tblAporte, 1);
    v->addWidget(lblAporte);

    PedidoAporte p;
    // Dereferenced without a check, so crearAporte must only run when requerido is set.
    p.kgHa = *contexto_.requerido;
    const ResultadoMezcla r = aporteMenorCosto(contexto_.catalogo, p);
    llenar(tblAporte, r, true);
    QString texto;
    // Sacks are kg divided by kgSaco: 450 kg at 45 kg per sack gives 10.0. When kgSaco is 0 or
    // less, 0 is shown.
    if (r.resuelta())
        texto = QStringLiteral("Costo por hectárea: %1; %2 sacos de %3 kg.")
                    .arg(monto(r.costo, contexto_.moneda),
                         QString::fromStdString(DisplayFormat::formatFloat(
                             ",0.0", contexto_.kgSaco > 0 ? r.kg / contexto_.kgSaco : 0)),
                         numeroTexto(contexto_.kgSaco));
    else
        texto = QString::fromStdString(r.mensaje);
    // The commercial formula's cost goes on its own line under the result or the failure message.
    if (!contexto_.costoFormula.isEmpty()) texto += u'\n' + contexto_.costoFormula;
    lblAporte->setText(texto);
    return grupo;
}

void TfrmMezclaMenorCosto::llenar(QTableWidget* t, const ResultadoMezcla& r, bool sacos) {
    // Cleared first, so an unsolved result leaves an empty table.
    t->setRowCount(0);
    if (!r.resuelta()) return;
    t->setRowCount(int(r.lineas.size()));
    for (int i = 0; i < int(r.lineas.size()); ++i) {
        const LineaMezcla& l = r.lineas[std::size_t(i)];
        QStringList celdas{QString::fromStdString(l.material),
                           QString::fromStdString(DisplayFormat::formatFloat(",0.00", l.kg)),
                           QString::fromStdString(DisplayFormat::formatFloat(",0.00", l.costo))};
        // The fourth cell is added only for the supply table, the only table built with four
        // columns.
        if (sacos)
            celdas << QString::fromStdString(DisplayFormat::formatFloat(
                ",0.0", contexto_.kgSaco > 0 ? l.kg / contexto_.kgSaco : 0));
        for (int c = 0; c < celdas.size(); ++c) {
            auto* item = new QTableWidgetItem(celdas[c]);
            if (c > 0) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            t->setItem(i, c, item);
        }
    }
}

void TfrmMezclaMenorCosto::btnCalcularClick() {
    PedidoMezcla p;
    QString error;
    // Reading stops at the first bad grade field. The tolerance and the lot are read only if all
    // grades were valid.
    for (int i = 0; i < kNutrientesMezcla && error.isEmpty(); ++i) {
        const auto v = leer(edtGrado[std::size_t(i)],
                            QString::fromUtf8(kNombresComponente[std::size_t(i)].data()), error);
        if (v) p.grado[std::size_t(i)] = *v;
    }
    std::optional<double> tolerancia, kg;
    if (error.isEmpty()) tolerancia = leer(edtTolerancia, QStringLiteral("La tolerancia"), error);
    if (error.isEmpty()) kg = leer(edtKg, QStringLiteral("El lote"), error);
    // After any bad field, the table and the recipe line are cleared and only the error is shown.
    if (!error.isEmpty()) {
        tblMezcla->setRowCount(0);
        lblMezcla->setText(error);
        lblReceta->clear();
        return;
    }
    // Tolerance applies only to nutrients asked for. A grade of {15, 15, 15, 0, 0} with 2 % gives
    // {2, 2, 2, 0, 0}.
    for (std::size_t i = 0; i < p.grado.size(); ++i)
        p.tolerancia[i] = p.grado[i] > 0 ? *tolerancia : 0;
    p.kg = *kg;
    const ResultadoMezcla r = mezclaMenorCosto(contexto_.catalogo, p);
    llenar(tblMezcla, r, false);
    if (!r.resuelta()) {
        lblMezcla->setText(QString::fromStdString(r.mensaje));
        lblReceta->clear();
        return;
    }
    // The blend's cost is scaled to 1000 kg: a cost of 300 for a 500 kg lot gives 600 per tonne.
    const double porTonelada = r.costo * 1000 / r.kg;
    QString texto =
        QStringLiteral("Costo por tonelada: %1").arg(monto(porTonelada, contexto_.moneda));
    // Materials without a price stay out of the blend and are listed by name.
    if (!r.sinPrecio.empty()) {
        QStringList nombres;
        for (const std::string& n : r.sinPrecio)
            nombres << QString::fromStdString(n);
        texto +=
            QStringLiteral(" (sin precio, no entran: %1)").arg(nombres.join(QStringLiteral(", ")));
    }
    lblMezcla->setText(texto);

    // The fixed recipe (Materias Primas en FC) for the same grade, at its own prices.
    GradosFormula grado;
    // The grade just read is used, not the constructor's argument, so both lines describe the
    // grade the blend was made for.
    for (std::size_t i = 0; i < grado.size(); ++i)
        grado[i] = p.grado[i];
    const auto receta = recetaDe(grado, contexto_.fuente, Coef_UREA, Coef_Nitrato);
    const CostoFormula c =
        receta ? costoFormula(*receta, precios_) : CostoFormula{std::nullopt, std::nullopt, {}};
    // Equal blends differ only in the last bits: no "-0.00".
    double diferencia = c.tonelada ? *c.tonelada - porTonelada : 0;
    // For example, a difference of -0.003 becomes 0 and shows as 0.00.
    if (std::abs(diferencia) < 0.005) diferencia = 0;
    // The recipe's cost is shown when its price per tonne is known. Otherwise the missing prices
    // are named if there are any. Any other case, including no recipe at all, says the recipe
    // cannot make this grade.
    if (c.tonelada)
        lblReceta->setText(
            QStringLiteral("Receta de la fórmula: %1 por tonelada; diferencia: %2.")
                .arg(monto(*c.tonelada, contexto_.moneda), monto(diferencia, contexto_.moneda)));
    else if (!c.faltan.empty())
        lblReceta->setText(QStringLiteral("Receta de la fórmula: falta el precio de %1.")
                               .arg(QString::fromStdString(c.faltan)));
    else
        lblReceta->setText(
            QStringLiteral("La receta de la fórmula no hace este grado con sus materias primas."));
}

QString TfrmMezclaMenorCosto::resumenMezcla() const {
    // Both result lines, separated by a newline.
    return lblMezcla->text() + u'\n' + lblReceta->text();
}

QString TfrmMezclaMenorCosto::resumenAporte() const {
    // Empty when there is no supply section, since lblAporte is then never created.
    return lblAporte ? lblAporte->text() : QString();
}
