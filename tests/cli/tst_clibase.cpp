// dictagro-cli's database commands on either engine (DICTAGRO_MOTOR_PRUEBA):
// crear-base on a server, buscar's CSV, and migrar between two databases.

#include "BaseDePrueba.h"
#include "MuestrasAnalisis.h"

#include <QProcess>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// codigo stays -1 unless the process exits normally. out and err are decoded as UTF-8 because the
// CSV and messages carry accented text.
struct SalidaCli {
    int codigo = -1;
    QString out;
    QString err;
};

// The result of waitForFinished is ignored. The exit status alone decides whether the exit code is
// reported or replaced by -1.
SalidaCli cli(const QStringList& argumentos) {
    QProcess p;
    p.start(QStringLiteral(DICTAGRO_CLI), argumentos);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Seven identification columns followed by the 20 inputs, ending with CRLF like every line of
// buscar's CSV.
const QString kCabecera = QStringLiteral(
    "Propietario,Lote,Finca,Provincia,Canton,Distrito,Fecha,cxceIntProduccion_FaHa,"
    "cxceIntRA_Acidez,cxceIntRA_Calcio,cxceIntRA_Fosforo,cxceIntRA_Potasio,cxceIntRA_Magnesio,"
    "cxceIntFC_Nitrogeno,cxceIntFC_P2O5,cxceIntFC_K2O,cxceIntFC_MgO,cxceIntFC_B2O3,cxceIntPRNT,"
    "cxceIntFC_Sc_Kg,cxceIntNA_Sc_Kg,cxceIntCaCO3_Sc_Kg,cxceIntRA_pH,cxceIntRA_Cu,cxceIntRA_Zn,"
    "cxceIntRA_Mn,cxceIntRA_Fe\r\n");

// Each CSV line's first two fields (owner, lot), for the rows' identity.
QStringList lotes(const QString& csv) {
    QStringList l;
    // Lines are split on CRLF, the header at index 0 is skipped, and only the second field (Lote)
    // is kept.
    const QStringList lineas = csv.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lineas.size(); ++i)
        l << lineas[i].section(u',', 1, 1);
    // Sorting makes the comparison independent of the order in which the database lists rows.
    std::ranges::sort(l);
    return l;
}

} // namespace

class TstCliBase : public QObject {
    Q_OBJECT
private slots:
    // Runs once after all slots and stops the test database server.
    void cleanupTestCase() { detenerServidorPrueba(); }

