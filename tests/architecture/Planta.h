#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The shape of the source tree read from its #include lines: which floor each
// file stands on, which areas include which, and what breaks the rules.
//
// The floors, bottom to top, are the folders directly under src/. A file's
// area is the folder under its floor (the floor itself for app/ and cli/),
// and an include names an area as its first folder ("interpretation/Campos.h").
struct Planta {
    struct Piso {
        QString carpeta; // "core"
        int nivel;       // 0 is the ground
        bool areas;      // its subfolders are areas; otherwise the floor is one area
        bool sinQt;      // plain C++: no Qt header at all
        bool sinWidgets; // no header of Qt's widget modules
    };

    // The house as built: base, core, gui, then app and cli on the roof.
    static QList<Piso> Casa();

    // qtWidgets: folders holding the headers a core file may not include
    // (QtWidgets, QtPrintSupport); qtTodo: every Qt include folder.
    Planta(QList<Piso> pisos, QStringList qtWidgets, QStringList qtTodo);

    // Every violation under raiz (the folder holding the floors), one line
    // each, "file: what", sorted; empty when the tree keeps the rules.
    QStringList revisar(const QString& raiz) const;

private:
    QList<Piso> pisos_;
    QStringList qtWidgets_;
    QStringList qtTodo_;
};
