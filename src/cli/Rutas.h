#pragma once

#include <QString>

#include <optional>

// A path argument as a QString, only when it names the same bytes again:
// Qt keeps file names as text, so a name that is not valid in the system's
// encoding (UTF-8) would become another file. Otherwise says why on stderr.
std::optional<QString> rutaDeArgumento(const char* argumento);

// The database a subcommand uses: --base's value (a file or a postgresql://
// URL) when given, else the program's own, made on first use when installed
// (saying so on stderr). Empty, with the reason on stderr, when there is none.
std::optional<QString> baseElegida(const char* dada);
