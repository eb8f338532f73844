// The main window driven as a user drives it: keystrokes in, shown texts out.

#include "LocaleUnderTest.h"
#include "MensajesGrabados.h"
#include "common/Apariencia.h"
#include "common/CampoNumerico.h"
#include "mainwindow/GraficoAportes.h"
#include "mainwindow/UFormulador.h"

#include <QAction>
#include <QBarSet>
#include <QCheckBox>
#include <QDateEdit>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

namespace {

QString Mostrado(TfrmFormulador& w, const char* nombre) {
    auto* c = w.findChild<CampoNumerico*>(QLatin1String(nombre));
    if (!c) qFatal("no field %s", nombre);
    return c->textoMostrado();
}

// Every output's held number and shown text.
QStringList Salidas(TfrmFormulador& w) {
    QStringList r;
    for (const CampoSalida& s : Campos::salidas()) {
        CampoNumerico* c = w.campo(s.id);
        // Joining the held number and the shown text with '|' makes two windows compare equal only
        // if both the values and their formatting match.
        r << c->text() + QLatin1Char('|') + c->textoMostrado();
    }
    return r;
}

// A soil value's row of the panel: "value|level|colour", colour "verde" for
// the level wanted, "rosado" for another, "" without a value.
QString FilaSuelo(TfrmFormulador& w, const QString& clave) {
    auto* valor = w.findChild<QLabel*>(QStringLiteral("lblSuelo_") + clave);
    auto* nivel = w.findChild<QLabel*>(QStringLiteral("lblNivel_") + clave);
    if (!valor || !nivel) qFatal("no soil row %s", qPrintable(clave));
    // The alpha byte is masked off so only the RGB of the level label's background is compared
    // with the theme colours.
    const QRgb fondo = nivel->palette().color(QPalette::Window).rgb() & 0xFFFFFF;
    // Any other background, such as the one left when there is no value, gives an empty colour
    // column.
    const QString color = fondo == *Campos::rgb(Color::VerdeClaro) ? QStringLiteral("verde")
                          : fondo == *Campos::rgb(Color::Rosado)   ? QStringLiteral("rosado")
                                                                   : QString();
    return valor->text() + QLatin1Char('|') + nivel->text() + QLatin1Char('|') + color;
}

} // namespace

// Each test gets a new MensajesGrabados and then a new shown, active main window, made in init and
// destroyed in cleanup.
class TstFormulador : public QObject {
    Q_OBJECT
    std::unique_ptr<TfrmFormulador> w;
    // Holds the messages the window shows, with their type and text, and the answer set by
    // responder; made before the window in init.
    std::unique_ptr<MensajesGrabados> mensajes;

    CampoNumerico* campo(Entrada e) { return w->campo(e); }

    // Puts the cursor at the end of an input's text, as a click would.
    void enfocar(Entrada e) {
        campo(e)->setFocus();
        campo(e)->end(false);
        // Focus is only real in an active window, which init ensures; otherwise this check fails.
        QVERIFY(campo(e)->hasFocus());
    }

private slots:
    // Run once for the whole suite: the shown texts, fonts and colours compared below depend on
    // the locale and the applied appearance.
    void initTestCase() {
        verifyLocaleUnderTest();
        aplicarApariencia(*qApp);
    }

    void init() {
        mensajes = std::make_unique<MensajesGrabados>();
        w = std::make_unique<TfrmFormulador>();
        w->show();
        // Keystrokes and focus reach the window only once it is exposed and then active, hence
        // both waits.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
    }
    void cleanup() {
        // Turned off before destruction so no exit confirmation is involved when the window goes.
        w->confirmarSalida = false;
        w.reset();
        mensajes.reset();
    }

