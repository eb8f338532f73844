#include "common/Mensajes.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <utility>

namespace Mensajes {
namespace {

Respondedor& respondedor() {
    static Respondedor r;
    return r;
}

QPointer<QWidget>& ventanaPrincipal() {
    static QPointer<QWidget> v;
    return v;
}

QString tituloDe(Tipo tipo) {
    switch (tipo) {
    case Tipo::Confirmacion:
        return QStringLiteral("Confirmación");
    case Tipo::Error:
        return QStringLiteral("Error");
    case Tipo::Informacion:
        return QStringLiteral("Información");
    }
    return {};
}

QMessageBox::Icon iconoDe(Tipo tipo) {
    switch (tipo) {
    case Tipo::Confirmacion:
        return QMessageBox::Question;
    case Tipo::Error:
        return QMessageBox::Critical;
    case Tipo::Informacion:
        return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

bool mostrar(Tipo tipo, const QString& texto) {
    const Mensaje mensaje{tipo, tituloDe(tipo), texto};
    if (const Respondedor& r = respondedor()) return r(mensaje);

    // A hidden window would place the box off its real position; without a parent
    // QDialog centres it on the screen instead.
    QWidget* ventana = ventanaPrincipal();
    if (ventana && !ventana->isVisible()) ventana = nullptr;

    // On the heap and guarded: if the main window goes away while the box is open
    // it takes its child with it, which a stack object would not survive.
    QPointer<QMessageBox> caja = new QMessageBox(ventana);
    caja->setIcon(iconoDe(tipo));
    caja->setWindowTitle(mensaje.titulo);
    // Plain text: a message that happens to contain markup is shown as written.
    caja->setTextFormat(Qt::PlainText);
    caja->setText(texto);

    QPushButton* si = nullptr;
    if (tipo == Tipo::Confirmacion) {
        // Both in one role, so every platform's button order keeps "&Sí" on the left.
        si = caja->addButton(QStringLiteral("&Sí"), QMessageBox::ActionRole);
        QPushButton* no = caja->addButton(QStringLiteral("&No"), QMessageBox::ActionRole);
        caja->setDefaultButton(si);
        caja->setEscapeButton(no);
    } else {
        QPushButton* aceptar = caja->addButton(QMessageBox::Ok);
        aceptar->setText(QStringLiteral("&Aceptar"));
        caja->setDefaultButton(aceptar);
        caja->setEscapeButton(aceptar);
    }

    caja->exec();
    const bool afirmativo = caja && si && caja->clickedButton() == si;
    delete caja;
    return afirmativo;
}

} // namespace

Respondedor instalarRespondedor(Respondedor r) {
    return std::exchange(respondedor(), std::move(r));
}

void establecerVentanaPrincipal(QWidget* ventana) {
    ventanaPrincipal() = ventana;
}

} // namespace Mensajes

bool MensajeConfirmacion(const QString& texto) {
    return Mensajes::mostrar(Mensajes::Tipo::Confirmacion, texto);
}

void MensajeError(const QString& texto) {
    Mensajes::mostrar(Mensajes::Tipo::Error, texto);
}

void MensajeInformacion(const QString& texto) {
    Mensajes::mostrar(Mensajes::Tipo::Informacion, texto);
}
