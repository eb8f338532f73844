/*
 * Tests the program's confirmation, error and information messages: their title, icon, buttons and
 * text, the answer each key or button gives, where the box is placed, long-text wrapping, the
 * responder hook that answers without a dialog, and the About box. Every call blocks in a modal
 * loop, so each test creates a Conductor before the call; the Conductor acts on the box once it is
 * open and closes it by force if it is still open two seconds later. cleanup resets the main
 * window and the responder after each test function, so no test inherits another's setup.
 */
#include "MensajesGrabados.h"
#include "common/Mensajes.h"
#include "help/AcercaDe.h"

#include <QtTest>
#include <QtWidgets>

#include <algorithm>
#include <functional>

using Mensajes::Mensaje;
using Mensajes::Tipo;

// Declared as a metatype so Tipo can be a QTest column and be read back with QFETCH.
Q_DECLARE_METATYPE(Tipo)

namespace {

// Drives the modal window that the call under test opens: once its event loop
// runs, alAbrirse gets the window to look at and act on. A window still open two
// seconds later was not closed by that action; it is then closed by force, so a
// fault fails the test instead of hanging it.
class Conductor : public QObject {
public:
    // The zero-delay timer only fires once an event loop runs, which is the modal loop of the next
    // call. The Conductor therefore has to exist before that call. If no modal widget is active
    // when the timer fires, seAbrio stays false.
    explicit Conductor(std::function<void(QWidget*)> alAbrirse) {
        QTimer::singleShot(0, this, [this, f = std::move(alAbrirse)] {
            ventana_ = QApplication::activeModalWidget();
            if (!ventana_) return;
            seAbrio_ = true;
            f(ventana_);
            // The timer's context is this Conductor, so if the Conductor is destroyed first, at
            // the end of the test's scope, the forced close never fires.
            QTimer::singleShot(2000, this, [this] {
                auto* d = qobject_cast<QDialog*>(ventana_.data());
                // A window that is no longer a visible QDialog was already closed by the action,
                // so nothing is recorded.
                if (!d || !d->isVisible()) return;
                quedoAbierta_ = true;
                d->done(QDialog::Rejected);
            });
        });
    }

    bool seAbrio() const { return seAbrio_; }
    bool quedoAbierta() const { return quedoAbierta_; }
    // The QPointer turns null when the window is deleted, so this tells whether the call deleted
    // its dialog and did not merely hide it. It is only meaningful together with seAbrio, since a
    // window that never opened also leaves it null.
    bool liberada() const { return ventana_.isNull(); }

private:
    QPointer<QWidget> ventana_;
    bool seAbrio_ = false;
    bool quedoAbierta_ = false;
};

enum class Accion { Intro, Escape, Cierre, Rechazo, AltS, AltN, PulsarSi, PulsarNo, PulsarAceptar };

} // namespace

// Declared so Accion can serve as a test data column as well.
Q_DECLARE_METATYPE(Accion)

