/*
 * Tests the lot file reader: detection of delimiter, decimal separator, encoding and line ends,
 * header lookup and unit refusal, parsing of single values and dates, the reasons a row is
 * refused, quoted fields, overlong records, repeated rows and unreadable files. Most cases pass
 * bytes through leer(), which opens a Lector on an in-memory buffer and drains siguiente() into a
 * list. Each test can then check both what abrir() reported and the rows that followed. Value,
 * date and header parsing are also tested directly through leerValor, leerFecha and CabecerasLote.
 */
#include "lote/LectorLote.h"

#include <QBuffer>
#include <QTest>

using namespace Lote;

namespace {

// The rows a file gives, read whole.
struct Lectura {
    // Non-empty when abrir() refused the file; in that case filas stays empty because no row is
    // read.
    QString error;
    QList<Fila> filas;
};

// Opens l on bytes and collects every row, stopping right after abrir() if it returns an error.
// The buffer is static so the device handed to abrir() stays alive after leer returns, while tests
// go on querying l.
Lectura leer(const QByteArray& bytes, Lector& l) {
    static QBuffer buffer;
    // QBuffer::setData does nothing on an open buffer, so the buffer must be closed before each
    // new set of bytes is loaded.
    buffer.close();
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    Lectura r;
    r.error = l.abrir(&buffer);
    if (!r.error.isEmpty()) return r;
    // One Fila is reused across siguiente() calls; each append stores a copy of the row as it
    // stood at that moment.
    Fila f;
    while (l.siguiente(f))
        r.filas.append(f);
    return r;
}

// Joins every note as "columna:motivo" with '|' between them, giving the single string the tables
// compare against. It is empty when the row has no notes.
QString motivos(const Fila& f) {
    QStringList m;
    for (const Nota& n : f.notas)
        m << n.columna + QLatin1Char(':') + n.motivo;
    return m.join(QLatin1Char('|'));
}

// Returns -1 for a missing value, which works because every expected value in these tests is
// non-negative.
double valor(const Fila& f, Entrada e) {
    return f.valores[size_t(e)].value_or(-1);
}

// Required columns in the order the filas table rows follow: owner, lot, then the five analytes.
const QByteArray kCabecera = "Propietario,Lote,Acidez,Ca,Mg,K,P\n";

} // namespace