    // buscar applies the search window's filters; texts that look like SQL
    // or CSV are data, found and written literally.
    void buscar_data() {
        QTest::addColumn<QStringList>("filtros");
        QTest::addColumn<QStringList>("esperados");
        QTest::newRow("all: the rows without NULLs")
            << QStringList{} << QStringList{u"A1"_s, u"A2"_s, u"B1"_s, u"B2"_s, u"C1"_s, u"X1"_s};
        // The lowercase, unaccented "pena" must still find B1's owner.
        QTest::newRow("accents and case ignored")
            << QStringList{u"--propietario"_s, u"pena"_s} << QStringList{u"B1"_s};
        // A fragment of the province name in capitals matches two rows.
        QTest::newRow("province") << QStringList{u"--provincia"_s, u"HERED"_s}
                                  << QStringList{u"B1"_s, u"B2"_s};
        // The filter text equals X1's owner in lowercase, so X1 is the only row found.
        QTest::newRow("SQL in a filter is text")
            << QStringList{u"--propietario"_s, u"x'; delete from Analisis_Suelo; --"_s}
            << QStringList{u"X1"_s};
        QTest::newRow("quote in a filter")
            << QStringList{u"--propietario"_s, u"o'brien"_s} << QStringList{u"B2"_s};
        // Filter dates are written as dd/MM/yyyy. The CSV prints them as yyyy-MM-dd.
        QTest::newRow("from a date")
            << QStringList{u"--desde"_s, u"03/03/2024"_s} << QStringList{u"B2"_s, u"C1"_s};
        QTest::newRow("date range, both ends included")
            << QStringList{u"--desde"_s, u"02/03/2024"_s, u"--hasta"_s, u"03/03/2024"_s}
            << QStringList{u"A2"_s, u"B1"_s, u"B2"_s};
        QTest::newRow("nothing found") << QStringList{u"--lote"_s, u"ZZZ"_s} << QStringList{};
    }
    void buscar() {
        QFETCH(QStringList, filtros);
        QFETCH(QStringList, esperados);
        // The samples plus one extra row X1 are saved, and the connection is closed before the CLI
        // runs. It is reopened afterwards only to count rows.
        BaseDePrueba base;
        QVERIFY(base.abrir());
        QVERIFY(GuardarMuestras(base));
        DatosAnalisis d;
        d.Propietario = QStringLiteral("X'; DELETE FROM ANALISIS_SUELO; --");
        d.Lote = QStringLiteral("X1");
        // A farm name with a comma and double quotes exercises CSV quoting.
        d.Finca = QStringLiteral("A, \"B\"");
        d.Fecha = QDate(2024, 2, 1);
        QCOMPARE(guardarAnalisis(base.dm, d).tipo, TipoMensaje::Informacion);
        base.dm.cerrar();

        const SalidaCli s = cli(QStringList{QStringLiteral("buscar")} + filtros +
                                QStringList{QStringLiteral("--base"), base.ruta});
        QVERIFY2(s.codigo == 0, qPrintable(s.err));
        QVERIFY(s.out.startsWith(kCabecera));
        QCOMPARE(lotes(s.out), esperados);
        // The expected text shows the farm quoted with its quotes doubled, the three empty
        // location fields, and the ISO date.
        if (esperados.contains(QStringLiteral("X1")))
            QVERIFY2(s.out.contains(QStringLiteral("X'; DELETE FROM ANALISIS_SUELO; --,X1,\"A, "
                                                   "\"\"B\"\"\",,,,2024-02-01,")),
                     qPrintable(s.out));
        QVERIFY(base.abrir());
        // The table still holds 8 rows after a search whose filter looked like a DELETE.
        QCOMPARE(base.filas(), 8);
    }

    // One row in full: the identification and the 20 inputs, a value the row
    // lacks (saved before the formula was kept) empty.
    void buscarFila() {
        BaseDePrueba base;
        QVERIFY(base.abrir());
        // Only the identification, laboratory and production columns are filled. The nine formula
        // columns between Mg and pH stay NULL.
        base.sql(QStringLiteral("insert into Analisis_Suelo (Fecha, Propietario, Lote, Finca, "
                                "Provincia, Canton, Distrito, FanegasxHectarea, Acidez, Ca, P, K, "
                                "Mg, pH, Cu, Mn, Zn, Fe) values ('2024-03-15', 'JUAN PÉREZ', "
                                "'L-7', 'LA ESPERANZA', 'CARTAGO', 'OREAMUNO', 'CIPRESES', 45, "
                                "0.5, 4.25, 10, 0.2, 1, 5.5, 1, 5, 3, 10)"));
        base.dm.cerrar();
        const SalidaCli s = cli({QStringLiteral("buscar"), QStringLiteral("--base"), base.ruta});
        QVERIFY2(s.codigo == 0, qPrintable(s.err));
        // Columns follow the header, not the insert: Zn 3 is printed before Mn 5 even though the
        // insert lists Mn first. Each NULL becomes an empty field.
        QCOMPARE(s.out, kCabecera + QStringLiteral("JUAN PÉREZ,L-7,LA ESPERANZA,CARTAGO,OREAMUNO,"
                                                   "CIPRESES,2024-03-15,45,0.5,4.25,10,0.2,1,,,,"
                                                   ",,,,,,5.5,1,3,5,10\r\n"));
    }

