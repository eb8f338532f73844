// Saving an analysis: the checks, the existence test, insert or update, and
// what reaches the table.

#include "BaseDePrueba.h"
#include "LocaleUnderTest.h"
#include "interpretation/Recalculo.h"
#include "persistence/Analisis.h"
#include "persistence/BusquedaAnalisis.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The two success messages tell an insert from an update, so a test can tell from the message
// alone whether the save found a stored row with the same date, owner and lot.
const QString kGuardado = QStringLiteral("El Análisis ha sido guardado.");
const QString kActualizado = QStringLiteral("El Análisis ha sido actualizado.");

// Builds an analysis with every saved column filled. The defaults give the identity 2024-03-15,
// SAN JUAN, LOTE 1. The hand-written inserts in unaFilaPorAnalisis and
// repetidosDeUnArchivoAnterior use the same values, and a later save of this analysis updates
// those rows only because they match. ConUrea is 0, so entradasIdaYVuelta passes an unchecked box.
DatosAnalisis analisis(const QString& propietario = QStringLiteral("SAN JUAN"),
                       const QString& lote = QStringLiteral("LOTE 1")) {
    DatosAnalisis d;
    // The save stores dates as ISO text (idaYVuelta reads 2023-12-31 back that way), which is why
    // the hand-written inserts spell this date '2024-03-15'.
    d.Fecha = QDate(2024, 3, 15);
    d.Propietario = propietario;
    d.Lote = lote;
    d.Finca = QStringLiteral("LA ESPERANZA");
    d.Provincia = QStringLiteral("CARTAGO");
    d.Canton = QStringLiteral("OREAMUNO");
    d.Distrito = QStringLiteral("CIPRESES");
    d.FanegasxHectarea = 45;
    d.Acidez = 0.35;
    d.Ca = 4.2;
    d.P = 12.5;
    d.K = 0.31;
    d.Mg = 1.05;
    d.pH = 5.4;
    d.Cu = 11.2;
    d.Zn = 2.75;
    d.Mn = 8.1;
    d.Fe = 140.6;
    // FC_Nitrogeno through ConUrea are optionals; setting them here gives every column a value,
    // while entradasSinValorGuardado resets them to cover a row without them.
    d.FC_Nitrogeno = 18;
    d.FC_P2O5 = 5;
    d.FC_K2O = 15;
    d.FC_MgO = 6;
    d.FC_B2O3 = 0.2;
    d.PRNT = 80;
    d.FC_Sc_Kg = 45;
    d.NA_Sc_Kg = 46;
    d.CaCO3_Sc_Kg = 47;
    d.ConUrea = 0;
    return d;
}

// Wraps a member as it is, so valorColumna can return any column type and QCOMPARE compares
// variants.
template <class T> QVariant comoVariante(const T& v) {
    return QVariant::fromValue(v);
}
// A non-template overload, preferred to the template for optional doubles. An empty optional
// becomes a null QVariant and a set one a plain double, so a missing value compares like a NULL
// and a set one like any other number.
QVariant comoVariante(const std::optional<double>& v) {
    return v ? QVariant(*v) : QVariant();
}

// Reads one SQL expression from Analisis_Suelo as text. columnas is pasted into the statement, so
// it may be an expression such as Finca || Lote or typeof(...). Ordering by id puts the
// first-saved row first, which otraIdentidad relies on when it expects that row's 4.2 back.
// Numbers come back as the database's text, for example 6.5 or 60.
QString fila(BaseDePrueba& base, const QString& columnas) {
    return base
        .valor(
            QStringLiteral("select %1 from Analisis_Suelo order by IDAnalisisSuelos").arg(columnas))
        .toString();
}

