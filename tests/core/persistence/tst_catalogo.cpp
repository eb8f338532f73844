// The raw-material catalogue in the database: the factory rows, the step
// that brings an older file forward, and writing a price.

#include "BaseDePrueba.h"
#include "persistence/CatalogoMateriales.h"

#include <QSqlError>
#include <QSqlRecord>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Every column of every row, to compare two files' catalogues.
QString volcado(BaseDePrueba& base, const QString& tabla) {
    QSqlQuery q = base.sql(u"select * from "_s + tabla + u" order by 1, 2"_s);
    QStringList filas;
    while (q.next()) {
        QStringList campos;
        for (int i = 0; i < q.record().count(); ++i)
            campos << (q.value(i).isNull() ? u"NULL"_s : q.value(i).toString());
        filas << campos.join(u'|');
    }
    return filas.join(u'\n');
}

// A file of the given older version holding one analysis of its own: version
// 3 is the fresh file without the catalogue; version 1 the stored fixture.
struct BaseAntigua {
    BaseDePrueba base;
    explicit BaseAntigua(int version) {
        if (version == 1) {
            QFile::remove(base.ruta);
            if (!QFile::copy(QStringLiteral(DICTAGRO_BASE_V1), base.ruta) ||
                !QFile::setPermissions(base.ruta, QFile::ReadOwner | QFile::WriteOwner))
                qFatal("no se pudo copiar la base de la versión 1");
            return;
        }
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"v3"_s);
            db.setDatabaseName(base.ruta);
            QSqlQuery q(db);
            if (!db.open() || !q.exec(u"DROP TABLE Materias_Primas"_s) ||
                !q.exec(u"INSERT INTO Analisis_Suelo (Fecha, Propietario, Lote, Ca, K) VALUES "
                        "('2024-05-02', 'ROJAS', 'B-3', 5.5, 0.25)"_s) ||
                !q.exec(u"UPDATE Formulas_UREA SET Valor = 0.45 WHERE IdComponente = 2"_s) ||
                !q.exec(u"PRAGMA user_version = 3"_s))
                qFatal("no se pudo preparar la base de la versión 3");
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(u"v3"_s);
    }
};

const Material* buscar(const std::vector<Material>& c, const std::string& nombre) {
    for (const Material& m : c)
        if (m.nombre == nombre) return &m;
    return nullptr;
}

} // namespace

class TstCatalogo : public QObject {
    Q_OBJECT
private slots:
    // The factory rows: the materials the formulas use and three more, the
    // usual grades, no price, one filler, each linked to its coefficient row.
    void fabrica() {
        BaseDePrueba base;
        QVERIFY(base.abrir());
        std::vector<Material> c;
        QVERIFY(leerCatalogo(base.dm, c).ok());
        QCOMPARE(c.size(), std::size_t(12));
        QVERIFY(errorCatalogo(c).empty());
        int rellenos = 0;
        for (const Material& m : c) {
            QVERIFY2(!m.precio, m.nombre.c_str());
            QVERIFY(m.disponible);
            rellenos += m.relleno;
        }
        QCOMPARE(rellenos, 1);
        const Material* dap = buscar(c, "DAP");
        QVERIFY(dap);
        QVERIFY(dap->contenido == (Contenido{18, 46, 0, 0, 0, 0, 0}));
        QCOMPARE(dap->idComponente, int(MateriaPrima::DAP));
        QVERIFY(buscar(c, "TSP") && buscar(c, "MAP") && buscar(c, "Sulfato de Potasio"));
        QCOMPARE(buscar(c, "TSP")->idComponente, 0);
        QCOMPARE(buscar(c, "Nitrato de Amonio")->contenido[0], 33.5);
    }