namespace {

// The order of buttons() need not match the screen, so they are sorted by their x position inside
// the box; a confirmation then reads "&Sí", "&No" from left to right.
QList<QAbstractButton*> botonesDeIzquierdaADerecha(QMessageBox* caja) {
    QList<QAbstractButton*> botones = caja->buttons();
    std::sort(botones.begin(), botones.end(), [caja](QAbstractButton* a, QAbstractButton* b) {
        return a->mapTo(caja, QPoint()).x() < b->mapTo(caja, QPoint()).x();
    });
    return botones;
}

// The match includes the '&' mnemonic marker. When there is no such button it returns null, actuar
// does nothing, and the Conductor's two-second close marks the box as left open.
QAbstractButton* botonConTexto(QMessageBox* caja, const QString& texto) {
    for (QAbstractButton* b : caja->buttons())
        if (b->text() == texto) return b;
    return nullptr;
}

void actuar(QMessageBox* caja, Accion accion) {
    switch (accion) {
    case Accion::Intro:
        QTest::keyClick(caja, Qt::Key_Return);
        break;
    case Accion::Escape:
        QTest::keyClick(caja, Qt::Key_Escape);
        break;
    case Accion::Cierre:
        // close() goes the way of the title bar's close box, while reject() ends the dialog
        // directly; both are tested because either may reach the message box.
        caja->close();
        break;
    case Accion::Rechazo:
        caja->reject();
        break;
    case Accion::AltS:
        // Alt+S and Alt+N reach the buttons through the mnemonics given by the '&' in "&Sí" and
        // "&No".
        QTest::keyClick(caja, Qt::Key_S, Qt::AltModifier);
        break;
    case Accion::AltN:
        QTest::keyClick(caja, Qt::Key_N, Qt::AltModifier);
        break;
    case Accion::PulsarSi:
    case Accion::PulsarNo:
    case Accion::PulsarAceptar: {
        const QString texto = accion == Accion::PulsarSi   ? QStringLiteral("&Sí")
                              : accion == Accion::PulsarNo ? QStringLiteral("&No")
                                                           : QStringLiteral("&Aceptar");
        if (QAbstractButton* b = botonConTexto(caja, texto)) b->click();
        break;
    }
    }
}

// Calls the operation of the given kind; the answer only means something for a
// confirmation.
bool llamar(Tipo tipo, const QString& texto) {
    // Error and information calls always report false here, which is why their rows expect false
    // whatever the action.
    switch (tipo) {
    case Tipo::Confirmacion:
        return MensajeConfirmacion(texto);
    case Tipo::Error:
        MensajeError(texto);
        break;
    case Tipo::Informacion:
        MensajeInformacion(texto);
        break;
    }
    return false;
}

QLabel* etiquetaDelTexto(QMessageBox* caja) {
    // "qt_msgbox_label" is the object name QMessageBox gives its text label. When it is not found,
    // the text checks compare against empty values and fail.
    return caja->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
}

QPoint centroDePantalla() {
    // The centre of the primary screen's usable area, expected whenever there is no visible main
    // window to centre on.
    return QGuiApplication::primaryScreen()->availableGeometry().center();
}

} // namespace

class TstMensajes : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void aspectoPorTipo_data();
    void aspectoPorTipo();
    void respuestas_data();
    void respuestas();
    void centrado_data();
    void centrado();
    void ventanaDestruidaConLaCajaAbierta();
    void textoLargoSeAjusta();

    void respondedorGrabaYResponde_data();
    void respondedorGrabaYResponde();
    void respondedorSeRestaura();

    void acercaDe();
};

void TstMensajes::cleanup() {
    // Forgetting the main window and installing an empty responder brings back real dialogs
    // centred on the screen for the next test.
    Mensajes::establecerVentanaPrincipal(nullptr);
    Mensajes::instalarRespondedor({});
}

void TstMensajes::aspectoPorTipo_data() {
    QTest::addColumn<Tipo>("tipo");
    QTest::addColumn<QString>("titulo");
    QTest::addColumn<QMessageBox::Icon>("icono");
    QTest::addColumn<QStringList>("botones");

    QTest::newRow("confirmación") << Tipo::Confirmacion << QStringLiteral("Confirmación")
                                  << QMessageBox::Question
                                  << QStringList{QStringLiteral("&Sí"), QStringLiteral("&No")};
    QTest::newRow("error") << Tipo::Error << QStringLiteral("Error") << QMessageBox::Critical
                           << QStringList{QStringLiteral("&Aceptar")};
    QTest::newRow("información") << Tipo::Informacion << QStringLiteral("Información")
                                 << QMessageBox::Information
                                 << QStringList{QStringLiteral("&Aceptar")};
}