    void ventana() {
        QCOMPARE(w->windowTitle(), QStringLiteral("NORVEDA - Dictagro V8"));
        QCOMPARE(w->minimumSize(), QSize(800, 575));
        // The soil panel is shown beside the form and can be hidden from the
        // toolbar; then the form fits its minimum size: nothing is pushed out
        // of it.
        auto* suelo = w->findChild<QAction*>(QStringLiteral("ALInterpretacionSuelo"));
        auto* panel = w->findChild<QWidget*>(QStringLiteral("pnlInterpretacionSuelo"));
        QVERIFY(suelo && panel);
        QVERIFY(suelo->isChecked());
        QVERIFY(panel->isVisible());
        // With the soil panel shown, the height already fits the 575 minimum.
        QVERIFY(w->minimumSizeHint().height() <= 575);
        suelo->trigger();
        QVERIFY(!panel->isVisible());
        QTRY_VERIFY(w->minimumSizeHint().width() <= 800); // once the layout has followed
        QVERIFY(w->minimumSizeHint().height() <= 575);
        suelo->trigger();
        QVERIFY(panel->isVisible());
        // The sampling date starts as today.
        QCOMPARE(w->findChild<QDateEdit*>(QStringLiteral("cxdeFechaMuestreo"))->date(),
                 QDate::currentDate());
        // Every input and output that Campos lists has a CampoNumerico with that object name.
        for (const CampoEntrada& c : Campos::entradas())
            QVERIFY2(
                w->findChild<CampoNumerico*>(QString::fromUtf8(c.nombre.data(), c.nombre.size())),
                c.nombre.data());
        for (const CampoSalida& c : Campos::salidas()) {
            auto* s =
                w->findChild<CampoNumerico*>(QString::fromUtf8(c.nombre.data(), c.nombre.size()));
            QVERIFY2(s, c.nombre.data());
            // Outputs never take focus, so tabbing skips them.
            QCOMPARE(s->focusPolicy(), Qt::NoFocus);
        }
    }

    // When shown the window recalculates once: the defaults' figures, with
    // the display formats and "," / "." whatever the locale.
    void muestraLasCifrasDeLosValoresPorDefecto_data() {
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("mostrado");
        // Rows cover the display formats: whole numbers, one or two decimals, signed values and
        // percentages.
        QTest::newRow("production")
            << QStringLiteral("cxceIntProduccion_FaHa") << QStringLiteral("40");
        QTest::newRow("acidity") << QStringLiteral("cxceIntRA_Acidez") << QStringLiteral("0.00");
        QTest::newRow("formula N")
            << QStringLiteral("cxceIntFC_Nitrogeno") << QStringLiteral("0.0");
        QTest::newRow("extraction P2O5")
            << QStringLiteral("cxceIntEC_P2O5") << QStringLiteral("9.3");
        QTest::newRow("N required")
            << QStringLiteral("cxceIntNR_Nitrogeno") << QStringLiteral("210.0");
        QTest::newRow("B required") << QStringLiteral("cxceIntNR_B2O3") << QStringLiteral("2.48");
        QTest::newRow("difference B") << QStringLiteral("cxceIntNR_D_B2O3") << QStringLiteral("-2");
        QTest::newRow("nitrate kg")
            << QStringLiteral("cxceIntFRNA_KgHa_K2O") << QStringLiteral("627");
        QTest::newRow("nitrate sacks")
            << QStringLiteral("cxceIntFRNA_ScHa_Promedio") << QStringLiteral("13.9");
        QTest::newRow("percentage")
            << QStringLiteral("cxceIntNR_Dif_MgO") << QStringLiteral("-100%");
        QTest::newRow("lime") << QStringLiteral("cxceIntKgCaCO3_Ha") << QStringLiteral("0.0");
    }
    void muestraLasCifrasDeLosValoresPorDefecto() {
        QFETCH(QString, campo);
        QFETCH(QString, mostrado);
        // Object names are ASCII, so toLatin1 yields the char pointer Mostrado expects.
        QCOMPARE(Mostrado(*w, campo.toLatin1().constData()), mostrado);
    }

