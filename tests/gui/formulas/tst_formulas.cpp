// Formula generation from the main window: the parameters dialog, the
// formulas window, applying a row, the suggested formula, the export, and the
// raw materials of the typed formula.

#include "CoeficientesFabrica.h"
#include "MensajesGrabados.h"
#include "common/Apariencia.h"
#include "common/CampoNumerico.h"
#include "common/DialogoArchivo.h"
#include "common/RejillaDatos.h"
#include "formulas/UFormulas.h"
#include "formulas/UParametros.h"
#include "mainwindow/UFormulador.h"
#include "numbers/NumberText.h"
#include "preview/VistaPreviaTabla.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Runs `accion` on the next modal dialog once it is open.
void AlAbrirseDialogo(std::function<void(QWidget*)> accion) {
    // The zero-delay timer fires from inside the event loop that the modal dialog's own exec()
    // runs, so the click that opens the dialog can block while this lambda still gets to act on
    // it.
    QTimer::singleShot(0, [accion] {
        QWidget* d = QApplication::activeModalWidget();
        // The timer can fire before the dialog is shown. In that case it queues another zero-delay
        // try with a copy of the same action, and keeps doing so until a modal widget is active.
        if (!d) {
            AlAbrirseDialogo(accion);
            return;
        }
        accion(d);
    });
}

QPushButton* Boton(QWidget* w, const char* nombre) {
    return w->findChild<QPushButton*>(QLatin1String(nombre));
}

// Expected field texts go through NumberText::floatToText, which is also how the comparisons below
// read the formula inputs, so both sides are formatted alike.
QString NumeroTexto(double v) {
    return QString::fromStdString(NumberText::floatToText(v));
}

// The parameters of a generation, typed into the dialog's fields.
std::function<void(TfrmParametros*)> Parametros(double relleno, double desde, double hasta,
                                                double incremento) {
    // The four values are captured by copy because the returned function runs later, inside a
    // dialog callback, after Parametros has returned.
    return [=](TfrmParametros* p) {
        const std::pair<const char*, double> campos[] = {{"cxcePorcentajeRelleno", relleno},
                                                         {"cxceDosisRangoBajo", desde},
                                                         {"cxceDosisRangoAlto", hasta},
                                                         {"cxceIncremento", incremento}};
        // The fields are filled in a fixed order: filler percentage, dose from, dose to,
        // increment. This matches the order of the four arguments.
        for (const auto& [nombre, valor] : campos)
            p->findChild<CampoNumerico*>(QLatin1String(nombre))->setValor(valor);
    };
}

