#pragma once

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

// A fresh copy at DATA/DICTAGRO.sqlite in a temporary folder, not yet opened.
struct BaseDePrueba {
    QTemporaryDir carpeta;
    QString ruta;
    TDMCommon dm;

    BaseDePrueba() {
        QDir(carpeta.path()).mkdir(QStringLiteral("DATA"));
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
