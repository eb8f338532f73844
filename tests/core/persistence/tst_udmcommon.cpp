// The data module: opening the file and its failures, the parameter binding,
// and the coefficient tables.

#include "BaseDePrueba.h"
#include "CoeficientesFabrica.h"
#include "LocaleUnderTest.h"
#include "interpretation/NivelesSuelo.h"
#include "persistence/Analisis.h"
#include "persistence/BusquedaAnalisis.h"

#include <QSqlError>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Each value names one way the file at the data path is prepared in abrir. It travels through the
// test data as an int.
enum class Archivo {
    Fabrica,         // the file as crear-base makes it
    Falta,           // no file in DATA
    FaltaCarpeta,    // no DATA folder
    EsCarpeta,       // DATA/DICTAGRO.sqlite is a folder
    Basura,          // bytes that are no database
    Vacio,           // a file of 0 bytes
    Ajena,           // a SQLite database that is not ours
    SinCoeficientes, // our version, but the coefficient tables are gone
    Truncada,        // the first page only
    CarpetaExtrana,  // the program's folder has " #?%ñ" in its name
};

// Starts from all zeros and sets each factory cell. Cells marked soloNitrato go only into the
// nitrate matrix, and every cell not listed stays 0.
TMatrizCoeficientes matrizFabrica(TablaCoeficientes tabla) {
    TMatrizCoeficientes m{};
    for (const CeldaFabrica& c : kCeldasFabrica) {
        if (!c.soloNitrato || tabla == TablaCoeficientes::Nitrato)
            m[std::size_t(c.componente)][std::size_t(c.elemento)] = c.valor;
    }
    return m;
}

// Lists each cell where real differs from esperada as "(c,e) real en vez de esperada; ". An empty
// result means equal, so comparing it with QString() prints the differing cells on failure. The !=
// comparison is exact, with no tolerance.
QString diferencias(const TMatrizCoeficientes& real, const TMatrizCoeficientes& esperada) {
    QString d;
    for (std::size_t c = 0; c < real.size(); ++c) {
        for (std::size_t e = 0; e < real[c].size(); ++e) {
            if (real[c][e] != esperada[c][e])
                d += QStringLiteral("(%1,%2) %3 en vez de %4; ")
                         .arg(c)
                         .arg(e)
                         .arg(real[c][e])
                         .arg(esperada[c][e]);
        }
    }
    return d;
}

// All parameters of the update statement, with the calcium spelled as given.
Parametros parametrosActualizar(qint64 id, const QString& nombreCalcio, double calcio) {
    // Eight named values plus the calcium entry and the id. The loop adds nineteen more numeric
    // ones at 1.0, so removing or adding a single entry isolates one binding error.
    Parametros ps{{QStringLiteral("prmFecha"), QVariant(QDate(2024, 3, 1))},
                  {QStringLiteral("prmPropietario"), QVariant(QStringLiteral("ANA"))},
                  {QStringLiteral("prmLote"), QVariant(QStringLiteral("L1"))},
                  {QStringLiteral("prmFinca"), QVariant(QStringLiteral(""))},
                  {QStringLiteral("prmProvincia"), QVariant(QStringLiteral(""))},
                  {QStringLiteral("prmCanton"), QVariant(QStringLiteral(""))},
                  {QStringLiteral("prmDistrito"), QVariant(QStringLiteral(""))},
                  {QStringLiteral("prmFanegasxHectarea"), QVariant(qint64(40))},
                  {nombreCalcio, QVariant(calcio)},
                  {QStringLiteral("prmIDAnalisisSuelos"), QVariant(id)}};
    for (const char* n :
         {"prmAcidez", "prmP", "prmK", "prmMg", "prmZn", "prmpH", "prmCu", "prmMn", "prmFe",
          "prmFC_Nitrogeno", "prmFC_P2O5", "prmFC_K2O", "prmFC_MgO", "prmFC_B2O3", "prmPRNT",
          "prmFC_Sc_Kg", "prmNA_Sc_Kg", "prmCaCO3_Sc_Kg", "prmConUrea"})
        ps.append({QString::fromLatin1(n), QVariant(1.0)});
    return ps;
}

// A copy of the previous version's file in place of the fresh database.
struct BaseV1 {
    BaseDePrueba base;
    // Replaces the fresh file with a copy of the version-1 file and makes it owner-writable,
    // whatever permissions the source had. A constructor cannot use QVERIFY, so qFatal stops the
    // run instead.
    BaseV1() {
        QFile::remove(base.ruta);
        if (!QFile::copy(QStringLiteral(DICTAGRO_BASE_V1), base.ruta) ||
            !QFile::setPermissions(base.ruta, QFile::ReadOwner | QFile::WriteOwner))
            qFatal("no se pudo copiar la base de la versión 1");
    }
};

// The file of version 2: the fresh database without the levels and catalogue tables, one
// analysis saved in it.
struct BaseV2 {
    BaseDePrueba base;
    BaseV2() {
        {
            // The inner block destroys q and db before removeDatabase, which expects no live
            // handle on the connection. Dropping three tables and setting user_version to 2
            // imitates a version-2 file. The insert leaves exactly one analysis, which
            // migraNiveles counts.
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"v2"_s);
            db.setDatabaseName(base.ruta);
            QSqlQuery q(db);
            if (!db.open() || !q.exec(u"DROP TABLE Niveles_Criticos"_s) ||
                !q.exec(u"DROP TABLE Materias_Primas"_s) || !q.exec(u"DROP TABLE Default_NC"_s) ||
                !q.exec(u"INSERT INTO Analisis_Suelo (Fecha, Propietario, Lote, Ca, K) VALUES "
                        "('2024-05-02', 'ROJAS', 'B-3', 5.5, 0.25)"_s) ||
                !q.exec(u"PRAGMA user_version = 2"_s))
                qFatal("no se pudo preparar la base de la versión 2");
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(u"v2"_s);
    }
};

