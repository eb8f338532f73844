// A lot's rows once read: which are taken, and the save of all of them in one
// transaction.

#include "BaseDePrueba.h"
#include "lote/ProcesoLote.h"

#include <QtTest>

namespace {

// Builds an analysis for the given owner, lot and day of March 2024, passing a default-constructed
// Recalculo.
DatosAnalisis analisis(const QString& propietario, const QString& lote, int dia) {
    IdentificacionAnalisis id;
    id.Propietario = propietario;
    id.Lote = lote;
    id.Fecha = QDate(2024, 3, dia);
    return analisisDeEntradas(id, Recalculo(), true);
}

} // namespace

class TstProcesoLote : public QObject {
    Q_OBJECT
private slots:
    void decidir_data() {
        QTest::addColumn<bool>("rechazada");
        QTest::addColumn<bool>("conFecha");
        QTest::addColumn<qint64>("reemplazadaPor");
        QTest::addColumn<bool>("exigeFecha");
        QTest::addColumn<int>("estado");
        QTest::addColumn<QString>("nota"); // the start of the note added, if any

        const int acepta = int(Lote::Estado::Aceptada), rechaza = int(Lote::Estado::Rechazada),
                  reemplaza = int(Lote::Estado::Reemplazada);
        // A date is demanded only when exigeFecha is set. A row already refused gets no further
        // note, and refusal wins over being replaced.
        QTest::newRow("aceptada") << false << true << qint64(0) << true << acepta << QString();
        QTest::newRow("sin fecha, sin guardar")
            << false << false << qint64(0) << false << acepta << QString();
        QTest::newRow("sin fecha al guardar") << false << false << qint64(0) << true << rechaza
                                              << QStringLiteral("falta la fecha de muestreo");
        QTest::newRow("ya rechazada, sin fecha")
            << true << false << qint64(0) << true << rechaza << QString();
        QTest::newRow("reemplazada") << false << true << qint64(9) << false << reemplaza
                                     << QStringLiteral("la línea 9 tiene la misma fecha");
        QTest::newRow("rechazada y repetida")
            << true << true << qint64(9) << false << rechaza << QString();
    }
    void decidir() {
        QFETCH(bool, rechazada);
        QFETCH(bool, conFecha);
        QFETCH(qint64, reemplazadaPor);
        QFETCH(bool, exigeFecha);
        QFETCH(int, estado);
        QFETCH(QString, nota);
        Lote::Fila f;
        f.linea = 4;
        f.rechazada = rechazada;
        if (conFecha) f.Fecha = QDate(2024, 3, 5);
        f.reemplazadaPor = reemplazadaPor;
        // decidir may change f: it sets rechazada to match the state it returns and adds at most
        // one note, which carries f.linea (4).
        QCOMPARE(int(Lote::decidir(f, exigeFecha)), estado);
        QCOMPARE(f.rechazada, estado == int(Lote::Estado::Rechazada));
        if (nota.isEmpty()) {
            QVERIFY(f.notas.isEmpty());
        } else {
            QCOMPARE(f.notas.size(), 1);
            QCOMPARE(f.notas[0].linea, qint64(4));
            QVERIFY2(f.notas[0].motivo.startsWith(nota), qPrintable(f.notas[0].motivo));
        }
    }

    // Three saves, one of them repeating ANA/L1 on day 1. guardados() counts 3 while the database
    // ends with 2 rows.
    void guardadoConfirmado() {
        BaseDePrueba base;
        QVERIFY(base.abrir());
        {
            Lote::Guardado g(base.dm);
            QVERIFY(g.empezar().ok());
            QVERIFY(g.guardar(analisis(QStringLiteral("ANA"), QStringLiteral("L1"), 1), 2));
            QVERIFY(g.guardar(analisis(QStringLiteral("BETO"), QStringLiteral("L2"), 2), 3));
            // The same date, owner and lot again updates it.
            QVERIFY(g.guardar(analisis(QStringLiteral("ANA"), QStringLiteral("L1"), 1), 4));
            QVERIFY(g.confirmar().ok());
            QCOMPARE(g.guardados(), qint64(3));
        }
        // Checked after g has left its scope, so only the committed work is counted.
        QCOMPARE(base.filas(), 2);
    }

    // Any failure or a cancel leaves the database as it was, rows saved
    // before it included.
    void guardadoDeshecho_data() {
        // Case 0 is a failing save, case 1 an explicit deshacer(), and case 2 lets g leave its
        // scope without confirmar().
        QTest::addColumn<int>("como");
        QTest::newRow("un análisis rechazado en medio") << 0;
        QTest::newRow("cancelado") << 1;
        QTest::newRow("sin confirmar") << 2;
    }
    void guardadoDeshecho() {
        QFETCH(int, como);
        BaseDePrueba base;
        QVERIFY(base.abrir());
        // A row committed beforehand, included in antes, shows that the rollback leaves earlier
        // data alone.
        QVERIFY(GuardarAnalisisPrevio(base));
        const int antes = base.filas();
        {
            Lote::Guardado g(base.dm);
            QVERIFY(g.empezar().ok());
            QVERIFY(g.guardar(analisis(QStringLiteral("ANA"), QStringLiteral("L1"), 1), 2));
            if (como == 0) {
                QVERIFY(!g.guardar(analisis(QStringLiteral("  "), QStringLiteral("L2"), 2), 3));
                QVERIFY(g.fallido());
                QVERIFY2(g.fallo().startsWith(QStringLiteral("línea 3: ")), qPrintable(g.fallo()));
                // Nothing more is taken, and nothing can be committed.
                QVERIFY(!g.guardar(analisis(QStringLiteral("CARLA"), QStringLiteral("L3"), 3), 4));
                QVERIFY(!g.confirmar().ok());
            } else if (como == 1) {
                g.deshacer();
                QVERIFY(g.fallido());
                QVERIFY(!g.confirmar().ok());
            }
        }
        // After g is gone, the database must hold exactly the rows it had before, including the
        // PREVIO row.
        QCOMPARE(base.filas(), antes);
    }

private:
    // Saves directly through guardarAnalisis, outside any Guardado, on day 9.
    static bool GuardarAnalisisPrevio(BaseDePrueba& base) {
        return guardarAnalisis(base.dm, analisis(QStringLiteral("PREVIO"), QStringLiteral("P"), 9))
            .ok();
    }
};

QTEST_GUILESS_MAIN(TstProcesoLote)
#include "tst_procesolote.moc"
