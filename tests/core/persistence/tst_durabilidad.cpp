// What a second process shows: a confirmed save survives the process being
// killed at any moment, and a writer waits for another's lock instead of failing.

#include "BaseDePrueba.h"
#include "persistence/Analisis.h"
#include "persistence/BusquedaAnalisis.h"

#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

namespace {

QString ayudante() {
    return QStringLiteral(DICTAGRO_AYUDANTE);
}

// Starts the helper and waits for its first line.
bool iniciar(QProcess& p, const QStringList& args, const QByteArray& primera) {
    p.start(ayudante(), args);
    if (!p.waitForStarted(10000)) return false;
    while (!p.canReadLine()) {
        if (!p.waitForReadyRead(20000)) return false;
    }
    return p.readLine().trimmed() == primera;
}

} // namespace

class TstDurabilidad : public QObject {
    Q_OBJECT
private slots:
    // The helper saves in a loop; SIGKILL lands at random moments. Every save
    // it confirmed must be found afterwards, with the confirmed value or the
    // one of the save it was attempting, and the file must be sound.
    void sigkillNoPierdeLoConfirmado() {
        quint32 semilla = quint32(qEnvironmentVariableIntValue("DICTAGRO_SEMILLA"));
        if (semilla == 0) semilla = QRandomGenerator::global()->generate() | 1u;
        qInfo("semilla %u (DICTAGRO_SEMILLA=%u repite la prueba)", semilla, semilla);
        QRandomGenerator azar(semilla);

        BaseDePrueba base;
        QElapsedTimer reloj;
        reloj.start();
        int rondas = 0, confirmados = 0;
        // Enough rounds to hit commits at many points, within a few seconds.
        while (rondas < 40 && reloj.elapsed() < 15000) {
            const QString prefijo = QStringLiteral("R%1").arg(rondas++);
            QProcess p;
            QVERIFY(iniciar(p, {QStringLiteral("guardar"), base.ruta, prefijo}, "listo"));
            QThread::usleep(azar.bounded(1000u, 120000u));
            p.kill(); // SIGKILL
            QVERIFY(p.waitForFinished(10000));
            QCOMPARE(p.exitStatus(), QProcess::CrashExit);

            // Last confirmed and last attempted Ca per lot.
            QHash<QString, qint64> confirmado, intentado;
            for (const QByteArray& linea : p.readAllStandardOutput().split('\n')) {
                QVERIFY2(!linea.startsWith("error"), linea.constData());
                const QList<QByteArray> partes = linea.split(' ');
                if (partes.size() != 3) continue;
                const QString lote = QString::fromUtf8(partes[1]);
                (partes[0] == "confirmado" ? confirmado : intentado)[lote] = partes[2].toLongLong();
                QVERIFY2(partes[0] == "confirmado" || partes[0] == "intento", linea.constData());
            }
            confirmados += int(confirmado.size());

            QVERIFY(base.abrir());
            QCOMPARE(base.valor(QStringLiteral("PRAGMA integrity_check")).toString(),
                     QStringLiteral("ok"));
            for (auto it = intentado.cbegin(); it != intentado.cend(); ++it) {
                QSqlQuery q(base.dm.DBDICTAGRO());
                QVERIFY(q.prepare(QStringLiteral("select Ca from Analisis_Suelo where Lote = ?")));
                q.addBindValue(it.key());
                QVERIFY(q.exec());
                const bool hay = q.next();
                const double ca = hay ? q.value(0).toDouble() : -1;
                QVERIFY2(!q.next(), qPrintable(it.key() + QStringLiteral(" twice")));
                if (confirmado.contains(it.key())) {
                    QVERIFY2(hay &&
                                 (ca == double(confirmado[it.key()]) || ca == double(it.value())),
                             qPrintable(QStringLiteral("%1: Ca %2, confirmed %3, attempted %4")
                                            .arg(it.key())
                                            .arg(ca)
                                            .arg(confirmado[it.key()])
                                            .arg(it.value())));
                } else if (hay) {
                    QCOMPARE(ca, double(it.value())); // committed just before the kill
                }
            }
            base.dm.cerrar();
        }
        qInfo("%d rondas, %d análisis confirmados", rondas, confirmados);
        QVERIFY(rondas >= 10);
        QVERIFY(confirmados > 0);
    }

    // Another process holds the write lock; a save waits for it and succeeds,
    // also while the search window holds a result it has only partly fetched.
    void esperaElBloqueo_data() {
        QTest::addColumn<bool>("busquedaAbierta");
        QTest::newRow("nothing else open") << false;
        QTest::newRow("a search half read") << true;
    }
    void esperaElBloqueo() {
        QFETCH(bool, busquedaAbierta);
        BaseDePrueba base;
        QVERIFY(base.abrir());
        base.sql(QStringLiteral(
            "insert into Analisis_Suelo (Fecha, Propietario, Lote, Finca, Provincia, Canton, "
            "Distrito) select '2023-01-01', 'P', 'L' || x, '', '', '', '' from (with recursive "
            "c(x) as (select 1 union all select x + 1 from c where x < 1000) select x from c)"));
        TBusquedaAnalisis busqueda;
        if (busquedaAbierta) {
            QVERIFY(busqueda.listarTodos(base.dm).ok());
            QVERIFY(busqueda.puedeLeerMas());
        }
        constexpr int kMs = 1500;
        QProcess p;
        QVERIFY(
            iniciar(p, {QStringLiteral("bloquear"), base.ruta, QString::number(kMs)}, "bloqueado"));
        QElapsedTimer reloj;
        reloj.start();
        DatosAnalisis d;
        d.Fecha = QDate(2024, 1, 1);
        d.Propietario = QStringLiteral("ANA");
        d.Lote = QStringLiteral("L");
        const Resultado r = guardarAnalisis(base.dm, d);
        QCOMPARE(r.mensaje, QStringLiteral("El Análisis ha sido guardado."));
        QVERIFY2(reloj.elapsed() >= kMs / 2, qPrintable(QString::number(reloj.elapsed())));
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(base.filas(), 1001);
    }
};

QTEST_GUILESS_MAIN(TstDurabilidad)
#include "tst_durabilidad.moc"
