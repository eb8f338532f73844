#pragma once

#include "interpretation/Campos.h"
#include "lote/CabecerasLote.h"

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class QIODevice;

// The results file a laboratory sends: one analysis per record, the first
// record naming the columns. The reader detects the dialect (delimiter
// ",", ";" or tab; UTF-8 with or without BOM, or Windows-1252; CRLF or LF;
// decimal comma or point) and reads one record at a time, so a file of any
// length takes the same memory; a record longer than kMaxRegistro bytes is
// refused and skipped, never held.
namespace Lote {

inline constexpr qint64 kMaxRegistro = 64 * 1024;
inline constexpr int kMaxColumnas = 512;

enum class Codificacion : std::uint8_t { Utf8, Utf8ConBom, Windows1252 };
QString nombre(Codificacion c);

// Something to tell the user about a line of the file; linea 1 is the header.
struct Nota {
    qint64 linea = 0;
    QString columna; // the header as written, or empty for the whole row
    QString motivo;  // Spanish
};

struct Columna {
    QString titulo; // as written in the file
    std::optional<CabecerasLote::Nombre> destino;
    QString unidad;     // normalised; empty when none
    bool usada = false; // false when unknown, refused or repeated
};

// One record, read and checked. Values the file lacks are empty: the caller
// fills them from its options or the defaults.
struct Fila {
    qint64 linea = 0; // where the record starts
    QString Propietario, Lote, Finca, Provincia, Canton, Distrito;
    QDate Fecha; // invalid when the file has none for this row
    std::array<std::optional<double>, kNumEntradas> valores{};
    std::optional<double> conUrea;
    bool rechazada = false;
    // Reasons of a refusal and notes on values taken (a detection limit).
    QList<Nota> notas;
    // A later line with the same date, owner and lot, which wins; 0 when none.
    qint64 reemplazadaPor = 0;
};

class Lector {
public:
    Lector();
    ~Lector();
    Lector(const Lector&) = delete;
    Lector& operator=(const Lector&) = delete;

    // Reads the file through once to learn its dialect, its header and which
    // rows a later one replaces, then stands before the first data row. Empty
    // on success; otherwise why the file cannot be read at all (missing, not
    // a regular file, binary, no header).
    QString abrir(const QString& ruta);
    // The same over a device already open (for the fuzz target and the
    // tests); it must be able to seek back to its start.
    QString abrir(QIODevice* dispositivo);

    Codificacion codificacion() const { return codificacion_; }
    char delimitador() const { return delimitador_; }
    char decimal() const { return decimal_; }
    const QList<Columna>& columnas() const { return columnas_; }
    // The headers the table does not know, once each.
    QStringList desconocidas() const;
    // What was said about the header (refused units, repeated columns,
    // missing required columns).
    const QList<Nota>& notasCabecera() const { return notasCabecera_; }
    // How many data records the file holds.
    qint64 registros() const { return registros_; }

    // The next data record; false at the end of the file.
    bool siguiente(Fila& fila);

private:
    struct Registro {
        qint64 linea = 0;
        QList<QByteArray> campos;
        bool demasiadoLargo = false;
        bool comillasAbiertas = false;
    };
    bool leerRegistro(Registro& r);
    int leerByte();
    QString decodificar(const QByteArray& b) const;
    QString inspeccionar();
    void leerFila(const Registro& r, Fila& f) const;
    QString clave(const Registro& r) const;

    std::unique_ptr<QFile> archivo_;
    QIODevice* dev_ = nullptr;
    QByteArray buffer_;
    qsizetype pos_ = 0;
    qint64 linea_ = 1;
    bool finDeArchivo_ = false;

    Codificacion codificacion_ = Codificacion::Utf8;
    char delimitador_ = ',';
    char decimal_ = '.';
    QList<Columna> columnas_;
    QList<Nota> notasCabecera_;
    qint64 registros_ = 0;
    // Line of each record → line of the later record that replaces it.
    QHash<qint64, qint64> reemplazos_;
};

// A value of a cell as the reader takes it, apart from any file: blanks
// around it ignored, `decimal` the file's separator. Gives the number, or
// empty with the reason; `limite` tells when it was a detection limit "<x".
struct Valor {
    std::optional<double> numero;
    bool vacio = false;  // empty or ND: nothing measured
    bool limite = false; // "<0.05" taken as 0.05
    QString motivo;      // why it is not a number
};
Valor leerValor(const QString& texto, char decimal);

// A sampling date: dd/mm/yyyy, d/m/yy (years 00-69 read as 20xx, 70-99 as
// 19xx) or yyyy-mm-dd; invalid otherwise.
QDate leerFecha(const QString& texto);

// "18-5-15-6-0.2" as the five grades N, P2O5, K2O, MgO, B2O3.
std::optional<std::array<double, 5>> leerFormula(const QString& texto, char decimal);

} // namespace Lote
