// The main window's database side: "G&uardar Análisis" and writing a stored
// analysis back, against a fresh database.

#include "BaseDePrueba.h"
#include "MensajesGrabados.h"
#include "common/Apariencia.h"
#include "common/CampoNumerico.h"
#include "mainwindow/UFormulador.h"
#include "persistence/Analisis.h"
#include "persistence/BusquedaAnalisis.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

// Drives the formulation window through its own widgets over a database opened fresh for every
// test. It checks what saving and writing back put into the Analisis_Suelo table and which
// messages they raise. init builds the database, then the message recorder, then the window,
// because the window is handed the database's dm. cleanup tears them down in the reverse order.
// Small helpers find text inputs by object name, click the save button and read the last recorded
// message, and each test fills fields, saves or transfers, then checks rows, stored columns and
// messages.
class TstFormuladorBase : public QObject {
    Q_OBJECT
    std::unique_ptr<BaseDePrueba> base;
    // Built over base->dm, so cleanup resets it before base to keep the window from outliving the
    // database it was given.
    std::unique_ptr<TfrmFormulador> w;
    // Records every message the window shows. It answers confirmations with whatever was last set
    // through responder, and limpiar empties it between steps of one test.
    std::unique_ptr<MensajesGrabados> mensajes;

    // findChild returns null for an unknown name, so a misspelt name crashes at the first use
    // rather than failing a comparison.
    QLineEdit* texto(const char* nombre) { return w->findChild<QLineEdit*>(QLatin1String(nombre)); }
    // Clicks the save button as a user would, so the whole path runs: required-field checks, any
    // replace question answered by the recorder, and the insert or update.
    void guardar() {
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("btnGuardarAnalisis")),
                          Qt::LeftButton);
    }
    // Needs at least one recorded message, since last() on an empty list is not allowed.
    QString ultimo() const { return mensajes->mensajes().last().texto; }