    // Clears production and types 1, 2, 5 (one recalculation each, for 1, 12 and 125). A second
    // window then gets 125 directly, and the outputs of both windows must match.
    void tecleoRecalculaEnCadaTecla() {
        QSignalSpy recalculos(w.get(), &TfrmFormulador::recalculado);
        enfocar(Entrada::Produccion_FaHa);
        campo(Entrada::Produccion_FaHa)->selectAll();
        QTest::keyClick(campo(Entrada::Produccion_FaHa), Qt::Key_Delete);
        // Cleared after the Delete so only the three digit keys are counted.
        recalculos.clear();
        QTest::keyClicks(campo(Entrada::Produccion_FaHa), QStringLiteral("125"));
        QCOMPARE(recalculos.count(), 3);
        QCOMPARE(campo(Entrada::Produccion_FaHa)->valor(), 125.0);
        const QStringList tecleado = Salidas(*w);

        // directo gets the value without typing, so equal outputs prove typing affects the result
        // only through the value.
        TfrmFormulador directo;
        directo.show();
        directo.campo(Entrada::Produccion_FaHa)->setValor(125);
        QCOMPARE(Salidas(directo), tecleado);
        // Its exit confirmation is disabled before it leaves scope.
        directo.confirmarSalida = false;
        // With production 125, N required shows 350.0, against 210.0 at the default 40.
        QCOMPARE(Mostrado(*w, "cxceIntNR_Nitrogeno"), QStringLiteral("350.0"));
        QCOMPARE(Mostrado(*w, "cxceIntKgCaCO3_Ha"), QStringLiteral("0.0"));
    }

    void reglasDeTecleo_data() {
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("teclas");
        QTest::addColumn<QString>("texto");
        // How many keystrokes the field refuses; each refusal emits CampoNumerico::rechazado once.
        QTest::addColumn<int>("rechazos");
        // A typed ',' is stored as '.'.
        QTest::newRow("comma as decimal separator")
            << QStringLiteral("cxceIntRA_Potasio") << QStringLiteral("0,35")
            << QStringLiteral("0.35") << 0;
        QTest::newRow("point as decimal separator")
            << QStringLiteral("cxceIntRA_Potasio") << QStringLiteral("0.35")
            << QStringLiteral("0.35") << 0;
        // Potassium keeps two decimals, so the third digit is refused.
        QTest::newRow("third decimal refused")
            << QStringLiteral("cxceIntRA_Potasio") << QStringLiteral("0.355")
            << QStringLiteral("0.35") << 1;
        // Production accepts the separator but refuses the digit after it, leaving "45.".
        QTest::newRow("separator in production, no digit after it")
            << QStringLiteral("cxceIntProduccion_FaHa") << QStringLiteral("45,5")
            << QStringLiteral("45.") << 1;
        QTest::newRow("letters refused") << QStringLiteral("cxceIntRA_Calcio")
                                         << QStringLiteral("1a2") << QStringLiteral("12") << 1;
        // Both the second '.' and the '3' after it are refused, leaving "1.2".
        QTest::newRow("second separator refused")
            << QStringLiteral("cxceIntRA_Fosforo") << QStringLiteral("1.2.3")
            << QStringLiteral("1.2") << 2;
        QTest::newRow("minus sign refused: no input is negative")
            << QStringLiteral("cxceIntRA_Magnesio") << QStringLiteral("-1.5")
            << QStringLiteral("1.5") << 1;
        QTest::newRow("negative production refused")
            << QStringLiteral("cxceIntProduccion_FaHa") << QStringLiteral("-45")
            << QStringLiteral("45") << 1;
    }
    // The field is emptied before the spy exists, so only refusals among the row's keys are
    // counted.
    void reglasDeTecleo() {
        QFETCH(QString, campo);
        QFETCH(QString, teclas);
        QFETCH(QString, texto);
        QFETCH(int, rechazos);
        auto* c = w->findChild<CampoNumerico*>(campo);
        c->setFocus();
        c->selectAll();
        QTest::keyClick(c, Qt::Key_Delete);
        QSignalSpy rechazados(c, &CampoNumerico::rechazado);
        QTest::keyClicks(c, teclas);
        QCOMPARE(c->text(), texto);
        QCOMPARE(rechazados.count(), rechazos);
    }

    // With FC K2O at 15 the output shows 1,667 (',' groups thousands); after the input is emptied
    // it shows 0.
    void unaEntradaVaciaCuentaComoCero() {
        campo(Entrada::FC_K2O)->setValor(15);
        QCOMPARE(Mostrado(*w, "cxceIntFRFC_KgHa_K2O"), QStringLiteral("1,667"));
        enfocar(Entrada::FC_K2O);
        campo(Entrada::FC_K2O)->selectAll();
        QTest::keyClick(campo(Entrada::FC_K2O), Qt::Key_Delete);
        QCOMPARE(campo(Entrada::FC_K2O)->text(), QString());
        QCOMPARE(Mostrado(*w, "cxceIntFRFC_KgHa_K2O"), QStringLiteral("0"));
    }