// Each *_data slot fills a table, and the slot of the same name runs once for every row of it.
class TstLectorLote : public QObject {
    Q_OBJECT
private slots:
    // Delimiter, encoding, line ends and decimal separator, each detected.
    void dialectos_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<char>("delimitador");
        QTest::addColumn<char>("decimal");
        QTest::addColumn<int>("codificacion");
        QTest::addColumn<QString>("propietario");
        QTest::addColumn<double>("k");
        // Windows-1252 gives é and ñ one byte each. The literal is split after "\xf1" so that the
        // following 'a' is not read as another hex digit of the escape.
        QTest::newRow("semicolon, comma, 1252, CRLF")
            << QByteArray("Productor;Muestra;Acidez;Ca;Mg;K;P\r\n"
                          "Jos\xe9 Pe\xf1"
                          "a;L1;0,5;6,25;1,5;0,35;12\r\n")
            << ';' << ',' << int(Codificacion::Windows1252) << QStringLiteral("José Peña") << 0.35;
        // The byte-order mark precedes the header, yet the first column must still be recognised
        // as the owner.
        QTest::newRow("comma, point, UTF-8 BOM, LF")
            << QByteArray("\xEF\xBB\xBFPropietario,Lote,Acidez,Ca,Mg,K,P\n"
                          "Jos\xC3\xA9,L1,0.5,6.25,1.5,0.35,12\n")
            << ',' << '.' << int(Codificacion::Utf8ConBom) << QStringLiteral("José") << 0.35;
        // "Al+H" is a header name for the acidity input.
        QTest::newRow("tab, point, UTF-8")
            << QByteArray("Cliente\tLote\tAl+H\tCa\tMg\tK\tP\nAna\tL1\t0.5\t6\t1.5\t0.4\t12\n")
            << '\t' << '.' << int(Codificacion::Utf8) << QStringLiteral("Ana") << 0.4;
        // With comma as the delimiter, decimal commas can only appear inside quotes, and detection
        // must still choose ',' as the decimal separator.
        QTest::newRow("comma delimiter, decimal comma quoted")
            << QByteArray(
                   "Propietario,Lote,Acidez,Ca,Mg,K,P\nAna,L1,\"0,5\",6,\"1,5\",\"0,45\",12\n")
            << ',' << ',' << int(Codificacion::Utf8) << QStringLiteral("Ana") << 0.45;
        // The last row is read even though it lacks a trailing line end.
        QTest::newRow("no final line end")
            << QByteArray("Propietario;Lote;Acidez;Ca;Mg;K;P\nAna;L1;0,5;6;1,5;0,3;12") << ';'
            << ',' << int(Codificacion::Utf8) << QStringLiteral("Ana") << 0.3;
    }
    void dialectos() {
        QFETCH(QByteArray, bytes);
        QFETCH(char, delimitador);
        QFETCH(char, decimal);
        QFETCH(int, codificacion);
        QFETCH(QString, propietario);
        QFETCH(double, k);
        Lector l;
        const Lectura r = leer(bytes, l);
        QCOMPARE(r.error, QString());
        QCOMPARE(l.delimitador(), delimitador);
        QCOMPARE(l.decimal(), decimal);
        QCOMPARE(int(l.codificacion()), codificacion);
        QCOMPARE(r.filas.size(), 1);
        QVERIFY2(!r.filas[0].rechazada, qPrintable(motivos(r.filas[0])));
        QCOMPARE(r.filas[0].Propietario, propietario);
        QCOMPARE(r.filas[0].Lote, QStringLiteral("L1"));
        QCOMPARE(valor(r.filas[0], Entrada::RA_Potasio), k);
        QCOMPARE(valor(r.filas[0], Entrada::RA_Acidez), 0.5);
        QCOMPARE(r.filas[0].linea, 2);
    }

    // The header table: case, accents, blanks and a unit in parentheses do not
    // matter; a gravimetric or unknown unit refuses the column.
    void cabeceras_data() {
        QTest::addColumn<QString>("cabecera");
        // A value of -2 marks a header that buscar must not find at all.
        QTest::addColumn<int>("entrada"); // -1: not an input
        QTest::addColumn<QString>("rechazo");
        QTest::newRow("accent and case")
            << QStringLiteral("  PRODUCCIÓN ") << int(Entrada::Produccion_FaHa) << QString();
        QTest::newRow("cmol(+)/L")
            << QStringLiteral("Ca (cmol(+)/L)") << int(Entrada::RA_Calcio) << QString();
        QTest::newRow("meq/100 mL")
            << QStringLiteral("Al + H (meq/100 mL)") << int(Entrada::RA_Acidez) << QString();
        QTest::newRow("mg/L") << QStringLiteral("P (mg/L)") << int(Entrada::RA_Fosforo)
                              << QString();
        QTest::newRow("cmol/kg refused")
            << QStringLiteral("K (cmol/kg)") << int(Entrada::RA_Potasio)
            << QStringLiteral("unidad gravimétrica");
        QTest::newRow("mg/kg refused") << QStringLiteral("Zn (mg/kg)") << int(Entrada::RA_Zn)
                                       << QStringLiteral("unidad gravimétrica");
        QTest::newRow("ppm refused") << QStringLiteral("Fe (ppm)") << int(Entrada::RA_Fe)
                                     << QStringLiteral("unidad gravimétrica");
        QTest::newRow("unknown unit refused")
            << QStringLiteral("Mg (kg/ha)") << int(Entrada::RA_Magnesio)
            << QStringLiteral("unidad desconocida");
        QTest::newRow("pH keeps any note")
            << QStringLiteral("pH (H2O)") << int(Entrada::RA_pH) << QString();
        QTest::newRow("grade") << QStringLiteral("% N") << int(Entrada::FC_Nitrogeno) << QString();
        QTest::newRow("sack") << QStringLiteral("Saco CaCO3 (kg)") << int(Entrada::CaCO3_Sc_Kg)
                              << QString();
        QTest::newRow("date") << QStringLiteral("Fecha de Muestreo") << -1 << QString();
        QTest::newRow("unknown") << QStringLiteral("Observaciones") << -2 << QString();
    }
    void cabeceras() {
        QFETCH(QString, cabecera);
        QFETCH(int, entrada);
        QFETCH(QString, rechazo);
        const auto n = CabecerasLote::buscar(cabecera);
        // An unknown header must also appear in the reader's desconocidas(), spelt as written in
        // the file.
        if (entrada == -2) {
            QVERIFY(!n);
            Lector l;
            const Lectura r = leer(QByteArray("Propietario,Lote,Observaciones\nA,B,C\n"), l);
            QCOMPARE(l.desconocidas(), QStringList{cabecera});
            return;
        }
        QVERIFY(n);
        if (entrada >= 0) {
            QCOMPARE(int(n->destino), int(CabecerasLote::Destino::Numero));
            QCOMPARE(int(n->entrada), entrada);
        } else {
            QCOMPARE(int(n->destino), int(CabecerasLote::Destino::Fecha));
        }
        QString unidad;
        // normalizar writes the unit it finds into unidad, and unidadRechazada then judges that
        // unit against the column's medida.
        CabecerasLote::normalizar(cabecera, &unidad);
        const auto r = CabecerasLote::unidadRechazada(n->medida, unidad);
        // An empty rechazo means the unit must be accepted; otherwise the reason given must begin
        // with the expected text.
        if (rechazo.isEmpty())
            QVERIFY2(!r, qPrintable(r.value_or(QString())));
        else
            QVERIFY2(r && r->startsWith(rechazo), qPrintable(r.value_or(QStringLiteral("none"))));
    }

    // A refused unit drops the column; a required analyte then refuses every row.
    void columnaRechazada() {
        Lector l;
        const Lectura r =
            leer("Propietario,Lote,Acidez,Ca (mg/kg),Mg,K,P\nA,L1,0.5,6,1.5,0.3,12\n", l);
        QCOMPARE(r.error, QString());
        QCOMPARE(l.notasCabecera().size(), 2);
        QVERIFY(l.notasCabecera()[0].motivo.startsWith(QStringLiteral("unidad gravimétrica")));
        QCOMPARE(l.notasCabecera()[1].columna, QStringLiteral("Ca"));
        QVERIFY(r.filas[0].rechazada);
        QCOMPARE(motivos(r.filas[0]), QStringLiteral("Ca:falta la columna"));
    }

    void valores_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<char>("decimal");
        QTest::addColumn<double>("numero"); // -1: none
        QTest::addColumn<bool>("vacio");
        QTest::addColumn<bool>("limite");
        QTest::newRow("point") << QStringLiteral(" 1.25 ") << '.' << 1.25 << false << false;
        QTest::newRow("comma") << QStringLiteral("1,25") << ',' << 1.25 << false << false;
        // With ',' as the decimal separator, a point is not accepted as a decimal mark.
        QTest::newRow("other separator") << QStringLiteral("1.25") << ',' << -1.0 << false << false;
        // A thousands separator makes the text unreadable as a number rather than being skipped.
        QTest::newRow("thousands") << QStringLiteral("1.234,5") << ',' << -1.0 << false << false;
        // A leading '<' sets limite and keeps the bound as the number; a blank after it is
        // allowed, as the next row shows.
        QTest::newRow("detection limit") << QStringLiteral("<0.05") << '.' << 0.05 << false << true;
        QTest::newRow("limit with blank")
            << QStringLiteral("< 0,05") << ',' << 0.05 << false << true;
        // "nd" counts as an empty value, not as an error, so it carries no reason.
        QTest::newRow("ND") << QStringLiteral("nd") << '.' << -1.0 << true << false;
        QTest::newRow("empty") << QString() << '.' << -1.0 << true << false;
        // Negatives, words, INF and exponent notation all give no number and a non-empty motivo.
        QTest::newRow("negative") << QStringLiteral("-0.5") << '.' << -1.0 << false << false;
        QTest::newRow("word") << QStringLiteral("alto") << '.' << -1.0 << false << false;
        QTest::newRow("infinite") << QStringLiteral("INF") << '.' << -1.0 << false << false;
        QTest::newRow("exponent") << QStringLiteral("1E5") << '.' << -1.0 << false << false;
        // A leading decimal point with no integer digit is accepted.
        QTest::newRow("bare point") << QStringLiteral(".5") << '.' << 0.5 << false << false;
    }
    void valores() {
        QFETCH(QString, texto);
        QFETCH(char, decimal);
        QFETCH(double, numero);
        QFETCH(bool, vacio);
        QFETCH(bool, limite);
        const Valor v = leerValor(texto, decimal);
        QCOMPARE(v.numero.value_or(-1), numero);
        QCOMPARE(v.vacio, vacio);
        QCOMPARE(v.limite, limite);
        // motivo is empty exactly when a number was read or the value is empty; every other case
        // must carry a reason.
        QCOMPARE(v.motivo.isEmpty(), numero >= 0 || vacio);
    }

    void fechas_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QDate>("fecha");
        // Dates are day first. Two-digit years map 24 to 2024 and 98 to 1998.
        QTest::newRow("dd/mm/yyyy") << QStringLiteral("05/03/2024") << QDate(2024, 3, 5);
        QTest::newRow("d/m/yy") << QStringLiteral("5/3/24") << QDate(2024, 3, 5);
        QTest::newRow("d/m/yy last century") << QStringLiteral("5/3/98") << QDate(1998, 3, 5);
        QTest::newRow("iso") << QStringLiteral("2024-03-05") << QDate(2024, 3, 5);
        QTest::newRow("no such day") << QStringLiteral("31/02/2024") << QDate();
        // "03/25/2024" is refused because it is read day first, so 25 would be the month.
        QTest::newRow("month first is no date") << QStringLiteral("03/25/2024") << QDate();
        QTest::newRow("three-digit year") << QStringLiteral("1/1/202") << QDate();
        QTest::newRow("text") << QStringLiteral("ayer") << QDate();
    }
    void fechas() {
        QFETCH(QString, texto);
        QFETCH(QDate, fecha);
        QCOMPARE(leerFecha(texto), fecha);
    }

    // Each reason a row is refused, and the notes on rows taken.
    void filas_data() {
        QTest::addColumn<QByteArray>("fila");
        QTest::addColumn<bool>("rechazada");
        QTest::addColumn<QString>("notas");
        // Each row follows kCabecera, so the fields are owner, lot, Acidez, Ca, Mg, K and P.
        QTest::newRow("accepted") << QByteArray("A,L1,0.5,6,1.5,0.3,12") << false << QString();
        QTest::newRow("detection limit noted")
            << QByteArray("A,L1,0.5,6,1.5,<0.05,12") << false
            << QStringLiteral("K:bajo el límite de detección (<0.05): se toma 0.05");
        // In a required column, ND refuses the row, even though leerValor treats it only as empty.
        QTest::newRow("ND required") << QByteArray("A,L1,0.5,ND,1.5,0.3,12") << true
                                     << QStringLiteral("Ca:no determinado (ND)");
        QTest::newRow("empty required")
            << QByteArray("A,L1,0.5,6,,0.3,12") << true << QStringLiteral("Mg:falta el valor");
        // A row one field short reports the last column, P, as missing.
        QTest::newRow("short row")
            << QByteArray("A,L1,0.5,6,1.5,0.3") << true << QStringLiteral("P:falta el valor");
        QTest::newRow("non-numeric") << QByteArray("A,L1,alta,6,1.5,0.3,12") << true
                                     << QStringLiteral("Acidez:no es un número: alta");
        QTest::newRow("negative") << QByteArray("A,L1,0.5,6,1.5,-0.3,12") << true
                                  << QStringLiteral("K:no puede ser negativo: -0.3");
        // An owner made only of blanks counts as empty.
        QTest::newRow("no owner") << QByteArray(" ,L1,0.5,6,1.5,0.3,12") << true
                                  << QStringLiteral("Propietario:vacío");
        QTest::newRow("long text") << QByteArray("A,") + QByteArray(51, 'x') + ",0.5,6,1.5,0.3,12"
                                   << true << QStringLiteral("Lote:el texto pasa de 50 caracteres");
        // 25 ASCII characters plus 25 two-byte "é" make 50 characters in 75 bytes. The row is
        // taken, so the limit counts characters, not bytes.
        QTest::newRow("50 characters taken")
            << QByteArray("A,") + QByteArray(25, 'x') + QByteArray("\xC3\xA9").repeated(25) +
                   ",0.5,6,1.5,0.3,12"
            << false << QString();
        // An unclosed quote runs to the end of the file, and the note has an empty column, so
        // motivos starts with ':'.
        QTest::newRow("unbalanced quote") << QByteArray("A,\"L1,0.5,6,1.5,0.3,12") << true
                                          << QStringLiteral(":comillas sin cerrar hasta el final "
                                                            "del archivo");
    }
    void filas() {
        QFETCH(QByteArray, fila);
        QFETCH(bool, rechazada);
        QFETCH(QString, notas);
        Lector l;
        // Each case is a single row after kCabecera, ended by a line end.
        const Lectura r = leer(kCabecera + fila + '\n', l);
        QCOMPARE(r.error, QString());
        QCOMPARE(r.filas.size(), 1);
        QCOMPARE(r.filas[0].rechazada, rechazada);
        QCOMPARE(motivos(r.filas[0]), notas);
    }

    // Optional columns: empty leaves the value to the caller; the formula and
    // a grade column of its own (which wins); dates.
    void opcionales() {
        Lector l;
        // The empty pH stays unset. The Formula "18-5-15-6-0,2" fills the grades, but the separate
        // "% K2O" column gives 20 instead of the formula's 15. "5/3/24" is read as 5 March 2024,
        // and "Con urea" is 1.
        const Lectura r = leer("Propietario;Lote;Acidez;Ca;Mg;K;P;pH;Formula;% K2O;Fecha;Con urea\n"
                               "A;L1;0,5;6;1,5;0,3;12;;18-5-15-6-0,2;20;5/3/24;1\n",
                               l);
        QCOMPARE(r.error, QString());
        const Fila& f = r.filas[0];
        QVERIFY2(!f.rechazada, qPrintable(motivos(f)));
        QVERIFY(!f.valores[size_t(Entrada::RA_pH)]);
        QCOMPARE(valor(f, Entrada::FC_Nitrogeno), 18.0);
        QCOMPARE(valor(f, Entrada::FC_K2O), 20.0);
        QCOMPARE(valor(f, Entrada::FC_B2O3), 0.2);
        QCOMPARE(f.Fecha, QDate(2024, 3, 5));
        QCOMPARE(f.conUrea.value_or(-1), 1.0);
    }

    // Quoted delimiters, line breaks and doubled quotes; the line numbers
    // count physical lines.
    void comillas() {
        Lector l;
        const Lectura r = leer(kCabecera + "\"P\"\"rez, Ana\",\"L\n1\",0.5,6,1.5,0.3,12\r\n"
                                           "\n"
                                           "B,L2,0.5,6,1.5,0.3,12\n",
                               l);
        QCOMPARE(r.filas.size(), 2);
        QCOMPARE(r.filas[0].Propietario, QStringLiteral("P\"rez, Ana"));
        QCOMPARE(r.filas[0].Lote, QStringLiteral("L\n1"));
        QCOMPARE(r.filas[0].linea, 2);
        QCOMPARE(r.filas[1].linea, 5);
        QCOMPARE(l.registros(), 2);
    }

    // A line too long is refused without being held, and the next is read.
    void lineaLarga() {
        QByteArray bytes = kCabecera + "A,";
        bytes += QByteArray(3 * kMaxRegistro, 'x');
        bytes += ",0.5,6,1.5,0.3,12\nB,L2,0.5,6,1.5,0.3,12\n";
        Lector l;
        const Lectura r = leer(bytes, l);
        QCOMPARE(r.filas.size(), 2);
        QVERIFY(r.filas[0].rechazada);
        QVERIFY(motivos(r.filas[0]).contains(QStringLiteral("demasiado larga")));
        QVERIFY(!r.filas[1].rechazada);
        QCOMPARE(r.filas[1].linea, 3);
    }

    // The later of two rows with the same date, owner and lot wins; a refused
    // later row replaces nothing.
    void repetidas() {
        Lector l;
        const Lectura r = leer(kCabecera + "A,L1,0.5,6,1.5,0.3,12\n"
                                           "A,L2,0.5,6,1.5,0.3,12\n"
                                           "A,L1,0.7,6,1.5,0.3,12\n"
                                           "A,L2,ND,6,1.5,0.3,12\n",
                               l);
        QCOMPARE(r.filas.size(), 4);
        QCOMPARE(r.filas[0].reemplazadaPor, 4);
        QCOMPARE(r.filas[1].reemplazadaPor, 0);
        QCOMPARE(r.filas[2].reemplazadaPor, 0);
        QVERIFY(r.filas[3].rechazada);
    }

    // Files that cannot be read at all.
    void ilegibles_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("el archivo está vacío");
        QTest::newRow("binary") << QByteArray("PK\x03\x04\x00\x00", 6)
                                << QStringLiteral("el archivo no es de texto (tiene bytes nulos)");
        QTest::newRow("no known column")
            << QByteArray("a,b,c\n1,2,3\n")
            << QStringLiteral("ninguna columna de la cabecera es de un análisis de suelo");
        // An open quote followed by 2 * kMaxRegistro bytes with no line end means the header never
        // ends.
        QTest::newRow("header never ends")
            << QByteArray("Propietario,\"Lote") + QByteArray(2 * kMaxRegistro, 'x')
            << QStringLiteral("la primera línea no es una cabecera legible");
    }
    void ilegibles() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        Lector l;
        // Only the error from abrir() is checked; no rows are expected.
        QCOMPARE(leer(bytes, l).error, error);
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TstLectorLote)
#include "tst_lectorlote.moc"