void TstMensajes::aspectoPorTipo() {
    QFETCH(Tipo, tipo);
    QFETCH(QString, titulo);
    QFETCH(QMessageBox::Icon, icono);
    QFETCH(QStringList, botones);

    // No full stop is added, and what looks like markup is shown as written.
    const QString texto = QStringLiteral("El lote <b>A&B</b> no existe\nen la finca");

    bool modal = false;
    QString tituloVisto, textoVisto, porDefecto;
    // It starts as true, so a missing label also fails the plain-text check below.
    bool textoEnriquecido = true;
    QMessageBox::Icon iconoVisto = QMessageBox::NoIcon;
    QStringList botonesVistos;
    Conductor conductor([&](QWidget* w) {
        auto* caja = qobject_cast<QMessageBox*>(w);
        if (!caja) return;
        modal = caja->isModal();
        tituloVisto = caja->windowTitle();
        iconoVisto = caja->icon();
        for (QAbstractButton* b : botonesDeIzquierdaADerecha(caja))
            botonesVistos << b->text();
        if (caja->defaultButton()) porDefecto = caja->defaultButton()->text();
        if (QLabel* l = etiquetaDelTexto(caja)) {
            textoVisto = l->text();
            // AutoText only counts as rich when Qt would guess the text is rich, which it would
            // for "<b>", so AutoText alone would not pass.
            textoEnriquecido = l->textFormat() == Qt::RichText ||
                               (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(texto));
        }
        actuar(caja, Accion::Intro);
    });

    const bool respuesta = llamar(tipo, texto);

    QVERIFY(conductor.seAbrio());
    QVERIFY(!conductor.quedoAbierta());
    QVERIFY2(conductor.liberada(), "the dialog must be released after use");
    QVERIFY(modal);
    QCOMPARE(tituloVisto, titulo);
    QCOMPARE(iconoVisto, icono);
    QCOMPARE(botonesVistos, botones);
    // The default button must be the leftmost one: "&Sí" for a confirmation and "&Aceptar"
    // otherwise.
    QCOMPARE(porDefecto, botones.first());
    QCOMPARE(textoVisto, texto);
    QVERIFY(!textoEnriquecido);
    // Enter takes the default button, which for a confirmation is "&Sí".
    if (tipo == Tipo::Confirmacion) QVERIFY(respuesta);
}

void TstMensajes::respuestas_data() {
    QTest::addColumn<Tipo>("tipo");
    QTest::addColumn<Accion>("accion");
    QTest::addColumn<bool>("respuesta");

    QTest::newRow("confirmación, &Sí") << Tipo::Confirmacion << Accion::PulsarSi << true;
    QTest::newRow("confirmación, Alt+S") << Tipo::Confirmacion << Accion::AltS << true;
    QTest::newRow("confirmación, &No") << Tipo::Confirmacion << Accion::PulsarNo << false;
    QTest::newRow("confirmación, Alt+N") << Tipo::Confirmacion << Accion::AltN << false;
    QTest::newRow("confirmación, Escape") << Tipo::Confirmacion << Accion::Escape << false;
    QTest::newRow("confirmación, cuadro de cierre")
        << Tipo::Confirmacion << Accion::Cierre << false;
    QTest::newRow("confirmación, rechazo") << Tipo::Confirmacion << Accion::Rechazo << false;
    QTest::newRow("error, &Aceptar") << Tipo::Error << Accion::PulsarAceptar << false;
    QTest::newRow("error, Escape") << Tipo::Error << Accion::Escape << false;
    QTest::newRow("información, &Aceptar") << Tipo::Informacion << Accion::PulsarAceptar << false;
    QTest::newRow("información, cuadro de cierre") << Tipo::Informacion << Accion::Cierre << false;
}

