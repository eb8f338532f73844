// dictagro-cli lote as a laboratory runs it: a results file in, the summary,
// the refusals, the reports and the saved analyses out.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Outcome of one run of the command-line program; exitCode is -1 when the run timed out or did not
// end normally, so a crash never passes as an exit code of 0, 1 or 2.
struct Run {
    int exitCode;
    QByteArray out;
    QByteArray err;
};

// Starts DICTAGRO_CLI, a string-literal macro holding the program's path, and waits up to 60
// seconds. On a timeout both outputs come back empty, so any check on stderr text fails along with
// the check on the exit code.
Run cli(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(DICTAGRO_CLI), args);
    if (!p.waitForFinished(60000)) return {-1, {}, {}};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

// Path of a fixture under the DICTAGRO_DATOS directory, also a string-literal macro.
QString datos(const QString& nombre) {
    return QStringLiteral(DICTAGRO_DATOS) + QLatin1Char('/') + nombre;
}

QByteArray leer(const QString& ruta) {
    QFile f(ruta);
    // A missing or unreadable file gives an empty array rather than an error, so the caller's
    // comparison is what fails.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void escribir(const QString& ruta, const QByteArray& bytes) {
    QFile f(ruta);
    // On a failed open or a short write the failure is recorded and this helper returns, but the
    // calling test keeps running with the file missing or truncated.
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A CSV line split as RFC 4180 says (no line break inside a field here).
QStringList campos(const QString& linea) {
    // Walks the line one character at a time with q set while inside quotes. A doubled quote
    // inside quotes adds one quote and skips the second, and a comma inside quotes stays in the
    // field. For example a,"b""c,d",e gives a, b"c,d and e. A line with no commas gives one field,
    // and an empty line gives one empty field.
    QStringList r;
    QString c;
    bool q = false;
    for (qsizetype i = 0; i < linea.size(); ++i) {
        const QChar ch = linea[i];
        if (q) {
            if (ch == QLatin1Char('"') && i + 1 < linea.size() && linea[i + 1] == QLatin1Char('"'))
                c += ch, ++i;
            else if (ch == QLatin1Char('"'))
                q = false;
            else
                c += ch;
        } else if (ch == QLatin1Char('"')) {
            q = true;
        } else if (ch == QLatin1Char(',')) {
            r << c;
            c.clear();
        } else {
            c += ch;
        }
    }
    // The last field has no comma after it, so it is added here.
    r << c;
    return r;
}

// Rows are split only at CRLF, so this reads the program's outputs correctly only if they end
// lines with CRLF. A file using bare LF would come back as one row. Empty parts, such as the one
// after the final CRLF, are dropped.
QList<QStringList> filasCsv(const QString& ruta) {
    QList<QStringList> r;
    const QString texto = QString::fromUtf8(leer(ruta));
    for (const QString& l : texto.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        r << campos(l);
    return r;
}

// The three analyses every fixture holds that are accepted, as a user would
// type them into `interpretar` with the options the tests give
// (--prnt 85 --formula 12-24-12-0-0 --produccion 45), in the inputs' order.
struct Esperada {
    int linea;
    QStringList identificacion; // Propietario .. Distrito, Fecha
    QStringList entradas;
};
const QList<Esperada>& esperadas() {
    static const QList<Esperada> e = {
        {2,
         {QStringLiteral("José Peña"), QStringLiteral("L-1"), QStringLiteral("La Esperanza, Sur"),
          QString(), QString(), QString(), QStringLiteral("2024-03-05")},
         {QStringLiteral("cxceIntProduccion_FaHa=30"), QStringLiteral("cxceIntRA_Acidez=0.5"),
          QStringLiteral("cxceIntRA_Calcio=6.25"), QStringLiteral("cxceIntRA_Fosforo=12"),
          QStringLiteral("cxceIntRA_Potasio=0.35"), QStringLiteral("cxceIntRA_Magnesio=1.5"),
          QStringLiteral("cxceIntFC_Nitrogeno=18"), QStringLiteral("cxceIntFC_P2O5=5"),
          QStringLiteral("cxceIntFC_K2O=15"), QStringLiteral("cxceIntFC_MgO=6"),
          QStringLiteral("cxceIntFC_B2O3=0.2"), QStringLiteral("cxceIntPRNT=85"),
          QStringLiteral("cxceIntRA_pH=5.6"), QStringLiteral("cxceIntRA_Cu=3"),
          QStringLiteral("cxceIntRA_Zn=0.5"), QStringLiteral("cxceIntRA_Mn=10"),
          QStringLiteral("cxceIntRA_Fe=80")}},
        {4,
         {QStringLiteral("María \"La Negra\" Solís"), QStringLiteral("L/3"),
          QStringLiteral("Cañas"), QString(), QString(), QString(), QStringLiteral("2024-03-07")},
         {QStringLiteral("cxceIntProduccion_FaHa=45"), QStringLiteral("cxceIntRA_Acidez=1.2"),
          QStringLiteral("cxceIntRA_Calcio=3"), QStringLiteral("cxceIntRA_Fosforo=4"),
          QStringLiteral("cxceIntRA_Potasio=0.15"), QStringLiteral("cxceIntRA_Magnesio=0.8"),
          QStringLiteral("cxceIntFC_Nitrogeno=12"), QStringLiteral("cxceIntFC_P2O5=24"),
          QStringLiteral("cxceIntFC_K2O=12"), QStringLiteral("cxceIntFC_MgO=0"),
          QStringLiteral("cxceIntFC_B2O3=0"), QStringLiteral("cxceIntPRNT=85"),
          QStringLiteral("cxceIntRA_pH=5.1"), QStringLiteral("cxceIntRA_Cu=2"),
          QStringLiteral("cxceIntRA_Zn=1.1"), QStringLiteral("cxceIntRA_Mn=15"),
          QStringLiteral("cxceIntRA_Fe=120")}},
        {5,
         {QStringLiteral("Luis Brenes"), QStringLiteral("L4"), QStringLiteral("Alajuelita"),
          QString(), QString(), QString(), QStringLiteral("2024-03-08")},
         {QStringLiteral("cxceIntProduccion_FaHa=50"), QStringLiteral("cxceIntRA_Acidez=0.2"),
          QStringLiteral("cxceIntRA_Calcio=12.5"), QStringLiteral("cxceIntRA_Fosforo=25"),
          QStringLiteral("cxceIntRA_Potasio=0.8"), QStringLiteral("cxceIntRA_Magnesio=3.1"),
          QStringLiteral("cxceIntFC_Nitrogeno=10"), QStringLiteral("cxceIntFC_P2O5=30"),
          QStringLiteral("cxceIntFC_K2O=10"), QStringLiteral("cxceIntFC_MgO=0"),
          QStringLiteral("cxceIntFC_B2O3=0"), QStringLiteral("cxceIntPRNT=85"),
          QStringLiteral("cxceIntRA_pH=6.2"), QStringLiteral("cxceIntRA_Cu=6"),
          QStringLiteral("cxceIntRA_Zn=4"), QStringLiteral("cxceIntRA_Mn=20"),
          QStringLiteral("cxceIntRA_Fe=45")}},
    };
    return e;
}

// Passed to lote in dialectos and guardar. cxceIntPRNT=85 appears in every expected row because
// only this option supplies it.
const QStringList kOpciones{QStringLiteral("--prnt"),       QStringLiteral("85"),
                            QStringLiteral("--formula"),    QStringLiteral("12-24-12-0-0"),
                            QStringLiteral("--produccion"), QStringLiteral("45")};

// The rows of Analisis_Suelo, in full, to see that a failed save changed none.
QStringList contenido(const QString& base) {
    // The connection is named "ver" and lives inside the inner block so the QSqlDatabase handle is
    // gone before removeDatabase. Removing a connection still in use makes Qt warn and leaves it
    // open. If the database cannot be opened, the single entry "no abre" makes any comparison with
    // real rows fail.
    QStringList r;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("ver"));
        db.setDatabaseName(base);
        if (!db.open()) return {QStringLiteral("no abre")};
        QSqlQuery q(db);
        // Ordering by the identifier lets two snapshots be compared directly, and lets tests pick
        // the n-th saved row.
        q.exec(QStringLiteral("SELECT * FROM Analisis_Suelo ORDER BY IDAnalisisSuelos"));
        while (q.next()) {
            QStringList f;
            for (int i = 0; i < q.record().count(); ++i)
                f << q.value(i).toString();
            // Columns are joined with '|' so tests can look for a whole value such as |L/3|
            // without matching part of another one.
            r << f.join(QLatin1Char('|'));
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("ver"));
    return r;
}

// Runs one statement on its own connection, named "sql" so it never collides with contenido's. It
// returns false if either opening or executing fails.
bool sql(const QString& base, const QString& sentencia) {
    bool ok;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("sql"));
        db.setDatabaseName(base);
        ok = db.open() && QSqlQuery(db).exec(sentencia);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("sql"));
    return ok;
}

} // namespace

