/*
 * Builds the dialog that collects the generation parameters: four numeric fields on yellow, two
 * pairs of radio buttons, and a dose-range box above the buttons. Each radio button's id is its
 * index in kRecomendaciones or kFuentes. parametros() casts those ids straight to the enums, and
 * lineaDeTitulo() uses them to index the same arrays. Accepting first runs error() on the fields'
 * raw texts, and the dialog stays open while that reports anything.
 */
#include "formulas/UParametros.h"

#include "common/CampoNumerico.h"
#include "common/Mensajes.h"
#include "numbers/DisplayFormat.h"
#include "numbers/NumberText.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

const char* const kRecomendaciones[] = {"Con Extra Nitrogenada", "Sólo con Fórmula Completa"};
const char* const kFuentes[] = {"Urea", "Nitrato de Amonio"};

// The field is made without a parent; the layout that receives it reparents it to the dialog. Its
// starting value is written as text, the same way a typed value arrives.
CampoNumerico* numero(const char* nombre, const char* formato, int decimales, double valor) {
    auto* c = new CampoNumerico(QLatin1String(nombre), formato, decimales, nullptr);
    c->setText(QString::fromStdString(NumberText::floatToText(valor)));
    c->setFixedWidth(70);
    QPalette p = c->palette();
    p.setColor(QPalette::Base, QColor(255, 255, 0));
    c->setPalette(p);
    return c;
}

QGroupBox* opciones(const QString& titulo, const char* nombre, const char* const* textos,
                    QButtonGroup*& grupo, QWidget* padre) {
    auto* caja = new QGroupBox(titulo);
    caja->setObjectName(QLatin1String(nombre));
    auto* v = new QVBoxLayout(caja);
    grupo = new QButtonGroup(padre);
    // Exactly two buttons are made per group, so every texts array passed in needs two entries.
    // Their ids 0 and 1 are the array indices.
    for (int i = 0; i < 2; ++i) {
        auto* r = new QRadioButton(QString::fromUtf8(textos[i]));
        grupo->addButton(r, i);
        v->addWidget(r);
    }
    // The group is parented to the dialog and handed back through grupo. With button 0 checked
    // from the start, checkedId() always has an index for the casts and lookups below.
    grupo->button(0)->setChecked(true);
    return caja;
}

} // namespace

TfrmParametros::TfrmParametros(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmParametros"));
    setWindowTitle(QStringLiteral("Parámetros para la Generación de Fórmulas"));

    // The defaults the dialog opens with: 5.0 % filler, an increment of 10, and doses from 400 to
    // 1500.
    cxcePorcentajeRelleno = numero("cxcePorcentajeRelleno", ",0.0;,-0.0", 1, 5.0);
    cxceIncremento = numero("cxceIncremento", ",0;,-0", 0, 10);
    cxceDosisRangoBajo = numero("cxceDosisRangoBajo", ",0;,-0", 0, 400);
    cxceDosisRangoAlto = numero("cxceDosisRangoAlto", ",0;,-0", 0, 1500);

    auto* franja = new QHBoxLayout;
    franja->addWidget(new QLabel(QStringLiteral("Porcentaje de relleno")));
    franja->addWidget(cxcePorcentajeRelleno);
    franja->addWidget(new QLabel(QStringLiteral("%")));
    franja->addStretch();
    franja->addWidget(new QLabel(QStringLiteral("Incremento")));
    franja->addWidget(cxceIncremento);

    auto* grupos = new QHBoxLayout;
    grupos->addWidget(opciones(QStringLiteral("Recomendación de Formulación"),
                               "cxRGRecomendacionFC", kRecomendaciones, recomendacion_, this));
    grupos->addWidget(opciones(QStringLiteral("Fuente de Nitrógeno en FC"), "cxRGFuenteNitrogenoFC",
                               kFuentes, fuente_, this));

    auto* dosis = new QGroupBox(QStringLiteral("Dosis  (rango de evaluación de fórmulas)"));
    auto* hd = new QHBoxLayout(dosis);
    hd->addWidget(new QLabel(QStringLiteral("desde")));
    hd->addWidget(cxceDosisRangoBajo);
    hd->addSpacing(20);
    hd->addWidget(new QLabel(QStringLiteral("hasta")));
    hd->addWidget(cxceDosisRangoAlto);
    hd->addStretch();

    auto* botones = new QDialogButtonBox;
    auto* aceptar = botones->addButton(QStringLiteral("&Aceptar"), QDialogButtonBox::AcceptRole);
    aceptar->setObjectName(QStringLiteral("btnAceptar"));
    aceptar->setDefault(true);
    auto* cerrar = botones->addButton(QStringLiteral("&Cerrar"), QDialogButtonBox::RejectRole);
    cerrar->setObjectName(QStringLiteral("btnCerrar"));
    connect(botones, &QDialogButtonBox::accepted, this, &TfrmParametros::accept);
    connect(botones, &QDialogButtonBox::rejected, this, &TfrmParametros::reject);

    auto* v = new QVBoxLayout(this);
    v->addLayout(franja);
    v->addLayout(grupos);
    v->addWidget(dosis);
    v->addStretch();
    v->addWidget(botones);
    // The size is at least 385 by 248 pixels, or larger when the contents ask for more, and is
    // then fixed so the user cannot resize it.
    setFixedSize(sizeHint().expandedTo(QSize(385, 248)));
}

// These are the raw texts, not parsed numbers. Parsing and checking stay in parametrosDe and
// errorParametros, so both read the same input.
TextosParametros TfrmParametros::textos() const {
    return {cxcePorcentajeRelleno->text().toStdString(), cxceIncremento->text().toStdString(),
            cxceDosisRangoBajo->text().toStdString(), cxceDosisRangoAlto->text().toStdString()};
}

// The casts rely on the enum values following the order of kRecomendaciones and kFuentes, 0 then
// 1.
ParametrosGeneracion TfrmParametros::parametros() const {
    return parametrosDe(textos(), static_cast<Recomendacion>(recomendacion_->checkedId()),
                        static_cast<FuenteNitrogeno>(fuente_->checkedId()));
}

// With the defaults this gives "Recomendación de FC: Con Extra Nitrogenada | Fuente de Nitrógeno:
// Urea | Relleno: No más de 5.0%". The filler is the field's parsed value, reformatted with the
// same pattern the field uses.
QString TfrmParametros::lineaDeTitulo() const {
    return QStringLiteral("Recomendación de FC: ") +
           QString::fromUtf8(kRecomendaciones[recomendacion_->checkedId()]) +
           QStringLiteral(" | Fuente de Nitrógeno: ") +
           QString::fromUtf8(kFuentes[fuente_->checkedId()]) +
           QStringLiteral(" | Relleno: No más de ") +
           QString::fromStdString(
               DisplayFormat::formatFloat(",0.0;,-0.0", cxcePorcentajeRelleno->valor())) +
           QLatin1Char('%');
}

QString TfrmParametros::error() const {
    return QString::fromStdString(errorParametros(textos()));
}

// This replaces the slot the Aceptar button reaches. A non-empty message is shown and the dialog
// stays open; only an empty one lets QDialog::accept close it with Accepted.
void TfrmParametros::accept() {
    const QString mensaje = error();
    if (!mensaje.isEmpty()) {
        MensajeError(mensaje);
        return;
    }
    QDialog::accept();
}
