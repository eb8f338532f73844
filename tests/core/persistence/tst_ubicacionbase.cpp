// Where the database is looked for, and the user's database made on the first
// start of an installed program.

#include "persistence/UDMCommon.h"
#include "persistence/UbicacionBase.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Reads the whole file, or gives an empty array when it cannot be opened, so a missing file and an
// empty one compare equal before and after a call.
QByteArray contenido(const QString& ruta) {
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when the file opened for writing, which creates or truncates it, and every byte of
// datos went out.
bool escribir(const QString& ruta, const QByteArray& datos) {
    QFile f(ruta);
    return f.open(QIODevice::WriteOnly) && f.write(datos) == datos.size();
}

} // namespace

class TstUbicacionBase : public QObject {
    Q_OBJECT
private slots:
    // The data column sets up what sits at programa/DATA: "carpeta" is a folder holding a database
    // file, "carpeta vacia" is an empty folder, "archivo" is a plain file, and "" is nothing.
    // conUsuario decides whether a user data path is passed at all.
    void ubicar_data() {
        QTest::addColumn<QString>("data"); // what sits beside the program as DATA
        QTest::addColumn<bool>("conUsuario");
        QTest::addColumn<QString>("esperada"); // relative to the temporary folder
        QTest::addColumn<bool>("portatil");
        QTest::newRow("DATA folder beside the program wins")
            << "carpeta" << true << "programa/DATA/DICTAGRO.sqlite" << true;
        QTest::newRow("DATA folder without a database still wins")
            << "carpeta vacia" << true << "programa/DATA/DICTAGRO.sqlite" << true;
        QTest::newRow("installed: the user's data folder")
            << "" << true << "usuario/datos/DICTAGRO.sqlite" << false;
        QTest::newRow("a file named DATA is no portable layout")
            << "archivo" << true << "usuario/datos/DICTAGRO.sqlite" << false;
        QTest::newRow("installed without a user folder: nowhere") << "" << false << "" << false;
    }
    // Each row gets a fresh temporary root holding only programa/. The user path usuario/datos is
    // passed but never created, so ubicar gives a path under a folder that need not exist yet.
    void ubicar() {
        QFETCH(QString, data);
        QFETCH(bool, conUsuario);
        QFETCH(QString, esperada);
        QFETCH(bool, portatil);
        QTemporaryDir tmp;
        const QDir raiz(tmp.path());
        QVERIFY(raiz.mkpath(QStringLiteral("programa")));
        const QString programa = raiz.filePath(QStringLiteral("programa"));
        const QString carpetaData = QDir(programa).filePath(QStringLiteral("DATA"));
        if (data == QLatin1String("archivo")) QVERIFY(escribir(carpetaData, "no es carpeta"));
        // "carpeta vacia" also starts with "carpeta", so both rows make the folder, but only
        // "carpeta" puts a file in it.
        if (data.startsWith(QLatin1String("carpeta"))) QVERIFY(QDir().mkpath(carpetaData));
        if (data == QLatin1String("carpeta"))
            QVERIFY(escribir(QDir(carpetaData).filePath(QStringLiteral("DICTAGRO.sqlite")), "x"));

        const UbicacionBase::Ubicacion u = UbicacionBase::ubicar(
            programa, conUsuario ? raiz.filePath(QStringLiteral("usuario/datos")) : QString());
        // An empty expected value means ruta must be a null QString, the "nowhere" case, and not a
        // path under the root.
        QCOMPARE(u.ruta, esperada.isEmpty() ? QString() : raiz.filePath(esperada));
        QCOMPARE(u.portatil, portatil);
    }