private slots:
    // Runs once before any window is built, so every window in the run is laid out under the same
    // appearance.
    void initTestCase() { aplicarApariencia(*qApp); }
    // A new database per test makes row counts start at zero. The window is created only after the
    // database opened, since it is given base->dm.
    void init() {
        base = std::make_unique<BaseDePrueba>();
        QVERIFY(base->abrir());
        mensajes = std::make_unique<MensajesGrabados>();
        w = std::make_unique<TfrmFormulador>(&base->dm);
        w->show();
        // Waits until the window is mapped, so simulated clicks reach visible widgets.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
    void cleanup() {
        // confirmarSalida is turned off first, so destroying the window does not go through the
        // exit question.
        w->confirmarSalida = false;
        w.reset();
        mensajes.reset();
        base.reset();
    }

    // Three cases of the required-field check. The owner is checked before the lot, so when both
    // are empty only the owner is reported, and an owner made only of spaces counts as missing.
    void faltanPropietarioYLote_data() {
        QTest::addColumn<QString>("propietario");
        QTest::addColumn<QString>("lote");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("both empty: the owner first")
            << QString() << QString() << QStringLiteral("Falta Nombre del Propietario.");
        QTest::newRow("owner of blanks") << QStringLiteral("   ") << QStringLiteral("L1")
                                         << QStringLiteral("Falta Nombre del Propietario.");
        QTest::newRow("lot missing")
            << QStringLiteral("ANA") << QString() << QStringLiteral("Falta Nombre del Lote.");
    }
    void faltanPropietarioYLote() {
        QFETCH(QString, propietario);
        QFETCH(QString, lote);
        QFETCH(QString, mensaje);
        texto("cxtePropietario")->setText(propietario);
        texto("cxteLote")->setText(lote);
        guardar();
        // Exactly one message: the check stops at the first missing field, and no save message
        // follows it.
        QCOMPARE(mensajes->mensajes().size(), 1);
        QCOMPARE(mensajes->mensajes()[0].tipo, Mensajes::Tipo::Error);
        QCOMPARE(ultimo(), mensaje);
        // A failed check writes nothing.
        QCOMPARE(base->filas(), 0);
    }

    // Saving twice with the same owner and lot updates the one stored row instead of inserting a
    // second. A changed lot afterwards is a new key and inserts.
    void guardarYActualizar() {
        QTest::keyClicks(texto("cxtePropietario"), QStringLiteral("san juan"));
        QTest::keyClicks(texto("cxteLote"), QStringLiteral("l-7"));
        w->campo(Entrada::RA_Calcio)->setValor(4.5);
        w->campo(Entrada::RA_pH)->setValor(5.6); // hidden panel: still stored
        w->campo(Entrada::Produccion_FaHa)->setValor(45);
        guardar();
        // The first save finds no stored row, so it inserts and reports "guardado".
        QCOMPARE(ultimo(), QStringLiteral("El Análisis ha sido guardado."));
        QCOMPARE(mensajes->mensajes().last().tipo, Mensajes::Tipo::Informacion);
        // Same key again: the stored row is found and updated, so the table still holds one row.
        guardar();
        QCOMPARE(ultimo(), QStringLiteral("El Análisis ha sido actualizado."));
        QCOMPARE(base->filas(), 1);
        // Typed in lower case, the owner comes back upper-case from the table.
        QCOMPARE(base->valor(QStringLiteral("select Propietario from Analisis_Suelo")).toString(),
                 QStringLiteral("SAN JUAN"));
        QCOMPARE(base->valor(QStringLiteral("select Ca from Analisis_Suelo")).toDouble(), 4.5);
        QCOMPARE(base->valor(QStringLiteral("select pH from Analisis_Suelo")).toDouble(), 5.6);
        QCOMPARE(base->valor(QStringLiteral("select FanegasxHectarea from Analisis_Suelo")).toInt(),
                 45);

        // Changing the lot changes the key, so this save inserts again and the table reaches two
        // rows.
        texto("cxteLote")->setText(QStringLiteral("L-8"));
        guardar();
        QCOMPARE(ultimo(), QStringLiteral("El Análisis ha sido guardado."));
        QCOMPARE(base->filas(), 2);
    }

    // Each text input holds no more than its column: typing on is refused,
    // and the save goes through.
    void textosLimitadosALaColumna_data() {
        QTest::addColumn<QString>("nombre");
        for (const char* n : {"cxteProvincia", "cxteCanton", "cxteDistrito", "cxteFinca",
                              "cxteLote", "cxtePropietario"})
            QTest::newRow(n) << QString::fromLatin1(n);
    }
    // Typing 60 lower-case x leaves 50 upper-case X: input is upper-cased and refused past 50
    // characters, and a value of full length still saves.
    void textosLimitadosALaColumna() {
        QFETCH(QString, nombre);
        // Owner and lot are filled so the required-field check passes whichever input is under
        // test. The input under test is then cleared and filled again.
        texto("cxtePropietario")->setText(QStringLiteral("ANA"));
        texto("cxteLote")->setText(QStringLiteral("L1"));
        QLineEdit* t = w->findChild<QLineEdit*>(nombre);
        t->clear();
        QTest::keyClicks(t, QString(60, QLatin1Char('x')));
        QCOMPARE(t->text(), QString(50, QLatin1Char('X')));
        guardar();
        QCOMPARE(mensajes->mensajes().last().tipo, Mensajes::Tipo::Informacion);
        QCOMPARE(base->filas(), 1);
    }

    // Saving over a stored analysis whose values differ asks first, naming
    // it; "No" writes nothing. As after a restart: same owner, lot and date,
    // the laboratory values back at their defaults.
    void reemplazoPregunta_data() {
        QTest::addColumn<bool>("respuesta");
        QTest::newRow("no: the stored analysis stays") << false;
        QTest::newRow("yes: replaced") << true;
    }
    // The window saves, then a second window over the same database saves again with the same
    // owner, lot and date but default values. The recorder's answer decides whether the stored row
    // is overwritten.
    void reemplazoPregunta() {
        QFETCH(bool, respuesta);
        const QDate fecha(2024, 3, 15);
        texto("cxtePropietario")->setText(QStringLiteral("SAN JUAN"));
        texto("cxteLote")->setText(QStringLiteral("L-7"));
        texto("cxteFinca")->setText(QStringLiteral("LA ESPERANZA"));
        w->findChild<QDateEdit*>(QStringLiteral("cxdeFechaMuestreo"))->setDate(fecha);
        w->campo(Entrada::RA_Calcio)->setValor(4.5);
        guardar();
        QCOMPARE(ultimo(), QStringLiteral("El Análisis ha sido guardado."));

        // Saved again unchanged: nothing to ask.
        mensajes->limpiar();
        guardar();
        QCOMPARE(mensajes->mensajes().size(), 1);
        QCOMPARE(ultimo(), QStringLiteral("El Análisis ha sido actualizado."));

        // A second window, as after a restart. Only owner, lot and date are set, so it matches the
        // stored key, while its Ca (0) and Finca (empty) differ from the stored 4.5 and farm name.
        TfrmFormulador otra(&base->dm);
        otra.findChild<QLineEdit*>(QStringLiteral("cxtePropietario"))
            ->setText(QStringLiteral("SAN JUAN"));
        otra.findChild<QLineEdit*>(QStringLiteral("cxteLote"))->setText(QStringLiteral("L-7"));
        otra.findChild<QDateEdit*>(QStringLiteral("cxdeFechaMuestreo"))->setDate(fecha);
        mensajes->limpiar();
        // The coming confirmation is answered with this row's answer.
        mensajes->responder(respuesta);
        QTest::mouseClick(otra.findChild<QPushButton*>(QStringLiteral("btnGuardarAnalisis")),
                          Qt::LeftButton);
        // The question must come first, before any save notice.
        QVERIFY(!mensajes->mensajes().isEmpty());
        const Mensajes::Mensaje pregunta = mensajes->mensajes()[0];
        QCOMPARE(pregunta.tipo, Mensajes::Tipo::Confirmacion);
        // The question must name the owner, the lot and the date in day/month/year form.
        for (const QString& parte :
             {QStringLiteral("SAN JUAN"), QStringLiteral("L-7"), QStringLiteral("15/03/2024")})
            QVERIFY2(pregunta.texto.contains(parte), qPrintable(pregunta.texto));
        QCOMPARE(base->filas(), 1);
        // Yes overwrites with the second window's defaults: Ca 0 and an empty Finca. No leaves the
        // first save's 4.5 and farm name in place.
        QCOMPARE(base->valor(QStringLiteral("select Ca from Analisis_Suelo")).toDouble(),
                 respuesta ? 0.0 : 4.5);
        QCOMPARE(base->valor(QStringLiteral("select Finca from Analisis_Suelo")).toString(),
                 respuesta ? QString(QStringLiteral("")) : QStringLiteral("LA ESPERANZA"));
        // Yes adds the update notice after the question; no ends with the question alone.
        QCOMPARE(mensajes->mensajes().size(), respuesta ? 2 : 1);
        if (respuesta) QCOMPARE(ultimo(), QStringLiteral("El Análisis ha sido actualizado."));
    }

    // Typed and never saved: clearing asks, and "No" keeps it; once saved,
    // clearing asks nothing.
    void limpiarPideConfirmacion() {
        // A change that has not been saved marks the window as modified.
        w->campo(Entrada::RA_Calcio)->setValor(4.5);
        QVERIFY(w->modificado());
        // Answering no abandons the clear, so Ca keeps 4.5.
        mensajes->responder(false);
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("btnLimpiarDatos")),
                          Qt::LeftButton);
        QCOMPARE(mensajes->mensajes().size(), 1);
        QCOMPARE(mensajes->mensajes()[0].tipo, Mensajes::Tipo::Confirmacion);
        QVERIFY(mensajes->mensajes()[0].texto.startsWith(
            QStringLiteral("El análisis en pantalla no ha sido guardado.")));
        QCOMPARE(w->campo(Entrada::RA_Calcio)->valor(), 4.5);

        // Answering yes resets the fields to their defaults and clears the modified flag.
        mensajes->responder(true);
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("btnLimpiarDatos")),
                          Qt::LeftButton);
        QCOMPARE(w->campo(Entrada::RA_Calcio)->valor(), 0.0);
        QVERIFY(!w->modificado());

        texto("cxtePropietario")->setText(QStringLiteral("ANA"));
        texto("cxteLote")->setText(QStringLiteral("L1"));
        w->campo(Entrada::RA_Calcio)->setValor(2);
        guardar();
        // A successful save clears the modified flag, so the next clear goes ahead without a
        // question.
        QVERIFY(!w->modificado());
        mensajes->limpiar();
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("btnLimpiarDatos")),
                          Qt::LeftButton);
        QVERIFY(mensajes->mensajes().isEmpty());
        QCOMPARE(w->campo(Entrada::RA_Calcio)->valor(), 0.0);
    }

    // Leaving asks one question: about the unsaved analysis when there is
    // one, otherwise the usual one.
    void salirPreguntaUnaVez_data() {
        QTest::addColumn<bool>("modificado");
        QTest::addColumn<QString>("pregunta");
        QTest::newRow("unsaved analysis") << true << QStringLiteral("¿Desea salir sin guardarlo?");
        QTest::newRow("nothing unsaved") << false << QStringLiteral("Desea Salir del Sistema?");
    }
    // With no the window stays shown after close(); with yes the second close goes through. Two
    // messages in all show that each attempt asks exactly once, on the unsaved path too.
    void salirPreguntaUnaVez() {
        QFETCH(bool, modificado);
        QFETCH(QString, pregunta);
        // Only the unsaved row changes a field, which makes the window modified.
        if (modificado) w->campo(Entrada::RA_Potasio)->setValor(0.3);
        mensajes->responder(false);
        w->close();
        QVERIFY(w->isVisible());
        QCOMPARE(mensajes->mensajes().size(), 1);
        // Compared by its ending, so any text before the question is allowed.
        QVERIFY2(mensajes->mensajes()[0].texto.endsWith(pregunta),
                 qPrintable(mensajes->mensajes()[0].texto));
        mensajes->responder(true);
        w->close();
        QVERIFY(!w->isVisible());
        QCOMPARE(mensajes->mensajes().size(), 2);
    }

    // "&Trasladar al Dictagro" over an unsaved analysis asks first; "No"
    // keeps the screen as it was.
    void trasladarPideConfirmacion_data() {
        QTest::addColumn<bool>("respuesta");
        QTest::newRow("no") << false;
        QTest::newRow("yes") << true;
    }
    // A stored analysis is transferred from the search dialog while the window holds an unsaved
    // change. The answer decides whether the screen is replaced.
    void trasladarPideConfirmacion() {
        QFETCH(bool, respuesta);
        // Stored through guardarAnalisis, not through the window, so the window's own Ca of 9
        // stays unsaved.
        DatosAnalisis d;
        d.Fecha = QDate(2024, 3, 15);
        d.Propietario = QStringLiteral("PEÑA");
        d.Lote = QStringLiteral("L-2");
        d.FanegasxHectarea = 40;
        d.Ca = 3.25;
        QCOMPARE(guardarAnalisis(base->dm, d).tipo, TipoMensaje::Informacion);
        w->campo(Entrada::RA_Calcio)->setValor(9);
        mensajes->responder(respuesta);
        // Queued with zero delay, so it runs inside the search dialog's modal loop opened by the
        // click below. It lists every row, then transfers the only one there.
        QTimer::singleShot(0, this, [] {
            QWidget* dlg = QApplication::activeModalWidget();
            QVERIFY(dlg);
            dlg->findChild<QPushButton*>(QStringLiteral("btnListarAnalisis"))->click();
            dlg->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        });
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("btnBuscarAnalisis")),
                          Qt::LeftButton);
        // One message only, the confirmation; the transfer itself adds none.
        QCOMPARE(mensajes->mensajes().size(), 1);
        QCOMPARE(mensajes->mensajes()[0].tipo, Mensajes::Tipo::Confirmacion);
        // Yes writes back the stored 3.25 and leaves the window unmodified; no keeps 9 and the
        // modified flag.
        QCOMPARE(w->campo(Entrada::RA_Calcio)->valor(), respuesta ? 3.25 : 9.0);
        QCOMPARE(w->modificado(), !respuesta);
    }

    // The formula, the material constants and the nitrogen source are kept
    // with the analysis: a transfer brings back the same recommendation.
    void recomendacionGuardada() {
        // Every recommendation input and the urea box are set, saved, and then transferred into a
        // second window. The computed dose there must match the first window's.
        texto("cxtePropietario")->setText(QStringLiteral("ANA"));
        texto("cxteLote")->setText(QStringLiteral("L1"));
        const std::pair<Entrada, double> valores[] = {
            {Entrada::RA_Potasio, 0.31}, {Entrada::FC_Nitrogeno, 18}, {Entrada::FC_P2O5, 5},
            {Entrada::FC_K2O, 15},       {Entrada::FC_MgO, 6},        {Entrada::FC_B2O3, 0.2},
            {Entrada::PRNT, 70},         {Entrada::FC_Sc_Kg, 50},     {Entrada::NA_Sc_Kg, 46},
            {Entrada::CaCO3_Sc_Kg, 40}};
        for (const auto& [e, v] : valores)
            w->campo(e)->setValor(v);
        // The unchecked state of dxchkRelleno must survive the save and the transfer as well.
        auto* urea = w->findChild<QCheckBox*>(QStringLiteral("dxchkRelleno"));
        urea->setChecked(false);
        // Read before saving, to compare with what the second window recomputes from the stored
        // values.
        const QString dosis = w->campo(Salida::FRFC_KgHa_Promedio)->text();
        guardar();
        QCOMPARE(mensajes->mensajes().last().tipo, Mensajes::Tipo::Informacion);

        // A fresh window loaded only through listarAnalisis and datosDeFila, so each value it
        // shows has to come from the stored row.
        TfrmFormulador otra(&base->dm);
        const ResultadoBusqueda todos = listarAnalisis(base->dm);
        QCOMPARE(todos.filas.size(), 1);
        otra.trasladarAnalisis(datosDeFila(todos.filas[0]));
        for (const auto& [e, v] : valores)
            QCOMPARE(otra.campo(e)->valor(), v);
        QVERIFY(!otra.findChild<QCheckBox*>(QStringLiteral("dxchkRelleno"))->isChecked());
        // Same inputs give the same dose text.
        QCOMPARE(otra.campo(Salida::FRFC_KgHa_Promedio)->text(), dosis);
    }

    // A stored analysis written back: texts, date and numbers, each number an
    // ordinary change, so the outputs follow.
    void trasladar() {
        DatosAnalisis d;
        d.Fecha = QDate(2024, 3, 15);
        d.Propietario = QStringLiteral("PEÑA");
        d.Lote = QStringLiteral("L-2");
        d.Provincia = QStringLiteral("CARTAGO");
        d.FanegasxHectarea = 100;
        d.K = 0.71;
        d.Fe = 12.5;
        // Each number goes through the ordinary change path, so the outputs below are recomputed
        // from the written-back values.
        w->trasladarAnalisis(d);
        QCOMPARE(w->findChild<QDateEdit*>(QStringLiteral("cxdeFechaMuestreo"))->date(), d.Fecha);
        QCOMPARE(texto("cxtePropietario")->text(), QStringLiteral("PEÑA"));
        QCOMPARE(texto("cxteProvincia")->text(), QStringLiteral("CARTAGO"));
        QCOMPARE(w->campo(Entrada::RA_Fe)->valor(), 12.5);
        // One output is compared by its displayed text, another by its full text.
        QCOMPARE(w->campo(Salida::NR_B2O3)->textoMostrado(), QStringLiteral("6.2"));
        QCOMPARE(w->campo(Salida::NR_K2O)->text(), QStringLiteral("108.9792")); // the 0.5 floor
        // What is saved now is what was written back.
        const DatosAnalisis leido = w->analisis();
        QCOMPARE(leido.Lote, d.Lote);
        // FanegasxHectarea comes back as a double.
        QCOMPARE(leido.FanegasxHectarea, 100.0);
        QCOMPARE(leido.K, 0.71);
    }

    // The panel rates by the database's levels, and follows a change of them.
    void panelSueloConNivelesDeLaBase() {
        // 0.35 rates Medio under the seeded levels. After K's levels are changed to 0.5 and 2 in
        // the database, 0.36 is below 0.5 and rates Bajo, so the panel does not keep the levels it
        // started with.
        auto* nivel = w->findChild<QLabel*>(QStringLiteral("lblNivel_K"));
        QVERIFY(nivel);
        w->campo(Entrada::RA_Potasio)->setValor(0.35);
        QCOMPARE(nivel->text(), QStringLiteral("Medio"));
        QVERIFY(base->dm.actualizarNivel(Indicador::K, {0.5, 2}).ok());
        // A new value is needed to make the panel rate again.
        w->campo(Entrada::RA_Potasio)->setValor(0.36);
        QCOMPARE(nivel->text(), QStringLiteral("Bajo"));
    }
};

// Builds main() with a QApplication for these widget tests.
QTEST_MAIN(TstFormuladorBase)
#include "tst_formuladorbase.moc"