    // A value written by another part of the program keeps all its digits.
    void valorEscritoConservaSusDigitos() {
        campo(Entrada::RA_Potasio)->setValor(0.123456789);
        QCOMPARE(campo(Entrada::RA_Potasio)->text(), QStringLiteral("0.123456789"));
        // The recalculation model also receives the full text, not the rounded display.
        QCOMPARE(w->recalculo().textoValor(TextoValor::K), std::string("0.123456789"));
        // Only the shown text is rounded, to two decimals here.
        QCOMPARE(campo(Entrada::RA_Potasio)->textoMostrado(), QStringLiteral("0.12"));
    }

    // Enter moves focus in form order, also onto the check box and buttons. The adicionales row
    // first shows the extra elements so that the Fe input can take focus.
    void enterPasaAlSiguiente_data() {
        QTest::addColumn<QString>("desde");
        QTest::addColumn<bool>("adicionales");
        QTest::addColumn<QString>("hacia");
        QTest::newRow("production to acidity") << QStringLiteral("cxceIntProduccion_FaHa") << false
                                               << QStringLiteral("cxceIntRA_Acidez");
        QTest::newRow("Mg to formula N") << QStringLiteral("cxceIntRA_Magnesio") << false
                                         << QStringLiteral("cxceIntFC_Nitrogeno");
        QTest::newRow("B to Con Urea")
            << QStringLiteral("cxceIntFC_B2O3") << false << QStringLiteral("dxchkRelleno");
        QTest::newRow("PRNT to sack FC")
            << QStringLiteral("cxceIntPRNT") << false << QStringLiteral("cxceIntFC_Sc_Kg");
        QTest::newRow("last sack to Generar Fórmulas")
            << QStringLiteral("cxceIntCaCO3_Sc_Kg") << false
            << QStringLiteral("btnGenerarFormulas");
        QTest::newRow("Fe to the check box")
            << QStringLiteral("cxceIntRA_Fe") << true << QStringLiteral("dxChElementosAdicionales");
    }
    // Enter only moves focus: it changes no text and starts no recalculation.
    void enterPasaAlSiguiente() {
        QFETCH(QString, desde);
        QFETCH(bool, adicionales);
        QFETCH(QString, hacia);
        // The Fe input sits on the extra-elements panel, hidden until the check box is clicked.
        if (adicionales) {
            auto* chk = w->findChild<QCheckBox*>(QStringLiteral("dxChElementosAdicionales"));
            QTest::mouseClick(chk, Qt::LeftButton);
        }
        auto* c = w->findChild<CampoNumerico*>(desde);
        c->setFocus();
        const QString antes = c->text();
        QSignalSpy recalculos(w.get(), &TfrmFormulador::recalculado);
        QTest::keyClick(c, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget()->objectName(), hacia);
        QCOMPARE(c->text(), antes);
        QCOMPARE(recalculos.count(), 0);
    }

    // Hiding the extra-elements panel keeps its values: Zn and pH survive unchecking and are shown
    // again after rechecking.
    void elementosAdicionales() {
        auto* chk = w->findChild<QCheckBox*>(QStringLiteral("dxChElementosAdicionales"));
        auto* pnl = w->findChild<QWidget*>(QStringLiteral("pnlElementosAdicionales"));
        QVERIFY(!chk->isChecked());
        QVERIFY(!pnl->isVisible());
        QTest::mouseClick(chk, Qt::LeftButton);
        QVERIFY(pnl->isVisible());
        campo(Entrada::RA_Zn)->setValor(3.5);
        campo(Entrada::RA_pH)->setValor(5.6);
        QTest::mouseClick(chk, Qt::LeftButton);
        QVERIFY(!pnl->isVisible());
        QCOMPARE(campo(Entrada::RA_Zn)->valor(), 3.5);
        QCOMPARE(campo(Entrada::RA_pH)->valor(), 5.6);
        QTest::mouseClick(chk, Qt::LeftButton);
        QCOMPARE(campo(Entrada::RA_Zn)->textoMostrado(), QStringLiteral("3.5"));
    }