    // An older file opened for writing gets the catalogue of a new file and
    // keeps every analysis and every coefficient as it was.
    void migra_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("analisis");
        QTest::newRow("version 1") << 1 << 3;
        QTest::newRow("version 3") << 3 << 1;
    }
    void migra() {
        QFETCH(int, version);
        QFETCH(int, analisis);
        BaseDePrueba nueva;
        QVERIFY(nueva.abrir());
        BaseAntigua antigua(version);
        QString coeficientes, analisisAntes;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"antes"_s);
            db.setDatabaseName(antigua.base.ruta);
            QVERIFY(db.open());
            QSqlQuery q(db);
            for (const QString& t : {u"Formulas_UREA"_s, u"Formulas_Nitrato"_s}) {
                QVERIFY(q.exec(u"select * from "_s + t + u" order by 1, 2"_s));
                while (q.next())
                    coeficientes += q.value(0).toString() + q.value(1).toString() +
                                    q.value(2).toString() + u';';
            }
            QVERIFY(q.exec(u"select count(*) from Analisis_Suelo"_s) && q.next());
            analisisAntes = q.value(0).toString();
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(u"antes"_s);
        QCOMPARE(analisisAntes.toInt(), analisis);

        QVERIFY(antigua.base.abrir());
        QCOMPARE(antigua.base.dm.versionArchivo(), 4);
        QCOMPARE(antigua.base.valor(u"PRAGMA user_version"_s).toInt(), 4);
        QCOMPARE(antigua.base.filas(), analisis);
        QCOMPARE(volcado(antigua.base, u"Materias_Primas"_s), volcado(nueva, u"Materias_Primas"_s));
        QString despues;
        for (const QString& t : {u"Formulas_UREA"_s, u"Formulas_Nitrato"_s}) {
            QSqlQuery q = antigua.base.sql(u"select * from "_s + t + u" order by 1, 2"_s);
            while (q.next())
                despues +=
                    q.value(0).toString() + q.value(1).toString() + q.value(2).toString() + u';';
        }
        QCOMPARE(despues, coeficientes);
        // The new table takes a price like a new file's.
        std::vector<Material> c;
        QVERIFY(leerCatalogo(antigua.base.dm, c).ok());
        Material urea = *buscar(c, "Urea");
        urea.precio = 480000;
        QVERIFY(guardarMaterial(antigua.base.dm, urea).ok());
    }

    // Read-only, an older file has no catalogue: no prices, nothing changed.
    void soloLecturaAntigua() {
        BaseAntigua antigua(3);
        QVERIFY(QFile::setPermissions(antigua.base.ruta, QFile::ReadOwner | QFile::ReadGroup));
        const QByteArray antes = huella(antigua.base.ruta);
        QVERIFY(antigua.base.abrir());
        QCOMPARE(antigua.base.dm.versionArchivo(), 3);
        std::vector<Material> c{Material{}};
        QVERIFY(leerCatalogo(antigua.base.dm, c).ok());
        QVERIFY(c.empty());
        antigua.base.dm.cerrar();
        QCOMPARE(huella(antigua.base.ruta), antes);
    }

    // A price and its date, availability and bounds are written and read back;
    // a value errorMaterial refuses, or a date that is no day, writes nothing.
    void guardar_data() {
        QTest::addColumn<double>("precio"); // NaN: none
        QTest::addColumn<QString>("fecha");
        QTest::addColumn<double>("minimo"); // -0.5: none
        QTest::addColumn<double>("maximo");
        QTest::addColumn<QString>("error");
        const double nada = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("precio y fecha") << 512000.5 << "2026-11-30" << -0.5 << -0.5 << "";
        QTest::newRow("sin precio") << nada << "" << -0.5 << -0.5 << "";
        QTest::newRow("cotas") << 300.0 << "" << 100.0 << 400.0 << "";
        QTest::newRow("precio negativo")
            << -1.0 << "" << -0.5 << -0.5 << "El precio de «DAP» no puede ser negativo: -1.";
        QTest::newRow("precio infinito") << std::numeric_limits<double>::infinity() << "" << -0.5
                                         << -0.5 << "El precio de «DAP» no es un número.";
        QTest::newRow("mínimo sobre máximo") << 300.0 << "" << 500.0 << 400.0
                                             << "El mínimo de «DAP» (500 kg) pasa de su máximo "
                                                "(400 kg).";
        QTest::newRow("fecha imposible") << 300.0 << "2026-02-30" << -0.5 << -0.5
                                         << "La fecha del precio de «DAP» no es una fecha "
                                            "válida: 2026-02-30.";
    }
    void guardar() {
        QFETCH(double, precio);
        QFETCH(QString, fecha);
        QFETCH(double, minimo);
        QFETCH(double, maximo);
        QFETCH(QString, error);
        BaseDePrueba base;
        QVERIFY(base.abrir());
        std::vector<Material> c;
        QVERIFY(leerCatalogo(base.dm, c).ok());
        const QString antes = volcado(base, u"Materias_Primas"_s);
        Material dap = *buscar(c, "DAP");
        if (!std::isnan(precio)) dap.precio = precio;
        dap.fechaPrecio = fecha.toStdString();
        if (minimo >= 0) dap.minimoKg = minimo;
        if (maximo >= 0) dap.maximoKg = maximo;
        dap.disponible = false;
        const Resultado r = guardarMaterial(base.dm, dap);
        QCOMPARE(r.mensaje, error);
        if (!error.isEmpty()) {
            QVERIFY(!r.ok());
            QCOMPARE(volcado(base, u"Materias_Primas"_s), antes);
            return;
        }
        base.dm.cerrar();
        QVERIFY(base.abrir());
        QVERIFY(leerCatalogo(base.dm, c).ok());
        const Material* leido = buscar(c, "DAP");
        QVERIFY(leido->precio == dap.precio);
        QCOMPARE(QString::fromStdString(leido->fechaPrecio), fecha);
        QVERIFY(leido->minimoKg == dap.minimoKg);
        QVERIFY(leido->maximoKg == dap.maximoKg);
        QCOMPARE(leido->disponible, false);
        QVERIFY(leido->contenido == dap.contenido);
    }

    // A step that fails leaves the file at version 3 with its analyses.
    void migracionFallidaNoCambiaNada() {
        BaseAntigua antigua(3);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"preparar"_s);
            db.setDatabaseName(antigua.base.ruta);
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec(u"CREATE TABLE Materias_Primas (x)"_s));
            db.close();
        }
        QSqlDatabase::removeDatabase(u"preparar"_s);
        const Resultado r = antigua.base.dm.DataModuleCreate(antigua.base.ruta);
        QVERIFY(!r.ok());
        QVERIFY2(r.mensaje.contains(u"Materias_Primas"_s), qPrintable(r.mensaje));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"mirar"_s);
            db.setDatabaseName(antigua.base.ruta);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(u"PRAGMA user_version"_s) && q.next());
            QCOMPARE(q.value(0).toInt(), 3);
            QVERIFY(q.exec(u"select count(*) from Analisis_Suelo"_s) && q.next());
            QCOMPARE(q.value(0).toInt(), 1);
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(u"mirar"_s);
    }

    // A row that is not in the catalogue is said, not taken as saved.
    void guardarDesconocido() {
        BaseDePrueba base;
        QVERIFY(base.abrir());
        Material m;
        m.nombre = "Yeso";
        m.contenido[int(Componente::CaO)] = 32;
        m.idMaterial = 99;
        QCOMPARE(guardarMaterial(base.dm, m).mensaje,
                 u"El material «Yeso» no está en el catálogo."_s);
    }
};

QTEST_GUILESS_MAIN(TstCatalogo)
#include "tst_catalogo.moc"