// A saved column of an analysis by its name, for the checks that walk every
// column.
QVariant valorColumna(const DatosAnalisis& d, QStringView columna) {
// DICTAGRO_ANALISIS_GUARDADAS invokes this once per saved member. Each expansion compares the
// requested name with the member's stringified name, joined to u"" to form a UTF-16 literal, and
// returns that member. A name that matches no member falls through to an invalid QVariant.
#define DICTAGRO_VALOR(tipo, miembro, ...)                                                         \
    if (columna == QStringView(u"" #miembro)) return comoVariante(d.miembro);
    DICTAGRO_ANALISIS_GUARDADAS(DICTAGRO_VALOR)
#undef DICTAGRO_VALOR
    return {};
}

// Copies only the IdentificacionAnalisis part into an otherwise default analysis, through a
// reference to the base. This lets valorColumna read the identification columns of what
// identificacionMostrada returns.
DatosAnalisis conIdentificacion(const IdentificacionAnalisis& id) {
    DatosAnalisis d;
    static_cast<IdentificacionAnalisis&>(d) = id;
    return d;
}

// Linear search of the saved columns by name; c.columna exposes data() and size(), from which a
// QStringView is built for the comparison. Returns nullptr when no column has the name, and
// columnasGuardadas then reports that name.
const ColumnaAnalisis* columnaGuardada(QStringView nombre) {
    for (const ColumnaAnalisis& c : ColumnasAnalisis::guardadas()) {
        if (QStringView(c.columna.data(), qsizetype(c.columna.size())) == nombre) return &c;
    }
    return nullptr;
}

// Which main-window input each saved column is, as the window mapped them by
// hand; -1 for the identification, which has none.
const std::pair<const char16_t*, int> kEntradaEsperada[] = {
    {u"Fecha", -1},
    {u"Propietario", -1},
    {u"Lote", -1},
    {u"Finca", -1},
    {u"Provincia", -1},
    {u"Canton", -1},
    {u"Distrito", -1},
    {u"FanegasxHectarea", int(Entrada::Produccion_FaHa)},
    {u"Acidez", int(Entrada::RA_Acidez)},
    {u"Ca", int(Entrada::RA_Calcio)},
    {u"P", int(Entrada::RA_Fosforo)},
    {u"K", int(Entrada::RA_Potasio)},
    {u"Mg", int(Entrada::RA_Magnesio)},
    {u"pH", int(Entrada::RA_pH)},
    {u"Cu", int(Entrada::RA_Cu)},
    {u"Zn", int(Entrada::RA_Zn)},
    {u"Mn", int(Entrada::RA_Mn)},
    {u"Fe", int(Entrada::RA_Fe)},
    {u"FC_Nitrogeno", int(Entrada::FC_Nitrogeno)},
    {u"FC_P2O5", int(Entrada::FC_P2O5)},
    {u"FC_K2O", int(Entrada::FC_K2O)},
    {u"FC_MgO", int(Entrada::FC_MgO)},
    {u"FC_B2O3", int(Entrada::FC_B2O3)},
    {u"PRNT", int(Entrada::PRNT)},
    {u"FC_Sc_Kg", int(Entrada::FC_Sc_Kg)},
    {u"NA_Sc_Kg", int(Entrada::NA_Sc_Kg)},
    {u"CaCO3_Sc_Kg", int(Entrada::CaCO3_Sc_Kg)},
    {u"ConUrea", -1}, // the window's "Con Urea" check box
};

// Data for the two per-column tests: one row per entry of kEntradaEsperada, named after the column
// and carrying its input number or -1.
void filasPorColumna() {
    QTest::addColumn<QString>("columna");
    QTest::addColumn<int>("entrada");
    for (const auto& [columna, entrada] : kEntradaEsperada)
        QTest::newRow(QString::fromUtf16(columna).toUtf8().constData())
            << QString::fromUtf16(columna) << entrada;
}

} // namespace

class TstAnalisis : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { verifyLocaleUnderTest(); }
    void cleanupTestCase() { detenerServidorPrueba(); }

    // Blanks, tabs, line breaks and control characters all count as no name. The owner is checked
    // before the lot, so both empty gives the owner's message. A null QString and an empty literal
    // are treated alike.
    void faltaNombre_data() {
        QTest::addColumn<QString>("propietario");
        QTest::addColumn<QString>("lote");
        QTest::addColumn<QString>("mensaje");
        const QString sinDueno = QStringLiteral("Falta Nombre del Propietario.");
        const QString sinLote = QStringLiteral("Falta Nombre del Lote.");
        QTest::newRow("owner empty") << QString() << QStringLiteral("L") << sinDueno;
        QTest::newRow("owner blanks only")
            << QStringLiteral("   ") << QStringLiteral("L") << sinDueno;
        QTest::newRow("owner tab, newline and a control character")
            << QStringLiteral("\t\n\x01 ") << QStringLiteral("L") << sinDueno;
        QTest::newRow("both empty: owner first") << QString() << QString() << sinDueno;
        QTest::newRow("lot empty") << QStringLiteral("ANA") << QStringLiteral("") << sinLote;
        QTest::newRow("lot blanks only")
            << QStringLiteral("ANA") << QStringLiteral("  \r ") << sinLote;
    }
    // Each row opens its own database, and the refused save must leave Analisis_Suelo with no
    // rows, so the check comes before anything is written.
    void faltaNombre() {
        QFETCH(QString, propietario);
        QFETCH(QString, lote);
        QFETCH(QString, mensaje);
        BaseDePrueba base;
        QVERIFY(base.abrir());
        const Resultado r = guardarAnalisis(base.dm, analisis(propietario, lote));
        QCOMPARE(r.tipo, TipoMensaje::Error);
        QCOMPARE(r.mensaje, mensaje);
        QCOMPARE(base.filas(), 0);
    }

    // The first save inserts. The second finds the row by date, owner and lot and updates it,
    // leaving one row.
    void guardarDosVeces() {
        BaseDePrueba base;
        QVERIFY(base.abrir());
        DatosAnalisis d = analisis();
        Resultado r = guardarAnalisis(base.dm, d);
        QCOMPARE(r.tipo, TipoMensaje::Informacion);
        QCOMPARE(r.mensaje, kGuardado);
        r = guardarAnalisis(base.dm, d);
        QCOMPARE(r.tipo, TipoMensaje::Informacion);
        QCOMPARE(r.mensaje, kActualizado);
        QCOMPARE(base.filas(), 1);
    }

    // Calcium goes through ":prmCA" in the update: a binding that heeds case
    // would leave it NULL or unchanged.
    void actualizarCambiaValores_data() {
        QTest::addColumn<QString>("columna");
        QTest::newRow("calcium") << QStringLiteral("Ca");
        QTest::newRow("potassium") << QStringLiteral("K");
        QTest::newRow("farm") << QStringLiteral("Finca");
        QTest::newRow("production") << QStringLiteral("FanegasxHectarea");
    }
    // All four values change before the second save, and each data row checks one of them, so a
    // column the update binds wrongly fails only its own row.
    void actualizarCambiaValores() {
        QFETCH(QString, columna);
        BaseDePrueba base;
        QVERIFY(base.abrir());
        DatosAnalisis d = analisis();
        QCOMPARE(guardarAnalisis(base.dm, d).mensaje, kGuardado);
        d.Ca = 6.5;
        d.K = 0.8;
        d.Finca = QStringLiteral("EL ROBLE");
        d.FanegasxHectarea = 60;
        QCOMPARE(guardarAnalisis(base.dm, d).mensaje, kActualizado);
        QCOMPARE(base.filas(), 1);
        // The text the database gives back for each changed value: 6.5 for Ca, 0.8 for K, the new
        // farm, and 60 for the integer production.
        const QString esperado = columna == u"Ca"      ? QStringLiteral("6.5")
                                 : columna == u"K"     ? QStringLiteral("0.8")
                                 : columna == u"Finca" ? QStringLiteral("EL ROBLE")
                                                       : QStringLiteral("60");
        QCOMPARE(fila(base, columna), esperado);
    }

    // Another date, owner or lot is another analysis; the first row stays.
    void otraIdentidad_data() {
        QTest::addColumn<int>("cambio");
        QTest::newRow("another lot") << 0;
        QTest::newRow("another owner") << 1;
        QTest::newRow("another date") << 2;
        QTest::newRow("lot with a trailing blank") << 3;
    }
    // Saves the standard analysis, changes one part of its identity per row, sets Ca to 9 and
    // saves again. The second save must insert, and the first row must keep Ca 4.2.
    void otraIdentidad() {
        QFETCH(int, cambio);
        BaseDePrueba base;
        QVERIFY(base.abrir());
        DatosAnalisis d = analisis();
        QCOMPARE(guardarAnalisis(base.dm, d).mensaje, kGuardado);
        switch (cambio) {
        case 0:
            d.Lote = QStringLiteral("LOTE 2");
            break;
        case 1:
            d.Propietario = QStringLiteral("SAN JOSE");
            break;
        case 2:
            d.Fecha = d.Fecha.addDays(1);
            break;
        // LOTE 1 with a trailing blank is a different lot: the existence test compares the text
        // exactly, without trimming.
        case 3:
            d.Lote += u' ';
            break;
        }
        d.Ca = 9;
        QCOMPARE(guardarAnalisis(base.dm, d).mensaje, kGuardado);
        QCOMPARE(base.filas(), 2);
        QCOMPARE(fila(base, QStringLiteral("Ca")), QStringLiteral("4.2"));
        // Texts are stored as typed, blanks included.
        QCOMPARE(base.valor(QStringLiteral("select Lote from Analisis_Suelo order by "
                                           "IDAnalisisSuelos desc"))
                     .toString(),
                 d.Lote);
    }

    // Pais is not among the saved columns. The insert leaves it NULL, and after it is set by hand
    // an update of the same analysis leaves it alone, so the update writes only the saved columns.
    void paisIntacto() {
        BaseDePrueba base;
        QVERIFY(base.abrir());
        QCOMPARE(guardarAnalisis(base.dm, analisis()).mensaje, kGuardado);
        QVERIFY(base.valor(QStringLiteral("select Pais from Analisis_Suelo")).isNull());
        base.sql(QStringLiteral("update Analisis_Suelo set Pais = 'COSTA RICA'"));
        QCOMPARE(guardarAnalisis(base.dm, analisis()).mensaje, kActualizado);
        QCOMPARE(fila(base, QStringLiteral("Pais")), QStringLiteral("COSTA RICA"));
    }

    // The key allows one row per date, owner and lot, whatever writes it; the
    // save replaces that row.
    void unaFilaPorAnalisis() {
        // The first hand insert succeeds on the empty table. The second, with the same date, owner
        // and lot, is refused by the unique key.
        BaseDePrueba base;
        QVERIFY(base.abrir());
        QVERIFY(QSqlQuery(base.dm.DBDICTAGRO())
                    .exec(QStringLiteral("insert into Analisis_Suelo (Fecha, Propietario, Lote, "
                                         "Ca) values ('2024-03-15', 'SAN JUAN', 'LOTE 1', 1)")));
        QVERIFY(!QSqlQuery(base.dm.DBDICTAGRO())
                     .exec(QStringLiteral("insert into Analisis_Suelo (Fecha, Propietario, Lote, "
                                          "Ca) values ('2024-03-15', 'SAN JUAN', 'LOTE 1', 2)")));
        // The save finds the hand-written row and updates it, so the message is the update's and
        // Ca goes from 1 to 4.2.
        QCOMPARE(guardarAnalisis(base.dm, analisis()).mensaje, kActualizado);
        QCOMPARE(base.filas(), 1);
        QCOMPARE(base.valor(QStringLiteral("select Ca from Analisis_Suelo")).toDouble(), 4.2);
    }

    // A file made before the key may hold one analysis several times: opened
    // for writing, the first row stays where saves find it and the others
    // move whole to Analisis_Suelo_Repetidos; nothing is lost, and it is said.
    void repetidosDeUnArchivoAnterior() {
        if (pruebaEnPostgres()) QSKIP("los archivos anteriores a la clave son de SQLite");
        BaseDePrueba base;
        QVERIFY(base.abrir());
        // Replacing the unique key with a plain index rebuilds an old file. The inserts then write
        // three copies of one analysis (Ca 1, 2, 3) and one other lot (Ca 7).
        base.sql(QStringLiteral("drop index Analisis_Suelo_Clave"));
        base.sql(QStringLiteral("create index Analisis_Suelo_Identidad on Analisis_Suelo (Fecha, "
                                "Propietario, Lote)"));
        for (int ca : {1, 2, 3})
            base.sql(QStringLiteral("insert into Analisis_Suelo (Fecha, Propietario, Lote, Ca) "
                                    "values ('2024-03-15', 'SAN JUAN', 'LOTE 1', %1)")
                         .arg(ca));
        base.sql(QStringLiteral("insert into Analisis_Suelo (Fecha, Propietario, Lote, Ca) values "
                                "('2024-03-15', 'SAN JUAN', 'LOTE 2', 7)"));
        // Closing and reopening with DataModuleCreate makes the open find the file without its key
        // and sort the copies out.
        base.dm.cerrar();

        const Resultado r = base.dm.DataModuleCreate(base.ruta);
        QCOMPARE(r.tipo, TipoMensaje::Informacion);
        // Three copies minus the one kept is 2, the count the message must give.
        QVERIFY2(r.mensaje.contains(QStringLiteral("2 análisis repetidos")) &&
                     r.mensaje.contains(QStringLiteral("Analisis_Suelo_Repetidos")),
                 qPrintable(r.mensaje));
        // The kept rows are the lowest id of the repeated analysis (Ca 1) and the untouched LOTE 2
        // (Ca 7), printed as SQLite renders the stored values.
        QCOMPARE(base.valor(QStringLiteral("select group_concat(Ca, ' ') from (select Ca from "
                                           "Analisis_Suelo order by IDAnalisisSuelos)"))
                     .toString(),
                 QStringLiteral("1.0 7.0"));
        // The moved rows keep their ids 2 and 3 and their values.
        QCOMPARE(
            base.valor(QStringLiteral("select group_concat(IDAnalisisSuelos || ':' || Ca, ' ') "
                                      "from (select * from Analisis_Suelo_Repetidos order "
                                      "by IDAnalisisSuelos)"))
                .toString(),
            QStringLiteral("2:2.0 3:3.0"));
        // The next save updates the kept row, and the table still holds two rows.
        QCOMPARE(guardarAnalisis(base.dm, analisis()).mensaje, kActualizado);
        QCOMPARE(base.filas(), 2);
        base.dm.cerrar();
        // Done once: the next opening finds the key and says nothing.
        QCOMPARE(base.dm.DataModuleCreate(base.ruta).tipo, TipoMensaje::Ninguno);
        QCOMPARE(
            base.valor(QStringLiteral("select count(*) from Analisis_Suelo_Repetidos")).toInt(), 2);
    }

    // A text over 50 characters fails the statement; nothing changes.
    void textoLargo_data() {
        QTest::addColumn<bool>("existente"); // update of a stored row instead of an insert
        QTest::addColumn<QString>("finca");
        QTest::addColumn<QString>("lote");
        QTest::addColumn<bool>("aceptado");
        // Ñ takes two bytes in UTF-8, so 50 of them make 100 bytes; the row passes only because
        // the limit counts characters, not bytes.
        const QString l50 = QString(50, u'Ñ');
        QTest::newRow("51-character lot, new analysis")
            << false << QStringLiteral("F") << QString(51, u'L') << false;
        QTest::newRow("51-character farm, stored analysis")
            << true << QString(51, u'F') << QStringLiteral("LOTE 1") << false;
        QTest::newRow("50 letters Ñ fit") << false << l50 << l50 << true;
    }
    // antes records Finca || Lote of the first row before the attempt, and a refused save must
    // leave it unchanged.
    void textoLargo() {
        QFETCH(bool, existente);
        QFETCH(QString, finca);
        QFETCH(QString, lote);
        QFETCH(bool, aceptado);
        BaseDePrueba base;
        QVERIFY(base.abrir());
        if (existente) QCOMPARE(guardarAnalisis(base.dm, analisis()).mensaje, kGuardado);
        const QString antes = fila(base, QStringLiteral("Finca || Lote"));
        DatosAnalisis d = analisis();
        d.Finca = finca;
        d.Lote = lote;
        const Resultado r = guardarAnalisis(base.dm, d);
        if (aceptado) {
            QCOMPARE(r.mensaje, kGuardado);
            QCOMPARE(fila(base, QStringLiteral("Lote")), lote);
            return;
        }
        // Refused in Spanish, naming the field and what fits, before the
        // database's own constraint is reached.
        QCOMPARE(r.tipo, TipoMensaje::Error);
        // The field named is the lot when the lot is the long text and the farm otherwise; every
        // refused row has exactly 51 characters.
        QCOMPARE(r.mensaje,
                 QStringLiteral("El texto de %1 tiene 51 caracteres; caben 50 como "
                                "máximo.")
                     .arg(lote.size() > 50 ? QStringLiteral("Lote") : QStringLiteral("Finca")));
        QCOMPARE(base.filas(), existente ? 1 : 0);
        QCOMPARE(fila(base, QStringLiteral("Finca || Lote")), antes);
    }

    // The column is an integer: a fractional production is rounded half away
    // from zero, never stored as a REAL.
    void produccionEntera_data() {
        QTest::addColumn<double>("produccion");
        QTest::addColumn<qint64>("guardada");
        QTest::newRow("whole") << 45.0 << qint64(45);
        QTest::newRow("half up") << 44.5 << qint64(45);
        // 44.49 lies below the half and goes down to 44.
        QTest::newRow("below half") << 44.49 << qint64(44);
        // 0.5 gives 1 and -2.5 gives -3, so rounding half to even, which gives 0 and -2, would
        // fail these rows.
        QTest::newRow("half of one") << 0.5 << qint64(1);
        QTest::newRow("negative half") << -2.5 << qint64(-3);
        QTest::newRow("zero") << 0.0 << qint64(0);
    }
    void produccionEntera() {
        QFETCH(double, produccion);
        QFETCH(qint64, guardada);
        BaseDePrueba base;
        QVERIFY(base.abrir());
        DatosAnalisis d = analisis();
        d.FanegasxHectarea = produccion;
        QCOMPARE(guardarAnalisis(base.dm, d).mensaje, kGuardado);
        // The server's column is an integer by its type; SQLite's must be told.
        if (!pruebaEnPostgres())
            QCOMPARE(fila(base, QStringLiteral("typeof(FanegasxHectarea)")),
                     QStringLiteral("integer"));
        // Read as a 64-bit integer so the rounded value is compared exactly.
        QCOMPARE(
            base.valor(QStringLiteral("select FanegasxHectarea from Analisis_Suelo")).toLongLong(),
            guardada);
    }

    // What the window holds comes back unchanged (numbers bit for bit, under
    // any locale), empty texts as empty texts and zeros as zeros.
    void idaYVuelta_data() {
        // The quote in O'HIGGINS and the double quotes in the last row show that texts are bound,
        // not pasted into SQL. 0.1 and 12345.678901234 have no exact binary form, so formatting
        // them with too few digits on the way would change them.
        QTest::addColumn<double>("valor");
        QTest::addColumn<QString>("texto");
        QTest::newRow("zeros and empty texts") << 0.0 << QStringLiteral("");
        QTest::newRow("decimal fraction") << 0.1 << QStringLiteral("SAN ISIDRO");
        QTest::newRow("tiny value") << 1.25e-7 << QStringLiteral("O'HIGGINS");
        QTest::newRow("many digits") << 12345.678901234 << QStringLiteral("ÑANDÚ \"X\"");
    }
    void idaYVuelta() {
        QFETCH(double, valor);
        QFETCH(QString, texto);
        BaseDePrueba base;
        QVERIFY(base.abrir());
        DatosAnalisis d;
        d.Fecha = QDate(2023, 12, 31);
        d.Propietario = QStringLiteral("DUEÑO");
        d.Lote = QStringLiteral("L-1");
        // The same text in all four place fields and the same number in all ten results, so one
        // data row checks every one of them.
        d.Finca = d.Provincia = d.Canton = d.Distrito = texto;
        d.Acidez = d.Ca = d.P = d.K = d.Mg = d.pH = d.Cu = d.Zn = d.Mn = d.Fe = valor;
        d.FanegasxHectarea = 30;
        QCOMPARE(guardarAnalisis(base.dm, d).mensaje, kGuardado);
        // The date reads back as 2023-12-31 on both databases. On SQLite, typeof also shows that
        // texts are stored as text and numbers as real.
        if (pruebaEnPostgres())
            QCOMPARE(fila(base, QStringLiteral("Fecha")), QStringLiteral("2023-12-31"));
        else
            QCOMPARE(fila(base, QStringLiteral("typeof(Finca) || typeof(Acidez) || Fecha")),
                     QStringLiteral("textreal2023-12-31"));

        // listarAnalisis and datosDeFila are the path by which a stored row is read back into an
        // analysis.
        const ResultadoBusqueda b = listarAnalisis(base.dm);
        QCOMPARE(b.filas.size(), 1);
        const DatosAnalisis v = datosDeFila(b.filas.first());
        QCOMPARE(v.Fecha, d.Fecha);
        QCOMPARE(v.Propietario, d.Propietario);
        QCOMPARE(v.Lote, d.Lote);
        for (const QString& t : {v.Finca, v.Provincia, v.Canton, v.Distrito})
            QCOMPARE(t, texto);
        // Exact equality. On failure the value is printed with 17 significant digits, enough to
        // tell any two doubles apart.
        for (double x : {v.Acidez, v.Ca, v.P, v.K, v.Mg, v.pH, v.Cu, v.Zn, v.Mn, v.Fe})
            QVERIFY2(x == valor, qPrintable(QString::number(x, 'g', 17)));
        QCOMPARE(v.FanegasxHectarea, 30.0);
    }

    // Every saved column is mapped, and to the input the window always used.
    void columnasGuardadas() {
        // With equal counts, finding every expected name leaves no saved column outside the list
        // unless a name repeats.
        QCOMPARE(ColumnasAnalisis::guardadas().size(), std::size(kEntradaEsperada));
        for (const auto& [columna, entrada] : kEntradaEsperada) {
            const ColumnaAnalisis* c = columnaGuardada(QStringView(columna));
            QVERIFY2(c, qPrintable(QString::fromUtf16(columna)));
            // entrada is empty for columns with no input, and -1 stands for that in the table.
            QCOMPARE(c->entrada ? int(*c->entrada) : -1, entrada);
        }
    }

    // From an analysis to the window's inputs and back, column by column:
    // each value reaches its own input and returns to its own column.
    void entradasIdaYVuelta_data() { filasPorColumna(); }
    void entradasIdaYVuelta() {
        QFETCH(QString, columna);
        QFETCH(int, entrada);
        // A lower-case owner and lot make the window's capitalisation visible: peña is expected
        // back as PEÑA.
        const DatosAnalisis d = analisis(QStringLiteral("peña"), QStringLiteral("lote 1"));
        Recalculo r;
        trasladarAEntradas(d, r);
        const IdentificacionAnalisis id = identificacionMostrada(d);
        const QVariant esperado = valorColumna(d, columna);
        // A column with an input must land in that input, compared as a double.
        if (entrada >= 0) {
            QCOMPARE(r.entrada(Entrada(entrada)), esperado.toDouble());
        } else if (columna == QStringLiteral("ConUrea")) {
            // Not an input: the window sets its check box from it.
        } else if (esperado.typeId() == QMetaType::QString) {
            // The window shows the identification capitalised.
            QCOMPARE(valorColumna(conIdentificacion(id), columna), esperado.toString().toUpper());
        } else {
            // The date falls here and must be shown unchanged.
            QCOMPARE(valorColumna(conIdentificacion(id), columna), esperado);
        }
        // Rebuilds an analysis from d, the inputs and the check box; ConUrea 0 gives an unchecked
        // box. Every column, ConUrea and the identification included, must then return its stored
        // value.
        const DatosAnalisis v = analisisDeEntradas(d, r, *d.ConUrea != 0);
        QCOMPARE(valorColumna(v, columna), esperado);
    }

    // The inputs no column maps keep their values.
    void entradasSinValorGuardado() {
        // A row saved before the formula was kept: the formula, the material
        // constants and the check box stay as the window has them.
        DatosAnalisis d = analisis();
        // Empties every formula, material and check-box column, the state of a row saved without
        // them.
        for (std::optional<double>* v :
             {&d.FC_Nitrogeno, &d.FC_P2O5, &d.FC_K2O, &d.FC_MgO, &d.FC_B2O3, &d.PRNT, &d.FC_Sc_Kg,
              &d.NA_Sc_Kg, &d.CaCO3_Sc_Kg, &d.ConUrea})
            v->reset();
        Recalculo r;
        // A value the window holds before the transfer; after the transfer FC_K2O must still be
        // 12, not the default.
        r.setEntrada(Entrada::FC_K2O, 12);
        trasladarAEntradas(d, r);
        // Calcium has a stored value, so this shows the transfer did run.
        QCOMPARE(r.entrada(Entrada::RA_Calcio), 4.2);
        for (const CampoEntrada& e : Campos::entradas()) {
            // Only inputs fed by an optional column are checked. Each must hold the window's prior
            // value: 12 for FC_K2O and its field default for the rest.
            const bool deFormula =
                std::ranges::any_of(ColumnasAnalisis::guardadas(), [&](const ColumnaAnalisis& c) {
                    return c.tipo == TipoColumna::Opcional && c.entrada == e.id;
                });
            if (!deFormula) continue;
            QCOMPARE(r.entrada(e.id), e.id == Entrada::FC_K2O ? 12.0 : e.defecto);
        }
    }

    // Stored and listed again, every column comes back in its own place.
    void columnaIdaYVuelta_data() { filasPorColumna(); }
    // The same per-column round trip as entradasIdaYVuelta, but through the database: saved,
    // listed and converted back with datosDeFila.
    void columnaIdaYVuelta() {
        QFETCH(QString, columna);
        BaseDePrueba base;
        QVERIFY(base.abrir());
        const DatosAnalisis d = analisis();
        QCOMPARE(guardarAnalisis(base.dm, d).mensaje, kGuardado);
        const ResultadoBusqueda b = listarAnalisis(base.dm);
        QCOMPARE(b.filas.size(), 1);
        QCOMPARE(valorColumna(datosDeFila(b.filas.first()), columna), valorColumna(d, columna));
    }

    // Cannot come from the window's inputs; refused rather than stored as NULL.
    void valorInvalido_data() {
        // The number picks the field that the switch in valorInvalido spoils.
        QTest::addColumn<int>("campo");
        QTest::newRow("no date") << 0;
        QTest::newRow("acidity not a number") << 1;
        QTest::newRow("iron infinite") << 2;
        QTest::newRow("production not a number") << 3;
        QTest::newRow("production beyond an integer") << 4;
    }
    void valorInvalido() {
        QFETCH(int, campo);
        BaseDePrueba base;
        QVERIFY(base.abrir());
        DatosAnalisis d = analisis();
        constexpr double nan = std::numeric_limits<double>::quiet_NaN();
        switch (campo) {
        case 0:
            d.Fecha = QDate();
            break;
        case 1:
            d.Acidez = nan;
            break;
        case 2:
            d.Fe = std::numeric_limits<double>::infinity();
            break;
        case 3:
            d.FanegasxHectarea = nan;
            break;
        case 4:
            // 1e19 exceeds the largest qint64, about 9.22e18, so it cannot be rounded into the
            // integer column.
            d.FanegasxHectarea = 1e19;
            break;
        }
        // Each spoiled value is refused as an error before a row is written.
        QCOMPARE(guardarAnalisis(base.dm, d).tipo, TipoMensaje::Error);
        QCOMPARE(base.filas(), 0);
    }

    // A write-protected file is opened read-only: saving fails with the
    // database's text and neither the rows nor the file change.
    void soloLectura() {
        if (pruebaEnPostgres()) QSKIP("un archivo protegido contra escritura es de SQLite");
        BaseDePrueba base;
        QVERIFY(base.abrir());
        QCOMPARE(guardarAnalisis(base.dm, analisis()).mensaje, kGuardado);
        base.dm.cerrar();
        // Read permission only for everyone. huella captures the file before the attempts, so any
        // write would show.
        QFile::setPermissions(base.ruta, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        const QByteArray antes = huella(base.ruta);

        QVERIFY(base.abrir());
        DatosAnalisis d = analisis();
        d.Ca = 99;
        // One attempt updates the stored analysis with Ca 99 and the other inserts a new owner;
        // both must be refused.
        for (const DatosAnalisis& intento : {d, analisis(QStringLiteral("OTRO"))}) {
            const Resultado r = guardarAnalisis(base.dm, intento);
            QCOMPARE(r.tipo, TipoMensaje::Error);
            QVERIFY2(r.mensaje.startsWith(QStringLiteral("La base de datos es de solo lectura")),
                     qPrintable(r.mensaje));
        }
        QCOMPARE(base.filas(), 1);
        QCOMPARE(fila(base, QStringLiteral("Ca")), QStringLiteral("4.2"));
        // Deleting id 1 returns one entry, an error, since a successful deletion returns an empty
        // list, as eliminarSeleccionados shows.
        QCOMPARE(EliminarAnalisis(base.dm, {1}).size(), 1);
        base.dm.cerrar();
        // The file's fingerprint after closing equals the one taken before, so the failed attempts
        // changed nothing on disk.
        QCOMPARE(huella(base.ruta), antes);
        // Gives the owner write permission back on the test file.
        QFile::setPermissions(base.ruta, QFile::ReadOwner | QFile::WriteOwner);
    }
};

// Generates a main() with a QCoreApplication and no GUI; the .moc include is needed because
// TstAnalisis declares Q_OBJECT in this .cpp file.
QTEST_GUILESS_MAIN(TstAnalisis)
#include "tst_analisis.moc"