    void buscarMalLlamado_data() {
        QTest::addColumn<QStringList>("argumentos");
        QTest::newRow("unknown option") << QStringList{u"--color"_s, u"x"_s};
        QTest::newRow("option without value") << QStringList{u"--lote"_s};
        // An ISO date is refused. Filter dates must be dd/MM/yyyy.
        QTest::newRow("bad date") << QStringList{u"--desde"_s, u"2024-03-01"_s};
    }
    void buscarMalLlamado() {
        QFETCH(QStringList, argumentos);
        const SalidaCli s = cli(QStringList{QStringLiteral("buscar")} + argumentos);
        // A wrong call exits 2 and writes nothing to stdout.
        QCOMPARE(s.codigo, 2);
        QVERIFY(s.out.isEmpty());
    }

    // migrar copies everything once: a second run adds nothing, and the copy
    // lists what the source lists. On the server's run: from a file to the
    // server, and back to another file.
    void migrar() {
        // The source gets the samples and two edited coefficients. The destination gets one row of
        // its own before the copy.
        BaseDePrueba desde(false), hasta;
        QVERIFY(desde.abrir());
        QVERIFY(GuardarMuestras(desde));
        // These edited values are checked in the destination afterwards, so they must travel with
        // the copy.
        desde.sql(QStringLiteral("update Formulas_UREA set Valor = 0.45 where IdComponente = 2 and "
                                 "IdElemento = 1"));
        desde.sql(QStringLiteral("update Niveles_Criticos set Critico = 4.5 where Indicador = "
                                 "'Ca'"));
        desde.dm.cerrar();
        QVERIFY(hasta.abrir());
        DatosAnalisis propio;
        propio.Propietario = QStringLiteral("SOLO EN EL DESTINO");
        propio.Lote = QStringLiteral("D1");
        propio.Fecha = QDate(2020, 1, 1);
        QCOMPARE(guardarAnalisis(hasta.dm, propio).tipo, TipoMensaje::Informacion);
        hasta.dm.cerrar();

        const SalidaCli s = cli({QStringLiteral("migrar"), desde.ruta, hasta.ruta});
        QVERIFY2(s.codigo == 0, qPrintable(s.err));
        // On the first run all 6 copies are new, and one source row is reported as skipped.
        QVERIFY2(s.out.startsWith(QStringLiteral("6 análisis copiados (6 nuevos, 0 ya estaban")),
                 qPrintable(s.out));
        QVERIFY2(
            s.out.contains(QStringLiteral("1 análisis sin fecha, propietario o lote, o repetidos")),
            qPrintable(s.out));
        // The report also counts the copied coefficients of both formula tables and the critical
        // levels.
        QVERIFY(s.out.contains(QStringLiteral("19 coeficientes de Formulas_UREA, 20 de "
                                              "Formulas_Nitrato\n16 niveles críticos\n")));
        // A second run finds all 6 already present and adds none.
        const SalidaCli otra = cli({QStringLiteral("migrar"), desde.ruta, hasta.ruta});
        QVERIFY2(otra.codigo == 0, qPrintable(otra.err));
        QVERIFY2(otra.out.startsWith(QStringLiteral("6 análisis copiados (0 nuevos, 6 ya estaban")),
                 qPrintable(otra.out));

        QVERIFY(hasta.abrir());
        // 7 rows = the 6 copied plus D1, which existed only in the destination.
        QCOMPARE(hasta.filas(), 7);
        QCOMPARE(hasta.dm.niveles()[Indicador::Ca].critico, 4.5);
        QCOMPARE(hasta
                     .valor(QStringLiteral("select Valor from Formulas_UREA where IdComponente = "
                                           "2 and IdElemento = 1"))
                     .toDouble(),
                 0.45);
        hasta.dm.cerrar();
        BaseDePrueba vuelta(false);
        // Copying back into an empty database brings all 7 rows, D1 included.
        const SalidaCli atras = cli({QStringLiteral("migrar"), hasta.ruta, vuelta.ruta});
        QVERIFY2(atras.out.startsWith(QStringLiteral("7 análisis copiados (7 nuevos")),
                 qPrintable(atras.out + atras.err));
        const SalidaCli a = cli({QStringLiteral("buscar"), QStringLiteral("--base"), desde.ruta});
        QVERIFY(!a.out.isEmpty());
        for (const QString& copia : {hasta.ruta, vuelta.ruta}) {
            SalidaCli b = cli({QStringLiteral("buscar"), QStringLiteral("--base"), copia});
            // D1's line is removed from each copy's listing. What remains must equal the source's
            // lines once both lists are sorted, header included.
            b.out.remove(
                QStringLiteral("SOLO EN EL DESTINO,D1,,,,,2020-01-01,0,0,0,0,0,0,,,,,,,,,,0,"
                               "0,0,0,0\r\n"));
            // A server lists in its own order.
            QStringList la = a.out.split(QStringLiteral("\r\n")),
                        lb = b.out.split(QStringLiteral("\r\n"));
            la.sort();
            lb.sort();
            QCOMPARE(lb, la);
        }
    }

