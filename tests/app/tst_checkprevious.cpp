/*
 * Runs the instancia_ayudante program as separate processes on the offscreen platform and checks
 * the single-instance rule through the lines each one prints: a second start of the same
 * executable is refused and brings the first forward, a copy in another folder runs on its own,
 * and a lock or socket left by an ended or killed run does not block the next start. Instancia
 * starts one process, reads its output line by line with a deadline and, when destroyed, asks a
 * still running helper to end, killing it if it does not. The naming tests call nombreServidor and
 * archivoBloqueo directly.
 */
#include "app/CheckPrevious.h"
#include "common/AlFrente.h"

#include <QtTest>
#include <QtWidgets>

namespace {

constexpr int kPlazoMs = 10000; // generous: the machine may be busy

// One run of the helper program, read line by line.
class Instancia {
public:
    // The offscreen platform lets the helper make windows with no display; its standard error goes
    // straight to the test's own, so only standard output is read as lines.
    explicit Instancia(const QString& programa) {
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        proceso_.setProcessEnvironment(entorno);
        proceso_.setProgram(programa);
        proceso_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proceso_.start();
    }
    // Only a running helper is stopped: any input ends it, and after 3 s without an end it is
    // killed and waited for again.
    ~Instancia() {
        if (proceso_.state() == QProcess::NotRunning) return;
        salir();
        if (!proceso_.waitForFinished(3000)) {
            proceso_.kill();
            proceso_.waitForFinished(3000);
        }
    }

    // The helper's next line; empty when none comes in time.
    QString esperarLinea() {
        QDeadlineTimer plazo(kPlazoMs);
        // Waits until a whole line is buffered; it gives up at the deadline, or as soon as the
        // process has ended and a zero wait finds nothing more, so a helper that died returns
        // empty without waiting the full 10 s.
        while (!proceso_.canReadLine()) {
            if (plazo.hasExpired() ||
                (proceso_.state() == QProcess::NotRunning && !proceso_.waitForReadyRead(0)))
                return {};
            proceso_.waitForReadyRead(100);
        }
        // Trimmed, so the line ending is dropped before the comparison.
        return QString::fromUtf8(proceso_.readLine()).trimmed();
    }

    // Nothing more within ms milliseconds.
    bool callada(int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            // Any byte, even without a line end yet, counts as the helper speaking.
            if (proceso_.bytesAvailable() > 0 || proceso_.canReadLine()) return false;
            proceso_.waitForReadyRead(50);
        }
        return proceso_.bytesAvailable() == 0;
    }

    void salir() {
        // The helper ends on any input; it reads a single byte, so the text itself does not
        // matter.
        proceso_.write("salir\n");
        proceso_.waitForBytesWritten(1000);
    }

    bool terminar(int* codigo = nullptr) {
        // The exit code is stored even when the wait timed out; only a normal exit within the
        // deadline counts as success.
        const bool fin = proceso_.waitForFinished(kPlazoMs);
        if (codigo) *codigo = proceso_.exitCode();
        return fin && proceso_.exitStatus() == QProcess::NormalExit;
    }

    QProcess& proceso() { return proceso_; }

private:
    QProcess proceso_;
};

// AYUDANTE is a string macro holding the helper executable's path.
const QString kAyudante = QStringLiteral(AYUDANTE);

} // namespace

class TstCheckPrevious : public QObject {
    Q_OBJECT

private slots:
    // Waiting for "primera" makes sure the first holds the registration before the second starts;
    // the second reports zero top-level windows, so it was refused before making any, and it exits
    // with 0.
    void segundaTraeALaPrimeraYTermina() {
        Instancia primera(kAyudante);
        QCOMPARE(primera.esperarLinea(), QStringLiteral("primera"));

        Instancia segunda(kAyudante);
        QCOMPARE(segunda.esperarLinea(), QStringLiteral("segunda ventanas=0"));
        int codigo = -1;
        QVERIFY(segunda.terminar(&codigo));
        QCOMPARE(codigo, 0);

        // The running one came forward, out of its minimised state.
        QCOMPARE(primera.esperarLinea(), QStringLiteral("traer minimizada=0"));
    }