class TstLote : public QObject {
    Q_OBJECT
private slots:
    // Each dialect a laboratory sends, row by row against `interpretar`.
    void dialectos_data() {
        // archivo is the fixture, dialecto is the text the program prints after the counts, limite
        // is the detection limit written with that file's decimal mark, and columnas are the Zn,
        // Ca and K headers as that file spells them.
        QTest::addColumn<QString>("archivo");
        QTest::addColumn<QString>("dialecto");
        QTest::addColumn<QString>("limite");
        QTest::addColumn<QStringList>("columnas"); // of Zn, Ca and K
        QTest::newRow("semicolon, decimal comma, Windows-1252")
            << QStringLiteral("laboratorio_punto_y_coma.csv")
            << QStringLiteral("decimal \",\", Windows-1252, delimitador \";\"; columnas "
                              "ignoradas: Observaciones")
            << QStringLiteral("<0,5")
            << QStringList{QStringLiteral("Zn (mg/L)"), QStringLiteral("Ca (cmol(+)/L)"),
                           QStringLiteral("K (cmol(+)/L)")};
        QTest::newRow("comma, decimal point, UTF-8 with BOM")
            << QStringLiteral("laboratorio_coma_bom.csv")
            << QStringLiteral("decimal \".\", UTF-8 con BOM, delimitador \",\"")
            << QStringLiteral("<0.5")
            << QStringList{QStringLiteral("Zn"), QStringLiteral("Ca"), QStringLiteral("K")};
        QTest::newRow("tab") << QStringLiteral("laboratorio_tabulador.csv")
                             << QStringLiteral("decimal \".\", UTF-8, delimitador tabulador")
                             << QStringLiteral("<0.5")
                             << QStringList{QStringLiteral("ZN"), QStringLiteral("CA"),
                                            QStringLiteral("K")};
    }
    void dialectos() {
        QFETCH(QString, archivo);
        QFETCH(QString, dialecto);
        QFETCH(QString, limite);
        QFETCH(QStringList, columnas);
        QTemporaryDir dir;
        const QString salida = dir.filePath(QStringLiteral("salida"));
        // --sin-pdf keeps the run to the summary and error files. kOpciones supplies the values
        // the expected rows were typed with.
        const Run r =
            cli(QStringList{QStringLiteral("lote"), datos(archivo), QStringLiteral("--salida"),
                            salida, QStringLiteral("--sin-pdf")} +
                kOpciones);
        // With refused rows present the expected exit is 1, not 0, while the summary is still
        // written.
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(QString::fromUtf8(r.err), QStringLiteral("3 lotes interpretados, 2 rechazados; ") +
                                               dialecto + QLatin1Char('\n'));

        const QList<QStringList> resumen = filasCsv(salida + QStringLiteral("/resumen.csv"));
        QCOMPARE(resumen.size(), 1 + esperadas().size());
        QCOMPARE(resumen[0].mid(0, 9),
                 (QStringList{QStringLiteral("Linea"), QStringLiteral("Propietario"),
                              QStringLiteral("Lote"), QStringLiteral("Finca"),
                              QStringLiteral("Provincia"), QStringLiteral("Canton"),
                              QStringLiteral("Distrito"), QStringLiteral("Fecha"),
                              QStringLiteral("cxceIntProduccion_FaHa")}));
        // 6 derived soil values and 16 ratings after the 57 outputs.
        constexpr int kColumnas = 8 + 20 + 57 + 6 + 16;
        // 8 identification columns, 20 input columns, then the outputs from index 28 to 84, and
        // the derived values and ratings from 85 on: 107 in all.
        QCOMPARE(resumen[0].size(), kColumnas);
        for (qsizetype i = 0; i < esperadas().size(); ++i) {
            const Esperada& e = esperadas()[i];
            const QStringList& fila = resumen[i + 1];
            QCOMPARE(fila.size(), kColumnas);
            QCOMPARE(fila[0], QString::number(e.linea));
            QCOMPARE(fila.mid(1, 7), e.identificacion);
            // Each accepted row is checked against what interpretar prints for the same inputs.
            // Output lines are name TAB value, and rating lines are nivel TAB name TAB value TAB
            // rating.
            const Run interpretado = cli(QStringList{QStringLiteral("interpretar")} + e.entradas);
            QCOMPARE(interpretado.exitCode, 0);
            // The 57 outputs; the soil levels' lines after them are no column.
            QStringList salidas =
                QString::fromUtf8(interpretado.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            QStringList niveles = salidas;
            niveles.removeIf(
                [](const QString& l) { return !l.startsWith(QStringLiteral("nivel\t")); });
            salidas.removeIf(
                [](const QString& l) { return l.startsWith(QStringLiteral("nivel\t")); });
            // Each rating as interpretar gives it; each derived value's number.
            QCOMPARE(niveles.size(), 16);
            for (const QString& l : niveles) {
                const QStringList partes = l.split(QLatin1Char('\t'));
                // A rating's column is found by the header name Nivel_ followed by the quantity.
                // Requiring an index of at least 85 keeps it from matching among the inputs or
                // outputs.
                const qsizetype nivel = resumen[0].indexOf(QStringLiteral("Nivel_") + partes[1]);
                QVERIFY2(nivel >= 85, qPrintable(partes[1]));
                QCOMPARE(fila[nivel], partes[3]);
                // Ratings of a cxceInt input share that input's column, which is checked below. A
                // derived quantity also gets its own value column, and interpretar's dash for no
                // value must be an empty cell there.
                if (!partes[1].startsWith(QStringLiteral("cxceInt"))) {
                    const qsizetype valor = resumen[0].indexOf(partes[1]);
                    QVERIFY2(valor >= 85, qPrintable(partes[1]));
                    QCOMPARE(fila[valor], partes[2] == QStringLiteral("—") ? QString() : partes[2]);
                }
            }
            QCOMPARE(salidas.size(), 57);
            for (int s = 0; s < 57; ++s) {
                const QStringList partes = salidas[s].split(QLatin1Char('\t'));
                // Outputs must sit in interpretar's order, both the header name and the value,
                // starting at column 28.
                QCOMPARE(resumen[0][28 + s], partes[0]);
                QCOMPARE(fila[28 + s], partes[1]);
            }
            // Every input the row gave, as typed.
            for (const QString& a : e.entradas) {
                // The name is the text before the first '=', and the value is everything after it,
                // so a value containing '=' would stay whole.
                const QString nombre = a.section(QLatin1Char('='), 0, 0);
                const qsizetype c = resumen[0].indexOf(nombre);
                // Inputs may sit anywhere from column 8 on, so only the name ties them to a
                // column.
                QVERIFY(c >= 8);
                QCOMPARE(fila[c], a.section(QLatin1Char('='), 1));
            }
        }

        // The column as the file writes it; the value as the file writes it.
        const QList<QStringList> errores = filasCsv(salida + QStringLiteral("/errores.csv"));
        const QString coma = limite.mid(2, 1);
        QCOMPARE(errores,
                 (QList<QStringList>{
                     {QStringLiteral("Linea"), QStringLiteral("Columna"), QStringLiteral("Motivo")},
                     {QStringLiteral("2"), columnas[0],
                      QStringLiteral("bajo el límite de detección (%1): se toma 0.5").arg(limite)},
                     {QStringLiteral("3"), columnas[1], QStringLiteral("no determinado (ND)")},
                     {QStringLiteral("6"), columnas[2],
                      QStringLiteral("no puede ser negativo: -0%1").arg(coma + QLatin1Char('8'))},
                 }));
        // An .xlsx file is a ZIP archive, so its first two bytes are PK. Only the container is
        // checked, not its cells.
        QVERIFY(leer(salida + QStringLiteral("/resumen.xlsx")).startsWith("PK"));
    }

    // Each reason a row is refused reaches errores.csv, and the exit says so.
    void rechazos_data() {
        QTest::addColumn<QByteArray>("fila");
        QTest::addColumn<QString>("motivo");
        QTest::newRow("ND") << QByteArray("A,L1,0.5,ND,1.5,0.3,12,1/1/2024")
                            << QStringLiteral("2,Ca,no determinado (ND)");
        QTest::newRow("empty") << QByteArray("A,L1,0.5,6,,0.3,12,1/1/2024")
                               << QStringLiteral("2,Mg,falta el valor");
        QTest::newRow("non-numeric") << QByteArray("A,L1,0.5,6,1.5,0.3,doce,1/1/2024")
                                     << QStringLiteral("2,P,no es un número: doce");
        QTest::newRow("negative") << QByteArray("A,L1,-0.5,6,1.5,0.3,12,1/1/2024")
                                  << QStringLiteral("2,Acidez,no puede ser negativo: -0.5");
        QTest::newRow("bad date")
            << QByteArray("A,L1,0.5,6,1.5,0.3,12,2024/01/01")
            << QStringLiteral(
                   "2,Fecha,fecha no válida (dd/mm/aaaa, d/m/aa o aaaa-mm-dd): 2024/01/01");
        QTest::newRow("long text")
            << QByteArray("A,") + QByteArray(51, 'x') + ",0.5,6,1.5,0.3,12,1/1/2024"
            << QStringLiteral("2,Lote,el texto pasa de 50 caracteres");
        QTest::newRow("no lot") << QByteArray("A,,0.5,6,1.5,0.3,12,1/1/2024")
                                << QStringLiteral("2,Lote,vacío");
        QTest::newRow("unclosed quote")
            << QByteArray("A,\"L1,0.5,6,1.5,0.3,12,1/1/2024")
            << QStringLiteral("2,,comillas sin cerrar hasta el final del archivo");
    }
    // The second row, B and L2, is always valid, so every case but the open quote leaves one row
    // interpreted.
    void rechazos() {
        QFETCH(QByteArray, fila);
        QFETCH(QString, motivo);
        QTemporaryDir dir;
        const QString archivo = dir.filePath(QStringLiteral("r.csv"));
        // No --sin-pdf options are given, so defaults apply. Only the counts and errores.csv are
        // checked.
        escribir(archivo, "Propietario,Lote,Acidez,Ca,Mg,K,P,Fecha\n" + fila +
                              "\nB,L2,0.5,6,1.5,0.3,12,1/1/2024\n");
        const QString salida = dir.filePath(QStringLiteral("s"));
        const Run r = cli({QStringLiteral("lote"), archivo, QStringLiteral("--salida"), salida,
                           QStringLiteral("--sin-pdf")});
        // An open quote takes every following line into the same field, so the valid second row is
        // lost and nothing is interpreted. The reason names no column.
        if (motivo.contains(QStringLiteral("comillas"))) {
            // The open quote runs to the end: the last row goes with it.
            QCOMPARE(r.exitCode, 1);
            QVERIFY(r.err.startsWith("0 lotes interpretados, 1 rechazados"));
        } else {
            QCOMPARE(r.exitCode, 1);
            QVERIFY(r.err.startsWith("1 lotes interpretados, 1 rechazados"));
        }
        const QStringList lineas = QString::fromUtf8(leer(salida + QStringLiteral("/errores.csv")))
                                       .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // Header plus exactly one reason: a refused row yields a single entry, even when later
        // fields could also be wrong.
        QCOMPARE(lineas.size(), 2);
        // Fields are unquoted before joining, so a reason containing commas, like the date one,
        // which the file must quote, compares equal to the plain text in motivo.
        QCOMPARE(campos(lineas[1]).join(QLatin1Char(',')), motivo);
    }

    // A wrong call, or a file that cannot be read at all: exit 2, nothing written.
    void llamadasMalas_data() {
        // bien is a valid two-line file, so in the first five cases the only fault is in the
        // options. S stands for the output folder and is replaced with a path inside the temporary
        // directory before the call.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        const QByteArray bien = "Propietario,Lote,Acidez,Ca,Mg,K,P\nA,L1,0.5,6,1.5,0.3,12\n";
        QTest::newRow("no --salida")
            << QStringList() << bien << QStringLiteral("lote necesita --salida CARPETA");
        QTest::newRow("unknown option")
            << QStringList{QStringLiteral("--salida"), QStringLiteral("S"), QStringLiteral("--pdf")}
            << bien << QStringLiteral("opción desconocida: --pdf");
        QTest::newRow("bad formula")
            << QStringList{QStringLiteral("--salida"), QStringLiteral("S"),
                           QStringLiteral("--formula"), QStringLiteral("18-5-15")}
            << bien << QStringLiteral("la fórmula no es válida (N-P2O5-K2O-MgO-B2O3): 18-5-15");
        QTest::newRow("negative option")
            << QStringList{QStringLiteral("--salida"), QStringLiteral("S"),
                           QStringLiteral("--prnt"), QStringLiteral("-80")}
            << bien << QStringLiteral("--prnt no es un número no negativo: -80");
        QTest::newRow("both pdf options")
            << QStringList{QStringLiteral("--salida"), QStringLiteral("S"),
                           QStringLiteral("--un-pdf"), QStringLiteral("--sin-pdf")}
            << bien << QStringLiteral("--un-pdf y --sin-pdf se excluyen");
        // The length 9 is given because the literal contains NUL bytes, and the QByteArray
        // constructor without a length would stop at the first one.
        QTest::newRow("binary") << QStringList{QStringLiteral("--salida"), QStringLiteral("S")}
                                << QByteArray("\x7f"
                                              "ELF\x02\x01\x01\x00\x00",
                                              9)
                                << QStringLiteral("el archivo no es de texto (tiene bytes nulos)");
        QTest::newRow("not a results file")
            << QStringList{QStringLiteral("--salida"), QStringLiteral("S")}
            << QByteArray("nombre,edad\nAna,3\n")
            << QStringLiteral("ninguna columna de la cabecera es de un análisis de suelo");
    }
    // Exit 2 marks a call or file refused as a whole. stderr must be exactly the program name
    // prefix, the message and one newline.
    void llamadasMalas() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString archivo = dir.filePath(QStringLiteral("r.csv"));
        escribir(archivo, bytes);
        for (QString& a : args)
            if (a == QLatin1String("S")) a = dir.filePath(QStringLiteral("s"));
        const Run r = cli(QStringList{QStringLiteral("lote"), archivo} + args);
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(QString::fromUtf8(r.err),
                 QStringLiteral("dictagro-cli: ") + error + QLatin1Char('\n'));
        // Usage errors must be detected before any output is created.
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("s/resumen.csv"))));
    }

    // The path is never created, so the input does not exist. Only part of the message is checked,
    // so the path in it may take any form.
    void archivoQueFalta() {
        QTemporaryDir dir;
        const Run r = cli({QStringLiteral("lote"), dir.filePath(QStringLiteral("no.csv")),
                           QStringLiteral("--salida"), dir.filePath(QStringLiteral("s"))});
        QCOMPARE(r.exitCode, 2);
        QVERIFY(r.err.contains("no existe el archivo"));
    }

    // Nothing is overwritten without --reemplazar, PDFs included; with it,
    // the outputs are written anew. One report a row, named safely, or all
    // in one file.
    void reportesYReemplazo() {
        // Without --sin-pdf one PDF is written per accepted row. The three files are sorted by
        // name so the comparison does not depend on directory order.
        QTemporaryDir dir;
        const QString salida = dir.filePath(QStringLiteral("s"));
        const QStringList base{QStringLiteral("lote"),
                               datos(QStringLiteral("laboratorio_coma_bom.csv")),
                               QStringLiteral("--salida"), salida};
        QCOMPARE(cli(base).exitCode, 1);
        const QStringList pdfs =
            QDir(salida).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
        QCOMPARE(pdfs, (QStringList{QStringLiteral("0002-Jose_Pena-L-1.pdf"),
                                    QStringLiteral("0004-Maria_La_Negra_Solis-L_3.pdf"),
                                    QStringLiteral("0005-Luis_Brenes-L4.pdf")}));
        for (const QString& p : pdfs)
            QVERIFY(leer(salida + QLatin1Char('/') + p).startsWith("%PDF"));

        // A PDF of a row alone is enough to refuse.
        QVERIFY(QFile::remove(salida + QStringLiteral("/resumen.csv")));
        QVERIFY(QFile::remove(salida + QStringLiteral("/resumen.xlsx")));
        QVERIFY(QFile::remove(salida + QStringLiteral("/errores.csv")));
        // Bytes of one per-row report, kept to show later that the run writing one combined PDF
        // left it alone.
        const QByteArray antes = leer(salida + QStringLiteral("/0005-Luis_Brenes-L4.pdf"));
        const Run otra = cli(base);
        QCOMPARE(otra.exitCode, 2);
        // The refusal names the first existing report in the summary's row order, and no summary
        // is written afterwards.
        QVERIFY(otra.err.contains("0002-Jose_Pena-L-1.pdf; use --reemplazar"));
        QVERIFY(!QFileInfo::exists(salida + QStringLiteral("/resumen.csv")));

        // --un-pdf writes a single reportes.pdf instead of one file per row. It still exits 1
        // because the fixture has two refused rows.
        const Run reemplazo =
            cli(base + QStringList{QStringLiteral("--reemplazar"), QStringLiteral("--un-pdf")});
        QCOMPARE(reemplazo.exitCode, 1);
        QVERIFY(QFileInfo::exists(salida + QStringLiteral("/resumen.csv")));
        QCOMPARE(leer(salida + QStringLiteral("/0005-Luis_Brenes-L4.pdf")), antes);
        QProcess info;
        // Requires the pdfinfo tool on PATH. Three pages correspond to the three accepted rows.
        info.start(QStringLiteral("pdfinfo"), {salida + QStringLiteral("/reportes.pdf")});
        QVERIFY(info.waitForFinished());
        QVERIFY2(info.readAllStandardOutput().contains("Pages:           3"), "three pages");
    }

    // --reemplazar replaces regular files only: a pipe at an output's name is
    // refused before anything is written (writing to it would hang).
    void reemplazarNoTocaTuberias_data() {
        // reportes.pdf is written only with --un-pdf, so that case needs the extra option for the
        // pipe to be in the program's way.
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QStringList>("extra");
        QTest::newRow("resumen.xlsx") << QStringLiteral("resumen.xlsx") << QStringList{};
        QTest::newRow("resumen.csv") << QStringLiteral("resumen.csv") << QStringList{};
        QTest::newRow("errores.csv") << QStringLiteral("errores.csv") << QStringList{};
        QTest::newRow("reportes.pdf")
            << QStringLiteral("reportes.pdf") << QStringList{QStringLiteral("--un-pdf")};
    }
    void reemplazarNoTocaTuberias() {
        QFETCH(QString, nombre);
        QFETCH(QStringList, extra);
        QTemporaryDir dir;
        const QString salida = dir.filePath(QStringLiteral("s"));
        QVERIFY(QDir().mkpath(salida));
        const QString tuberia = salida + QLatin1Char('/') + nombre;
        // Makes a named pipe with permissions 0600 at the output's name. mkfifo returns 0 on
        // success.
        QCOMPARE(::mkfifo(QFile::encodeName(tuberia).constData(), 0600), 0);
        const Run r = cli(
            QStringList{QStringLiteral("lote"), datos(QStringLiteral("laboratorio_coma_bom.csv")),
                        QStringLiteral("--salida"), salida, QStringLiteral("--reemplazar")} +
            extra);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains("es una tubería"), r.err.constData());
        // QDir::System is needed for the pipe to be listed at all. Only the pipe remaining shows
        // that no summary, error file or report was created next to it.
        QCOMPARE(QDir(salida).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{nombre});
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(tuberia).constData(), &st), 0);
        // After the run the pipe is still a pipe, so it was neither removed nor replaced by a
        // regular file.
        QVERIFY(S_ISFIFO(st.st_mode));
    }

    // --guardar: the accepted rows saved with the window's identity rule; a
    // refused row leaves the others saved; a failure during the save, or a
    // killed process, leaves the database as it was.
    void guardar() {
        // crear-base makes a fresh database for this test only. --reemplazar lets the repeated
        // runs below overwrite the output folder.
        QTemporaryDir dir;
        const QString base = dir.filePath(QStringLiteral("DICTAGRO.sqlite"));
        QCOMPARE(cli({QStringLiteral("crear-base"), base}).exitCode, 0);
        const QStringList args =
            QStringList{
                QStringLiteral("lote"),        datos(QStringLiteral("laboratorio_tabulador.csv")),
                QStringLiteral("--salida"),    dir.filePath(QStringLiteral("s")),
                QStringLiteral("--sin-pdf"),   QStringLiteral("--guardar"),
                QStringLiteral("--base"),      base,
                QStringLiteral("--reemplazar")} +
            kOpciones;
        const Run r = cli(args);
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.contains("; guardados 3"));
        const QStringList guardado = contenido(base);
        QCOMPARE(guardado.size(), 3);
        QVERIFY(guardado[1].contains(QStringLiteral("|María \"La Negra\" Solís|")));
        QVERIFY(guardado[1].contains(QStringLiteral("|L/3|")));
        // The same lots again update, never add.
        QCOMPARE(cli(args).exitCode, 1);
        // An identical snapshot, identifiers included, shows the second run updated the three rows
        // in place.
        QCOMPARE(contenido(base), guardado);

        // The database refuses the third row's save: the two before it are
        // undone too.
        QVERIFY(sql(base, QStringLiteral("DELETE FROM Analisis_Suelo")));
        const QStringList vacia = contenido(base);
        // After the DELETE every row is an insert again, so the trigger aborts when the third row,
        // lot L4, is inserted, after the first two already went in.
        QVERIFY(sql(base, QStringLiteral("CREATE TRIGGER falla BEFORE INSERT ON Analisis_Suelo "
                                         "WHEN NEW.Lote = 'L4' BEGIN SELECT RAISE(ABORT, 'disco "
                                         "lleno'); END")));
        const Run fallo = cli(args);
        QCOMPARE(fallo.exitCode, 2);
        QVERIFY2(
            fallo.err.contains("no se guardó ningún análisis; la base de datos quedó como estaba"),
            fallo.err.constData());
        // All-or-nothing: the two inserts made before the abort must be rolled back.
        QCOMPARE(contenido(base), vacia);
    }

    // The later of two rows with the same date, owner and lot wins: the
    // earlier is noted, not written; saving needs the date that names a row.
    void repetidasYSinFecha() {
        QTemporaryDir dir;
        const QString base = dir.filePath(QStringLiteral("DICTAGRO.sqlite"));
        QCOMPARE(cli({QStringLiteral("crear-base"), base}).exitCode, 0);
        const QString archivo = dir.filePath(QStringLiteral("r.csv"));
        escribir(archivo, "Propietario;Lote;Acidez;Ca;Mg;K;P;Fecha\n"
                          "A;L1;0,5;6;1,5;0,3;12;1/2/2024\n"
                          "A;L2;0,5;6;1,5;0,3;12;\n"
                          "A;L1;0,7;6;1,5;0,3;12;01/02/2024\n");
        const QString salida = dir.filePath(QStringLiteral("s"));
        const Run r = cli({QStringLiteral("lote"), archivo, QStringLiteral("--salida"), salida,
                           QStringLiteral("--sin-pdf"), QStringLiteral("--guardar"),
                           QStringLiteral("--base"), base});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.startsWith("1 lotes interpretados, 1 rechazados"), r.err.constData());
        const QList<QStringList> resumen = filasCsv(salida + QStringLiteral("/resumen.csv"));
        QCOMPARE(resumen.size(), 2);
        QCOMPARE(resumen[1][0], QStringLiteral("4"));
        QCOMPARE(resumen[1][9], QStringLiteral("0.7"));
        // The duplicate note has no column, while the missing date names the Fecha column.
        QCOMPARE(filasCsv(salida + QStringLiteral("/errores.csv")).mid(1),
                 (QList<QStringList>{
                     {QStringLiteral("2"), QString(),
                      QStringLiteral("la línea 4 tiene la misma fecha, propietario y lote y la "
                                     "reemplaza")},
                     {QStringLiteral("3"), QStringLiteral("Fecha"),
                      QStringLiteral("falta la fecha de muestreo, que identifica el análisis al "
                                     "guardarlo")}}));
        const QStringList guardado = contenido(base);
        QCOMPARE(guardado.size(), 1);
        // Only the later duplicate, acidity 0.7, reaches the database.
        QVERIFY(guardado[0].contains(QStringLiteral("|0.7|")));
    }

    void guardarMatado() {
        QTemporaryDir dir;
        const QString base = dir.filePath(QStringLiteral("DICTAGRO.sqlite"));
        QCOMPARE(cli({QStringLiteral("crear-base"), base}).exitCode, 0);
        QByteArray bytes = "Propietario,Lote,Acidez,Ca,Mg,K,P,Fecha\n";
        // 20000 rows with distinct lots make the save take long enough for the kill to land while
        // it is in progress.
        for (int i = 0; i < 20000; ++i)
            bytes += "A," + QByteArray::number(i) + ",0.5,6,1.5,0.3,12,1/1/2024\n";
        const QString archivo = dir.filePath(QStringLiteral("r.csv"));
        escribir(archivo, bytes);
        QProcess p;
        p.start(QStringLiteral(DICTAGRO_CLI),
                {QStringLiteral("lote"), archivo, QStringLiteral("--salida"),
                 dir.filePath(QStringLiteral("s")), QStringLiteral("--sin-pdf"),
                 QStringLiteral("--guardar"), QStringLiteral("--base"), base});
        QVERIFY(p.waitForStarted());
        // Killed while it saves: the transaction is open from the start,
        // and the rows go in every few hundred.
        QTest::qWait(1500);
        // On Unix QProcess::kill sends SIGKILL, so the program gets no chance to commit or clean
        // up.
        p.kill();
        p.waitForFinished();
        // Timing dependent: on a fast machine the run can finish within 1.5 seconds, and then
        // nothing is left to test.
        if (p.exitStatus() == QProcess::NormalExit) QSKIP("the save ended before the kill");
        // No row is visible after the kill, which requires the open transaction to be rolled back
        // when the database is next opened.
        QCOMPARE(contenido(base).size(), 0);
    }
};

QTEST_GUILESS_MAIN(TstLote)
#include "tst_lote.moc"