    // A copy that cannot finish leaves the destination as it was: here the
    // destination refuses the source's second farm called LA PAZ, after the
    // coefficients were already replaced.
    void migrarFallido() {
        BaseDePrueba desde, hasta;
        QVERIFY(desde.abrir());
        QVERIFY(GuardarMuestras(desde));
        desde.dm.cerrar();
        QVERIFY(hasta.abrir());
        // Every destination coefficient is set to 0.5, so any replacement would show.
        hasta.sql(QStringLiteral("update Formulas_UREA set Valor = 0.5"));
        // A unique index on Finca makes the copy fail partway through.
        hasta.sql(QStringLiteral("create unique index Una_Finca on Analisis_Suelo (Finca)"));
        const int antes = hasta.filas();
        hasta.dm.cerrar();

        const SalidaCli s = cli({QStringLiteral("migrar"), desde.ruta, hasta.ruta});
        // A failed copy exits 1, says nothing was copied, and prints nothing on stdout.
        QCOMPARE(s.codigo, 1);
        QVERIFY2(s.err.contains(QStringLiteral("no se copió nada")), qPrintable(s.err));
        QVERIFY(s.out.isEmpty());
        QVERIFY(hasta.abrir());
        QCOMPARE(hasta.filas(), antes);
        // The coefficients are still all 0.5 and still 19 of them: the already replaced
        // coefficients were undone along with the rows.
        QCOMPARE(hasta.valor(QStringLiteral("select min(Valor) from Formulas_UREA")).toDouble(),
                 0.5);
        QCOMPARE(hasta.valor(QStringLiteral("select count(*) from Formulas_UREA")).toInt(), 19);
    }

    void migrarMalLlamado() {
        BaseDePrueba base;
        // The same path as both source and destination is a usage error, exit 2, as is a missing
        // second path.
        const SalidaCli mismo = cli({QStringLiteral("migrar"), base.ruta, base.ruta});
        QCOMPARE(mismo.codigo, 2);
        const SalidaCli falta = cli({QStringLiteral("migrar"), base.ruta});
        QCOMPARE(falta.codigo, 2);
        const SalidaCli sinDestino =
            cli({QStringLiteral("migrar"), base.ruta, base.carpeta.filePath(QStringLiteral("no"))});
        // A destination file that does not exist exits 1, and the message points to crear-base.
        QCOMPARE(sinDestino.codigo, 1);
        QVERIFY2(sinDestino.err.contains(QStringLiteral("crear-base")), qPrintable(sinDestino.err));
    }

