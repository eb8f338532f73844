// "Importar Resultados…" and "Reportes PDF…" of the search window, driven
// as a user drives them: the real review dialog and progress dialog, the
// database and the written files checked.

#include "BaseDePrueba.h"
#include "MensajesGrabados.h"
#include "common/DialogoArchivo.h"
#include "persistence/Analisis.h"
#include "search/UBuscarAnalisis.h"
#include "search/UImportarResultados.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using Mensajes::Tipo;

namespace {

// Semicolons, decimal comma, Windows-1252; a row refused in the middle, a
// unit the program refuses, a column it does not know, and a row that
// replaces an analysis already stored (PEÑA, L1, 05/03/2024).
const QString kArchivo =
    QStringLiteral("Propietario;Lote;Fecha;Acidez;Ca;Mg;K;P (mg/L);Cu (mg/kg);Observaciones\r\n"
                   "PEÑA;L1;05/03/2024;0,5;6,25;1,5;0,35;12;1;ok\r\n"
                   "BETO;L2;06/03/2024;0,3;ND;1;0,2;8;1;sin Ca\r\n"
                   "CARLA;L3;07/03/2024;1,2;3;0,8;0,15;4;2;\r\n");

DatosAnalisis guardadoAntes() {
    IdentificacionAnalisis id;
    id.Propietario = QStringLiteral("PEÑA");
    id.Lote = QStringLiteral("L1");
    id.Fecha = QDate(2024, 3, 5);
    return analisisDeEntradas(
        id, [](Entrada e) { return Campos::de(e).defecto; }, true);
}

// Runs `accion` on the modal dialog of type T once it is open; the watch
// ends then, or when the returned timer is deleted.
template <class T> QTimer* alAbrirse(std::function<void(T*)> accion) {
    // The timer has no parent: it deletes itself once the action has run, and a caller that keeps
    // the returned pointer owns it until then. It polls every 5 ms because the test's click blocks
    // inside the dialog's own event loop, and this timer still fires there.
    auto* sondeo = new QTimer;
    sondeo->setInterval(5);
    QObject::connect(sondeo, &QTimer::timeout, [sondeo, accion] {
        auto* d = qobject_cast<T*>(QApplication::activeModalWidget());
        // Only a visible modal widget of type T ends the watch. A modal of another kind, such as a
        // progress dialog or a message box, is passed over and the polling goes on.
        if (!d || !d->isVisible()) return;
        // The timer stops before the action runs because the action may start another event loop,
        // for example by clicking "Importar". deleteLater waits until control is back in an event
        // loop, so the running lambda is not destroyed under itself.
        sondeo->stop();
        sondeo->deleteLater();
        accion(d);
    });
    sondeo->start();
    return sondeo;
}

// The search window over a fresh database, the file choosers answered.
class Escena {
public:
    BaseDePrueba base;
    MensajesGrabados mensajes;
    QTemporaryDir dir;
    // Built only in abrir(), after the database is ready.
    std::unique_ptr<TfrmBuscarAnalisis> w;
    // Paths handed to the opener, which records them instead of launching any viewer.
    QStringList abiertos;

    Escena() {
        // Chooses by dialog title: the CSV for import, a single PDF path for "Reportes PDF", and
        // the folder "carpeta" for any other request, such as one file per analysis. The previous
        // chooser is kept so the destructor can put it back.
        anteriorElector_ =
            DialogoArchivo::instalarElector([this](const DialogoArchivo::Pedido& p) -> QString {
                if (p.titulo == QStringLiteral("Importar Resultados")) return archivo();
                if (p.titulo == QStringLiteral("Reportes PDF"))
                    return dir.filePath(QStringLiteral("Reportes.pdf"));
                return dir.filePath(QStringLiteral("carpeta"));
            });
        // The opener returns true, so the window takes the file as opened.
        anteriorAbridor_ = DialogoArchivo::instalarAbridor([this](const QString& r) {
            abiertos << r;
            return true;
        });
    }
    ~Escena() {
        // Closes the window through its own button while the test's chooser and opener are still
        // installed.
        if (w && w->isVisible()) w->findChild<QPushButton*>(QStringLiteral("btnCerrar"))->click();
        // Restores the previous hooks, so other tests do not see this scene's answers.
        DialogoArchivo::instalarElector(std::move(anteriorElector_));
        DialogoArchivo::instalarAbridor(std::move(anteriorAbridor_));
    }
    Escena(const Escena&) = delete;
    Escena& operator=(const Escena&) = delete;

