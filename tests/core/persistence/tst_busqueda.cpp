// Searching stored analyses: the filters with their wildcards, the date range,
// listing all, deleting, and the transfer back into the main window.

#include "BaseDePrueba.h"
#include "LocaleUnderTest.h"
#include "MuestrasAnalisis.h"
#include "persistence/Analisis.h"
#include "persistence/BusquedaAnalisis.h"
#include "persistence/ComparacionSinAcentos.h"

#include <QSet>
#include <QtTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The message a search or listing returns when it finds no rows; the tests expect it with type
// Informacion.
const QString kSinDatos = QStringLiteral("No hay datos disponibles para la consulta hecha.");

// Lots of a result, with a NULL lot shown as <null>, sorted so that the query's row order plays no
// part in the comparisons.
QStringList lotes(const ResultadoBusqueda& r) {
    QStringList l;
    for (const FilaAnalisis& f : r.filas)
        l.append(f.Lote.value_or(QStringLiteral("<null>")));
    std::ranges::sort(l);
    return l;
}

// Opens a database and stores the samples. The tests count std::size(kMuestras) rows that filters
// can find, plus two more, N1 and N2, which only the listing shows because they hold NULLs.
class BaseConMuestras : public BaseDePrueba {
public:
    bool llenar() { return abrir() && GuardarMuestras(*this); }
};

} // namespace