// Each level as the table holds it, "key critical upper" a row, in key order.
QString filasNiveles(BaseDePrueba& base, const QString& tabla) {
    // A NULL Superior prints as "-", the same mark filasFabrica uses for a level with no upper
    // bound, so the two strings can be compared whole.
    QSqlQuery q =
        base.sql(u"select Indicador, Critico, Superior from "_s + tabla + u" order by Indicador"_s);
    QStringList filas;
    while (q.next())
        filas << u"%1 %2 %3"_s.arg(q.value(0).toString(), q.value(1).toString(),
                                   q.value(2).isNull() ? u"-"_s : q.value(2).toString());
    return filas.join(u"; "_s);
}

// The program's own factory table, in the same form.
QString filasFabrica() {
    QStringList filas;
    // clave is a byte span, so it is turned into text by pointer and length. The list is sorted by
    // key to match the table's order by Indicador.
    for (const DefinicionIndicador& d : NivelesSuelo::indicadores())
        filas << u"%1 %2 %3"_s.arg(QString::fromLatin1(d.clave.data(), d.clave.size()))
                     .arg(d.fabrica.critico)
                     .arg(d.fabrica.superior ? QString::number(*d.fabrica.superior) : u"-"_s);
    filas.sort();
    return filas.join(u"; "_s);
}

} // namespace

class TstUDMCommon : public QObject {
    Q_OBJECT
private slots:
    // Checked once, before any test slot runs.
    void initTestCase() { verifyLocaleUnderTest(); }

    // SQLite's English reaches the user in Spanish, with what to do.
    void mensajeSqlite_data() {
        // Each row pairs the English database text with the start expected from textoError. Empty
        // or unknown text gets a generic Spanish message. Text it does not recognise, such as "no
        // such table", passes through unchanged.
        QTest::addColumn<QString>("ingles");
        QTest::addColumn<QString>("comienzo");
        const auto fila = [](const char* ingles, const char* comienzo) {
            QTest::newRow(ingles) << QString::fromUtf8(ingles) << QString::fromUtf8(comienzo);
        };
        fila("CHECK constraint failed: length(Lote) > 0",
             "Un dato no cumple una regla de la base de datos (length(Lote) > 0); revise");
        fila("UNIQUE constraint failed: Analisis_Suelo.Lote",
             "Ya existe un registro con los mismos datos (Analisis_Suelo.Lote)");
        fila("attempt to write a readonly database", "La base de datos es de solo lectura");
        fila("disk I/O error", "Error de lectura o escritura del disco");
        fila("database or disk is full", "El disco está lleno");
        fila("database is locked", "Otro programa está usando la base de datos");
        fila("unable to open database file", "No se puede abrir el archivo de la base de datos");
        fila("Unknown error", "Error desconocido de la base de datos.");
        fila("", "Error desconocido de la base de datos.");
        fila("no such table: X", "no such table: X");
    }
    void mensajeSqlite() {
        QFETCH(QString, ingles);
        QFETCH(QString, comienzo);
        // The English text is the database text, the second argument, and the driver text is left
        // empty.
        const QString m = TDMCommon::textoError(QSqlError(QString(), ingles));
        QVERIFY2(m.startsWith(comienzo), qPrintable(m));
    }

    void abrir_data() {
        QTest::addColumn<int>("archivo");
        // Exact, or the start when it ends with "…"; %1 stands for the file's path.
        QTest::addColumn<QString>("mensaje");
        // Missing file, missing folder and a folder in the file's place all give this same text,
        // with the path in both places.
        const QString falta =
            QStringLiteral("La Base de Datos no está disponible.\n\nNo se encontró el archivo "
                           "%1.\nSe crea con: dictagro-cli crear-base \"%1\"");
        QTest::newRow("factory file opens") << int(Archivo::Fabrica) << QString();
        QTest::newRow("odd characters in the folder name")
            << int(Archivo::CarpetaExtrana) << QString();
        QTest::newRow("missing file") << int(Archivo::Falta) << falta;
        QTest::newRow("missing DATA folder") << int(Archivo::FaltaCarpeta) << falta;
        QTest::newRow("a folder in the file's place") << int(Archivo::EsCarpeta) << falta;
        QTest::newRow("garbage bytes")
            << int(Archivo::Basura)
            << QStringLiteral("DBError: El archivo no es una base de datos.");
        QTest::newRow("empty file") << int(Archivo::Vacio) << QStringLiteral("DBError: …");
        QTest::newRow("another program's database")
            << int(Archivo::Ajena) << QStringLiteral("DBError: …");
        QTest::newRow("coefficient tables missing")
            << int(Archivo::SinCoeficientes)
            << QStringLiteral("DBError: no such table: Formulas_UREA");
        QTest::newRow("truncated file") << int(Archivo::Truncada) << QStringLiteral("DBError: …");
    }
    // Prepares the file as the row says, fingerprints it, opens it, and checks the result. On
    // failure the file must be exactly as it was before the open.
    void abrir() {
        QFETCH(int, archivo);
        QFETCH(QString, mensaje);
        BaseDePrueba base;
        QString ruta = base.ruta;
        switch (Archivo(archivo)) {
        case Archivo::Fabrica:
            break;
        case Archivo::CarpetaExtrana: {
            // The folder name mixes a blank, characters with meaning in URIs and non-ASCII
            // letters. The file is a copy of the factory one and must open like it.
            const QString carpeta = base.carpeta.filePath(QStringLiteral("Mi #1? 100% ñandú"));
            QVERIFY(QDir().mkpath(carpeta + QStringLiteral("/DATA")));
            ruta = TDMCommon::rutaBase(carpeta);
            QVERIFY(QFile::copy(base.ruta, ruta));
            break;
        }
        case Archivo::Falta:
            QVERIFY(QFile::remove(ruta));
            break;
        case Archivo::FaltaCarpeta:
            // Points at a folder "otra" that was never made, so neither DATA nor the file exists.
            ruta = TDMCommon::rutaBase(base.carpeta.filePath(QStringLiteral("otra")));
            break;
        case Archivo::EsCarpeta:
            QVERIFY(QFile::remove(ruta));
            // The file is removed first so an empty directory sits at exactly the file's path.
            QVERIFY(QDir().mkdir(ruta));
            break;
        case Archivo::Basura:
        // Truncate leaves Vacio at 0 bytes. Basura gets 8192 bytes from a fixed arithmetic
        // pattern, the same on every run.
        case Archivo::Vacio: {
            QFile f(ruta);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            if (Archivo(archivo) == Archivo::Basura) {
                QByteArray bytes;
                for (int i = 0; i < 8192; ++i)
                    bytes.append(char((i * 7919) % 251));
                f.write(bytes);
            }
            break;
        }
        case Archivo::Ajena:
        case Archivo::SinCoeficientes: {
            // Ajena is a SQLite file with one unrelated table. SinCoeficientes also stamps the
            // current schema version, so the open gets past the version check and fails on the
            // missing Formulas_UREA.
            QVERIFY(QFile::remove(ruta));
            {
                QSqlDatabase db =
                    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("ajena"));
                db.setDatabaseName(ruta);
                QVERIFY(db.open());
                QSqlQuery q(db);
                QVERIFY(q.exec(QStringLiteral("create table Analisis_Suelo (x)")));
                if (Archivo(archivo) == Archivo::SinCoeficientes)
                    QVERIFY(q.exec(QStringLiteral("PRAGMA user_version = %1")
                                       .arg(TDMCommon::kVersionEsquema)));
            }
            QSqlDatabase::removeDatabase(QStringLiteral("ajena"));
            break;
        }
        case Archivo::Truncada:
            QVERIFY(QFile::resize(ruta, 4096));
            break;
        }

