#include "common/Apariencia.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTranslator>

namespace {

// Fusion marks the focus of a button or a check box only after the keyboard
// has moved it (Tab); here Enter moves between fields too and a click leaves
// the focus where it landed, so the mark is drawn whenever the widget has it.
class EstiloConFoco : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement elemento, const QStyleOption* opcion, QPainter* p,
                       const QWidget* w) const override {
        const bool boton =
            qobject_cast<const QAbstractButton*>(w) && opcion && (opcion->state & State_HasFocus);
        if (boton && elemento == PE_FrameFocusRect) {
            // Fusion's own mark around a check box's text is too faint to find.
            p->save();
            p->setRenderHint(QPainter::Antialiasing, false);
            p->setPen(QPen(opcion->palette.color(QPalette::Highlight), 1));
            p->setBrush(Qt::NoBrush);
            p->drawRect(opcion->rect.adjusted(0, 0, -1, -1));
            p->restore();
            return;
        }
        if (boton && elemento == PE_PanelButtonCommand) {
            if (auto* b = qstyleoption_cast<const QStyleOptionButton*>(opcion)) {
                QStyleOptionButton conMarca(*b);
                conMarca.state |= State_KeyboardFocusChange;
                QProxyStyle::drawPrimitive(elemento, &conMarca, p, w);
                return;
            }
        }
        QProxyStyle::drawPrimitive(elemento, opcion, p, w);
    }
};

} // namespace

void aplicarApariencia(QApplication& app) {
    app.setStyle(new EstiloConFoco(QStyleFactory::create(QStringLiteral("Fusion"))));
    QFont f(QStringLiteral("Liberation Sans"), 9);
    f.setStyleHint(QFont::SansSerif);
    app.setFont(f);
    // Qt's own dialogs (print, preview, file) in Spanish.
    auto* traductor = new QTranslator(&app);
    if (traductor->load(QLocale(QLocale::Spanish), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(traductor);
}