    bool abrir() {
        // The PEÑA analysis is stored before the window opens, so the file's first row has one to
        // replace. Any failure returns false and the caller's QVERIFY stops the test.
        if (!base.abrir() || !guardarAnalisis(base.dm, guardadoAntes()).ok()) return false;
        QFile f(archivo());
        if (!f.open(QIODevice::WriteOnly)) return false;
        // Windows-1252 makes "Ñ" a single byte, the encoding the review must detect.
        QStringEncoder cp1252("windows-1252");
        f.write(cp1252.encode(kArchivo));
        f.close();
        // The folder the chooser returns for requests other than the two named titles.
        QDir(dir.path()).mkdir(QStringLiteral("carpeta"));
        w = std::make_unique<TfrmBuscarAnalisis>(base.dm, nullptr);
        w->show();
        return QTest::qWaitForWindowExposed(w.get());
    }
    QString archivo() const { return dir.filePath(QStringLiteral("resultados.csv")); }
    void clic(const char* boton) { w->findChild<QPushButton*>(QLatin1String(boton))->click(); }

    // Each stored analysis as "OWNER|LOT|date|Ca".
    QStringList guardados() {
        QStringList r;
        QSqlQuery q = base.sql(QStringLiteral(
            "select Propietario, Lote, Fecha, Ca from Analisis_Suelo order by Lote"));
        while (q.next())
            r << QStringLiteral("%1|%2|%3|%4")
                     .arg(q.value(0).toString(), q.value(1).toString(),
                          q.value(2).toDate().toString(Qt::ISODate), q.value(3).toString());
        return r;
    }

private:
    DialogoArchivo::Elector anteriorElector_;
    DialogoArchivo::Abridor anteriorAbridor_;
};

// Text of column c, one entry per row, top to bottom.
QStringList columna(const QTableWidget* t, int c) {
    QStringList r;
    for (int f = 0; f < t->rowCount(); ++f)
        r << t->item(f, c)->text();
    return r;
}

} // namespace

class TstImportarResultados : public QObject {
    Q_OBJECT
private slots:
    // What the review shows before anything is saved; "Cancelar" saves nothing.
    void revision() {
        Escena e;
        QVERIFY(e.abrir());
        const QStringList antes = e.guardados();
        bool visto = false;
        // The watch is set before the click because clic() does not return until the dialog
        // closes. All the checks run inside the dialog.
        alAbrirse<TfrmImportarResultados>([&](TfrmImportarResultados* d) {
            visto = true;
            const QString dialecto = d->findChild<QLabel*>(QStringLiteral("lblDialecto"))->text();
            QVERIFY2(dialecto.contains(QStringLiteral("Separador decimal: \",\"")),
                     qPrintable(dialecto));
            QVERIFY2(dialecto.contains(QStringLiteral("Windows-1252")), qPrintable(dialecto));
            QVERIFY2(dialecto.contains(QStringLiteral("Delimitador: \";\"")), qPrintable(dialecto));

            const auto* columnas = d->findChild<QTableWidget*>(QStringLiteral("cxgColumnas"));
            // The first ten rows of column 0 are the file's headers, in file order.
            QCOMPARE(
                columna(columnas, 0).mid(0, 10),
                (QStringList{u"Propietario"_s, u"Lote"_s, u"Fecha"_s, u"Acidez"_s, u"Ca"_s, u"Mg"_s,
                             u"K"_s, u"P (mg/L)"_s, u"Cu (mg/kg)"_s, u"Observaciones"_s}));
            // Row n describes file column n: 0 is Propietario, 2 is Fecha, 4 is Ca, 8 is Cu
            // (mg/kg) with its refused unit, and 9 is Observaciones, which is not known.
            QCOMPARE(columnas->item(0, 1)->text(), QStringLiteral("Propietario"));
            QCOMPARE(columnas->item(2, 1)->text(), QStringLiteral("Fecha de muestreo"));
            QVERIFY(!columnas->item(4, 1)->text().isEmpty()); // Ca, by its caption
            QVERIFY2(columnas->item(8, 2)->text().contains(QStringLiteral("densidad")),
                     qPrintable(columnas->item(8, 2)->text()));
            QVERIFY(columnas->item(9, 2)->text().startsWith(QStringLiteral("ignorada")));

            const auto* filas = d->findChild<QTableWidget*>(QStringLiteral("cxgFilas"));
            QCOMPARE(columna(filas, 0), (QStringList{u"2"_s, u"3"_s, u"4"_s}));
            QCOMPARE(columna(filas, 1), (QStringList{u"PEÑA"_s, u"BETO"_s, u"CARLA"_s}));
            const QStringList estados = columna(filas, 4);
            QVERIFY2(
                estados[0].startsWith(QStringLiteral("Aceptada; reemplaza un análisis guardado")),
                qPrintable(estados[0]));
            QVERIFY2(estados[1].startsWith(QStringLiteral("Rechazada: Ca: ")),
                     qPrintable(estados[1]));
            QCOMPARE(estados[2], QStringLiteral("Aceptada"));
            // "Importar" stays enabled even though one row is refused.
            QVERIFY(d->findChild<QPushButton*>(QStringLiteral("btnImportar"))->isEnabled());
            d->findChild<QPushButton*>(QStringLiteral("btnCancelar"))->click();
        });
        e.clic("btnImportarResultados");
        QVERIFY(visto);
        // Cancelling leaves the database as it was and shows no message.
        QCOMPARE(e.guardados(), antes);
        QVERIFY(e.mensajes.mensajes().isEmpty());
    }