    void limpiarDatos() {
        const QStringList porDefecto = Salidas(*w);
        auto* lote = w->findChild<QLineEdit*>(QStringLiteral("cxteLote"));
        auto* propietario = w->findChild<QLineEdit*>(QStringLiteral("cxtePropietario"));
        auto* provincia = w->findChild<QLineEdit*>(QStringLiteral("cxteProvincia"));
        auto* fecha = w->findChild<QDateEdit*>(QStringLiteral("cxdeFechaMuestreo"));
        QTest::keyClicks(lote, QStringLiteral("l-7"));
        QTest::keyClicks(propietario, QStringLiteral("san juan"));
        QTest::keyClicks(provincia, QStringLiteral("cartago"));
        // The owner field stores what is typed in upper case.
        QCOMPARE(propietario->text(), QStringLiteral("SAN JUAN"));
        fecha->setDate(QDate(2020, 1, 2));
        auto* chk = w->findChild<QCheckBox*>(QStringLiteral("dxChElementosAdicionales"));
        QTest::mouseClick(chk, Qt::LeftButton);
        for (const CampoEntrada& c : Campos::entradas())
            campo(c.id)->setValor(c.defecto + 7);
        QVERIFY(Salidas(*w) != porDefecto);

        // Clearing empties the text fields, sets the date to today and restores every input's
        // default, so the outputs equal the default ones; focus goes to the lot field.
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("btnLimpiarDatos")),
                          Qt::LeftButton);
        QCOMPARE(lote->text(), QString());
        QCOMPARE(propietario->text(), QString());
        QCOMPARE(provincia->text(), QString());
        QCOMPARE(fecha->date(), QDate::currentDate());
        for (const CampoEntrada& c : Campos::entradas())
            QCOMPARE(campo(c.id)->valor(), c.defecto);
        QCOMPARE(Salidas(*w), porDefecto);
        QCOMPARE(QApplication::focusWidget(), lote);
        QVERIFY(chk->isChecked()); // the check boxes are not touched
    }

    // The report is shown modally; its action stays off until it closes.
    void vistaPrevia() {
        auto* accion = w->findChild<QAction*>(QStringLiteral("ALVistaPrevia"));
        QVERIFY(accion);
        bool apagadaDurante = false;
        QString titulo;
        // The report is modal, so trigger() returns only once it closes. This zero timer runs
        // inside the modal's event loop: it records the title and the action's state, then closes
        // the report.
        QTimer::singleShot(0, [&] {
            QWidget* vista = QApplication::activeModalWidget();
            // With no modal widget up, nothing is recorded and the title check below fails.
            if (!vista) return;
            titulo = vista->windowTitle();
            apagadaDurante = !accion->isEnabled();
            vista->close();
        });
        accion->trigger();
        QCOMPARE(titulo, QStringLiteral("Vista Previa"));
        QVERIFY(apagadaDurante);
        QVERIFY(accion->isEnabled());
        // No message was shown while the report was open.
        QVERIFY(mensajes->mensajes().isEmpty());
    }

    // "A&yuda" and F1 open the manual at its contents.
    void ayuda() {
        auto* accion = w->findChild<QAction*>(QStringLiteral("ALAyuda"));
        QVERIFY(accion);
        QCOMPARE(accion->shortcut(), QKeySequence(Qt::Key_F1));
        // F1 is sent to the main window itself; the viewer is then found among top-level windows
        // by object name and visibility.
        QTest::keyClick(w.get(), Qt::Key_F1);
        QWidget* visor = nullptr;
        for (QWidget* v : QApplication::topLevelWidgets())
            if (v->objectName() == QStringLiteral("frmAyuda") && v->isVisible()) visor = v;
        QVERIFY(visor);
        visor->close();
    }

    void salirPreguntaPrimero() {
        // Sets the answer the next confirmations get: "no" keeps the window open after exactly one
        // question, and "yes" lets close succeed after a second one.
        mensajes->responder(false);
        QVERIFY(!w->close());
        QVERIFY(w->isVisible());
        QCOMPARE(mensajes->mensajes().size(), 1);
        QCOMPARE(mensajes->mensajes()[0].tipo, Mensajes::Tipo::Confirmacion);
        QCOMPARE(mensajes->mensajes()[0].texto, QStringLiteral("Desea Salir del Sistema?"));
        mensajes->responder(true);
        QVERIFY(w->close());
        QCOMPARE(mensajes->mensajes().size(), 2);
    }

    // A number wider than its field is shown whole in a smaller font, or,
    // past the smallest, cut at the left with "…" and whole in its tooltip:
    // never cut without a sign.
    void numerosGrandesNoSeCortan_data() {
        // Both production sizes make at least one output need a smaller font, which reducidos
        // checks below.
        QTest::addColumn<double>("produccion");
        QTest::newRow("millions of fanegas") << 9999999.0;
        QTest::newRow("absurdly large") << 9.99e13;
    }
    void numerosGrandesNoSeCortan() {
        QFETCH(double, produccion);
        w->campo(Entrada::Produccion_FaHa)->setValor(produccion);
        w->campo(Entrada::FC_K2O)->setValor(0.1);
        int reducidos = 0;
        for (const CampoSalida& s : Campos::salidas()) {
            CampoNumerico* c = w->campo(s.id);
            c->grab(); // paints it, which also sets its tooltip
            const TextoAjustado t = c->textoAjustado();
            const QString completo = c->textoMostrado();
            // A fitting text equals the shown text and has no tooltip. A cut one is '…' followed
            // by the end of the shown text, with the whole text as its tooltip.
            if (t.completo) {
                QCOMPARE(t.texto, completo);
                QVERIFY(c->toolTip().isEmpty());
            } else {
                QVERIFY2(t.texto.startsWith(u'…'), qPrintable(t.texto));
                QVERIFY(completo.endsWith(t.texto.mid(1)));
                QCOMPARE(c->toolTip(), completo);
            }
            // Counts outputs whose fitted font is smaller than the field's own font.
            if (t.fuente.pointSizeF() < c->font().pointSizeF()) ++reducidos;
        }
        QVERIFY(reducidos > 0);
        // A short number keeps the field's own font.
        const TextoAjustado corto = w->campo(Salida::NR_B2O3)->textoAjustado();
        QVERIFY(corto.completo);
        QCOMPARE(corto.fuente.pointSizeF(), w->campo(Salida::NR_B2O3)->font().pointSizeF());
    }

    // With the production emptied, the requirement of P2O5 is 0: its
    // percentage shows 0 % like the rest of that column, not the previous value.
    void porcentajesSinProduccion() {
        // Values that make the P2O5 difference show something other than 0% first, so the later 0%
        // shows a change.
        for (const auto& [e, v] : {std::pair{Entrada::FC_Nitrogeno, 18.0},
                                   {Entrada::FC_P2O5, 5.0},
                                   {Entrada::FC_K2O, 15.0},
                                   {Entrada::FC_MgO, 6.0},
                                   {Entrada::RA_Fosforo, 10.0}})
            w->campo(e)->setValor(v);
        QVERIFY(w->campo(Salida::NR_Dif_P2O5)->textoMostrado() != QStringLiteral("0%"));
        // The emptied production counts as zero.
        w->campo(Entrada::Produccion_FaHa)->clear();
        QCOMPARE(w->campo(Salida::NR_P2O5)->valor(), 0.0);
        QCOMPARE(w->campo(Salida::NR_Dif_P2O5)->textoMostrado(), QStringLiteral("0%"));
        QCOMPARE(w->campo(Salida::NR_Dif_K2O)->textoMostrado(), QStringLiteral("-21%"));
    }

    // Past the smallest font, the text is cut at the left with the mark.
    void ajusteMasAllaDelMinimo() {
        QFont f = w->font();
        f.setPointSizeF(9);
        const QString numero = QStringLiteral("123,456,789,012.5");
        // 30 pixels cannot hold this number at any allowed size, so it must be cut; 400 pixels
        // keep it whole at the given 9 points.
        const TextoAjustado t = ajustarTexto(numero, f, 30);
        QVERIFY(!t.completo);
        QVERIFY2(t.texto.startsWith(u'…') && numero.endsWith(t.texto.mid(1)), qPrintable(t.texto));
        // The cut text fits the width in the font that was chosen for it.
        QVERIFY(QFontMetrics(t.fuente).horizontalAdvance(t.texto) <= 30);
        QVERIFY(t.fuente.pointSizeF() < 9);
        const TextoAjustado holgado = ajustarTexto(numero, f, 400);
        QVERIFY(holgado.completo);
        QCOMPARE(holgado.fuente.pointSizeF(), 9.0);
    }

    // The soil values show their units beside them.
    void unidadesVisibles() {
        QStringList textos;
        for (const QLabel* l : w->findChildren<QLabel*>())
            textos << l->text();
        QCOMPARE(textos.count(QStringLiteral("cmol(+)/L")), 4);
        QCOMPARE(textos.count(QStringLiteral("mg/L")), 5); // P and the four micronutrients
    }

    // The soil panel follows each keystroke: the value as shown, its level
    // and whether it is the one wanted; a ratio without divisor is "—".
    void panelSuelo_data() {
        QTest::addColumn<QStringList>("tecleo"); // "component=text" typed in order
        QTest::addColumn<QString>("clave");
        QTest::addColumn<QString>("fila");
        // With nothing typed, pH reads 0.00, rated Ácido in pink; Ca/K has no divisor, so its
        // value and level are "—" with no colour.
        QTest::newRow("nothing typed: pH")
            << QStringList() << QStringLiteral("pH") << QStringLiteral("0.00|Ácido|rosado");
        QTest::newRow("nothing typed: Ca/K")
            << QStringList() << QStringLiteral("Ca_K") << QStringLiteral("—|—|");
        // K at 0.2 is rated Medio, the level wanted, so it is green.
        QTest::newRow("K at its critical level")
            << QStringList{QStringLiteral("cxceIntRA_Potasio=0.2")} << QStringLiteral("K")
            << QStringLiteral("0.20|Medio|verde");
        QTest::newRow("K half typed, below it")
            << QStringList{QStringLiteral("cxceIntRA_Potasio=0.1")} << QStringLiteral("K")
            << QStringLiteral("0.10|Bajo|rosado");
        QTest::newRow("acidity high")
            << QStringList{QStringLiteral("cxceIntRA_Acidez=0.75")} << QStringLiteral("Acidez")
            << QStringLiteral("0.75|Alta|rosado");
        // Ca 6 over K 0.4 gives 15.0, rated Adecuado.
        QTest::newRow("a ratio once both are typed")
            << QStringList{QStringLiteral("cxceIntRA_Calcio=6"),
                           QStringLiteral("cxceIntRA_Potasio=0.4")}
            << QStringLiteral("Ca_K") << QStringLiteral("15.0|Adecuado|verde");
        QTest::newRow("saturation")
            << QStringList{QStringLiteral("cxceIntRA_Acidez=1"),
                           QStringLiteral("cxceIntRA_Calcio=3")}
            << QStringLiteral("SatAcidez") << QStringLiteral("25.0|Alta|rosado");
        QTest::newRow("an additional element")
            << QStringList{QStringLiteral("cxceIntRA_Fe=150")} << QStringLiteral("Fe")
            << QStringLiteral("150.0|Alto|rosado");
    }
    void panelSuelo() {
        QFETCH(QStringList, tecleo);
        QFETCH(QString, clave);
        QFETCH(QString, fila);
        // Shows the extra elements, unchecked in a fresh window, so the Fe input can be focused
        // and typed into.
        w->findChild<QCheckBox*>(QStringLiteral("dxChElementosAdicionales"))->click();
        for (const QString& t : tecleo) {
            const QStringList partes = t.split(QLatin1Char('='));
            // The text before '=' is an input's object name; the text after it is typed once that
            // field is emptied.
            const Entrada e = *Campos::buscarEntrada(partes[0].toStdString());
            enfocar(e);
            campo(e)->selectAll();
            QTest::keyClick(campo(e), Qt::Key_Delete);
            QTest::keyClicks(campo(e), partes[1]);
        }
        QCOMPARE(FilaSuelo(*w, clave), fila);
        // The panel shows what the window's model rates, nothing older.
        const Interpretacion& suelo = w->interpretacionSuelo();
        const auto id = *NivelesSuelo::buscar(clave.toStdString());
        // The model's level text at the soil key's index must equal the row's middle column.
        QCOMPARE(QString::fromUtf8(suelo[int(id)].texto().data()), fila.section(u'|', 1, 1));
    }

    // The chart of supplied against required follows the keystrokes: each
    // bar holds the figure the balance shows for its nutrient and dose.
    // The chart is redrawn once typing pauses, or when its page is shown.
    void graficoAportes_data() {
        QTest::addColumn<bool>("mostrado");
        QTest::newRow("shown while typing") << true;
        QTest::newRow("shown after typing") << false;
    }
    void graficoAportes() {
        QFETCH(bool, mostrado);
        auto* g = w->findChild<GraficoAportes*>(QStringLiteral("grfAportes"));
        auto* paginas = w->findChild<QTabWidget*>(QStringLiteral("pgcInterpretacion"));
        QVERIFY(g && paginas);
        // In the first row the chart page is visible while typing, so it redraws after the pause;
        // QTRY waits for that.
        if (mostrado) paginas->setCurrentWidget(g);
        enfocar(Entrada::FC_K2O);
        campo(Entrada::FC_K2O)->selectAll();
        QTest::keyClick(campo(Entrada::FC_K2O), Qt::Key_Delete);
        QTest::keyClicks(campo(Entrada::FC_K2O), QStringLiteral("15"));
        // The chart is checked against the outputs' held text, parsed as double.
        const double k2o = w->campo(Salida::NR_OK2O_K2O)->text().toDouble();
        QVERIFY(k2o > 0);
        if (mostrado) {
            QTRY_COMPARE(g->tabla().aportado[0][2], k2o);
        } else {
            // Waiting twice the pause shows a hidden chart is not redrawn by the timer alone;
            // showing its page then redraws it at once.
            QTest::qWait(TfrmFormulador::kPausaGraficoMs * 2);
            QCOMPARE(g->tabla().aportado[0][2], 0.0); // hidden: not redrawn
            paginas->setCurrentWidget(g);
            QCOMPARE(g->tabla().aportado[0][2], k2o);
        }
        const auto series = g->chart()->series();
        QCOMPARE(series.size(), 1);
        auto* barras = qobject_cast<QHorizontalBarSeries*>(series[0]);
        QVERIFY(barras);
        const QList<QBarSet*> sets = barras->barSets();
        QCOMPARE(sets.size(), 4);
        QCOMPARE(sets[0]->label(), QStringLiteral("Requerido"));
        QCOMPARE(sets[1]->label(), QStringLiteral("Óptimo K2O"));
        QCOMPARE(sets[3]->label(), QStringLiteral("Promedio"));
        // Rows follow the bar sets' order; columns follow the same nutrient order in every set.
        const Salida filas[4][5] = {{Salida::NR_Nitrogeno, Salida::NR_P2O5, Salida::NR_K2O,
                                     Salida::NR_MgO, Salida::NR_B2O3},
                                    {Salida::NR_OK2O_N, Salida::NR_OK2O_P2O5, Salida::NR_OK2O_K2O,
                                     Salida::NR_OK2O_MgO, Salida::NR_OK2O_B2O3},
                                    {Salida::NR_OMgO_N, Salida::NR_OMgO_P2O5, Salida::NR_OMgO_K2O,
                                     Salida::NR_OMgO_MgO, Salida::NR_OMgO_B2O3},
                                    {Salida::NR_P_N, Salida::NR_P_P2O5, Salida::NR_P_K2O,
                                     Salida::NR_P_MgO, Salida::NR_P_B2O3}};
        for (int d = 0; d < 4; ++d)
            for (int n = 0; n < 5; ++n)
                QCOMPARE(sets[d]->at(n), w->campo(filas[d][n])->text().toDouble());
        // 15 % K2O: the K2O-optimum dose supplies the K2O required.
        QVERIFY(sets[1]->at(2) > 0);
        QCOMPARE(sets[1]->at(2), sets[0]->at(2));
    }
};

QTEST_MAIN(TstFormulador)
#include "tst_formulador.moc"