// Runs pdfinfo on the file and reads the number from its "Pages:" line. It returns -1 when that
// line is not found, and -1 never equals a real page count.
int PaginasPdf(const QString& ruta) {
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {ruta});
    info.waitForFinished();
    // MultilineOption lets ^ match at the start of any line of pdfinfo's output, not only the
    // first.
    const auto m =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
            .match(QString::fromUtf8(info.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

// Each test gets a new main window from init() and loses it in cleanup(). mensajes is created
// before the window, and the tests read the messages they expect from mensajes().
class TstFormulas : public QObject {
    Q_OBJECT
    std::unique_ptr<TfrmFormulador> w;
    std::unique_ptr<MensajesGrabados> mensajes;

    // "&Generar Fórmulas", with the dialog set up by `preparar` and accepted.
    TfrmFormulas* generar(std::function<void(TfrmParametros*)> preparar = {}) {
        // The dialog handler is queued before the click, because the click does not return until
        // the parameters dialog closes. An empty preparar accepts the dialog with its defaults.
        AlAbrirseDialogo([preparar](QWidget* d) {
            auto* p = qobject_cast<TfrmParametros*>(d);
            if (p && preparar) preparar(p);
            QTest::mouseClick(Boton(d, "btnAceptar"), Qt::LeftButton);
        });
        QTest::mouseClick(Boton(w.get(), "btnGenerarFormulas"), Qt::LeftButton);
        // This is null when no formulas window was created, as when the dialog is closed with
        // "Cerrar". A second generation returns the same window.
        return w->findChild<TfrmFormulas*>(QStringLiteral("frmFormulas"));
    }
    // Returns the five formula inputs (N, P2O5, K2O, MgO, B2O3) joined by spaces; for example, "0
    // 0 0 0 0" after the suggested formula of an empty list.
    QString formulaEscrita() {
        QStringList l;
        for (Entrada e : {Entrada::FC_Nitrogeno, Entrada::FC_P2O5, Entrada::FC_K2O, Entrada::FC_MgO,
                          Entrada::FC_B2O3})
            l << w->campo(e)->text();
        return l.join(QLatin1Char(' '));
    }

private slots:
    // The coefficients are loaded once for the whole run. The expected figures below depend on
    // them: five default candidates, the first at dose 1030.
    void initTestCase() {
        aplicarApariencia(*qApp);
        CargarCoeficientesFabrica();
    }
    void init() {
        mensajes = std::make_unique<MensajesGrabados>();
        w = std::make_unique<TfrmFormulador>();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
    void cleanup() {
        w->confirmarSalida = false;
        w.reset();
        // mensajes is reset after the window, so anything reported while the window is torn down
        // is still collected.
        mensajes.reset();
    }

    // The defaults give five rows. The first row's dose is shown with a thousands separator
    // ("1,030"), its N is rounded to one decimal ("13.5"), and column 9 shows "213".
    void generarConLosValoresPorDefecto() {
        TfrmFormulas* f = generar();
        QVERIFY(f);
        QVERIFY(f->isVisible());
        QCOMPARE(f->lineaFormula(),
                 QStringLiteral("Recomendación de FC: Con Extra Nitrogenada | Fuente de Nitrógeno: "
                                "Urea | Relleno: No más de 5.0%"));
        QCOMPARE(w->MTFormulas->rowCount(), 5);
        QAbstractItemModel* m = f->cxgFC()->model();
        // The two grids' first captions are compared character for character, and they differ: the
        // upper grid uses the ordinal sign "º" and the lower grid the degree sign "°".
        QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Nº"));
        QCOMPARE(f->cxgRelacion()->model()->headerData(0, Qt::Horizontal).toString(),
                 QStringLiteral("N°"));
        QCOMPARE(m->index(0, 0).data().toString(), QStringLiteral("1"));
        QCOMPARE(m->index(0, 1).data().toString(), QStringLiteral("1,030"));
        QCOMPARE(m->index(0, 2).data().toString(), QStringLiteral("13.5"));
        QCOMPARE(m->index(0, 9).data().toString(), QStringLiteral("213"));

        // A second generation refills the same window, caption replaced.
        TfrmFormulas* otra = generar([](TfrmParametros* p) {
            p->findChild<CampoNumerico*>(QStringLiteral("cxcePorcentajeRelleno"))->setValor(100);
        });
        // A second generation refills the existing formulas window instead of opening a new one.
        QCOMPARE(otra, f);
        QVERIFY(f->lineaFormula().endsWith(QStringLiteral("No más de 100.0%")));
        QVERIFY(w->MTFormulas->rowCount() > 5);
        // After refilling, the rows are numbered again from 1.
        QCOMPARE(m->index(0, 0).data().toString(), QStringLiteral("1"));
    }

    // Double click in the upper grid, Enter in the lower one: the row's grade
    // goes into the formula inputs, which recalculate.
    void aplicarFormula() {
        TfrmFormulas* f = generar();
        const FilaFormula fila = w->MTFormulas->filas()[2];
        RejillaDatos* arriba = f->cxgFC();
        const QRect celda = arriba->visualRect(arriba->model()->index(2, 1));
        // A single click selects the cell first, then the double click applies that row.
        QTest::mouseClick(arriba->viewport(), Qt::LeftButton, {}, celda.center());
        QTest::mouseDClick(arriba->viewport(), Qt::LeftButton, {}, celda.center());
        QCOMPARE(formulaEscrita(),
                 QStringList({NumeroTexto(fila.N), NumeroTexto(fila.P2O5), NumeroTexto(fila.K2O),
                              NumeroTexto(fila.MgO), NumeroTexto(fila.B)})
                     .join(QLatin1Char(' ')));
        // After row 2 is applied, the outputs recalculate; with the default candidates, that row's
        // K2O dose comes out at 1050 kg/ha.
        QCOMPARE(w->campo(Salida::FRFC_KgHa_K2O)->valor(), 1050.0);

        RejillaDatos* abajo = f->cxgRelacion();
        abajo->setFocus();
        // Selecting in the lower grid moves the upper grid's current row with it, so the two grids
        // stay on the same candidate.
        abajo->selectRow(4);
        QCOMPARE(arriba->currentIndex().row(), 4);
        // Enter in the lower grid applies the selected row, here row 4, just as a double click
        // does in the upper grid.
        QTest::keyClick(abajo, Qt::Key_Return);
        QCOMPARE(w->campo(Entrada::FC_Nitrogeno)->text(), NumeroTexto(w->MTFormulas->filas()[4].N));
    }

    void formulaSugerida() {
        TfrmFormulas* f = generar();
        QTest::mouseClick(Boton(f, "btnFormulaSugerida"), Qt::LeftButton);
        // The least filler of the five is the first, dose 1030.
        QCOMPARE(w->campo(Entrada::FC_Nitrogeno)->text(), QStringLiteral("13.4563106796116"));
        QCOMPARE(f->cxgFC()->currentIndex().row(), 0);
    }

    // K2O 15 with doses only up to 500 leaves no candidate. The reason label must then mention
    // negative filler.
    void sinCandidatos() {
        w->campo(Entrada::FC_K2O)->setValor(15);
        TfrmFormulas* f = generar([](TfrmParametros* p) {
            p->findChild<CampoNumerico*>(QStringLiteral("cxceDosisRangoAlto"))->setValor(500);
        });
        QCOMPARE(w->MTFormulas->rowCount(), 0);
        auto* motivo = f->findChild<QLabel*>(QStringLiteral("lblMotivo"));
        QVERIFY(motivo && motivo->isVisible());
        QVERIFY2(motivo->text().contains(QStringLiteral("relleno negativo")),
                 qPrintable(motivo->text()));
        // Double-clicking an empty grid must leave the inputs as they were (K2O stays 15).
        QTest::mouseDClick(f->cxgFC()->viewport(), Qt::LeftButton);
        QCOMPARE(w->campo(Entrada::FC_K2O)->valor(), 15.0); // nothing applied
        QTest::mouseClick(Boton(f, "btnFormulaSugerida"), Qt::LeftButton);
        // With no candidates, the suggested formula sets all five inputs to zero.
        QCOMPARE(formulaEscrita(), QStringLiteral("0 0 0 0 0"));
    }

    // Each row blanks or spoils one field of the parameters dialog. The dialog must then stay
    // open, with result 0 and exactly one message whose text is given in the row.
    void parametrosRechazados_data() {
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("increment 0") << QStringLiteral("cxceIncremento") << QStringLiteral("0")
                                     << QStringLiteral("El Incremento debe ser al menos 1.");
        QTest::newRow("empty dose") << QStringLiteral("cxceDosisRangoBajo") << QString()
                                    << QStringLiteral("Falta el valor de Dosis desde.");
        QTest::newRow("lone sign") << QStringLiteral("cxcePorcentajeRelleno") << QStringLiteral("-")
                                   << QStringLiteral("Falta el valor de Porcentaje de relleno.");
    }
    void parametrosRechazados() {
        QFETCH(QString, campo);
        QFETCH(QString, texto);
        QFETCH(QString, mensaje);
        // Here the dialog is shown on its own, not with exec(), so clicking "Aceptar" returns at
        // once and no dialog handler is needed.
        TfrmParametros p;
        p.show();
        p.findChild<CampoNumerico*>(campo)->setText(texto);
        QTest::mouseClick(Boton(&p, "btnAceptar"), Qt::LeftButton);
        QVERIFY(p.isVisible());
        QCOMPARE(p.result(), 0);
        QCOMPARE(mensajes->mensajes().size(), 1);
        QCOMPARE(mensajes->mensajes()[0].texto, mensaje);
    }

    void cerrarNoGenera() {
        // Closing the dialog with "Cerrar" must not create the formulas window or any rows.
        AlAbrirseDialogo(
            [](QWidget* d) { QTest::mouseClick(Boton(d, "btnCerrar"), Qt::LeftButton); });
        QTest::mouseClick(Boton(w.get(), "btnGenerarFormulas"), Qt::LeftButton);
        QVERIFY(!w->findChild<TfrmFormulas*>(QStringLiteral("frmFormulas")));
        QCOMPARE(w->MTFormulas->rowCount(), 0);
    }

    void exportar() {
        w->findChild<QLineEdit*>(QStringLiteral("cxtePropietario"))->setText(u"ANA MORA"_s);
        w->findChild<QLineEdit*>(QStringLiteral("cxteLote"))->setText(u"L-7"_s);
        w->findChild<QDateEdit*>(QStringLiteral("cxdeFechaMuestreo"))->setDate(QDate(2024, 3, 15));
        TfrmFormulas* f = generar();
        QTemporaryDir carpeta;
        QString abierto;
        auto elector = DialogoArchivo::instalarElector([&](const DialogoArchivo::Pedido&) {
            return carpeta.filePath(QStringLiteral("formulas"));
        });
        auto abridor = DialogoArchivo::instalarAbridor([&](const QString& r) {
            abierto = r;
            return true;
        });
        QTest::mouseClick(Boton(f, "btnExportar"), Qt::LeftButton);
        // Each instalar… call returns the handler it replaced. Installing those again restores
        // them for the tests that follow.
        DialogoArchivo::instalarElector(std::move(elector));
        DialogoArchivo::instalarAbridor(std::move(abridor));
        const QString ruta = carpeta.filePath(QStringLiteral("formulas.xlsx"));
        QCOMPARE(abierto, ruta);
        QVERIFY(mensajes->mensajes().isEmpty());
        // unzip -p writes one member of the .xlsx archive to standard output, so the shared
        // strings can be searched as bytes.
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"),
                    {QStringLiteral("-p"), ruta, QStringLiteral("xl/sharedStrings.xml")});
        QVERIFY(unzip.waitForFinished());
        const QByteArray textos = unzip.readAllStandardOutput();
        // Whose analysis the candidates are for, in the first rows.
        QVERIFY(textos.contains("Recomendaciones de Fertilizaci"));
        QVERIFY2(
            textos.contains(
                u"Propietario: ANA MORA   Lote: L-7   Fecha de muestreo: 15/03/2024"_s.toUtf8()),
            textos.constData());
        QVERIFY(textos.contains("Nitrado de Amonio"));
        QVERIFY(textos.contains("Materias primas para elaboraci"));
        QVERIFY(!textos.contains("MAP"));
        QVERIFY(!textos.contains("RecId"));
        // Two lines of identification, a blank row, the band row, the
        // captions, then one line per candidate.
        unzip.start(QStringLiteral("unzip"),
                    {QStringLiteral("-p"), ruta, QStringLiteral("xl/worksheets/sheet1.xml")});
        QVERIFY(unzip.waitForFinished());
        // The four extra rows are the two identification lines, the band row and the captions; the
        // blank row has no row element. With 5 candidates, 9 "<row " tags are expected.
        QCOMPARE(unzip.readAllStandardOutput().count("<row "), 4 + w->MTFormulas->rowCount());
    }

    // No program for .xlsx: the same words as every window, the file saved.
    void exportarSinProgramaAsociado() {
        TfrmFormulas* f = generar();
        QTemporaryDir carpeta;
        auto elector = DialogoArchivo::instalarElector([&](const DialogoArchivo::Pedido&) {
            return carpeta.filePath(QStringLiteral("formulas"));
        });
        // An opener that returns false means no program opened the file. The export must still
        // save it and report, in an information message, the path with native separators.
        auto abridor = DialogoArchivo::instalarAbridor([](const QString&) { return false; });
        QTest::mouseClick(Boton(f, "btnExportar"), Qt::LeftButton);
        DialogoArchivo::instalarElector(std::move(elector));
        DialogoArchivo::instalarAbridor(std::move(abridor));
        const QString ruta = carpeta.filePath(QStringLiteral("formulas.xlsx"));
        QVERIFY(QFileInfo(ruta).size() > 0);
        QCOMPARE(mensajes->mensajes().size(), 1);
        const Mensajes::Mensaje m = mensajes->mensajes()[0];
        QCOMPARE(m.tipo, Mensajes::Tipo::Informacion);
        QVERIFY2(m.texto.startsWith(QStringLiteral("El archivo se guardó en ") +
                                    QDir::toNativeSeparators(ruta)),
                 qPrintable(m.texto));
    }

    // Each row types the formula 18-5-K2O-6-0.2 and sets the urea box. It then gives the expected
    // raw-material row count, the first row's urea, and how the reason over the grid begins (empty
    // means no reason shown).
    void materiasPrimasEnFC_data() {
        QTest::addColumn<bool>("conUrea");
        QTest::addColumn<double>("k2o");
        QTest::addColumn<int>("filas");
        QTest::addColumn<double>("urea");
        QTest::addColumn<QString>("motivo"); // how the sentence over the grid begins
        QTest::newRow("with urea") << true << 15.0 << 1 << 34.877126654064298 << QString();
        QTest::newRow("ammonium nitrate: no urea, negative filler")
            << false << 15.0 << 1 << 0.0 << QStringLiteral("Relleno negativo (-6.20 %)");
        QTest::newRow("K2O 0: empty table")
            << true << 0.0 << 0 << 0.0 << QStringLiteral("Esta fórmula no se puede calcular");
    }
    void materiasPrimasEnFC() {
        QFETCH(bool, conUrea);
        QFETCH(double, k2o);
        QFETCH(int, filas);
        QFETCH(double, urea);
        QFETCH(QString, motivo);
        const double formula[] = {18, 5, k2o, 6, 0.2};
        const Entrada entradas[] = {Entrada::FC_Nitrogeno, Entrada::FC_P2O5, Entrada::FC_K2O,
                                    Entrada::FC_MgO, Entrada::FC_B2O3};
        for (int i = 0; i < 5; ++i)
            w->campo(entradas[i])->setValor(formula[i]);
        w->findChild<QCheckBox*>(QStringLiteral("dxchkRelleno"))->setChecked(conUrea);
        // "(none)" tells a dialog that never opened apart from one whose label was hidden, because
        // a hidden label is turned into an empty string.
        QString dicho = QStringLiteral("(none)");
        AlAbrirseDialogo([&dicho](QWidget* d) {
            if (auto* l = d->findChild<QLabel*>(QStringLiteral("lblMotivo")))
                dicho = l->isVisible() ? l->text() : QString();
            d->close();
        });
        QTest::mouseClick(Boton(w.get(), "btnEvaluarFC"), Qt::LeftButton);
        if (motivo.isEmpty())
            QCOMPARE(dicho, QString());
        else
            QVERIFY2(dicho.startsWith(motivo), qPrintable(dicho));
        QCOMPARE(w->MTMatPri->rowCount(), filas);
        if (filas) {
            // The first raw-material row is checked at Dosis 0; its Urea must equal the row's
            // value exactly.
            QCOMPARE(w->MTMatPri->filas()[0].Dosis, 0.0);
            QCOMPARE(w->MTMatPri->filas()[0].Urea, urea);
        }
    }

    // Over the grids, which limit left every candidate out; nothing when
    // there are rows.
    void motivoSinFormulas_data() {
        QTest::addColumn<double>("relleno");
        QTest::addColumn<QString>("motivo");
        QTest::newRow("defaults: rows, nothing to say") << 5.0 << QString();
        // The count is checked by the numbers: doses 400 to 1500 in steps of 10 give
        // (1500-400)/10+1 = 111, and 63 + 48 = 111.
        QTest::newRow("filler 0.5: none fits")
            << 0.5
            << QStringLiteral(
                   "Ninguna fórmula: de las 111 dosis probadas (400 a 1,500 kg/ha), 63 dan relleno "
                   "negativo (las materias primas pesan más de 100 kg por cada 100 kg de "
                   "fórmula) y 48 dejan más relleno que el máximo de 0.5 %; el menor es 0.66 % "
                   "(dosis 1,030 kg/ha). Suba el porcentaje de relleno o use un incremento "
                   "menor.");
    }
    void motivoSinFormulas() {
        QFETCH(double, relleno);
        QFETCH(QString, motivo);
        // A generation that finds nothing first, so the sentence must also go.
        TfrmFormulas* f = generar(Parametros(0.5, 400, 500, 10));
        f = generar(Parametros(relleno, 400, 1500, 10));
        auto* l = f->findChild<QLabel*>(QStringLiteral("lblMotivo"));
        QVERIFY(l);
        QCOMPARE(l->isVisible(), !motivo.isEmpty());
        if (!motivo.isEmpty()) QCOMPARE(l->text(), motivo);
        // The reason sentence and the candidate rows exclude each other: rows exist exactly when
        // no reason is shown.
        QCOMPARE(w->MTFormulas->rowCount() > 0, motivo.isEmpty());
    }

    // A long generation shows its progress; "Cancelar" stops it and leaves
    // the list and its caption as they were, and says so.
    void cancelarGeneracion() {
        TfrmFormulas* f = generar();
        const QString linea = f->lineaFormula();
        QCOMPARE(w->MTFormulas->rowCount(), 5);

        bool visto = false;
        // Every 10 ms this looks among the top-level widgets for a visible progress dialog and
        // cancels it. It captures itself by reference, which works because the test keeps it alive
        // until the click returns.
        std::function<void()> cancelar = [&] {
            for (QWidget* v : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QProgressDialog*>(v); d && d->isVisible()) {
                    visto = true;
                    d->cancel();
                    return;
                }
            QTimer::singleShot(10, cancelar);
        };
        AlAbrirseDialogo([&](QWidget* d) {
            // Doses from 1 to 1999999999 in steps of 1 make the generation long enough for the
            // progress dialog to appear.
            Parametros(100, 1, 1999999999, 1)(qobject_cast<TfrmParametros*>(d));
            // The polling starts before "Aceptar" is clicked, since the generation runs inside
            // that click.
            QTimer::singleShot(10, cancelar);
            QTest::mouseClick(Boton(d, "btnAceptar"), Qt::LeftButton);
        });
        QTest::mouseClick(Boton(w.get(), "btnGenerarFormulas"), Qt::LeftButton);
        QVERIFY(visto);
        // After cancelling, the earlier five rows must remain, with the first dose still 1030 and
        // the same caption.
        QCOMPARE(w->MTFormulas->rowCount(), 5);
        QCOMPARE(w->MTFormulas->filas()[0].Dosis, 1030.0);
        QCOMPARE(f->lineaFormula(), linea);
        QCOMPARE(mensajes->mensajes().size(), 1);
        QCOMPARE(mensajes->mensajes()[0].tipo, Mensajes::Tipo::Informacion);
        QCOMPARE(mensajes->mensajes()[0].texto,
                 QStringLiteral("Generación de fórmulas cancelada: la lista de fórmulas quedó "
                                "como estaba."));
    }

    // Thousands of pages open at once: only those on screen are painted,
    // and "Cerrar" closes and frees the preview.
    void vistaPreviaLarga() {
        // Filler 100 over doses 1 to 20000 in steps of 1 gives more than 18000 candidates, enough
        // for hundreds of pages.
        TfrmFormulas* f = generar(Parametros(100, 1, 20000, 1));
        QVERIFY(w->MTFormulas->rowCount() > 18000);
        QTest::mouseClick(Boton(f, "btnVistaPrevia"), Qt::LeftButton);
        QPointer<VistaPreviaTabla> vista = f->vistaPreviaAbierta();
        QVERIFY(vista);
        QVERIFY(QTest::qWaitForWindowExposed(vista));
        // Processing events lets the first paint happen before the painted pages are counted.
        QCoreApplication::processEvents();
        QVERIFY2(vista->paginas() > 500, qPrintable(QString::number(vista->paginas())));
        QVERIFY(vista->paginasPintadas() >= 1 && vista->paginasPintadas() <= 3);
        QCOMPARE(vista->findChild<QLabel*>(QStringLiteral("lblPaginas"))->text(),
                 QStringLiteral("de %1").arg(vista->paginas()));

        // The last page, typed into the page field: painted on its own.
        auto* pagina = vista->findChild<QSpinBox*>(QStringLiteral("spnPagina"));
        // The page field counts from 1 while paginaActual() counts from 0, so entering paginas()
        // lands on index paginas()-1.
        pagina->setValue(vista->paginas());
        QCoreApplication::processEvents();
        vista->repaint();
        QCOMPARE(vista->paginaActual(), vista->paginas() - 1);
        QVERIFY(vista->paginasPintadas() <= 6);

        QTest::mouseClick(Boton(vista, "btnCerrar"), Qt::LeftButton);
        // Running the deferred deletions carries out the preview's deleteLater, so the QPointer
        // becomes null only if "Cerrar" really freed it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!vista);
        QVERIFY(f->isVisible());
    }

    // Printing (here to a PDF file) still gives every page.
    void vistaPreviaImprimeTodas() {
        // Doses 1000 to 1400 in steps of 1 give 401 candidates, which is more than five pages.
        TfrmFormulas* f = generar(Parametros(100, 1000, 1400, 1));
        QTest::mouseClick(Boton(f, "btnVistaPrevia"), Qt::LeftButton);
        VistaPreviaTabla* vista = f->vistaPreviaAbierta();
        QVERIFY(vista);
        QVERIFY(vista->paginas() > 5);
        QTemporaryDir carpeta;
        const QString impresa = carpeta.filePath(QStringLiteral("impresa.pdf"));
        // The preview's printer is pointed at a PDF file, so imprimir() writes pages that pdfinfo
        // can count.
        vista->impresora().setOutputFormat(QPrinter::PdfFormat);
        vista->impresora().setOutputFileName(impresa);
        QVERIFY(vista->imprimir());
        QCOMPARE(PaginasPdf(impresa), vista->paginas());
        QVERIFY(mensajes->mensajes().isEmpty());
        vista->close();
    }
};

QTEST_MAIN(TstFormulas)
#include "tst_formulas.moc"
