#pragma once

#include <QString>

class QSqlDatabase;

// The search filters match stored names whatever their accents and letter
// case ("perez" finds "PÉREZ"); the stored text stays as typed. The engine's
// own LIKE folds ASCII letters only, so the connection's LIKE is replaced by
// one that folds both sides first. The statements stay as written.
namespace ComparacionSinAcentos {

// Letters without their accents and in one case: "Pérez" and "PEREZ" fold to
// the same text; "Ñ" folds to "n".
QString plegar(const QString& texto);

// LIKE on folded texts: "%" any run of characters, "_" any one character;
// `escape`, when not null, makes the next pattern character literal.
bool coincide(const QString& patron, const QString& texto, QChar escape = QChar());

// Installs the folding LIKE and sin_acentos(texto) (plegar) on an open SQLite
// connection; false (and the
// connection unchanged) for another engine or when the engine refuses it.
bool instalar(QSqlDatabase& db);

} // namespace ComparacionSinAcentos