void TstMensajes::respuestas() {
    QFETCH(Tipo, tipo);
    QFETCH(Accion, accion);
    QFETCH(bool, respuesta);

    Conductor conductor([accion](QWidget* w) {
        auto* caja = qobject_cast<QMessageBox*>(w);
        if (!caja) return;
        // Access keys only work in the active window.
        caja->activateWindow();
        // If activation times out, no action is taken and the Conductor's forced close makes the
        // row fail as left open.
        if (!QTest::qWaitForWindowActive(caja)) return;
        actuar(caja, accion);
    });

    QCOMPARE(llamar(tipo, QStringLiteral("¿Desea salir del programa?")), respuesta);
    QVERIFY(conductor.seAbrio());
    QVERIFY2(!conductor.quedoAbierta(), "the action did not close the dialog");
    QVERIFY(conductor.liberada());
}

void TstMensajes::centrado_data() {
    QTest::addColumn<QString>("ventana");
    QTest::addColumn<bool>("sobreLaVentana");

    QTest::newRow("ventana principal visible") << QStringLiteral("visible") << true;
    QTest::newRow("ventana principal oculta") << QStringLiteral("oculta") << false;
    QTest::newRow("ventana principal destruida") << QStringLiteral("destruida") << false;
    QTest::newRow("sin ventana principal") << QStringLiteral("ninguna") << false;
}

void TstMensajes::centrado() {
    QFETCH(QString, ventana);
    QFETCH(bool, sobreLaVentana);

    // Off the screen's centre, so the two placements differ.
    auto* principal = new QWidget;
    // A rectangle at (20,20) of size 560x420 has its centre at (299,229). The check requires that
    // centre to be more than 100 Manhattan pixels from the screen centre, so the two expected
    // positions can be told apart.
    principal->setGeometry(20, 20, 560, 420);
    const QPoint centroPrincipal = principal->geometry().center();
    QVERIFY((centroPrincipal - centroDePantalla()).manhattanLength() > 100);
    // The "oculta" window is registered but never shown. The "destruida" window is registered and
    // then deleted, so the box must not centre on a window that no longer exists.
    if (ventana != QStringLiteral("oculta")) {
        principal->show();
        QVERIFY(QTest::qWaitForWindowExposed(principal));
    }
    if (ventana != QStringLiteral("ninguna")) Mensajes::establecerVentanaPrincipal(principal);
    if (ventana == QStringLiteral("destruida")) {
        delete principal;
        principal = nullptr;
    }

    QPoint centro;
    Conductor conductor([&](QWidget* w) {
        centro = w->frameGeometry().center();
        w->close();
    });
    MensajeError(QStringLiteral("No se encontró la base de datos"));
    // For the destroyed row principal is already null, and deleting null does nothing.
    delete principal;

    QVERIFY(conductor.seAbrio());
    const QPoint esperado = sobreLaVentana ? centroPrincipal : centroDePantalla();
    // A tolerance of 4 pixels absorbs rounding between the frame and the computed centre.
    QVERIFY2((centro - esperado).manhattanLength() <= 4,
             qPrintable(QStringLiteral("centre (%1,%2), expected (%3,%4)")
                            .arg(centro.x())
                            .arg(centro.y())
                            .arg(esperado.x())
                            .arg(esperado.y())));
}

// The main window may go away while a confirmation is open over it (a timer keeps
// running during the dialog): the call must come back with "no" instead of crashing.
void TstMensajes::ventanaDestruidaConLaCajaAbierta() {
    auto* principal = new QWidget;
    principal->resize(400, 300);
    principal->show();
    QVERIFY(QTest::qWaitForWindowExposed(principal));
    Mensajes::establecerVentanaPrincipal(principal);

    QPointer<QWidget> guardia(principal);
    // The main window is deleted from inside the confirmation's loop. The call must still return,
    // answering false, and its dialog must be released.
    Conductor conductor([principal](QWidget*) { delete principal; });

    QCOMPARE(MensajeConfirmacion(QStringLiteral("¿Desea salir?")), false);
    QVERIFY(conductor.seAbrio());
    // The guard confirms the window really was deleted during the call.
    QVERIFY(guardia.isNull());
    QVERIFY(conductor.liberada());

    // With the window gone the next message is centred on the screen.
    QPoint centro;
    Conductor otro([&](QWidget* w) {
        centro = w->frameGeometry().center();
        w->close();
    });
    MensajeInformacion(QStringLiteral("Listo"));
    QVERIFY(otro.seAbrio());
    QVERIFY((centro - centroDePantalla()).manhattanLength() <= 4);
}