    // "Importar" saves the accepted rows (the refused one in the middle left
    // out, the stored one replaced) and the list shows them.
    void importar() {
        Escena e;
        QVERIFY(e.abrir());
        alAbrirse<TfrmImportarResultados>([](TfrmImportarResultados* d) {
            d->findChild<QPushButton*>(QStringLiteral("btnImportar"))->click();
        });
        e.clic("btnImportarResultados");
        // BETO is missing because its Ca is "ND". PEÑA's Ca becomes 6.25 from "6,25", replacing
        // the stored row, so two rows remain, not three.
        QCOMPARE(e.guardados(), (QStringList{QStringLiteral("PEÑA|L1|2024-03-05|6.25"),
                                             QStringLiteral("CARLA|L3|2024-03-07|3")}));
        QCOMPARE(e.mensajes.mensajes().size(), 1);
        QCOMPARE(e.mensajes.mensajes()[0].texto, QStringLiteral("Se importaron 2 análisis."));
        const auto* rejilla = e.w->findChild<QTableView*>(QStringLiteral("cxgAnalisis"));
        // The grid lists the same two analyses.
        QCOMPARE(rejilla->model()->rowCount(), 2);
    }

    // A cancel in the progress dialog, after a row was saved, rolls all back.
    void cancelarDeshace() {
        Escena e;
        QVERIFY(e.abrir());
        const QStringList antes = e.guardados();
        bool cancelado = false;
        alAbrirse<TfrmImportarResultados>([&](TfrmImportarResultados* d) {
            // A second watch, owned by the review dialog, fires on every pass of the event loop.
            // It waits until the progress dialog shows at least one row done, then cancels it.
            auto* sondeo = new QTimer(d);
            QObject::connect(sondeo, &QTimer::timeout, [&, d, sondeo] {
                auto* avance = d->findChild<QProgressDialog*>(QStringLiteral("dlgAvance"));
                if (!avance || avance->value() < 1) return;
                sondeo->stop();
                cancelado = true;
                avance->cancel();
            });
            sondeo->start(0);
            // The click returns only when the import ends or is cancelled.
            d->findChild<QPushButton*>(QStringLiteral("btnImportar"))->click();
            // Still open after the cancel: the user may import again or leave.
            QVERIFY(d->isVisible());
            // Closing the review ends the clic() call in the test.
            d->reject();
        });
        e.clic("btnImportarResultados");
        QVERIFY(cancelado);
        // PEÑA keeps its earlier values too, so the row already saved was undone.
        QCOMPARE(e.guardados(), antes);
        QCOMPARE(e.mensajes.mensajes().size(), 1);
        QVERIFY(e.mensajes.mensajes()[0].texto.startsWith(
            QStringLiteral("Importación cancelada: no se guardó ningún análisis")));
    }

