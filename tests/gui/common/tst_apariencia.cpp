// The program's look: in the real main window, a button or a check box that
// holds the focus shows it, however the focus came there.

#include "MensajesGrabados.h"
#include "common/Apariencia.h"
#include "common/CampoNumerico.h"
#include "mainwindow/UFormulador.h"

#include <QCheckBox>
#include <QPushButton>
#include <QtTest>

// The window is built once for all rows. Each row first moves the focus to a numeric field, so the
// two grabs of the control differ only in whether it holds the focus.
class TstApariencia : public QObject {
    Q_OBJECT
    std::unique_ptr<MensajesGrabados> mensajes;
    std::unique_ptr<TfrmFormulador> w;

private slots:
    void initTestCase() {
        // The look is applied to the application before the main window is created, so the window
        // and its controls are built with it already in place.
        aplicarApariencia(*qApp);
        // While this recorder lives, messages the window raises are recorded and answered without
        // opening a modal box, which would otherwise block the test.
        mensajes = std::make_unique<MensajesGrabados>();
        w = std::make_unique<TfrmFormulador>();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
    }
    void cleanupTestCase() {
        w->confirmarSalida = false;
        w.reset();
    }

    void focoVisible_data() {
        QTest::addColumn<QString>("control");
        // The reason is stored as an int and cast back to Qt::FocusReason when focus is given, so
        // mouse focus and program focus are checked separately.
        QTest::addColumn<int>("razon");
        QTest::newRow("check box, clicked")
            << QStringLiteral("dxchkRelleno") << int(Qt::MouseFocusReason);
        QTest::newRow("check box, given by the program")
            << QStringLiteral("dxChElementosAdicionales") << int(Qt::OtherFocusReason);
        QTest::newRow("button, clicked")
            << QStringLiteral("btnGenerarFormulas") << int(Qt::MouseFocusReason);
        QTest::newRow("button, given by the program")
            << QStringLiteral("btnEvaluarFC") << int(Qt::OtherFocusReason);
    }
    void focoVisible() {
        QFETCH(QString, control);
        QFETCH(int, razon);
        auto* c = w->findChild<QAbstractButton*>(control);
        QVERIFY(c);
        // Focus comes from another control first, so a control still focused from an earlier row
        // is not grabbed as the unfocused image. QTRY waits because the focus change can arrive
        // through events.
        w->campo(Entrada::Produccion_FaHa)->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(!c->hasFocus());
        const QImage sin = c->grab().toImage();
        c->setFocus(static_cast<Qt::FocusReason>(razon));
        QTRY_VERIFY(c->hasFocus());
        const QImage con = c->grab().toImage();
        // Any pixel difference between the two grabs counts as the focus mark.
        QVERIFY2(sin != con, "the focus leaves no mark");
    }
};

QTEST_MAIN(TstApariencia)
#include "tst_apariencia.moc"
