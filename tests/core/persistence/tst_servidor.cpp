// What only a server shows: its start-up messages, the roles, a dropped
// connection, the postmaster killed during saves, and ten processes saving
// at once. Always against the throwaway PostgreSQL server of the test.

#include "BaseDePrueba.h"
#include "persistence/Analisis.h"
#include "persistence/BusquedaAnalisis.h"
#include "persistence/ModeloCoeficientes.h"

#include <QHash>
#include <QProcess>
#include <QSet>
#include <QtTest>

namespace {

// The date and owner are fixed, so two calls with the same lot describe the same analysis. The
// tecnico test relies on this: its second save on L1 reports an update, not a new row.
DatosAnalisis analisis(const QString& lote, double ca = 4.2) {
    DatosAnalisis d;
    d.Fecha = QDate(2024, 3, 15);
    d.Propietario = QStringLiteral("SAN JUAN");
    d.Lote = lote;
    d.Ca = ca;
    return d;
}

// A database on the test server with roles.sql run in it and two logins:
// ana, a technician, and luis, an administrator.
QString baseConRoles(BaseDePrueba& base) {
    ServidorPostgres& s = *servidorPrueba();
    const QString nombre = base.ruta.section(u'/', 3).section(u'?', 0, 0);
    const QString roles = qEnvironmentVariable("DICTAGRO_SOURCE_DIR") +
                          QStringLiteral("/src/core/persistence/roles.sql");
    // On failure the server's error text is returned in place of a name. Callers tell the two
    // apart by checking for the prueba_ prefix.
    if (!s.psql(nombre, {QStringLiteral("-f"), roles})) return s.error();
    // PostgreSQL roles belong to the whole server, not to one database. The existence checks let
    // each test that builds a fresh database run this again without failing on roles an earlier
    // test created.
    if (!s.sql(
            {QStringLiteral("do $$ begin if not exists (select 1 from pg_roles where rolname = "
                            "'ana') then create role ana login in role dictagro_tecnico; end "
                            "if; if not exists (select 1 from pg_roles where rolname = 'luis') "
                            "then create role luis login in role dictagro_admin; end if; end $$")}))
        return s.error();
    return nombre;
}

// Empty lines, such as the one after the final newline, are dropped, so only real output lines are
// counted or split.
QStringList lineas(QProcess& p) {
    QStringList l;
    for (const QByteArray& b : p.readAllStandardOutput().split('\n'))
        if (!b.isEmpty()) l << QString::fromUtf8(b);
    return l;
}

} // namespace

class TstServidor : public QObject {
    Q_OBJECT
private slots:
    // Every test below needs the throwaway server, so the whole case stops here if it did not come
    // up.
    void initTestCase() { QVERIFY(servidorPrueba()->listo()); }
    void cleanupTestCase() { detenerServidorPrueba(); }