    // A file that cannot be read at all is refused before any review.
    void archivoIlegible() {
        Escena e;
        QVERIFY(e.abrir());
        QFile f(e.archivo());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The length is given explicitly because the data holds a NUL byte: 16 characters of text
        // plus 3 bytes makes 19.
        f.write(QByteArray("Propietario;Lote\0\x01\x02", 19));
        f.close();
        bool abierto = false;
        // The dialog is not expected to open, so the unique_ptr deletes the watch when the test
        // ends, which stops its polling.
        const std::unique_ptr<QTimer> vigilancia(
            alAbrirse<TfrmImportarResultados>([&](TfrmImportarResultados* d) {
                abierto = true;
                d->reject();
            }));
        e.clic("btnImportarResultados");
        // The file is refused before any review, with exactly one error message.
        QVERIFY(!abierto);
        QCOMPARE(e.mensajes.mensajes().size(), 1);
        QCOMPARE(e.mensajes.mensajes()[0].tipo, Tipo::Error);
    }

    // "Reportes PDF…": the chosen analyses, one file with a page each or one
    // file each.
    void reportes_data() {
        // The answer given to the confirmation: true for one file, false for one file per
        // analysis.
        QTest::addColumn<bool>("unArchivo");
        QTest::newRow("un archivo") << true;
        QTest::newRow("un archivo por análisis") << false;
    }
    void reportes() {
        QFETCH(bool, unArchivo);
        Escena e;
        QVERIFY(e.abrir());
        // Imports first, so PEÑA and CARLA are stored.
        alAbrirse<TfrmImportarResultados>([](TfrmImportarResultados* d) {
            d->findChild<QPushButton*>(QStringLiteral("btnImportar"))->click();
        });
        e.clic("btnImportarResultados");
        // Clears the import message, so only the report's messages are counted.
        e.mensajes.limpiar();
        e.w->findChild<QTableView*>(QStringLiteral("cxgAnalisis"))->selectAll();
        e.mensajes.responder(unArchivo);
        e.clic("btnReportesPdf");
        // With one file only the confirmation is shown; with one file per analysis an information
        // message follows it.
        QCOMPARE(e.mensajes.mensajes().size(), unArchivo ? 1 : 2);
        QCOMPARE(e.mensajes.mensajes()[0].tipo, Tipo::Confirmacion);
        if (unArchivo) {
            const QString pdf = e.dir.filePath(QStringLiteral("Reportes.pdf"));
            // Only the single PDF is handed to the opener.
            QCOMPARE(e.abiertos, QStringList{pdf});
            QProcess info;
            // Uses the external pdfinfo tool: two pages, one per selected analysis.
            info.start(QStringLiteral("pdfinfo"), {pdf});
            QVERIFY(info.waitForFinished());
            QVERIFY(info.readAllStandardOutput().contains("Pages:           2"));
        } else {
            const QDir carpeta(e.dir.filePath(QStringLiteral("carpeta")));
            const QStringList pdfs =
                carpeta.entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
            QCOMPARE(pdfs.size(), 2);
            // The number prefix is not fixed here, so CARLA's file may come first or second.
            QVERIFY(pdfs.contains(QStringLiteral("0001-CARLA-L3.pdf")) ||
                    pdfs.contains(QStringLiteral("0002-CARLA-L3.pdf")));
            for (const QString& p : pdfs) {
                QFile f(carpeta.filePath(p));
                QVERIFY(f.open(QIODevice::ReadOnly));
                // Each file starts with the PDF signature.
                QVERIFY(f.read(4) == "%PDF");
            }
            QCOMPARE(e.mensajes.mensajes()[1].tipo, Tipo::Informacion);
        }
    }

    void reportesSinSeleccion() {
        Escena e;
        QVERIFY(e.abrir());
        // With no row selected, the only message is an error, not a confirmation.
        e.clic("btnReportesPdf");
        QCOMPARE(e.mensajes.mensajes().size(), 1);
        QCOMPARE(e.mensajes.mensajes()[0].tipo, Tipo::Error);
    }
};

// Runs each private slot in turn; reportes runs once for each row of its data.
QTEST_MAIN(TstImportarResultados)
#include "tst_importarresultados.moc"
