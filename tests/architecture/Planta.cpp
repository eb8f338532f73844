#include "Planta.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <functional>

QList<Planta::Piso> Planta::Casa() {
    return {
        {QStringLiteral("base"), 0, true, true, true},
        {QStringLiteral("core"), 1, true, false, true},
        {QStringLiteral("gui"), 2, true, false, false},
        {QStringLiteral("app"), 3, false, false, false},
        {QStringLiteral("cli"), 3, false, false, true},
    };
}

Planta::Planta(QList<Piso> pisos, QStringList qtWidgets, QStringList qtTodo)
    : pisos_(std::move(pisos)), qtWidgets_(std::move(qtWidgets)), qtTodo_(std::move(qtTodo)) {}

namespace {

struct Archivo {
    QString ruta; // relative to the root, for the messages
    const Planta::Piso* piso;
    QString area;
    QStringList propias; // "..." includes
    QStringList ajenas;  // <...> includes
};

// A header of a module folder, by its bare name (<QWidget>) or with the
// module in front (<QtWidgets/QWidget>).
bool existeEn(const QStringList& carpetas, const QString& cabecera) {
    for (const QString& c : carpetas) {
        const QFileInfo modulo(c);
        if (QFileInfo::exists(c + QLatin1Char('/') + cabecera)) return true;
        if (cabecera.startsWith(modulo.fileName() + QLatin1Char('/')) &&
            QFileInfo::exists(modulo.path() + QLatin1Char('/') + cabecera))
            return true;
    }
    return false;
}

} // namespace

QStringList Planta::revisar(const QString& raiz) const {
    static const QRegularExpression rxInclude(
        QStringLiteral(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])"));
    const QDir dir(raiz);

    QList<Archivo> archivos;
    QHash<QString, const Piso*> pisoDeArea;
    for (const Piso& piso : pisos_) {
        const QString base = dir.filePath(piso.carpeta);
        if (!piso.areas)
            pisoDeArea.insert(piso.carpeta, &piso);
        else
            for (const QString& a : QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                pisoDeArea.insert(a, &piso);
        QDirIterator it(base, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString ruta = it.next();
            Archivo a{dir.relativeFilePath(ruta), &piso, piso.carpeta, {}, {}};
            if (piso.areas)
                a.area = QDir(base).relativeFilePath(ruta).section(QLatin1Char('/'), 0, 0);
            QFile f(ruta);
            if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
            for (const QString& linea : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
                const auto m = rxInclude.match(linea);
                if (!m.hasMatch()) continue;
                (m.captured(1) == QLatin1String("\"") ? a.propias : a.ajenas) << m.captured(2);
            }
            archivos << a;
        }
    }

    QStringList fallas;
    QHash<QString, QSet<QString>> usa; // area -> areas it includes
    for (const Archivo& a : archivos) {
        for (const QString& inc : a.propias) {
            const QString area = inc.section(QLatin1Char('/'), 0, 0);
            const Piso* destino = inc.contains(QLatin1Char('/')) ? pisoDeArea.value(area) : nullptr;
            if (!destino) {
                fallas << QStringLiteral("%1: \"%2\" names no area").arg(a.ruta, inc);
                continue;
            }
            if (destino->nivel > a.piso->nivel)
                fallas << QStringLiteral("%1: \"%2\" is on a higher floor (%3 over %4)")
                              .arg(a.ruta, inc, destino->carpeta, a.piso->carpeta);
            if (area != a.area) usa[a.area].insert(area);
        }
        for (const QString& inc : a.ajenas) {
            if (a.piso->sinQt && existeEn(qtTodo_, inc))
                fallas << QStringLiteral("%1: <%2> is Qt on a plain C++ floor").arg(a.ruta, inc);
            else if (a.piso->sinWidgets && existeEn(qtWidgets_, inc))
                fallas << QStringLiteral("%1: <%2> is a widget header").arg(a.ruta, inc);
        }
    }

    // Areas must not depend on each other in a circle: report each circle once,
    // by the path that first closes it.
    QHash<QString, int> estado; // 1 on the path, 2 done
    QStringList camino;
    std::function<void(const QString&)> visitar = [&](const QString& area) {
        estado[area] = 1;
        camino << area;
        QStringList siguientes(usa.value(area).cbegin(), usa.value(area).cend());
        siguientes.sort();
        for (const QString& s : siguientes) {
            if (estado.value(s) == 1) {
                // Start the circle at its first name, so one circle reads one way.
                QStringList ciclo = camino.mid(camino.indexOf(s));
                const auto menor = std::min_element(ciclo.cbegin(), ciclo.cend()) - ciclo.cbegin();
                ciclo = ciclo.mid(menor) + ciclo.mid(0, menor);
                ciclo << ciclo.first();
                fallas
                    << QStringLiteral("include cycle: %1").arg(ciclo.join(QStringLiteral(" -> ")));
            } else if (estado.value(s) == 0) {
                visitar(s);
            }
        }
        camino.removeLast();
        estado[area] = 2;
    };
    QStringList areas = usa.keys();
    areas.sort();
    for (const QString& a : areas)
        if (estado.value(a) == 0) visitar(a);

    fallas.sort();
    return fallas;
}
