#pragma once

#include <QString>
#include <QStringList>

// Creation of a new database file from the schema and the factory data that
// are built into the library. Only `dictagro-cli crear-base` and the tests
// create files; the program itself never does.

enum class EstadoCreacion { Creada, YaExiste, Fallo };

struct ResultadoCreacion {
    EstadoCreacion estado = EstadoCreacion::Fallo;
    QString mensaje; // empty when created
};

// Builds the database under a temporary name beside ruta and moves it into
// place only when complete, never over an existing file (the check and the
// move are one step, so a file that appears meanwhile is not replaced either).
// For a postgresql:// URL: the schema and factory data into that existing,
// empty database, in one transaction; YaExiste when it holds the schema.
ResultadoCreacion crearBase(const QString& ruta);

// Splits a SQL script into its statements at ";" outside quotes and comments.
// Comments stay inside the statement they precede or belong to; a piece that
// holds only comments and blanks is dropped.
QStringList dividirSentencias(const QString& guion);
