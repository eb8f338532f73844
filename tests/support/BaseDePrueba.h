#pragma once

#include "ServidorPostgres.h"
#include "persistence/EsquemaBase.h"
#include "persistence/UDMCommon.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Which engine the database tests run against: DICTAGRO_MOTOR_PRUEBA=postgresql
// (a second ctest entry per test) or SQLite.
inline bool pruebaEnPostgres() {
    return qEnvironmentVariable("DICTAGRO_MOTOR_PRUEBA") == QStringLiteral("postgresql");
}

// The throwaway server of this test process, started on first use. A server
// that cannot start fails the test: it never skips.
inline std::unique_ptr<ServidorPostgres>& servidorPrueba() {
    static std::unique_ptr<ServidorPostgres> servidor;
    if (!servidor) {
        servidor = std::make_unique<ServidorPostgres>();
        if (!servidor->listo())
            qFatal("no se pudo iniciar el servidor PostgreSQL de prueba: %s",
                   qPrintable(servidor->error()));
        // The template every test's database copies, made by crear-base's own code.
        if (!servidor->sql({QStringLiteral("create database plantilla")}))
            qFatal("%s", qPrintable(servidor->error()));
        const ResultadoCreacion c = crearBase(servidor->url(QStringLiteral("plantilla")));
        if (c.estado != EstadoCreacion::Creada)
            qFatal("no se pudo crear la base de prueba: %s", qPrintable(c.mensaje));
    }
    return servidor;
}

// Stops and removes the server; call it from cleanupTestCase so that a failed
// test leaves nothing behind (the watchdog covers a crash).
inline void detenerServidorPrueba() {
    if (pruebaEnPostgres()) servidorPrueba().reset();
}

// A fresh, empty database on the test server (from the template): its URL.
inline QString nuevaBasePostgres() {
    static int numero = 0;
    const QString nombre = QStringLiteral("prueba_%1").arg(++numero);
    ServidorPostgres& s = *servidorPrueba();
    if (!s.sql({QStringLiteral("create database %1 template plantilla").arg(nombre)}))
        qFatal("%s", qPrintable(s.error()));
    return s.url(nombre);
}

// The database every test starts from: made once per run by crear-base's own
// code, then copied, so each test gets a fresh file in its own folder.
inline QString rutaPlantilla() {
    static QTemporaryDir carpeta;
    static const QString ruta = [] {
        const QString r = carpeta.filePath(QStringLiteral("plantilla.sqlite"));
        const ResultadoCreacion c = crearBase(r);
        if (c.estado != EstadoCreacion::Creada)
            qFatal("no se pudo crear la base de prueba: %s", qPrintable(c.mensaje));
        return r;
    }();
    return ruta;
}

// A fresh copy at DATA/DICTAGRO.sqlite in a temporary folder, not yet opened;
// under DICTAGRO_MOTOR_PRUEBA=postgresql a fresh database on the test server,
// and ruta is its URL.
struct BaseDePrueba {
    QTemporaryDir carpeta;
    QString ruta;
    TDMCommon dm;

    BaseDePrueba() : BaseDePrueba(pruebaEnPostgres()) {}
    // A test that moves data between engines chooses.
    explicit BaseDePrueba(bool enServidor) {
        QDir(carpeta.path()).mkdir(QStringLiteral("DATA"));
        if (enServidor) {
            ruta = nuevaBasePostgres();
            return;
        }
        ruta = TDMCommon::rutaBase(carpeta.path());
        if (!QFile::copy(rutaPlantilla(), ruta)) qFatal("no se pudo copiar la base de prueba");
    }

    bool abrir() {
        const Resultado r = dm.DataModuleCreate(ruta);
        if (!r.ok()) qWarning("%s", qPrintable(r.mensaje));
        return r.ok() && dm.BaseDisponible();
    }

    // Raw SQL for setting up and inspecting, past the code under test.
    QSqlQuery sql(const QString& texto) {
        QSqlQuery q(dm.DBDICTAGRO());
        if (!q.exec(texto)) qWarning("%s: %s", qPrintable(texto), qPrintable(q.lastError().text()));
        return q;
    }

    QVariant valor(const QString& texto) {
        QSqlQuery q = sql(texto);
        return q.next() ? q.value(0) : QVariant();
    }

    int filas() { return valor(QStringLiteral("select count(*) from Analisis_Suelo")).toInt(); }
};

// The bytes of a file, to prove that a refused operation left it as it was.
inline QByteArray huella(const QString& ruta) {
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}
