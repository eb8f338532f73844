/*
 * Builds a fixed-size About dialog: three centred plain-text labels (name, version, description)
 * over a single Aceptar button. mostrarAcercaDe runs it modally and frees it afterwards.
 */
#include "help/AcercaDe.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* etiqueta(const QString& nombre, const QString& texto, QWidget* parent) {
    auto* l = new QLabel(texto, parent);
    l->setObjectName(nombre);
    // Plain text, so nothing in a label's text is read as markup.
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

} // namespace

TfrmAcercaDe::TfrmAcercaDe(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAcercaDe"));
    setWindowTitle(QStringLiteral("Acerca de..."));

    QLabel* producto = etiqueta(QStringLiteral("lblProducto"), QStringLiteral("Dictagro V8"), this);
    QFont grande = producto->font();
    grande.setBold(true);
    // pointSizeF() is -1 when the font is sized in pixels, and scaling that would give a negative
    // size, so such a font keeps its size. Example: a 9-point font becomes 14.4 points.
    if (grande.pointSizeF() > 0) grande.setPointSizeF(grande.pointSizeF() * 1.6);
    producto->setFont(grande);

    // QStringLiteral needs the version macro to expand to a string literal.
    QLabel* version =
        etiqueta(QStringLiteral("lblVersion"),
                 QStringLiteral("Versión %1").arg(QStringLiteral(DICTAGRO_VERSION)), this);
    QLabel* descripcion =
        etiqueta(QStringLiteral("lblDescripcion"),
                 QStringLiteral("Interpretación de análisis de suelos y recomendación de "
                                "fertilización para los cultivos."),
                 this);

    auto* botones = new QDialogButtonBox(this);
    QPushButton* aceptar =
        botones->addButton(QStringLiteral("&Aceptar"), QDialogButtonBox::AcceptRole);
    aceptar->setObjectName(QStringLiteral("btnAceptar"));
    aceptar->setDefault(true);
    botones->setCenterButtons(true);
    // Only an accept role is added; Escape still rejects through QDialog, and both results just
    // close the box.
    connect(botones, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(24, 20, 24, 16);
    capa->setSpacing(8);
    capa->addWidget(producto);
    capa->addWidget(version);
    capa->addSpacing(8);
    capa->addWidget(descripcion);
    capa->addSpacing(12);
    capa->addWidget(botones);
    // The box is sized to its content and cannot be resized.
    capa->setSizeConstraint(QLayout::SetFixedSize);
}

void mostrarAcercaDe(QWidget* parent) {
    // Guarded like the message boxes: the parent may be destroyed while it is open.
    QPointer<TfrmAcercaDe> dialogo = new TfrmAcercaDe(parent);
    dialogo->exec();
    // If the parent destroyed the dialog during exec(), the guarded pointer is null and this
    // delete does nothing.
    delete dialogo;
}
