#pragma once

#include <QString>

// Where a file output may go. A save replaces its target with a new file, so
// a device, a pipe or a socket at the path would be lost (and a folder cannot
// be written): only a regular file or a path that does not exist yet is taken.
// The reason to show (Spanish), empty when ruta can be written.
QString errorDestino(const QString& ruta);

// A system error number as the reason to show (Spanish).
QString razonDelSistema(int numeroError);
