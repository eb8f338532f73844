// The main window's database side: "G&uardar Análisis" and writing a stored
// analysis back, against a fresh database.

#include "BaseDePrueba.h"
#include "MensajesGrabados.h"
#include "common/Apariencia.h"
#include "common/CampoNumerico.h"
#include "mainwindow/UFormulador.h"
#include "persistence/Analisis.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

class TstFormuladorBase : public QObject {
    Q_OBJECT
    std::unique_ptr<BaseDePrueba> base;
    std::unique_ptr<TfrmFormulador> w;
    std::unique_ptr<MensajesGrabados> mensajes;

    QLineEdit* texto(const char* nombre) { return w->findChild<QLineEdit*>(QLatin1String(nombre)); }
    void guardar() {
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("btnGuardarAnalisis")),
                          Qt::LeftButton);
    }
    QString ultimo() const { return mensajes->mensajes().last().texto; }

private slots:
    void initTestCase() { aplicarApariencia(*qApp); }
    void init() {
        base = std::make_unique<BaseDePrueba>();
        QVERIFY(base->abrir());
        mensajes = std::make_unique<MensajesGrabados>();
        w = std::make_unique<TfrmFormulador>(&base->dm);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
    void cleanup() {
        w->confirmarSalida = false;
        w.reset();
        mensajes.reset();
        base.reset();
    }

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
        QCOMPARE(mensajes->mensajes().size(), 1);
        QCOMPARE(mensajes->mensajes()[0].tipo, Mensajes::Tipo::Error);
        QCOMPARE(ultimo(), mensaje);
        QCOMPARE(base->filas(), 0);
    }

    void guardarYActualizar() {
        QTest::keyClicks(texto("cxtePropietario"), QStringLiteral("san juan"));
        QTest::keyClicks(texto("cxteLote"), QStringLiteral("l-7"));
        w->campo(Entrada::RA_Calcio)->setValor(4.5);
        w->campo(Entrada::RA_pH)->setValor(5.6); // hidden panel: still stored
        w->campo(Entrada::Produccion_FaHa)->setValor(45);
        guardar();
        QCOMPARE(ultimo(), QStringLiteral("El Análisis ha sido guardado."));
        QCOMPARE(mensajes->mensajes().last().tipo, Mensajes::Tipo::Informacion);
        guardar();
        QCOMPARE(ultimo(), QStringLiteral("El Análisis ha sido actualizado."));
        QCOMPARE(base->filas(), 1);
        QCOMPARE(base->valor(QStringLiteral("select Propietario from Analisis_Suelo")).toString(),
                 QStringLiteral("SAN JUAN"));
        QCOMPARE(base->valor(QStringLiteral("select Ca from Analisis_Suelo")).toDouble(), 4.5);
        QCOMPARE(base->valor(QStringLiteral("select pH from Analisis_Suelo")).toDouble(), 5.6);
        QCOMPARE(base->valor(QStringLiteral("select FanegasxHectarea from Analisis_Suelo")).toInt(),
                 45);

        texto("cxteLote")->setText(QStringLiteral("L-8"));
        guardar();
        QCOMPARE(ultimo(), QStringLiteral("El Análisis ha sido guardado."));
        QCOMPARE(base->filas(), 2);
    }

    void textoLargoRechazado() {
        texto("cxtePropietario")->setText(QStringLiteral("ANA"));
        texto("cxteLote")->setText(QString(51, QLatin1Char('L')));
        guardar();
        QCOMPARE(mensajes->mensajes().last().tipo, Mensajes::Tipo::Error);
        QCOMPARE(base->filas(), 0);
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
        w->trasladarAnalisis(d);
        QCOMPARE(w->findChild<QDateEdit*>(QStringLiteral("cxdeFechaMuestreo"))->date(), d.Fecha);
        QCOMPARE(texto("cxtePropietario")->text(), QStringLiteral("PEÑA"));
        QCOMPARE(texto("cxteProvincia")->text(), QStringLiteral("CARTAGO"));
        QCOMPARE(w->campo(Entrada::RA_Fe)->valor(), 12.5);
        QCOMPARE(w->campo(Salida::NR_B2O3)->textoMostrado(), QStringLiteral("6.2"));
        QCOMPARE(w->campo(Salida::NR_K2O)->text(), QStringLiteral("108.9792")); // the 0.5 floor
        // What is saved now is what was written back.
        const DatosAnalisis leido = w->analisis();
        QCOMPARE(leido.Lote, d.Lote);
        QCOMPARE(leido.FanegasxHectarea, 100.0);
        QCOMPARE(leido.K, 0.71);
    }
};

QTEST_MAIN(TstFormuladorBase)
#include "tst_formuladorbase.moc"