    // The window program and dictagro-cli name themselves alike, so both look
    // in the same folder of the user's data.
    void carpetaDelUsuario() {
        // XDG_DATA_HOME points at a temporary folder so the standard data location is known in
        // advance. The old value is put back straight after ubicarBase, before any check that
        // could end the test early.
        QTemporaryDir xdg;
        const QByteArray antes = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(xdg.path()));
        // Called before ubicarBase because the expected path ends in the organisation and
        // application folders that the naming sets.
        UbicacionBase::nombrarAplicacion();
        const UbicacionBase::Ubicacion u = UbicacionBase::ubicarBase();
        qputenv("XDG_DATA_HOME", antes);
        QVERIFY(!u.portatil);
        QCOMPARE(u.ruta, xdg.filePath(QStringLiteral("TAVUR/NORVEDA-Dictagro V8/DICTAGRO.sqlite")));
    }

    // First start: folders and file made, the message says where, and the
    // data module opens it with the factory coefficients.
    void creaLaBaseDelUsuario() {
        QTemporaryDir tmp;
        // The path lies three folders deep under folders that do not exist, so prepararBase must
        // create each missing folder on the way.
        const QString ruta = tmp.filePath(QStringLiteral("datos/TAVUR/Dictagro/DICTAGRO.sqlite"));
        // A non-portable location. Row dejaEnPazLoQueExiste shows that a portable one is never
        // created.
        const Resultado r = UbicacionBase::prepararBase({ruta, false, {}});
        QCOMPARE(r.tipo, TipoMensaje::Informacion);
        QVERIFY2(r.mensaje.contains(QDir::toNativeSeparators(ruta)), qPrintable(r.mensaje));

        // Opening through the data module proves the new file is a usable database with filled
        // coefficient tables, not merely a file.
        TDMCommon dm;
        const Resultado abierta = dm.DataModuleCreate(ruta);
        QVERIFY2(abierta.ok() && dm.BaseDisponible(), qPrintable(abierta.mensaje));
        QSqlQuery q(dm.DBDICTAGRO());
        QVERIFY(q.exec(QStringLiteral("select count(*) from Formulas_UREA")) && q.next());
        QVERIFY(q.value(0).toInt() > 0);
        // The query is released and the connection closed before the bytes are read, so the second
        // prepararBase sees the file at rest.
        q.finish();
        dm.cerrar();

        // A later start keeps it and says nothing.
        const QByteArray guardado = contenido(ruta);
        const Resultado otra = UbicacionBase::prepararBase({ruta, false, {}});
        QCOMPARE(otra.tipo, TipoMensaje::Ninguno);
        QCOMPARE(contenido(ruta), guardado);
    }

    void dejaEnPazLoQueExiste_data() {
        QTest::addColumn<bool>("portatil");
        QTest::addColumn<bool>("existe");
        // For a portable location a missing file stays missing. An existing file, even one that is
        // no database, is left byte for byte and gives no message.
        QTest::newRow("portable, missing: never made by the program") << true << false;
        QTest::newRow("portable, present") << true << true;
        QTest::newRow("user's, present, even if no database") << false << true;
    }
    void dejaEnPazLoQueExiste() {
        QFETCH(bool, portatil);
        QFETCH(bool, existe);
        QTemporaryDir tmp;
        const QString ruta = tmp.filePath(QStringLiteral("DICTAGRO.sqlite"));
        if (existe) QVERIFY(escribir(ruta, "no es una base"));
        const Resultado r = UbicacionBase::prepararBase({ruta, portatil, {}});
        QCOMPARE(r.tipo, TipoMensaje::Ninguno);
        QCOMPARE(QFileInfo::exists(ruta), existe);
        if (existe) QCOMPARE(contenido(ruta), QByteArray("no es una base"));
    }

    // An empty ruta becomes a null path, meaning no user folder. "estorbo/…" asks for a folder
    // where a plain file already sits.
    void fallos_data() {
        QTest::addColumn<QString>("ruta"); // relative to the temporary folder; "" for none
        QTest::addColumn<QString>("dice");
        QTest::newRow("no user folder") << ""
                                        << "No hay una carpeta de datos";
        QTest::newRow("a file where the folder goes") << "estorbo/DICTAGRO.sqlite"
                                                      << "No se pudo crear la carpeta";
    }
    void fallos() {
        QFETCH(QString, ruta);
        QFETCH(QString, dice);
        QTemporaryDir tmp;
        // The blocking file is written in every row. The last check shows prepararBase neither
        // deletes nor overwrites it when folder creation fails.
        QVERIFY(escribir(tmp.filePath(QStringLiteral("estorbo")), "archivo"));
        const QString completa = ruta.isEmpty() ? QString() : tmp.filePath(ruta);
        const Resultado r = UbicacionBase::prepararBase({completa, false, {}});
        QCOMPARE(r.tipo, TipoMensaje::Error);
        QVERIFY2(r.mensaje.contains(dice), qPrintable(r.mensaje));
        QCOMPARE(contenido(tmp.filePath(QStringLiteral("estorbo"))), QByteArray("archivo"));
    }
};

// Runs without a GUI application object, since only files and SQL are involved.
QTEST_GUILESS_MAIN(TstUbicacionBase)
#include "tst_ubicacionbase.moc"