    // What the start-up shows: the server's own text and the URL, never a password.
    void arranque_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QStringList>("contiene");
        // The socket folder is percent-encoded so that its slashes don't split the URL's path when
        // it is used as the host parameter.
        const QString sock =
            QString::fromUtf8(QUrl::toPercentEncoding(servidorPrueba()->carpetaSocket()));
        QTest::newRow("no server at that socket")
            << QStringLiteral("postgresql://postgres@/x?host=/nonexistent")
            << QStringList{QStringLiteral("DBError: no se pudo conectar"),
                           QStringLiteral("postgresql://postgres@/x?host=/nonexistent"),
                           QStringLiteral("/nonexistent/.s.PGSQL")};
        QTest::newRow("no such database")
            << QStringLiteral("postgresql://postgres@/noexiste?host=") + sock
            << QStringList{QStringLiteral("database \"noexiste\" does not exist")};
        QTest::newRow("no such user")
            << QStringLiteral("postgresql://nadie@/plantilla?host=") + sock
            << QStringList{QStringLiteral("role \"nadie\" does not exist")};
        // The expected message mentions the password and shows the URL without it. The check after
        // the loop separately requires that the secret itself never appears.
        QTest::newRow("a password is refused before connecting")
            << QStringLiteral("postgresql://postgres:s3cr3t0@/plantilla?host=") + sock
            << QStringList{QStringLiteral("contraseña"), QStringLiteral("postgresql://postgres@/")};
        // The postgres database exists but lacks the application's tables. The message must say so
        // and name the command that creates them.
        QTest::newRow("an empty database: how to make it")
            << QStringLiteral("postgresql://postgres@/postgres?host=") + sock
            << QStringList{QStringLiteral("no tiene el esquema de Dictagro"),
                           QStringLiteral("dictagro-cli crear-base")};
    }
    void arranque() {
        QFETCH(QString, url);
        QFETCH(QStringList, contiene);
        TDMCommon dm;
        const Resultado r = dm.DataModuleCreate(url);
        // Each row must fail as an error and leave the module without a usable database, whatever
        // the cause.
        QCOMPARE(r.tipo, TipoMensaje::Error);
        QVERIFY(!dm.BaseDisponible());
        for (const QString& parte : contiene)
            QVERIFY2(r.mensaje.contains(parte), qPrintable(r.mensaje));
        QVERIFY(!r.mensaje.contains(QStringLiteral("s3cr3t0")));
    }

    // A technician saves analyses and reads the coefficients; a change to
    // them is refused with a message, and nothing changes.
    void tecnico() {
        BaseDePrueba base(true);
        const QString nombre = baseConRoles(base);
        // If baseConRoles failed, it returned the server error rather than a name, and this check
        // prints that error.
        QVERIFY2(nombre.startsWith(QStringLiteral("prueba_")), qPrintable(nombre));
        TDMCommon dm;
        QCOMPARE(dm.DataModuleCreate(servidorPrueba()->url(nombre, QStringLiteral("ana"))).tipo,
                 TipoMensaje::Ninguno);
        QCOMPARE(guardarAnalisis(dm, analisis(QStringLiteral("L1"))).mensaje,
                 QStringLiteral("El Análisis ha sido guardado."));
        QCOMPARE(guardarAnalisis(dm, analisis(QStringLiteral("L1"), 5)).mensaje,
                 QStringLiteral("El Análisis ha sido actualizado."));

        QString motivo;
        QVERIFY(!dm.puedeConfigurar(&motivo));
        QVERIFY2(motivo.startsWith(QStringLiteral("Solo lectura: este usuario (ana) no tiene el "
                                                  "papel dictagro_admin")),
                 qPrintable(motivo));

        // The value is read from the shared in-memory table before the refused change. The admin
        // session later checks that loading from the server still yields this same value.
        const double antes = Coef_UREA[2][1];
        // Set to true first, so the test sees that the refused call actively clears it.
        bool guardado = true;
        Resultado r = dm.ActualizarCoeficiente(TablaCoeficientes::Urea, 2, 1, 0.4, &guardado);
        QCOMPARE(r.tipo, TipoMensaje::Error);
        QVERIFY(!guardado);
        QVERIFY2(r.mensaje.startsWith(QStringLiteral("El servidor rechazó la operación: este "
                                                     "usuario no tiene permiso")) &&
                     r.mensaje.contains(QStringLiteral("servidor: permission denied")),
                 qPrintable(r.mensaje));
        r = dm.restaurarValores(TablaCoeficientes::Urea);
        QCOMPARE(r.tipo, TipoMensaje::Error);
        r = dm.restaurarNiveles();
        QCOMPARE(r.tipo, TipoMensaje::Error);
        r = dm.actualizarNivel(Indicador::Ca, {4.5, 20});
        QCOMPARE(r.tipo, TipoMensaje::Error);

        // The model says so too, and keeps showing the stored value.
        TModeloCoeficientes modelo(dm, TablaCoeficientes::Urea);
        QVERIFY(dm.CargarCoeficientes().ok());
        modelo.llenar(Coef_UREA);
        QSignalSpy fallos(&modelo, &TModeloCoeficientes::fallo);
        // The text uses a comma decimal, as a user would type it. The refusal must emit exactly
        // one fallo signal and leave the cell showing the stored value.
        QVERIFY(!modelo.setData(modelo.index(2, 1), QStringLiteral("0,4")));
        QCOMPARE(fallos.size(), 1);
        QCOMPARE(modelo.valor(2, 1), antes);

        TDMCommon admin;
        QVERIFY(
            admin.DataModuleCreate(servidorPrueba()->url(nombre, QStringLiteral("postgres"))).ok());
        QCOMPARE(Coef_UREA[2][1], antes);
        // The refused actualizarNivel tried to set critico to 4.5, but the stored value is still
        // 4.0.
        QCOMPARE(admin.niveles()[Indicador::Ca].critico, 4.0);
        // The QCOMPARE runs inside the callback for each row the query yields. The outer
        // comparison checks that the query itself succeeded.
        QCOMPARE(admin
                     .consultar(QStringLiteral("select count(*) from Formulas_UREA"), {},
                                [](const QSqlQuery& q) { QCOMPARE(q.value(0).toInt(), 19); })
                     .tipo,
                 TipoMensaje::Ninguno);
    }

    // An administrator changes everything.
    void administrador() {
        BaseDePrueba base(true);
        const QString nombre = baseConRoles(base);
        QVERIFY2(nombre.startsWith(QStringLiteral("prueba_")), qPrintable(nombre));
        TDMCommon dm;
        QVERIFY(dm.DataModuleCreate(servidorPrueba()->url(nombre, QStringLiteral("luis"))).ok());
        QVERIFY(dm.puedeConfigurar());
        bool guardado = false;
        QVERIFY(dm.ActualizarCoeficiente(TablaCoeficientes::Urea, 2, 1, 0.4, &guardado).ok());
        QVERIFY(guardado);
        QVERIFY(dm.actualizarNivel(Indicador::Ca, {4.5, 20}).ok());
        // A successful restore reports Informacion, not Ninguno, so ok() alone would not pin down
        // the kind of message.
        QCOMPARE(dm.restaurarValores(TablaCoeficientes::Urea).tipo, TipoMensaje::Informacion);
        QCOMPARE(guardarAnalisis(dm, analisis(QStringLiteral("L1"))).tipo,
                 TipoMensaje::Informacion);
    }

    // The server restarts under an open session: the next action says so
    // and changes nothing; the one after reconnects and works.
    void reconexion() {
        BaseDePrueba base(true);
        QVERIFY(base.abrir());
        QCOMPARE(guardarAnalisis(base.dm, analisis(QStringLiteral("L1"))).tipo,
                 TipoMensaje::Informacion);
        ServidorPostgres& s = *servidorPrueba();
        // Stopping and starting the server drops the module's open connection without the module
        // being told.
        QVERIFY2(s.parar(), qPrintable(s.error()));
        QVERIFY2(s.iniciar(), qPrintable(s.error()));

        // The first action after the restart must fail with the dedicated lost-connection message.
        // The identical retry must then reconnect and save.
        const Resultado perdida = guardarAnalisis(base.dm, analisis(QStringLiteral("L2")));
        QCOMPARE(perdida.tipo, TipoMensaje::Error);
        QCOMPARE(perdida.mensaje, TDMCommon::mensajeConexionPerdida());
        QCOMPARE(guardarAnalisis(base.dm, analisis(QStringLiteral("L2"))).mensaje,
                 QStringLiteral("El Análisis ha sido guardado."));
        // The search's connection comes back the same way.
        const ResultadoBusqueda b = listarAnalisis(base.dm);
        QVERIFY2(b.resultado.ok(), qPrintable(b.resultado.mensaje));
        // Two rows are expected: L1 from before the restart and L2 from the retry. So the failed
        // attempt left nothing behind.
        QCOMPARE(b.filas.size(), 2);
    }

    // A server that goes down before the save commits: the commit is
    // refused, and nothing of the save stays.
    void sinConfirmarNoSeDaPorHecho() {
        BaseDePrueba base(true);
        QVERIFY(base.abrir());
        QSqlDatabase db = base.dm.DBDICTAGRO();
        // The transaction is opened on the module's own connection. Since no row is found
        // afterwards, the save's work must stay inside it until the refused commit.
        QVERIFY(db.transaction());
        QCOMPARE(guardarAnalisis(base.dm, analisis(QStringLiteral("L1"))).tipo,
                 TipoMensaje::Informacion);
        ServidorPostgres& s = *servidorPrueba();
        QVERIFY2(s.parar(), qPrintable(s.error()));
        QVERIFY(!db.commit());
        QVERIFY2(s.iniciar(), qPrintable(s.error()));
        TDMCommon otra;
        // A new module is used because the first one's connection died with the server.
        QVERIFY(otra.DataModuleCreate(base.ruta).ok());
        QCOMPARE(listarAnalisis(otra).filas.size(), 0);
    }

    // SIGKILL to the postmaster while a process saves: after the restart,
    // every save it confirmed is there with the confirmed value or a later one.
    void postmasterMatado() {
        BaseDePrueba base(true);
        QProcess p;
        p.start(QStringLiteral(DICTAGRO_AYUDANTE),
                {QStringLiteral("guardar"), base.ruta, QStringLiteral("K")});
        QVERIFY(p.waitForStarted(10000));
        // The test waits for the helper's first output and then 700 ms more, so that saves are
        // under way when the postmaster is killed.
        QVERIFY(p.waitForReadyRead(20000));
        QTest::qWait(700);
        ServidorPostgres& s = *servidorPrueba();
        QVERIFY(s.matar());
        QVERIFY(p.waitForFinished(20000));
        QVERIFY2(s.iniciar(), qPrintable(s.error()));

        QHash<QString, qint64> confirmado, intentado;
        for (const QString& l : lineas(p)) {
            const QStringList partes = l.split(u' ');
            if (partes.size() != 3) continue;
            if (partes[0] == QStringLiteral("confirmado"))
                confirmado[partes[1]] = partes[2].toLongLong();
            if (partes[0] == QStringLiteral("intento"))
                intentado[partes[1]] = partes[2].toLongLong();
        }
        // With ten or fewer confirmed saves, the checks below would prove little, so the run
        // counts as a failure of setup.
        QVERIFY2(confirmado.size() > 10, "el proceso casi no guardó antes de matar el servidor");
        TDMCommon dm;
        QVERIFY(dm.DataModuleCreate(base.ruta).ok());
        QHash<QString, qint64> guardado;
        for (const FilaAnalisis& f : listarAnalisis(dm).filas)
            guardado[*f.Lote] = qint64(*f.Ca);
        for (auto it = confirmado.cbegin(); it != confirmado.cend(); ++it) {
            QVERIFY2(guardado.contains(it.key()), qPrintable(it.key()));
            const qint64 v = guardado[it.key()];
            // A lot with no attempt line yields 0 from value(), so only the confirmed value can
            // match in that case.
            QVERIFY2(v == it.value() || v == intentado.value(it.key()), qPrintable(it.key()));
        }
    }

    // Ten processes save 1,000 analyses each at once, half of them on lots all
    // share: every confirmed save is there, one row per lot, and no process
    // was refused (a deadlock would be).
    void carga() {
        BaseDePrueba base(true);
        constexpr int kProcesos = 10;
        // The ten helpers are all started before any is waited on, so their saves overlap.
        std::vector<std::unique_ptr<QProcess>> procesos;
        for (int i = 0; i < kProcesos; ++i) {
            procesos.push_back(std::make_unique<QProcess>());
            procesos.back()->start(
                QStringLiteral(DICTAGRO_AYUDANTE),
                {QStringLiteral("carga"), base.ruta, QStringLiteral("P%1").arg(i + 1)});
        }
        QHash<QString, QSet<qint64>> confirmados;
        for (auto& p : procesos) {
            // Each helper gets up to five minutes for its 1,000 saves. Its error lines and stderr
            // are shown if it exits non-zero.
            QVERIFY(p->waitForFinished(300000));
            const QString err = QString::fromUtf8(p->readAllStandardError());
            const QStringList salida = lineas(*p);
            QVERIFY2(p->exitCode() == 0,
                     qPrintable(salida.filter(QStringLiteral("error")).join(u'\n') + err));
            // Exactly 1,000 confirmations per process: any save refused, for example by a
            // deadlock, would lower the count.
            QCOMPARE(salida.filter(QStringLiteral("confirmado")).size(), 1000);
            for (const QString& l : salida) {
                const QStringList partes = l.split(u' ');
                if (partes.size() == 3 && partes[0] == QStringLiteral("confirmado"))
                    confirmados[partes[1]].insert(partes[2].toLongLong());
            }
        }
        TDMCommon dm;
        QVERIFY(dm.DataModuleCreate(base.ruta).ok());
        const QList<FilaAnalisis> filas = listarAnalisis(dm).filas;
        // Each process writes 500 lots of its own plus the same 500 shared lots, so 10 × 500 + 500
        // = 5,500 rows are expected.
        QCOMPARE(filas.size(), kProcesos * 500 + 500);
        QSet<QString> vistos;
        for (const FilaAnalisis& f : filas) {
            // A lot seen twice would mean concurrent saves on a shared lot inserted a duplicate
            // instead of updating.
            QVERIFY(!vistos.contains(*f.Lote));
            vistos.insert(*f.Lote);
            // The stored value is one a process confirmed for that lot.
            QVERIFY2(confirmados.value(*f.Lote).contains(qint64(*f.Ca)), qPrintable(*f.Lote));
        }
        // Together with the no-duplicates check, equal counts mean every lot some process
        // confirmed is stored, and nothing else is.
        QCOMPARE(vistos.size(), confirmados.size());
    }
};

QTEST_GUILESS_MAIN(TstServidor)
#include "tst_servidor.moc"