    // After a normal end both the lock file and the socket file in the temp folder are gone, and a
    // new start runs as the first.
    void alTerminarLiberaElRegistro() {
        {
            Instancia primera(kAyudante);
            QCOMPARE(primera.esperarLinea(), QStringLiteral("primera"));
            QVERIFY(QFile::exists(TCheckPrevious::archivoBloqueo(kAyudante)));
            primera.salir();
            QVERIFY(primera.terminar());
        }
        QVERIFY(!QFile::exists(TCheckPrevious::archivoBloqueo(kAyudante)));
        QVERIFY(!QFile::exists(
            QDir(QDir::tempPath()).filePath(TCheckPrevious::nombreServidor(kAyudante))));

        Instancia siguiente(kAyudante);
        QCOMPARE(siguiente.esperarLinea(), QStringLiteral("primera"));
    }

    // The server name depends on the executable's path, so a copy gets a name of its own and both
    // start as the first.
    void copiaEnOtraCarpetaCorreAparte() {
        QTemporaryDir carpeta;
        QVERIFY(carpeta.isValid());
        const QString copia = carpeta.filePath(QStringLiteral("instancia_ayudante"));
        QVERIFY(QFile::copy(kAyudante, copia));
        // The copy gets the original's permissions so it can be started like it.
        QVERIFY(QFile::setPermissions(copia, QFile::permissions(kAyudante)));
        QVERIFY(TCheckPrevious::nombreServidor(copia) != TCheckPrevious::nombreServidor(kAyudante));

        Instancia original(kAyudante);
        QCOMPARE(original.esperarLinea(), QStringLiteral("primera"));
        Instancia deLaCopia(copia);
        QCOMPARE(deLaCopia.esperarLinea(), QStringLiteral("primera"));

        // A second start of the original reaches the original only.
        Instancia otra(kAyudante);
        QCOMPARE(otra.esperarLinea(), QStringLiteral("segunda ventanas=0"));
        QCOMPARE(original.esperarLinea(), QStringLiteral("traer minimizada=0"));
        // The copy must print nothing for 500 ms: the forward request went to the original only.
        QVERIFY(deLaCopia.callada(500));
    }

    // A SIGKILL leaves the lock and the socket file behind; the next start must run as the first
    // anyway and listen in place of that socket, so a later second start still reaches it.
    void registroDeUnaInstanciaMatadaNoBloquea() {
        const QString bloqueo = TCheckPrevious::archivoBloqueo(kAyudante);
        const QString socket =
            QDir(QDir::tempPath()).filePath(TCheckPrevious::nombreServidor(kAyudante));
        {
            Instancia matada(kAyudante);
            QCOMPARE(matada.esperarLinea(), QStringLiteral("primera"));
            matada.proceso().kill(); // SIGKILL: no destructor runs
            QVERIFY(matada.proceso().waitForFinished(kPlazoMs));
        }
        // What it left behind is what the next start must see through.
        QVERIFY(QFile::exists(bloqueo));
        QVERIFY(QFileInfo::exists(socket));

        Instancia siguiente(kAyudante);
        QCOMPARE(siguiente.esperarLinea(), QStringLiteral("primera"));
        // And it listens in place of the dead one's socket.
        Instancia otra(kAyudante);
        QCOMPARE(otra.esperarLinea(), QStringLiteral("segunda ventanas=0"));
        QCOMPARE(siguiente.esperarLinea(), QStringLiteral("traer minimizada=0"));
    }