void TstMensajes::textoLargoSeAjusta() {
    QString largo;
    // Twelve copies of a long sentence give a text far wider than any screen. The trailing space
    // is trimmed, so the label must show this exact text.
    for (int i = 0; i < 12; ++i)
        largo += QStringLiteral("El separador decimal del sistema no es el punto y se cambiará "
                                "mientras el programa esté abierto. ");
    largo = largo.trimmed();

    QRect marco;
    int alturaEtiqueta = 0, alturaLinea = 0;
    QString textoVisto;
    Conductor conductor([&](QWidget* w) {
        auto* caja = qobject_cast<QMessageBox*>(w);
        if (!caja) return;
        marco = caja->frameGeometry();
        if (QLabel* l = etiquetaDelTexto(caja)) {
            textoVisto = l->text();
            alturaEtiqueta = l->height();
            alturaLinea = l->fontMetrics().height();
        }
        caja->close();
    });
    MensajeInformacion(largo);

    QVERIFY(conductor.seAbrio());
    QCOMPARE(textoVisto, largo);
    QVERIFY2(QGuiApplication::primaryScreen()->availableGeometry().contains(marco),
             "the dialog must fit on the screen");
    // A label at least three font lines tall means the text wrapped instead of widening the box.
    QVERIFY2(alturaEtiqueta >= 3 * alturaLinea, "the text must wrap over several lines");
}

void TstMensajes::respondedorGrabaYResponde_data() {
    QTest::addColumn<Tipo>("tipo");
    QTest::addColumn<QString>("titulo");
    QTest::addColumn<bool>("respuestaDada");
    QTest::addColumn<bool>("respuesta");

    QTest::newRow("confirmación respondida sí")
        << Tipo::Confirmacion << QStringLiteral("Confirmación") << true << true;
    QTest::newRow("confirmación respondida no")
        << Tipo::Confirmacion << QStringLiteral("Confirmación") << false << false;
    QTest::newRow("error") << Tipo::Error << QStringLiteral("Error") << true << false;
    QTest::newRow("información") << Tipo::Informacion << QStringLiteral("Información") << true
                                 << false;
}

void TstMensajes::respondedorGrabaYResponde() {
    QFETCH(Tipo, tipo);
    QFETCH(QString, titulo);
    QFETCH(bool, respuestaDada);
    QFETCH(bool, respuesta);

    // A dialog shown despite the responder would be found and closed here.
    Conductor conductor([](QWidget* w) { w->close(); });
    MensajesGrabados grabados;
    // respuestaDada is what the recorder answers. Only a confirmation passes it back, and error
    // and information calls return false regardless.
    grabados.responder(respuestaDada);
    const QString texto = QStringLiteral("Análisis guardado");

    QCOMPARE(llamar(tipo, texto), respuesta);
    QCoreApplication::processEvents();

    QVERIFY(!conductor.seAbrio());
    QCOMPARE(grabados.mensajes().size(), 1);
    const Mensaje& m = grabados.mensajes().first();
    QVERIFY(m.tipo == tipo);
    QCOMPARE(m.titulo, titulo);
    QCOMPARE(m.texto, texto);
}