class TstBusqueda : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { verifyLocaleUnderTest(); }
    void cleanupTestCase() { detenerServidorPrueba(); }

    void filtros_data() {
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QStringList>("esperados");
        const QStringList conValores{QStringLiteral("A1"), QStringLiteral("A2"),
                                     QStringLiteral("B1"), QStringLiteral("B2"),
                                     QStringLiteral("C1")};
        // With every filter empty, the rows with values are found but N1 and N2 are not, since
        // their NULLs never match like.
        QTest::newRow("all empty: every row without NULLs")
            << QStringLiteral("Propietario") << QString() << conValores;
        // The search ignores letter case and matches the typed text anywhere in the owner.
        QTest::newRow("\"an\" finds AN anywhere")
            << QStringLiteral("Propietario") << QStringLiteral("an")
            << QStringList{QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("B1")};
        QTest::newRow("\"%\" matches any text")
            << QStringLiteral("Propietario") << QStringLiteral("%") << conValores;
        QTest::newRow("\"_\" matches any character")
            << QStringLiteral("Propietario") << QStringLiteral("_") << conValores;
        QTest::newRow("\"_\" inside a pattern")
            << QStringLiteral("Propietario") << QStringLiteral("N_J")
            << QStringList{QStringLiteral("A1")};
        // _ needs one character, so C1, whose farm is empty, drops out while the other four
        // remain.
        QTest::newRow("\"_\" on an empty farm matches nothing")
            << QStringLiteral("Finca") << QStringLiteral("_")
            << QStringList{QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("B1"),
                           QStringLiteral("B2")};
        QTest::newRow("lower-case ñ finds Ñ")
            << QStringLiteral("Propietario") << QStringLiteral("peñ")
            << QStringList{QStringLiteral("B1")};
        // The quote and the SQL fragment are matched as plain characters, so the fragment finds
        // nothing rather than every row.
        QTest::newRow("a quote is just a character")
            << QStringLiteral("Propietario") << QStringLiteral("O'B")
            << QStringList{QStringLiteral("B2")};
        QTest::newRow("SQL in the text is just text")
            << QStringLiteral("Propietario") << QStringLiteral("' OR '1'='1") << QStringList();
        QTest::newRow("farm") << QStringLiteral("Finca") << QStringLiteral("la paz")
                              << QStringList{QStringLiteral("A1"), QStringLiteral("B1")};
        QTest::newRow("province") << QStringLiteral("Provincia") << QStringLiteral("HERED")
                                  << QStringList{QStringLiteral("B1"), QStringLiteral("B2")};
        QTest::newRow("lot") << QStringLiteral("Lote") << QStringLiteral("2")
                             << QStringList{QStringLiteral("A2"), QStringLiteral("B2")};
        QTest::newRow("canton") << QStringLiteral("Canton") << QStringLiteral("TRAL") << conValores;
        QTest::newRow("district, no match")
            << QStringLiteral("Distrito") << QStringLiteral("OCCIDENTAL") << QStringList();
        // A leading blank is not trimmed, so " ANA" finds no owner.
        QTest::newRow("surrounding blanks are part of the text")
            << QStringLiteral("Propietario") << QStringLiteral(" ANA") << QStringList();
    }
    void filtros() {
        QFETCH(QString, campo);
        QFETCH(QString, texto);
        QFETCH(QStringList, esperados);
        BaseConMuestras base;
        QVERIFY(base.llenar());
        FiltroAnalisis f;
        // Points at the filter field named by the row; any name not listed goes to Distrito.
        QString* destino = campo == u"Propietario" ? &f.Propietario
                           : campo == u"Finca"     ? &f.Finca
                           : campo == u"Provincia" ? &f.Provincia
                           : campo == u"Lote"      ? &f.Lote
                           : campo == u"Canton"    ? &f.Canton
                                                   : &f.Distrito;
        *destino = texto;
        const ResultadoBusqueda r = buscarAnalisis(base.dm, f);
        QCOMPARE(lotes(r), esperados);
        // An empty result carries an Informacion message, and a non-empty one carries none.
        QCOMPARE(r.resultado.tipo,
                 esperados.isEmpty() ? TipoMensaje::Informacion : TipoMensaje::Ninguno);
        if (esperados.isEmpty()) QCOMPARE(r.resultado.mensaje, kSinDatos);
    }

    // The typed filter finds names whatever their accents and letter case;
    // the stored text stays as it was typed.
    void sinAcentos_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QStringList>("esperados");
        // perez finds both the accented and the unaccented name, and PÉREZ typed with an accent
        // finds both as well.
        QTest::newRow("no accents typed") << u"perez"_s << QStringList{u"L1"_s, u"L2"_s};
        QTest::newRow("accent typed, none stored") << u"PÉREZ"_s << QStringList{u"L1"_s, u"L2"_s};
        QTest::newRow("acute on a capital") << u"alvarez"_s << QStringList{u"L3"_s};
        QTest::newRow("ñ typed as n") << u"nunez"_s << QStringList{u"L4"_s};
        QTest::newRow("diaeresis") << u"guell"_s << QStringList{u"L5"_s};
        // JOSÉ ÁLVAREZ folds to JOSE ALVAREZ. jos matches JOS, _ the E, the blank the blank, %
        // takes ALVAR and ez ends the name.
        QTest::newRow("wildcard between folded letters") << u"jos_ %ez"_s << QStringList{u"L3"_s};
        QTest::newRow("another name") << u"peraza"_s << QStringList();
    }
    void sinAcentos() {
        QFETCH(QString, texto);
        QFETCH(QStringList, esperados);
        BaseDePrueba base;
        QVERIFY(base.abrir());
        const std::pair<const char16_t*, const char16_t*> nombres[] = {
            {u"L1", u"JUAN PÉREZ"},  {u"L2", u"JUAN PEREZ"}, {u"L3", u"JOSÉ ÁLVAREZ"},
            {u"L4", u"MARÍA NÚÑEZ"}, {u"L5", u"GÜELL"},
        };
        // Five owners that differ only in accents, tildes and diaeresis, each on its own lot; only
        // date, lot and owner are set.
        for (const auto& [lote, propietario] : nombres) {
            DatosAnalisis d;
            d.Fecha = QDate(2024, 5, 1);
            d.Lote = QString::fromUtf16(lote);
            d.Propietario = QString::fromUtf16(propietario);
            QVERIFY(guardarAnalisis(base.dm, d).ok());
        }
        FiltroAnalisis f;
        f.Propietario = texto;
        const ResultadoBusqueda r = buscarAnalisis(base.dm, f);
        QCOMPARE(lotes(r), esperados);
        // Folding applies only to the match: L1's owner is still read back with its accent.
        for (const FilaAnalisis& fila : r.filas)
            if (*fila.Lote == u"L1"_s) QCOMPARE(*fila.Propietario, u"JUAN PÉREZ"_s);
    }

    // The matching itself, apart from the database.
    void coincide_data() {
        QTest::addColumn<QString>("patron");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("coincide");
        QTest::newRow("empty pattern, empty text") << u""_s << u""_s << true;
        // The pattern must match the whole text, so an empty pattern matches only an empty text.
        QTest::newRow("empty pattern, some text") << u""_s << u"a"_s << false;
        QTest::newRow("percent alone, empty text") << u"%"_s << u""_s << true;
        QTest::newRow("underscore needs a character") << u"_"_s << u""_s << false;
        // The first % takes x and ab matches; the second % takes yab and ac ends the text.
        QTest::newRow("backtracking over percent") << u"%ab%ac"_s << u"xabyabac"_s << true;
        // %ab against abx fails because the pattern's last literal run must end the text.
        QTest::newRow("last run must end the text") << u"%ab"_s << u"abx"_s << false;
        QTest::newRow("many percents") << u"%%a%%"_s << u"bab"_s << true;
        // Both sides are folded before the call, so ÁRBOL matches arbol.
        QTest::newRow("folded both sides") << u"%ÁRBOL%"_s << u"el arbol"_s << true;
    }
    void coincide() {
        QFETCH(QString, patron);
        QFETCH(QString, texto);
        QFETCH(bool, coincide);
        QCOMPARE(ComparacionSinAcentos::coincide(ComparacionSinAcentos::plegar(patron),
                                                 ComparacionSinAcentos::plegar(texto)),
                 coincide);
    }

    void fechas_data() {
        QTest::addColumn<QDate>("desde");
        QTest::addColumn<QDate>("hasta");
        QTest::addColumn<QDate>("desdeAplicado");
        QTest::addColumn<QStringList>("esperados");
        const QDate d1(2024, 3, 1), d2(2024, 3, 2), d3(2024, 3, 3), d5(2024, 3, 5);
        QTest::newRow("one day") << d2 << d2 << d2
                                 << QStringList{QStringLiteral("A2"), QStringLiteral("B1")};
        QTest::newRow("both ends included")
            << d1 << d3 << d1
            << QStringList{QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("B1"),
                           QStringLiteral("B2")};
        // When hasta is before desde, desde is moved to hasta. 5 March to 3 March becomes 3 March
        // alone, and desdeAplicado records that.
        QTest::newRow("\"hasta\" before \"desde\": that single day")
            << d5 << d3 << d3 << QStringList{QStringLiteral("B2")};
        QTest::newRow("a day without analyses")
            << d5.addDays(-1) << d5.addDays(-1) << d5.addDays(-1) << QStringList();
        // 2024 is a leap year, so 29 February to 1 March spans two days and finds A1, which the
        // other rows place on 1 March.
        QTest::newRow("across a month end")
            << QDate(2024, 2, 29) << d1 << QDate(2024, 2, 29) << QStringList{QStringLiteral("A1")};
    }
    void fechas() {
        QFETCH(QDate, desde);
        QFETCH(QDate, hasta);
        QFETCH(QDate, desdeAplicado);
        QFETCH(QStringList, esperados);
        BaseConMuestras base;
        QVERIFY(base.llenar());
        FiltroAnalisis f;
        f.PorFecha = true;
        f.Desde = desde;
        f.Hasta = hasta;
        const ResultadoBusqueda r = buscarAnalisis(base.dm, f);
        QCOMPARE(lotes(r), esperados);
        // r.filtro is the filter as applied, so the moved bound shows there.
        QCOMPARE(r.filtro.Desde, desdeAplicado);
        QCOMPARE(r.filtro.Hasta, hasta);
        // Without the check box the dates play no part.
        f.PorFecha = false;
        // Without dates, the empty filter finds every sample with values, std::size(kMuestras)
        // rows.
        QCOMPARE(buscarAnalisis(base.dm, f).filas.size(), qsizetype(std::size(kMuestras)));
    }

    // NULLs (written by other means) escape "like"; only "Listar Todos" shows them.
    void nulosSoloConListar() {
        BaseConMuestras base;
        QVERIFY(base.llenar());
        // The listing has no conditions, so it also returns the NULL rows N1 and N2.
        const ResultadoBusqueda todos = listarAnalisis(base.dm);
        QCOMPARE(todos.resultado.tipo, TipoMensaje::Ninguno);
        QCOMPARE(lotes(todos),
                 QStringList({QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("B1"),
                              QStringLiteral("B2"), QStringLiteral("C1"), QStringLiteral("N1"),
                              QStringLiteral("N2")}));
        FiltroAnalisis f;
        f.Propietario = QStringLiteral("SAN");
        QCOMPARE(lotes(buscarAnalisis(base.dm, f)), QStringList{QStringLiteral("A1")});

        // The transfer takes a NULL number as 0 and a NULL text as empty text.
        const auto n2 = std::ranges::find_if(
            todos.filas, [](const FilaAnalisis& x) { return x.Lote == QStringLiteral("N2"); });
        QVERIFY(n2 != todos.filas.end());
        QVERIFY(!n2->Fecha && !n2->Propietario && !n2->Ca && !n2->FanegasxHectarea);
        // trasladar takes the full row list and the focused index, here N2's position.
        const ResultadoTraslado t = ::trasladar(todos.filas, n2 - todos.filas.begin());
        QCOMPARE(t.resultado.tipo, TipoMensaje::Ninguno);
        QVERIFY(t.datos.has_value());
        QCOMPARE(t.datos->Lote, QStringLiteral("N2"));
        // A NULL owner becomes an empty, non-null QString, and a NULL date becomes an invalid
        // QDate.
        QVERIFY(!t.datos->Propietario.isNull() && t.datos->Propietario.isEmpty());
        QCOMPARE(t.datos->Ca, 0.0);
        QCOMPARE(t.datos->FanegasxHectarea, 0.0);
        QVERIFY(!t.datos->Fecha.isValid());
    }

    // The window keeps one result object and runs either search on it in turn.
    void busquedasSucesivas() {
        BaseConMuestras base;
        QVERIFY(base.llenar());
        TBusquedaAnalisis busqueda;
        FiltroAnalisis f;
        f.Lote = QStringLiteral("A");
        f.PorFecha = true;
        f.Desde = f.Hasta = QDate(2024, 3, 2);
        // A lot containing A on 2 March is A2 alone.
        QCOMPARE(busqueda.buscar(base.dm, f).tipo, TipoMensaje::Ninguno);
        QCOMPARE(busqueda.filas().size(), 1);
        // listarTodos replaces the result with every row, NULLs included.
        QCOMPARE(busqueda.listarTodos(base.dm).tipo, TipoMensaje::Ninguno);
        QCOMPARE(busqueda.filas().size(), qsizetype(std::size(kMuestras)) + 2);
        // refrescar reruns the last search run, here the listing, so the count stays.
        QVERIFY(busqueda.refrescar().ok());
        QCOMPARE(busqueda.filas().size(), qsizetype(std::size(kMuestras)) + 2);
        f.PorFecha = false;
        // Without the date, the lots containing A are A1 and A2; the refresh then reruns this
        // filter, not the listing.
        QCOMPARE(busqueda.buscar(base.dm, f).tipo, TipoMensaje::Ninguno);
        QCOMPARE(busqueda.filas().size(), 2);
        QVERIFY(busqueda.refrescar().ok());
        QCOMPARE(busqueda.filas().size(), 2);
    }

    void listarVacia() {
        BaseDePrueba base;
        QVERIFY(base.abrir());
        const ResultadoBusqueda r = listarAnalisis(base.dm);
        QVERIFY(r.filas.isEmpty());
        // An empty table also returns the no-data message with type Informacion.
        QCOMPARE(r.resultado.tipo, TipoMensaje::Informacion);
        QCOMPARE(r.resultado.mensaje, kSinDatos);
    }

    void eliminarSeleccionados() {
        BaseConMuestras base;
        QVERIFY(base.llenar());
        const ResultadoBusqueda antes = listarAnalisis(base.dm);
        QList<qint64> elegidos;
        QStringList quedan;
        for (const FilaAnalisis& f : antes.filas) {
            const QString lote = *f.Lote;
            // Picks two rows that filters find and one NULL row; the remaining lots are what the
            // listing must show after the deletion.
            if (lote == u"A2" || lote == u"B2" || lote == u"N2")
                elegidos.append(f.IDAnalisisSuelos);
            else
                quedan.append(lote);
        }
        QCOMPARE(elegidos.size(), 3);
        // An empty list means every id was deleted without error.
        QCOMPARE(EliminarAnalisis(base.dm, elegidos), QStringList());
        std::ranges::sort(quedan);
        QCOMPARE(lotes(listarAnalisis(base.dm)), quedan);
    }

    // "Eliminar Todos" deletes every row the search lists, also those the grid
    // has not fetched yet; the refresh is then empty and brings no message.
    void eliminarTodosLosListados() {
        BaseConMuestras base;
        QVERIFY(base.llenar());
        TBusquedaAnalisis busqueda;
        QVERIFY(!busqueda.abierta()); // before any search there is nothing to delete
        FiltroAnalisis f;
        f.Provincia = QStringLiteral("HEREDIA");
        QCOMPARE(busqueda.buscar(base.dm, f).tipo, TipoMensaje::Ninguno);
        // Reads every page before collecting ids, so the deletion covers rows the grid would not
        // have fetched yet.
        QVERIFY(busqueda.leerTodo().ok());
        QList<qint64> listados;
        for (const FilaAnalisis& x : busqueda.filas())
            listados.append(x.IDAnalisisSuelos);
        QCOMPARE(listados.size(), 2);
        QCOMPARE(EliminarAnalisis(base.dm, listados), QStringList());
        // The refresh reruns the search and finds nothing; unlike a first empty search, it gives
        // no message and leaves the search open.
        const Resultado r = busqueda.refrescar();
        QCOMPARE(r.tipo, TipoMensaje::Ninguno);
        QVERIFY(busqueda.filas().isEmpty());
        QVERIFY(busqueda.abierta());
        // The samples plus two rows, minus these two, leaves std::size(kMuestras).
        QCOMPARE(base.filas(), int(std::size(kMuestras)));
    }

    // The grid fetches page by page from a static result: a save meanwhile
    // neither waits for the open search nor shows up in its later pages.
    void paginas() {
        BaseDePrueba base;
        QVERIFY(base.abrir());
        constexpr int kFilas = 600;
        // Writes 600 rows in one statement with a recursive CTE: lots L1 to L600, with empty
        // rather than NULL texts, so every row lists.
        base.sql(
            QStringLiteral(
                "insert into Analisis_Suelo (Fecha, Propietario, Lote, Finca, Provincia, Canton, "
                "Distrito) select '2024-01-01', 'P', 'L' || x, '', '', '', '' from (with recursive "
                "c(x) as (select 1 union all select x + 1 from c where x < %1) select x from c) as "
                "n")
                .arg(kFilas));
        TBusquedaAnalisis busqueda;
        QCOMPARE(busqueda.listarTodos(base.dm).tipo, TipoMensaje::Ninguno);
        // The first fetch returns one page of kPagina rows and reports more to read.
        QCOMPARE(busqueda.filas().size(), TBusquedaAnalisis::kPagina);
        QVERIFY(busqueda.puedeLeerMas());

        DatosAnalisis d;
        d.Fecha = QDate(2024, 1, 2);
        d.Propietario = QStringLiteral("P");
        d.Lote = QStringLiteral("NUEVO");
        // Saved while the search is open and only partly read; the save must still complete.
        QCOMPARE(guardarAnalisis(base.dm, d).tipo, TipoMensaje::Informacion);

        QVERIFY(busqueda.leerMas().ok());
        QCOMPARE(busqueda.filas().size(), 2 * TBusquedaAnalisis::kPagina);
        QVERIFY(busqueda.leerTodo().ok());
        QVERIFY(!busqueda.puedeLeerMas());
        QSet<qint64> vistos;
        for (const FilaAnalisis& f : busqueda.filas())
            vistos.insert(f.IDAnalisisSuelos);
        // 600 distinct ids: the later pages neither repeat rows nor include NUEVO.
        QCOMPARE(vistos.size(), kFilas);

        // A refresh runs the query again and now sees NUEVO, giving 601 rows.
        QVERIFY(busqueda.refrescar().ok());
        QVERIFY(busqueda.leerTodo().ok());
        QCOMPARE(busqueda.filas().size(), kFilas + 1);
        // cerrar drops the rows and leaves the search closed.
        busqueda.cerrar();
        QVERIFY(busqueda.filas().isEmpty() && !busqueda.abierta());
    }

    void eliminarNadaOInexistente() {
        BaseConMuestras base;
        QVERIFY(base.llenar());
        // An empty id list and an id that does not exist both return no errors and delete nothing,
        // so the count stays at the samples plus two.
        QCOMPARE(EliminarAnalisis(base.dm, {}), QStringList());
        QCOMPARE(EliminarAnalisis(base.dm, {987654}), QStringList());
        QCOMPARE(base.filas(), int(std::size(kMuestras)) + 2);
    }

    void trasladar_data() {
        QTest::addColumn<int>("foco");
        QTest::addColumn<bool>("hayFila"); // false: "No hay análisis disponible"
        // -1 means no focused row and 99 lies past the end of the listing; both give the error and
        // no data.
        QTest::newRow("no focused row") << -1 << false;
        QTest::newRow("past the end") << 99 << false;
        QTest::newRow("first row") << 0 << true;
        QTest::newRow("another row") << 3 << true;
    }
    void trasladar() {
        QFETCH(int, foco);
        QFETCH(bool, hayFila);
        BaseConMuestras base;
        QVERIFY(base.llenar());
        const ResultadoBusqueda r = listarAnalisis(base.dm);
        // Transfers the focused row of the full listing.
        const ResultadoTraslado t = ::trasladar(r.filas, foco);
        if (!hayFila) {
            QCOMPARE(t.resultado.tipo, TipoMensaje::Error);
            QCOMPARE(t.resultado.mensaje, QStringLiteral("No hay análisis disponible"));
            QVERIFY(!t.datos);
            return;
        }
        QCOMPARE(t.resultado.tipo, TipoMensaje::Ninguno);
        QVERIFY(t.datos);
        const FilaAnalisis& f = r.filas[foco];
        QCOMPARE(t.datos->Lote, *f.Lote);
        QCOMPARE(t.datos->Propietario, *f.Propietario);
        QCOMPARE(t.datos->Fecha, *f.Fecha);
        // Rows 0 and 3 of the listing must both transfer Ca 3.0.
        QCOMPARE(t.datos->Ca, 3.0);
    }
};

// Generates a main() with a QCoreApplication and no GUI; the moc include is needed for Q_OBJECT in
// this file.
QTEST_GUILESS_MAIN(TstBusqueda)
#include "tst_busqueda.moc"