        // Taken before the open and compared at the end, so any write by a failed open shows up.
        const QByteArray antes = huella(ruta);
        const Resultado r = base.dm.DataModuleCreate(ruta);
        if (mensaje.isEmpty()) {
            QCOMPARE(r.tipo, TipoMensaje::Ninguno);
            QVERIFY(base.dm.BaseDisponible());
            // A successful open has filled the global coefficient arrays, checked here through one
            // nitrate cell.
            QCOMPARE(Coef_Nitrato[11][1], 0.335);
            return;
        }
        QCOMPARE(r.tipo, TipoMensaje::Error);
        if (mensaje.contains(QStringLiteral("%1"))) mensaje = mensaje.arg(ruta);
        // A trailing "…" means only the prefix is fixed and some text must follow it, such as the
        // driver's own explanation.
        if (mensaje.endsWith(u'…')) {
            mensaje.chop(1);
            QVERIFY2(r.mensaje.startsWith(mensaje) && r.mensaje.size() > mensaje.size(),
                     qPrintable(r.mensaje));
        } else {
            QCOMPARE(r.mensaje, mensaje);
        }
        QVERIFY(!base.dm.BaseDisponible());
        // The program never creates the file, nor changes one it cannot use.
        QCOMPARE(QFileInfo::exists(ruta),
                 Archivo(archivo) != Archivo::Falta && Archivo(archivo) != Archivo::FaltaCarpeta);
        QCOMPARE(huella(ruta), antes);
    }

    void marcadores_data() {
        QTest::addColumn<QString>("sentencia");
        QTest::addColumn<QStringList>("nombres");
        // Names come back in order of appearance, spelled as written, so a caller can match them
        // against its parameters.
        QTest::newRow("names in order, as spelled")
            << QStringLiteral("Ca = :prmCA, P = :prmP where Id=:prm_Id2")
            << QStringList{QStringLiteral("prmCA"), QStringLiteral("prmP"),
                           QStringLiteral("prm_Id2")};
        QTest::newRow("no placeholders") << Sentencias::ListarAnalisis << QStringList();
        // Colons inside single or double quotes do not count, including after the doubled quote ''
        // inside a literal.
        QTest::newRow("inside quoted text")
            << QStringLiteral("select ':a', \"b:c\" from t where x = :d and y = 'it''s :e'")
            << QStringList{QStringLiteral("d")};
        // "::" is a cast, not an empty placeholder, and the following "text" is not a name.
        QTest::newRow("cast is no placeholder")
            << QStringLiteral("select x::text from t where y = :y")
            << QStringList{QStringLiteral("y")};
        // A colon must be followed by a letter or underscore to start a name. Here ":1" and ": a"
        // give nothing.
        QTest::newRow("colon before a digit or blank")
            << QStringLiteral("select '1' || :1 || : a from t") << QStringList();
        // A repeated search statement must still yield exactly these eight names in this order.
        QTest::newRow("filtered search with dates")
            << Sentencias::BuscarAnalisisFechas
            << QStringList{QStringLiteral("prmProvincia"),  QStringLiteral("prmCanton"),
                           QStringLiteral("prmDistrito"),   QStringLiteral("prmFinca"),
                           QStringLiteral("prmLote"),       QStringLiteral("prmPropietario"),
                           QStringLiteral("prmFechaDesde"), QStringLiteral("prmFechaHasta")};
    }
    void marcadores() {
        QFETCH(QString, sentencia);
        QFETCH(QStringList, nombres);
        QCOMPARE(TDMCommon::marcadores(sentencia), nombres);
    }

    // The update statement spells ":prmCA"; the saving code binds prmCa.
    void enlazarSinDistinguirMayusculas_data() {
        QTest::addColumn<QString>("nombre");
        QTest::newRow("as the saving code spells it") << QStringLiteral("prmCa");
        QTest::newRow("as the statement spells it") << QStringLiteral("prmCA");
        QTest::newRow("all lower case") << QStringLiteral("prmca");
    }
    // All three spellings of the calcium name bind to the statement's ":prmCA", shown by Ca
    // becoming 7.25. Binding therefore ignores case.
    void enlazarSinDistinguirMayusculas() {
        QFETCH(QString, nombre);
        BaseDePrueba base;
        QVERIFY(base.abrir());
        base.sql(QStringLiteral("insert into Analisis_Suelo (Fecha, Propietario, Lote, Ca) "
                                "values ('2024-03-01', 'ANA', 'L1', 1.5)"));
        const qint64 id =
            base.valor(QStringLiteral("select max(IDAnalisisSuelos) from Analisis_Suelo"))
                .toLongLong();
        const Resultado r = base.dm.ejecutar(Sentencias::ActualizarAnalisis,
                                             parametrosActualizar(id, nombre, 7.25));
        QVERIFY2(r.ok(), qPrintable(r.mensaje));
        QCOMPARE(base.valor(QStringLiteral("select Ca from Analisis_Suelo")).toDouble(), 7.25);
    }

    // A name that does not fit is a fault of the caller; the statement does not run.
    void enlazarErrores_data() {
        QTest::addColumn<QString>("quitar");
        QTest::addColumn<QString>("agregar");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("value missing") << QStringLiteral("prmLote") << QString()
                                       << QStringLiteral("Falta el valor del parámetro prmLote.");
        QTest::newRow("name not in the statement")
            << QString() << QStringLiteral("prmPais")
            << QStringLiteral("La sentencia no tiene el parámetro prmPais.");
        QTest::newRow("same name twice, differing in case")
            << QString() << QStringLiteral("PRMLOTE")
            << QStringLiteral("Parámetro repetido: prmLote.");
    }
    // The row has Lote 'Y' and Ca 1.5. The parameters would set Lote L1 and Ca 9, so an unchanged
    // "Y 1.5" proves the statement never ran.
    void enlazarErrores() {
        QFETCH(QString, quitar);
        QFETCH(QString, agregar);
        QFETCH(QString, mensaje);
        BaseDePrueba base;
        QVERIFY(base.abrir());
        base.sql(QStringLiteral("insert into Analisis_Suelo (Fecha, Propietario, Lote, Ca) "
                                "values ('2024-03-01', 'X', 'Y', 1.5)"));
        const qint64 id =
            base.valor(QStringLiteral("select max(IDAnalisisSuelos) from Analisis_Suelo"))
                .toLongLong();
        Parametros ps = parametrosActualizar(id, QStringLiteral("prmCa"), 9);
        // With quitar empty nothing is removed, because every built parameter has a name.
        ps.removeIf([&](const Parametro& p) { return p.nombre == quitar; });
        if (!agregar.isEmpty()) ps.append({agregar, QVariant(QStringLiteral("Z"))});
        const Resultado r = base.dm.ejecutar(Sentencias::ActualizarAnalisis, ps);
        QCOMPARE(r.tipo, TipoMensaje::Error);
        QCOMPARE(r.mensaje, mensaje);
        QCOMPARE(
            base.valor(QStringLiteral("select Lote || ' ' || Ca from Analisis_Suelo")).toString(),
            QStringLiteral("Y 1.5"));
    }

    void coeficientesDeFabrica() {
        // The coefficient arrays are globals shared by every test in the process. This planted
        // value must be gone after the open loads both tables.
        Coef_UREA[2][1] = 99; // stale values must not survive the load
        BaseDePrueba base;
        QVERIFY(base.abrir());
        QCOMPARE(diferencias(Coef_UREA, matrizFabrica(TablaCoeficientes::Urea)), QString());
        QCOMPARE(diferencias(Coef_Nitrato, matrizFabrica(TablaCoeficientes::Nitrato)), QString());
        // The factory copies hold the same.
        QCOMPARE(base.valor(QStringLiteral("select count(*) from (select * from Default_FU except "
                                           "select * from Formulas_UREA)"))
                     .toInt(),
                 0);
        // The factory nitrate copy holds 20 rows, against 19 in the urea table, as
        // actualizarCoeficiente also counts.
        QCOMPARE(base.valor(QStringLiteral("select count(*) from Default_FN")).toInt(), 20);
    }

    void cargarCoeficientes_data() {
        QTest::addColumn<QStringList>("preparacion");
        // 0 means no cell is overridden, since the factory matrix is expected as it stands.
        QTest::addColumn<int>("componente"); // the one cell that differs from the factory
        QTest::addColumn<int>("elemento");   // in the urea table (0: none)
        QTest::addColumn<double>("valor");
        QTest::addColumn<bool>("vacias"); // both tables empty
        QTest::newRow("empty tables give zeros")
            << QStringList{QStringLiteral("delete from Formulas_UREA"),
                           QStringLiteral("delete from Formulas_Nitrato")}
            << 0 << 0 << 0.0 << true;
        // Indexes out of range, including 0, 13, 10 and negatives, are dropped instead of being
        // written outside the arrays. The factory cells stay as they were.
        QTest::newRow("rows outside 1..12 and 1..9 skipped")
            << QStringList{QStringLiteral("insert into Formulas_UREA values (0, 1, 5), (13, 1, 5), "
                                          "(2, 0, 5), (2, 10, 5), (-1, -1, 5)")}
            << 0 << 0 << 0.0 << false;
        // A text value that cannot be read leaves that cell 0, not its factory value, because
        // loading starts from zeros.
        QTest::newRow("unreadable value skipped")
            << QStringList{QStringLiteral("update Formulas_UREA set Valor = 'abc' "
                                          "where IdComponente = 2 and IdElemento = 1")}
            << 2 << 1 << 0.0 << false;
        QTest::newRow("edited value loaded")
            << QStringList{QStringLiteral("update Formulas_UREA set Valor = 0.455 "
                                          "where IdComponente = 2 and IdElemento = 1")}
            << 2 << 1 << 0.455 << false;
        QTest::newRow("pair without a row is 0")
            << QStringList{QStringLiteral("delete from Formulas_UREA "
                                          "where IdComponente = 12 and IdElemento = 4")}
            << 12 << 4 << 0.0 << false;
    }
    // Runs the preparation on a fresh factory file, reloads, and compares both arrays. Only urea
    // is ever edited, so nitrate must match its factory matrix in every row but the empty-tables
    // one.
    void cargarCoeficientes() {
        QFETCH(QStringList, preparacion);
        QFETCH(int, componente);
        QFETCH(int, elemento);
        QFETCH(double, valor);
        QFETCH(bool, vacias);
        BaseDePrueba base;
        QVERIFY(base.abrir());
        for (const QString& s : preparacion)
            QVERIFY(base.sql(s).lastError().type() == QSqlError::NoError);
        const Resultado r = base.dm.CargarCoeficientes();
        QVERIFY2(r.ok(), qPrintable(r.mensaje));
        TMatrizCoeficientes urea =
            vacias ? TMatrizCoeficientes{} : matrizFabrica(TablaCoeficientes::Urea);
        if (componente) urea[std::size_t(componente)][std::size_t(elemento)] = valor;
        QCOMPARE(diferencias(Coef_UREA, urea), QString());
        QCOMPARE(diferencias(Coef_Nitrato, vacias ? TMatrizCoeficientes{}
                                                  : matrizFabrica(TablaCoeficientes::Nitrato)),
                 QString());
    }

    void actualizarCoeficiente_data() {
        QTest::addColumn<int>("tabla");
        QTest::addColumn<int>("componente");
        QTest::addColumn<int>("elemento");
        QTest::addColumn<double>("valor");
        QTest::addColumn<bool>("cambia"); // the pair has a row
        // 'U' and 'N' are the characters behind TablaCoeficientes, cast back further down.
        QTest::newRow("urea cell") << int('U') << 2 << 1 << 0.455 << true;
        QTest::newRow("nitrate cell") << int('N') << 11 << 1 << 0.34 << true;
        // Urea (1,1) has no row, so the call changes nothing and adds no row.
        QTest::newRow("pair without a row") << int('U') << 1 << 1 << 0.5 << false;
        QTest::newRow("negative zero point") << int('N') << 5 << 3 << -0.001 << true;
    }
    void actualizarCoeficiente() {
        QFETCH(int, tabla);
        QFETCH(int, componente);
        QFETCH(int, elemento);
        QFETCH(double, valor);
        QFETCH(bool, cambia);
        BaseDePrueba base;
        QVERIFY(base.abrir());
        const TablaCoeficientes t = TablaCoeficientes(char(tabla));
        const QString mia = t == TablaCoeficientes::Urea ? QStringLiteral("Formulas_UREA")
                                                         : QStringLiteral("Formulas_Nitrato");
        const QString otra = t == TablaCoeficientes::Urea ? QStringLiteral("Formulas_Nitrato")
                                                          : QStringLiteral("Formulas_UREA");
        // Ninguno even for a pair without a row. A write that matches nothing is not reported.
        const Resultado r = base.dm.ActualizarCoeficiente(t, componente, elemento, valor);
        QCOMPARE(r.tipo, TipoMensaje::Ninguno);
        const QString celda = QStringLiteral("select Valor from %1 where IdComponente = %2 and "
                                             "IdElemento = %3");
        // No row gives an invalid QVariant, which matches cambia being false.
        const QVariant guardado = base.valor(celda.arg(mia).arg(componente).arg(elemento));
        QCOMPARE(guardado.isValid(), cambia);
        if (cambia) QCOMPARE(guardado.toDouble(), valor);
        // Row counts stay at 19 for urea and 20 for nitrate, so the call never inserts.
        QCOMPARE(base.valor(QStringLiteral("select count(*) from ") + mia).toInt(),
                 t == TablaCoeficientes::Urea ? 19 : 20);
        // The other table still equals its factory copy, so the write touched only the chosen
        // table.
        QCOMPARE(
            base.valor(QStringLiteral("select count(*) from (select * from %1 except select "
                                      "* from %2)")
                           .arg(otra, t == TablaCoeficientes::Urea ? QStringLiteral("Default_FN")
                                                                   : QStringLiteral("Default_FU")))
                .toInt(),
            0);
        // The arrays follow only when they are loaded again.
        const TMatrizCoeficientes& m = t == TablaCoeficientes::Urea ? Coef_UREA : Coef_Nitrato;
        QCOMPARE(diferencias(m, matrizFabrica(t)), QString());
        QVERIFY(base.dm.CargarCoeficientes().ok());
        // After the reload the cell holds the new value, or 0 when the pair has no row.
        QCOMPARE(m[std::size_t(componente)][std::size_t(elemento)], cambia ? valor : 0.0);
    }

    void actualizarCoeficienteNoNumero() {
        BaseDePrueba base;
        QVERIFY(base.abrir());
        // NaN is refused with an error, and the stored cell keeps its factory 0.46.
        const Resultado r = base.dm.ActualizarCoeficiente(TablaCoeficientes::Urea, 2, 1,
                                                          std::numeric_limits<double>::quiet_NaN());
        QCOMPARE(r.tipo, TipoMensaje::Error);
        QCOMPARE(base.valor(QStringLiteral("select Valor from Formulas_UREA where IdComponente = 2 "
                                           "and IdElemento = 1"))
                     .toDouble(),
                 0.46);
    }

    void restaurarValores_data() {
        QTest::addColumn<int>("tabla");
        QTest::newRow("urea page") << int('U');
        QTest::newRow("nitrate page") << int('N');
    }
    // Edits cell (5,3) in both tables and deletes component 9 from both, then restores one table.
    // The other table's array must show the edits, which arrays only pick up on a load, so
    // restaurarValores reloads both arrays.
    void restaurarValores() {
        QFETCH(int, tabla);
        const TablaCoeficientes t = TablaCoeficientes(char(tabla));
        const TablaCoeficientes otra =
            t == TablaCoeficientes::Urea ? TablaCoeficientes::Nitrato : TablaCoeficientes::Urea;
        BaseDePrueba base;
        QVERIFY(base.abrir());
        QVERIFY(base.dm.ActualizarCoeficiente(TablaCoeficientes::Urea, 5, 3, 0.61).ok());
        QVERIFY(base.dm.ActualizarCoeficiente(TablaCoeficientes::Nitrato, 5, 3, 0.62).ok());
        base.sql(QStringLiteral("delete from Formulas_UREA where IdComponente = 9"));
        base.sql(QStringLiteral("delete from Formulas_Nitrato where IdComponente = 9"));

        const Resultado r = base.dm.restaurarValores(t);
        QCOMPARE(r.tipo, TipoMensaje::Informacion);
        QCOMPARE(r.mensaje, QStringLiteral("Los valores han sido restaurados."));
        // The restored table and its array are the factory's again; the other
        // keeps the user's values, in the database and in its array.
        const auto& restaurada = t == TablaCoeficientes::Urea ? Coef_UREA : Coef_Nitrato;
        const auto& intacta = t == TablaCoeficientes::Urea ? Coef_Nitrato : Coef_UREA;
        QCOMPARE(diferencias(restaurada, matrizFabrica(t)), QString());
        TMatrizCoeficientes editada = matrizFabrica(otra);
        editada[5][3] = otra == TablaCoeficientes::Urea ? 0.61 : 0.62;
        // Component 9's rows are gone from the other table, so after the reload its cell reads 0.
        editada[9][8] = 0;
        QCOMPARE(diferencias(intacta, editada), QString());
    }

    // The delete and the insert are one transaction: a failing insert must
    // not leave the working table empty.
    void restaurarFallaSinPerder() {
        BaseDePrueba base;
        QVERIFY(base.abrir());
        // The nitrate edit to 0.3 and the dropped factory copy make the insert half of the restore
        // fail.
        QVERIFY(base.dm.ActualizarCoeficiente(TablaCoeficientes::Nitrato, 11, 1, 0.3).ok());
        base.sql(QStringLiteral("drop table Default_FN"));
        const Resultado r = base.dm.restaurarValores(TablaCoeficientes::Nitrato);
        QCOMPARE(r.tipo, TipoMensaje::Error);
        QCOMPARE(r.mensaje, QStringLiteral("no such table: Default_FN"));
        // All 20 rows and the 0.3 edit survive, so the delete was rolled back with the failed
        // insert.
        QCOMPARE(base.valor(QStringLiteral("select count(*) from Formulas_Nitrato")).toInt(), 20);
        QCOMPARE(
            base.valor(QStringLiteral("select Valor from Formulas_Nitrato where IdComponente = "
                                      "11"))
                .toDouble(),
            0.3);
        // The connection is usable afterwards: no transaction was left open.
        QVERIFY(base.dm.ActualizarCoeficiente(TablaCoeficientes::Nitrato, 11, 1, 0.31).ok());
        // rollback fails when no transaction is open, so false here shows restaurarValores ended
        // its transaction.
        QVERIFY(!base.dm.DBDICTAGRO().rollback());
    }

    // A database of the previous version, with saved analyses, opened for
    // writing: brought to the current version without losing a row or a
    // digit; the new columns empty; saving works on it.
    void migraDesdeVersion1() {
        BaseV1 v1;
        QVERIFY(v1.base.abrir());
        // An open for writing migrated the file. Both the module's view and the file's own
        // user_version report the current schema.
        QCOMPARE(v1.base.dm.versionArchivo(), TDMCommon::kVersionEsquema);
        QCOMPARE(v1.base.valor(u"PRAGMA user_version"_s).toInt(), TDMCommon::kVersionEsquema);
        QCOMPARE(v1.base.filas(), 3);
        // Compares the stored text of every row's owner, lot, date, Ca and Fe, so a changed digit
        // or accent shows.
        QCOMPARE(v1.base
                     .valor(u"select group_concat(Propietario || '/' || Lote || '/' || Fecha || "
                            "'/' || Ca || '/' || Fe, ';') from (select * from Analisis_Suelo "
                            "order by IDAnalisisSuelos)"_s)
                     .toString(),
                 u"SAN JUAN/LOTE 1/2024-03-15/4.2/140.6;PÉREZ/L-2/2024-03-16/3.0/90.0;PEÑA/A1/"
                 "2024-04-01/2.5/60.25"_s);
        // The columns the migration added hold NULL in all three old rows.
        QCOMPARE(v1.base
                     .valor(u"select count(*) from Analisis_Suelo where FC_Nitrogeno is null "
                            "and ConUrea is null"_s)
                     .toInt(),
                 3);
        QCOMPARE(v1.base.valor(u"select count(*) from Formulas_UREA"_s).toInt(), 19);

        const ResultadoBusqueda lista = listarAnalisis(v1.base.dm);
        QVERIFY2(lista.resultado.ok(), qPrintable(lista.resultado.mensaje));
        QCOMPARE(lista.filas.size(), 3);
        QVERIFY(!lista.filas[0].FC_K2O);

        // Edits only two new columns of the first row and saves through the normal path. The
        // update message and the unchanged Ca 4.2 show the migrated file accepts updates.
        DatosAnalisis d = datosDeFila(lista.filas[0]);
        d.FC_K2O = 15;
        d.ConUrea = 1;
        QCOMPARE(guardarAnalisis(v1.base.dm, d).mensaje, u"El Análisis ha sido actualizado."_s);
        QCOMPARE(v1.base
                     .valor(u"select FC_K2O || '/' || ConUrea || '/' || Ca from Analisis_Suelo "
                            "where Lote = 'LOTE 1'"_s)
                     .toString(),
                 u"15.0/1/4.2"_s);

        // Opened again: already current, nothing to do.
        v1.base.dm.cerrar();
        // Reopening an already-current file must neither fail nor touch its rows.
        QVERIFY(v1.base.abrir());
        QCOMPARE(v1.base.filas(), 3);
    }

    // Read-only, a file of the previous version is read as it is, the
    // columns it lacks empty, and never changed.
    void versionAnteriorSoloLectura() {
        BaseV1 v1;
        // Without write permission the open stays read-only, so versionArchivo remains 1 and no
        // migration runs.
        QVERIFY(QFile::setPermissions(v1.base.ruta, QFile::ReadOwner | QFile::ReadGroup));
        const QByteArray antes = huella(v1.base.ruta);
        QVERIFY(v1.base.abrir());
        QCOMPARE(v1.base.dm.versionArchivo(), 1);
        const ResultadoBusqueda lista = listarAnalisis(v1.base.dm);
        QVERIFY2(lista.resultado.ok(), qPrintable(lista.resultado.mensaje));
        QCOMPARE(lista.filas.size(), 3);
        QCOMPARE(*lista.filas[1].Propietario, u"PÉREZ"_s);
        QVERIFY(!lista.filas[1].PRNT);
        FiltroAnalisis filtro;
        filtro.Propietario = u"perez"_s;
        // "perez" finds "PÉREZ", so the search ignores case and accents, and exactly one row
        // matches.
        QCOMPARE(buscarAnalisis(v1.base.dm, filtro).filas.size(), 1);
        v1.base.dm.cerrar();
        QCOMPARE(huella(v1.base.ruta), antes);
    }

    // A step that fails leaves the file at its old version, whole.
    void migracionFallidaNoCambiaNada() {
        BaseV1 v1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"preparar"_s);
            db.setDatabaseName(v1.base.ruta);
            QVERIFY(db.open());
            // A column the migration is about to add: its ALTER fails.
            QVERIFY(QSqlQuery(db).exec(u"ALTER TABLE Analisis_Suelo ADD COLUMN PRNT TEXT"_s));
            db.close();
        }
        QSqlDatabase::removeDatabase(u"preparar"_s);
        const Resultado r = v1.base.dm.DataModuleCreate(v1.base.ruta);
        QVERIFY(!r.ok());
        QVERIFY2(r.mensaje.contains(u"PRNT"_s), qPrintable(r.mensaje));
        {
            // A separate connection checks the file: version still 1, FC_Nitrogeno, added before
            // PRNT by the same step, absent, and all 3 rows present. The whole step was undone.
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"mirar"_s);
            db.setDatabaseName(v1.base.ruta);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(u"PRAGMA user_version"_s) && q.next());
            QCOMPARE(q.value(0).toInt(), 1);
            QVERIFY(q.exec(u"select count(*) from pragma_table_info('Analisis_Suelo') where "
                           "name = 'FC_Nitrogeno'"_s) &&
                    q.next());
            QCOMPARE(q.value(0).toInt(), 0);
            QVERIFY(q.exec(u"select count(*) from Analisis_Suelo"_s) && q.next());
            QCOMPARE(q.value(0).toInt(), 3);
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(u"mirar"_s);
    }

    // The factory levels in a new file are the program's own table, in both
    // the working and the factory table, and are what the data module loads.
    void nivelesDeFabrica() {
        BaseDePrueba base;
        QVERIFY(base.abrir());
        QCOMPARE(filasNiveles(base, u"Niveles_Criticos"_s), filasFabrica());
        QCOMPARE(filasNiveles(base, u"Default_NC"_s), filasFabrica());
        // niveles() compares whole against the program's factory set, not just the table rows.
        QVERIFY(base.dm.niveles() == NivelesCriticos::fabrica());
    }

    // An older file opened for writing gets the levels table, filled with the
    // factory levels, and keeps its analyses.
    void migraNiveles_data() {
        QTest::addColumn<int>("version");
        QTest::newRow("version 1 onwards") << 1;
        QTest::newRow("version 2 onwards") << 2;
    }
    void migraNiveles() {
        QFETCH(int, version);
        // Only one holder is built, depending on the row. base points into it, and the unique_ptr
        // keeps it alive to the end of the test.
        std::unique_ptr<BaseV1> v1;
        std::unique_ptr<BaseV2> v2;
        BaseDePrueba* base = nullptr;
        if (version == 1) {
            v1 = std::make_unique<BaseV1>();
            base = &v1->base;
        } else {
            v2 = std::make_unique<BaseV2>();
            base = &v2->base;
        }
        QVERIFY(base->abrir());
        QCOMPARE(base->dm.versionArchivo(), TDMCommon::kVersionEsquema);
        QCOMPARE(base->valor(u"PRAGMA user_version"_s).toInt(), TDMCommon::kVersionEsquema);
        // 3 analyses come from the version-1 copy, 1 from the row BaseV2 inserted.
        QCOMPARE(base->filas(), version == 1 ? 3 : 1);
        QCOMPARE(filasNiveles(*base, u"Niveles_Criticos"_s), filasFabrica());
        QCOMPARE(filasNiveles(*base, u"Default_NC"_s), filasFabrica());
        QVERIFY(base->dm.niveles() == NivelesCriticos::fabrica());
        // The new table works like a new file's.
        QVERIFY(base->dm.actualizarNivel(Indicador::K, {0.3, 1.2}).ok());
        QCOMPARE(base->dm.niveles()[Indicador::K], (Rango{0.3, 1.2}));
    }

    // Read-only, an older file has no levels table: the factory levels are
    // used, a change is refused, and the file is not touched.
    void nivelesSoloLecturaAntigua_data() {
        QTest::addColumn<int>("version");
        QTest::newRow("version 1") << 1;
        QTest::newRow("version 2") << 2;
    }
    void nivelesSoloLecturaAntigua() {
        QFETCH(int, version);
        std::unique_ptr<BaseV1> v1;
        std::unique_ptr<BaseV2> v2;
        BaseDePrueba* base = nullptr;
        if (version == 1) {
            v1 = std::make_unique<BaseV1>();
            base = &v1->base;
        } else {
            v2 = std::make_unique<BaseV2>();
            base = &v2->base;
        }
        // Read-only permission keeps the open from migrating, so versionArchivo stays at 1 or 2
        // and no levels table exists.
        QVERIFY(QFile::setPermissions(base->ruta, QFile::ReadOwner | QFile::ReadGroup));
        const QByteArray antes = huella(base->ruta);
        QVERIFY(base->abrir());
        QCOMPARE(base->dm.versionArchivo(), version);
        QVERIFY(base->dm.niveles() == NivelesCriticos::fabrica());
        // The refused change must not reach the levels held in memory either.
        QVERIFY(!base->dm.actualizarNivel(Indicador::K, {0.3, 1.2}).ok());
        QVERIFY(base->dm.niveles() == NivelesCriticos::fabrica());
        base->dm.cerrar();
        QCOMPARE(huella(base->ruta), antes);
    }

    // A level written is kept across a reopening; one out of range is refused
    // with its reason and changes nothing; the factory levels come back.
    void actualizarYRestaurarNiveles() {
        BaseDePrueba base;
        QVERIFY(base.abrir());
        QVERIFY(base.dm.actualizarNivel(Indicador::P, {12, 45}).ok());
        // std::nullopt stores no upper bound, saved as NULL as checked below.
        QVERIFY(base.dm.actualizarNivel(Indicador::Acidez, {0.3, std::nullopt}).ok());
        // An upper bound of 15 for pH is refused, the error names pH, and pH keeps its factory 5.5
        // to 6.5.
        const Resultado malo = base.dm.actualizarNivel(Indicador::pH, {5.5, 15});
        QCOMPARE(malo.tipo, TipoMensaje::Error);
        QVERIFY2(malo.mensaje.contains(u"pH"_s), qPrintable(malo.mensaje));
        base.dm.cerrar();
        QVERIFY(base.abrir());
        QCOMPARE(base.dm.niveles()[Indicador::P], (Rango{12, 45}));
        QCOMPARE(base.dm.niveles()[Indicador::Acidez], (Rango{0.3, std::nullopt}));
        QCOMPARE(base.dm.niveles()[Indicador::pH], (Rango{5.5, 6.5}));
        QCOMPARE(base.valor(u"select Superior from Niveles_Criticos where Indicador = 'Acidez'"_s)
                     .isNull(),
                 true);

        // Restoring puts the factory levels back both in memory and in the working table.
        const Resultado r = base.dm.restaurarNiveles();
        QCOMPARE(r.tipo, TipoMensaje::Informacion);
        QVERIFY(base.dm.niveles() == NivelesCriticos::fabrica());
        QCOMPARE(filasNiveles(base, u"Niveles_Criticos"_s), filasFabrica());
    }

    // Rows written past the program (another tool, a damaged file): a range
    // the program would refuse, an unknown key and a missing row leave their
    // levels at the factory values; the good rows count.
    void nivelesIlegiblesQuedanDeFabrica() {
        BaseDePrueba base;
        QVERIFY(base.abrir());
        // Each statement spoils a different level: a negative critical value, an upper bound the
        // program refuses, text for a number, a deleted row and an unknown key. Only K gets a
        // value the program accepts.
        base.sql(u"update Niveles_Criticos set Critico = -1 where Indicador = 'Ca'"_s);
        base.sql(u"update Niveles_Criticos set Superior = 1 where Indicador = 'Mg'"_s);
        base.sql(u"update Niveles_Criticos set Critico = 'mucho' where Indicador = 'Zn'"_s);
        base.sql(u"delete from Niveles_Criticos where Indicador = 'Fe'"_s);
        base.sql(u"insert into Niveles_Criticos values ('Boro', 1, 2)"_s);
        base.sql(u"update Niveles_Criticos set Critico = 0.25 where Indicador = 'K'"_s);
        // Loading still succeeds. Each unreadable row is skipped, and its level keeps the factory
        // value.
        QVERIFY(base.dm.cargarNiveles().ok());
        NivelesCriticos esperados;
        // Only K differs from the factory set: critical 0.25 from the table, with the upper 1.5
        // the row already held.
        esperados.poner(Indicador::K, {0.25, 1.5});
        QVERIFY(base.dm.niveles() == esperados);
        // A missing row cannot be written: the change is not lost in silence.
        QVERIFY(!base.dm.actualizarNivel(Indicador::Fe, {10, 90}).ok());
    }

    // The step to version 3 failing (a table of that name already there)
    // leaves a version-2 file as it was.
    void migracionNivelesFallidaNoCambiaNada() {
        BaseV2 v2;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"preparar"_s);
            db.setDatabaseName(v2.base.ruta);
            QVERIFY(db.open());
            // A table of the name the version-3 step creates, with a different shape, makes that
            // step fail.
            QVERIFY(QSqlQuery(db).exec(u"CREATE TABLE Default_NC (x)"_s));
            db.close();
        }
        QSqlDatabase::removeDatabase(u"preparar"_s);
        const Resultado r = v2.base.dm.DataModuleCreate(v2.base.ruta);
        QVERIFY(!r.ok());
        QVERIFY2(r.mensaje.contains(u"Default_NC"_s), qPrintable(r.mensaje));
        // After the failed open the module keeps the factory levels in memory.
        QVERIFY(v2.base.dm.niveles() == NivelesCriticos::fabrica());
        {
            // A separate connection shows user_version still 2 and no Niveles_Criticos, so the
            // step left nothing behind.
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"mirar"_s);
            db.setDatabaseName(v2.base.ruta);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(u"PRAGMA user_version"_s) && q.next());
            QCOMPARE(q.value(0).toInt(), 2);
            QVERIFY(q.exec(u"select count(*) from sqlite_master where name = "
                           "'Niveles_Criticos'"_s) &&
                    q.next());
            QCOMPARE(q.value(0).toInt(), 0);
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(u"mirar"_s);
    }
};

QTEST_GUILESS_MAIN(TstUDMCommon)
#include "tst_udmcommon.moc"
