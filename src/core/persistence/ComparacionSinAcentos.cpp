/*
 * Folds text by decomposing it, dropping its non-spacing marks and case-folding it, then registers
 * two SQLite functions on a connection: sin_acentos, which returns the folded text, and a two- and
 * three-argument like that folds both pattern and text before matching them with coincide.
 * Registering like under that name makes the LIKE operator and LIKE … ESCAPE in existing
 * statements use it. The folded pattern is cached per statement as auxiliary data, so each row
 * folds only its own text. instalar must run on the open connection before such statements
 * execute.
 */
#include "persistence/ComparacionSinAcentos.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

namespace ComparacionSinAcentos {

// Normalization form D splits "é" into "e" plus a combining accent; the accent is a non-spacing
// mark and is skipped, and case folding then turns "PÉREZ" into "perez".
QString plegar(const QString& texto) {
    QString r;
    r.reserve(texto.size());
    for (QChar c : texto.normalized(QString::NormalizationForm_D)) {
        if (c.category() == QChar::Mark_NonSpacing) continue;
        r += c;
    }
    return r.toCaseFolded();
}

bool coincide(const QString& patron, const QString& texto, QChar escape) {
    // Greedy matching with one backtrack point for the last "%": linear in
    // practice and never recursive, whatever the pattern.
    qsizetype p = 0, t = 0, pComodin = -1, tComodin = 0;
    const qsizetype np = patron.size(), nt = texto.size();
    // Pattern "a%c" against "abc": "a" matches; "%" records pComodin=2, tComodin=1; "c" fails
    // against "b", so it backtracks to p=2, t=2; "c" matches; the loop ends with p==np, so the
    // result is true.
    while (t < nt) {
        if (p < np && patron[p] == u'%') {
            while (p < np && patron[p] == u'%')
                ++p;
            // A "%" that ends the pattern matches whatever text remains, so the rest need not be
            // scanned.
            if (p == np) return true;
            pComodin = p;
            tComodin = t;
            continue;
        }
        if (p < np) {
            qsizetype paso = 1;
            QChar c = patron[p];
            bool literal = false;
            // An escape character in the pattern's last position has nothing after it and is
            // compared as itself.
            if (!escape.isNull() && c == escape && p + 1 < np) {
                c = patron[p + 1];
                paso = 2;
                literal = true;
            }
            if ((!literal && c == u'_') || c == texto[t]) {
                p += paso;
                ++t;
                continue;
            }
        }
        // On a mismatch the last "%" absorbs one more text character and matching restarts just
        // after it; with no "%" seen, the match fails.
        if (pComodin < 0) return false;
        p = pComodin;
        t = ++tComodin;
    }
    // Once the text is used up only trailing "%"s may remain, so "ab%" matches "ab" but "ab_" does
    // not.
    while (p < np && patron[p] == u'%')
        ++p;
    return p == np;
}

namespace {

QString textoDe(sqlite3_value* v) {
    const auto* datos = static_cast<const char16_t*>(sqlite3_value_text16(v));
    const int bytes = sqlite3_value_bytes16(v);
    // The byte count is two per UTF-16 unit, hence the halving; a null pointer from SQLite gives
    // an empty QString.
    return datos ? QString::fromUtf16(datos, bytes / 2) : QString();
}

void borrarPatron(void* p) {
    delete static_cast<QString*>(p);
}

// like(pattern, text[, escape]), as the engine calls the LIKE operator.
void like(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    for (int i = 0; i < argc; ++i) {
        // A NULL in any argument makes the result NULL, as the engine's own LIKE does.
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
    }
    QChar escape;
    if (argc == 3) {
        const QString e = textoDe(argv[2]);
        if (e.size() != 1) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = e[0];
    }
    // The pattern is the same for every row of a search: folded once.
    auto* patron = static_cast<QString*>(sqlite3_get_auxdata(ctx, 0));
    if (!patron) {
        patron = new QString(plegar(textoDe(argv[0])));
        sqlite3_set_auxdata(ctx, 0, patron, borrarPatron);
        // SQLite may destroy the value at once when it cannot keep it, so the pointer is read back
        // rather than trusted.
        patron = static_cast<QString*>(sqlite3_get_auxdata(ctx, 0));
        if (!patron) { // the engine could not keep it
            sqlite3_result_int(
                ctx, coincide(plegar(textoDe(argv[0])), plegar(textoDe(argv[1])), escape));
            return;
        }
    }
    sqlite3_result_int(ctx, coincide(*patron, plegar(textoDe(argv[1])), escape));
}

// sin_acentos(text): the statements' own folding, the same on the server.
void sinAcentos(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString r = plegar(textoDe(argv[0]));
    // SQLITE_TRANSIENT makes SQLite copy the text before r is destroyed on return.
    sqlite3_result_text16(ctx, r.utf16(), int(r.size() * 2), SQLITE_TRANSIENT);
}

} // namespace

bool instalar(QSqlDatabase& db) {
    if (!db.isOpen() || !db.driver()) return false;
    const QVariant h = db.driver()->handle();
    // Only the SQLite driver hands out a "sqlite3*" handle; any other engine returns false before
    // anything is registered.
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0) return false;
    sqlite3* base = *static_cast<sqlite3* const*>(h.data());
    if (!base) return false;
    const int banderas = SQLITE_UTF16 | SQLITE_DETERMINISTIC;
    // The && chain stops at the first registration the engine refuses and returns false.
    return sqlite3_create_function_v2(base, "sin_acentos", 1, banderas, nullptr, sinAcentos,
                                      nullptr, nullptr, nullptr) == SQLITE_OK &&
           sqlite3_create_function_v2(base, "like", 2, banderas, nullptr, like, nullptr, nullptr,
                                      nullptr) == SQLITE_OK &&
           sqlite3_create_function_v2(base, "like", 3, banderas, nullptr, like, nullptr, nullptr,
                                      nullptr) == SQLITE_OK;
}

} // namespace ComparacionSinAcentos
