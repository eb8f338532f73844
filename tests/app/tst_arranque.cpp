// The entry sequence and the remembered identification texts, in-process with
// the message hook, so nothing waits for a user.

#include "BaseDePrueba.h"
#include "MensajesGrabados.h"
#include "app/Arranque.h"
#include "common/Apariencia.h"
#include "common/CampoNumerico.h"
#include "common/RejillaDatos.h"
#include "formulas/UFormulas.h"
#include "mainwindow/UFormulador.h"
#include "persistence/UbicacionBase.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// Each test runs the program's real entry in-process; MensajesGrabados records every message the
// program shows, and its responder call sets the answer the next question gets, so nothing waits
// for a user.
class TstArranque : public QObject {
    Q_OBJECT
    QTemporaryDir preferencias;

    // Searches the top-level widgets for the main window; null before the program has made it and
    // once it has been destroyed.
    static TfrmFormulador* Principal() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TfrmFormulador*>(w)) return f;
        return nullptr;
    }

private slots:
    void initTestCase() {
        aplicarApariencia(*qApp);
        // User-scope native settings go to the temporary folder, so the remembered texts never
        // touch the real user's settings and the last test can look for the file written there.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, preferencias.path());
    }
    // textosRecordados sets an organization name; clearing it after each test keeps the later ones
    // from reading or writing settings under it.
    void cleanup() { QCoreApplication::setOrganizationName(QString()); }

    // No database: one message, the window never shown, the end within a second.
    void sinBase() {
        QTemporaryDir carpeta;
        MensajesGrabados mensajes;
        bool visible = false;
        QTimer vigia;
        // The timer fires inside the program's own event loop, so it samples every 20 ms whether
        // the main window has become visible while the program runs.
        QObject::connect(&vigia, &QTimer::timeout, [&] {
            if (TfrmFormulador* f = Principal()) visible = visible || f->isVisible();
        });
        vigia.start(20);
        QElapsedTimer reloj;
        reloj.start();
        const QString ruta = carpeta.filePath(QStringLiteral("DATA/DICTAGRO.sqlite"));
        ejecutarPrograma(ruta);
        QVERIFY(reloj.elapsed() < 1000);
        // Bounded below as well: the run without a database is expected to last at least 300 ms
        // before it ends.
        QVERIFY(reloj.elapsed() >= 300);
        QVERIFY(!visible);
        QCOMPARE(mensajes.mensajes().size(), 1);
        QCOMPARE(mensajes.mensajes()[0].tipo, Mensajes::Tipo::Error);
        // The message names the missing file and the command that creates it; arg fills both %1
        // with the same path.
        QCOMPARE(mensajes.mensajes()[0].texto,
                 QStringLiteral("La Base de Datos no está disponible.\n\nNo se encontró el "
                                "archivo %1.\nSe crea con: dictagro-cli crear-base \"%1\"")
                     .arg(ruta));
        QVERIFY(!Principal());
    }

    // With the database: the window shown with the hidden formulas window
    // behind it; closing asks, and "&No" keeps it running.
    void conBase() {
        BaseDePrueba base;
        MensajesGrabados mensajes;
        bool oculta = false, mostrada = false, siguioAbierta = false;
        // Fires 100 ms into the program's event loop, once the main window exists; the checks are
        // made there because the window is gone when ejecutarPrograma returns.
        QTimer::singleShot(100, [&] {
            TfrmFormulador* f = Principal();
            if (!f) return;
            mostrada = f->isVisible();
            auto* formulas = f->findChild<TfrmFormulas*>(QStringLiteral("frmFormulas"));
            oculta = formulas && !formulas->isVisible();
            // The first close is answered No, so the window must still be visible after it; the
            // second is answered Yes, which ends the loop and lets ejecutarPrograma return 0.
            mensajes.responder(false);
            f->close();
            siguioAbierta = f->isVisible();
            mensajes.responder(true);
            f->close();
        });
        QCOMPARE(ejecutarPrograma(base.ruta), 0);
        QVERIFY(mostrada);
        QVERIFY(oculta);
        QVERIFY(siguioAbierta);
        // Two closes, two questions, and nothing else recorded.
        QCOMPARE(mensajes.mensajes().size(), 2);
        QCOMPARE(mensajes.mensajes()[1].texto, QStringLiteral("Desea Salir del Sistema?"));
    }

    // The first generation of a run started as the program starts: the hidden
    // formulas window made at start applies its rows to the main window.
    void primeraGeneracionAplica() {
        BaseDePrueba base;
        MensajesGrabados mensajes;
        double nitrogeno = -1, esperado = -2;
        QTimer::singleShot(100, [&] {
            TfrmFormulador* f = Principal();
            if (!f) return;
            // Queued before the click below: the click opens a modal dialog that runs its own
            // loop, where this zero-delay timer then fires and presses btnAceptar; with no modal
            // dialog active it does nothing.
            QTimer::singleShot(0, [] {
                QWidget* d = QApplication::activeModalWidget();
                if (d)
                    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("btnAceptar")),
                                      Qt::LeftButton);
            });
            QTest::mouseClick(f->findChild<QPushButton*>(QStringLiteral("btnGenerarFormulas")),
                              Qt::LeftButton);
            auto* formulas = f->findChild<TfrmFormulas*>(QStringLiteral("frmFormulas"));
            // Row 2 of the main window's formula table gives the expected nitrogen; a double-click
            // on row 2, column 1 of the formulas window's grid must apply that row, so the
            // nitrogen field then equals it. The starting values -1 and -2 differ, so a skipped
            // branch fails the comparison.
            if (formulas && f->MTFormulas->rowCount() > 2) {
                esperado = f->MTFormulas->filas()[2].N;
                RejillaDatos* rejilla = formulas->cxgFC();
                const QRect celda = rejilla->visualRect(rejilla->model()->index(2, 1));
                QTest::mouseClick(rejilla->viewport(), Qt::LeftButton, {}, celda.center());
                QTest::mouseDClick(rejilla->viewport(), Qt::LeftButton, {}, celda.center());
                nitrogeno = f->campo(Entrada::FC_Nitrogeno)->valor();
            }
            // Closing without the exit question, so no answer needs to be prepared for it.
            f->confirmarSalida = false;
            f->close();
        });
        QCOMPARE(ejecutarPrograma(base.ruta), 0);
        QCOMPARE(nitrogeno, esperado);
    }

    // The six texts come back in the next run; "Limpiar Datos" then an exit
    // leaves them empty for the run after.
    void textosRecordados() {
        // The organization name decides where the remembered texts are stored; the file checked at
        // the end lies under the temporary settings path.
        QCoreApplication::setOrganizationName(QLatin1String(UbicacionBase::kOrganizacion));
        const char* nombres[] = {"cxteProvincia", "cxteCanton", "cxteDistrito",
                                 "cxteFinca",     "cxteLote",   "cxtePropietario"};
        {
            // Each block's window is destroyed at its closing brace, so the texts must be saved by
            // the time a window is destroyed and read back when the next one is made.
            TfrmFormulador w;
            for (const char* n : nombres)
                w.findChild<QLineEdit*>(QLatin1String(n))
                    ->setText(QString::fromLatin1(n).mid(4).toUpper());
        }
        {
            TfrmFormulador w;
            for (const char* n : nombres)
                QCOMPARE(w.findChild<QLineEdit*>(QLatin1String(n))->text(),
                         QString::fromLatin1(n).mid(4).toUpper());
            // Clearing the data, then destroying the window, saves the empty texts the third
            // window must read back.
            w.btnLimpiarDatosClick();
        }
        TfrmFormulador w;
        for (const char* n : nombres)
            QCOMPARE(w.findChild<QLineEdit*>(QLatin1String(n))->text(), QString());
        QVERIFY(QFile::exists(preferencias.filePath(QStringLiteral("TAVUR"))));
    }
};

// QTEST_MAIN makes the QApplication that ejecutarPrograma and the windows need.
QTEST_MAIN(TstArranque)
#include "tst_arranque.moc"