    // The lock's age alone must not make it count as abandoned: with its modification time set
    // three hours back, a second start is still refused while the owner lives.
    void registroAntiguoDeUnaInstanciaVivaSigueValiendo() {
        Instancia primera(kAyudante);
        QCOMPARE(primera.esperarLinea(), QStringLiteral("primera"));
        // An instance that has run for hours: its lock is old but its owner lives.
        QFile bloqueo(TCheckPrevious::archivoBloqueo(kAyudante));
        QVERIFY(bloqueo.open(QIODevice::ReadOnly));
        QVERIFY(bloqueo.setFileTime(QDateTime::currentDateTime().addSecs(-3 * 3600),
                                    QFileDevice::FileModificationTime));
        bloqueo.close();

        Instancia segunda(kAyudante);
        QCOMPARE(segunda.esperarLinea(), QStringLiteral("segunda ventanas=0"));
        QCOMPARE(primera.esperarLinea(), QStringLiteral("traer minimizada=0"));
    }

    // Two starts at nearly the same moment, three rounds: in either order exactly one runs and one
    // is refused, and the refused one's request reaches the one that runs. Sorting the two lines
    // makes the comparison independent of which one won.
    void dosArranquesALaVez() {
        for (int vuelta = 0; vuelta < 3; ++vuelta) {
            Instancia a(kAyudante);
            Instancia b(kAyudante);
            const QString la = a.esperarLinea();
            const QString lb = b.esperarLinea();
            QStringList lineas{la, lb};
            lineas.sort();
            QCOMPARE(lineas, (QStringList{QStringLiteral("primera"),
                                          QStringLiteral("segunda ventanas=0")}));
            Instancia& corre = la == QStringLiteral("primera") ? a : b;
            QCOMPARE(corre.esperarLinea(), QStringLiteral("traer minimizada=0"));
        }
    }

    // Paths with blanks and accented letters, with backslashes, and with 200 repeated components,
    // all of which must still give a short, plain name.
    void nombres_data() {
        QTest::addColumn<QString>("ruta");
        QTest::newRow("simple") << QStringLiteral("/opt/dictagro/dictagro");
        QTest::newRow("con blancos y tildes")
            << QStringLiteral("/home/ana/Año 2024/Dictagro V8/dictagro");
        QTest::newRow("con barras invertidas")
            << QStringLiteral("C:\\Archivos\\Dictagro\\Dictagro.exe");
        QTest::newRow("muy larga")
            << QStringLiteral("/a").repeated(200) + QStringLiteral("/dictagro");
    }
    void nombres() {
        QFETCH(QString, ruta);
        const QString nombre = TCheckPrevious::nombreServidor(ruta);
        // A plain file name that fits a Unix socket's path beside the temp folder.
        QVERIFY2(
            QRegularExpression(QStringLiteral("^dictagro-[0-9a-f]{32}$")).match(nombre).hasMatch(),
            qPrintable(nombre));
        // On Linux a Unix socket path must fit sun_path's 108 bytes, terminating null included.
        QVERIFY(QDir(QDir::tempPath()).filePath(nombre).toUtf8().size() < 108);
        QCOMPARE(TCheckPrevious::archivoBloqueo(ruta),
                 QDir(QDir::tempPath()).filePath(nombre + QStringLiteral(".lock")));
        // The same path always gives the same name; a path one character longer gives another.
        QCOMPARE(TCheckPrevious::nombreServidor(ruta), nombre);
        QVERIFY(TCheckPrevious::nombreServidor(ruta + QStringLiteral("2")) != nombre);
    }

    // A minimised window is restored and shown; a hidden one stays hidden; a null pointer is
    // accepted without effect.
    void traerVentanaAlFrente() {
        QWidget minimizada;
        minimizada.showMinimized();
        QVERIFY(minimizada.isMinimized());
        ::traerVentanaAlFrente(&minimizada);
        QVERIFY(!minimizada.isMinimized());
        QVERIFY(minimizada.isVisible());

        // The main window is never shown when the program is ending by itself.
        QWidget oculta;
        ::traerVentanaAlFrente(&oculta);
        QVERIFY(!oculta.isVisible());
        ::traerVentanaAlFrente(nullptr);
    }
};

QTEST_MAIN(TstCheckPrevious)
#include "tst_checkprevious.moc"