void TstMensajes::respondedorSeRestaura() {
    int llamadasPrimero = 0;
    // The first install returns an empty previous responder, since cleanup has cleared it.
    QVERIFY(!Mensajes::instalarRespondedor([&](const Mensaje&) {
        ++llamadasPrimero;
        return false;
    }));
    Mensajes::Respondedor anterior =
        Mensajes::instalarRespondedor([](const Mensaje&) { return true; });
    QVERIFY(anterior);
    // Calling the returned previous responder directly runs the first lambda; it answers false and
    // counts the call.
    QCOMPARE(anterior(Mensaje{Tipo::Error, {}, {}}), false);
    QCOMPARE(llamadasPrimero, 1);
    // The new responder answers true without ever reaching the first one, so the count stays at 1.
    QVERIFY(MensajeConfirmacion(QStringLiteral("a")));
    QCOMPARE(llamadasPrimero, 1);
    // Putting the first responder back makes it answer again: "b" gets false and the count becomes
    // 2.
    Mensajes::instalarRespondedor(std::move(anterior));
    QVERIFY(!MensajeConfirmacion(QStringLiteral("b")));
    QCOMPARE(llamadasPrimero, 2);
    Mensajes::instalarRespondedor({});

    {
        // Recorders nest. The inner one takes the messages while it lives, and when it goes the
        // outer one is in force again, having recorded none of the inner messages.
        MensajesGrabados exterior;
        {
            MensajesGrabados interior;
            interior.responder(false);
            QVERIFY(!MensajeConfirmacion(QStringLiteral("interior")));
            QCOMPARE(interior.mensajes().size(), 1);
        }
        QVERIFY(exterior.mensajes().isEmpty());
        // The outer recorder was never given an answer, and it answers a confirmation with true.
        QVERIFY(MensajeConfirmacion(QStringLiteral("exterior")));
        QCOMPARE(exterior.mensajes().size(), 1);
        QCOMPARE(exterior.mensajes().first().texto, QStringLiteral("exterior"));
    }

    // With the last recorder gone the real dialog is back.
    Conductor conductor([](QWidget* w) {
        if (auto* caja = qobject_cast<QMessageBox*>(w))
            if (QAbstractButton* si = botonConTexto(caja, QStringLiteral("&Sí"))) si->click();
    });
    QVERIFY(MensajeConfirmacion(QStringLiteral("real")));
    QVERIFY(conductor.seAbrio());
}

void TstMensajes::acercaDe() {
    QString nombre, titulo;
    QStringList textos;
    bool modal = false, tamanoFijo = false;
    Conductor conductor([&](QWidget* w) {
        auto* dialogo = qobject_cast<TfrmAcercaDe*>(w);
        if (!dialogo) return;
        nombre = dialogo->objectName();
        titulo = dialogo->windowTitle();
        modal = dialogo->isModal();
        // A fixed size means the minimum and maximum sizes are equal and the current size matches
        // them.
        tamanoFijo = dialogo->minimumSize() == dialogo->maximumSize() &&
                     dialogo->size() == dialogo->minimumSize();
        for (QLabel* l : dialogo->findChildren<QLabel*>())
            textos << l->text();
        for (QPushButton* b : dialogo->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("&Aceptar")) b->click();
    });

    mostrarAcercaDe(nullptr);

    QVERIFY(conductor.seAbrio());
    QVERIFY2(!conductor.quedoAbierta(), "\"&Aceptar\" must close the About box");
    QVERIFY(conductor.liberada());
    QCOMPARE(nombre, QStringLiteral("frmAcercaDe"));
    QCOMPARE(titulo, QStringLiteral("Acerca de..."));
    QVERIFY(modal);
    QVERIFY(tamanoFijo);
    const QString todo = textos.join(u'\n');
    QVERIFY2(todo.contains(QStringLiteral("Dictagro V8")), qPrintable(todo));
    // DICTAGRO_VERSION is expanded inside QStringLiteral, so it must be defined as a string
    // literal for this test to build.
    QVERIFY2(todo.contains(QStringLiteral(DICTAGRO_VERSION)), qPrintable(todo));
}

QTEST_MAIN(TstMensajes)
#include "tst_mensajes.moc"