    // lote --guardar --base saves the accepted rows on either engine, found
    // again by buscar; a save the database refuses leaves it as it was.
    void loteGuardar() {
        BaseDePrueba base;
        QTemporaryDir dir;
        const QString csv = dir.filePath(QStringLiteral("lab.csv"));
        {
            QFile f(csv);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Dates are dd/MM/yyyy. The second owner is quoted and contains SQL-like text that
            // must be stored literally.
            f.write("Propietario,Lote,Fecha,Acidez,Ca,Mg,K,P\n"
                    "JUAN PÉREZ,L-1,15/03/2024,0.5,4,1,0.2,10\n"
                    "\"X'); DROP TABLE Analisis_Suelo; --\",L-2,16/03/2024,0.6,5,1.5,0.3,12\n");
        }
        // --sin-pdf skips reports. --guardar with --base saves the accepted rows into the test
        // database.
        const QStringList lote{QStringLiteral("lote"),      csv,
                               QStringLiteral("--salida"),  dir.filePath(QStringLiteral("s")),
                               QStringLiteral("--sin-pdf"), QStringLiteral("--guardar"),
                               QStringLiteral("--base"),    base.ruta};
        const SalidaCli s = cli(lote);
        QVERIFY2(s.codigo == 0, qPrintable(s.err));
        const SalidaCli b = cli({QStringLiteral("buscar"), QStringLiteral("--base"), base.ruta});
        QCOMPARE(lotes(b.out), (QStringList{QStringLiteral("L-1"), QStringLiteral("L-2")}));
        // The owner text comes back unchanged, with its quote and semicolons.
        QVERIFY(b.out.contains(QStringLiteral("X'); DROP TABLE Analisis_Suelo; --,L-2,")));

        // The first row's save is refused (its Ca would repeat L-2's under a
        // key made for the test): nothing of the run is saved.
        QVERIFY(base.abrir());
        // With L-1's Ca at 50, L-2's at 4 and a unique index on Ca, rerunning with --reemplazar
        // would set L-1's Ca back to 4 from the CSV and collide with L-2.
        base.sql(QStringLiteral("update Analisis_Suelo set Ca = 50 where Lote = 'L-1'"));
        base.sql(QStringLiteral("update Analisis_Suelo set Ca = 4 where Lote = 'L-2'"));
        base.sql(QStringLiteral("create unique index Un_Ca on Analisis_Suelo (Ca)"));
        base.dm.cerrar();
        const SalidaCli otra = cli(lote + QStringList{QStringLiteral("--reemplazar")});
        // The refused save exits 2, and the message says no analysis was saved.
        QCOMPARE(otra.codigo, 2);
        QVERIFY2(otra.err.contains(QStringLiteral("no se guardó ningún análisis")),
                 qPrintable(otra.err));
        QVERIFY(base.abrir());
        // Both rows keep their edited Ca values (50 and 4) and there are still 2 rows, so nothing
        // of the rerun was kept.
        QCOMPARE(base.valor(QStringLiteral("select Ca from Analisis_Suelo where Lote = 'L-1'"))
                     .toDouble(),
                 50.0);
        QCOMPARE(base.valor(QStringLiteral("select Ca from Analisis_Suelo where Lote = 'L-2'"))
                     .toDouble(),
                 4.0);
        QCOMPARE(base.filas(), 2);
    }

    // On a server: crear-base fills an empty database once.
    void crearBaseServidor() {
        // On a file database, this case is covered elsewhere, so it is skipped.
        if (!pruebaEnPostgres()) QSKIP("crear-base de un archivo se prueba en tst_crearbase");
        ServidorPostgres& s = *servidorPrueba();
        QVERIFY2(s.sql({QStringLiteral("create database vacia")}), qPrintable(s.error()));
        const QString url = s.url(QStringLiteral("vacia"));
        const SalidaCli primera = cli({QStringLiteral("crear-base"), url});
        QVERIFY2(primera.codigo == 0, qPrintable(primera.err));
        // A second crear-base on the same database exits 2, saying the schema already exists.
        const SalidaCli segunda = cli({QStringLiteral("crear-base"), url});
        QCOMPARE(segunda.codigo, 2);
        QVERIFY2(segunda.err.contains(QStringLiteral("ya tiene el esquema")),
                 qPrintable(segunda.err));
        TDMCommon dm;
        // The filled database opens with no message and no coefficient warnings.
        QCOMPARE(dm.DataModuleCreate(url).tipo, TipoMensaje::Ninguno);
        QVERIFY(dm.avisosCoeficientes().isEmpty());
    }
};

// Runs without a GUI. The .moc include is needed for the Q_OBJECT class declared in this file.
QTEST_GUILESS_MAIN(TstCliBase)
#include "tst_clibase.moc"
