// dictagro-cli facing hostile input: texts that would run for ever or hold
// gigabytes, and option values beyond what the program can honour.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// The sanitizers slow a run down and keep freed memory in quarantine.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kSlowdown = 10;
// Under AddressSanitizer this multiplies evaluarAcotado's 256 MB ceiling, and kSlowdown multiplies
// its one-second CPU budget.
constexpr long kMemoryFactor = 6;
#else
// Without sanitizers, both budgets apply as written.
constexpr double kSlowdown = 1;
constexpr long kMemoryFactor = 1;
#endif

// exited stays false when the child ends by a signal, such as the CPU limit, or cannot be waited
// for; exitCode is -1 then. peakKiB comes from ru_maxrss, which Linux gives in KiB.
struct Measured {
    bool exited = false;
    int exitCode = -1;
    QByteArray out;
    double cpuSeconds = 0;
    long peakKiB = 0;
};

// Runs dictagro-cli with args (bytes as they are, which QProcess would
// re-encode) and reports its output (with stderr when asked), its own CPU
// time and peak resident memory (wait4 gives them for this child alone). A run that passes 20 s of
// CPU is killed.
Measured measure(const std::vector<std::string>& args, bool withStderr = false) {
    Measured m;
    // One pipe takes stdout and, with withStderr, stderr as well, so out holds both in the order
    // they were written.
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return m;
    // If fork fails, pid is -1. The parent still closes the write end, so read sees end of file at
    // once and the pid check returns m with exited false.
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        if (withStderr) dup2(pipeFds[1], STDERR_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        // Soft and hard limits are both 20 s. At the soft limit the kernel sends SIGXCPU, whose
        // default action ends the process, so exited is false.
        const rlimit cpu{20, 20};
        setrlimit(RLIMIT_CPU, &cpu);
        // argv[0] is the program path. The other pointers point into args, which lives until execv
        // replaces the process.
        std::vector<char*> argv{const_cast<char*>(DICTAGRO_CLI)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(DICTAGRO_CLI, argv.data());
        // Reached only if execv fails. _exit skips the atexit handlers and stdio buffers inherited
        // from the parent.
        _exit(127);
    }
    // The parent must close its copy of the write end, or read would never see end of file.
    close(pipeFds[1]);
    char buf[4096];
    // Reads everything before waiting. A child with more output than the pipe buffer would
    // otherwise block on a full pipe while the parent waits for it.
    for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;)
        m.out.append(buf, n);
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    // wait4 reaps this pid only and fills usage with that child's resources alone.
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return m;
    m.exited = WIFEXITED(status);
    m.exitCode = m.exited ? WEXITSTATUS(status) : -1;
    // User plus system time. For example, 0 s 700000 µs of user and 0 s 400000 µs of system give
    // 1.1 s.
    m.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    m.peakKiB = usage.ru_maxrss;
    return m;
}

// A fresh database at ruta, made by the CLI as a user makes it.
bool crearBaseEn(const QString& ruta) {
    // Success needs a normal exit with code 0 within 30 s; a crash or a timeout gives false.
    QProcess crear;
    crear.start(QStringLiteral(DICTAGRO_CLI), {QStringLiteral("crear-base"), ruta});
    return crear.waitForFinished(30000) && crear.exitStatus() == QProcess::NormalExit &&
           crear.exitCode() == 0;
}

// repeated("ab", 3, ",") gives "ab,ab,ab". The separator goes only between pieces, and n of 0
// gives an empty string.
std::string repeated(const std::string& piece, int n, const std::string& separator) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += (i ? separator : std::string()) + piece;
    return s;
}

} // namespace

class TstCliLimites : public QObject {
    Q_OBJECT
private slots:
    // Any text of up to 64 KiB ends within a second of CPU and 256 MB under
    // the CLI's budget; one that passes the budget or the memory ceiling gives "0".
    void evaluarAcotado_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("result");
        // The first two rows define variables without end. The "0" shows the evaluation stopped at
        // the budget instead of being killed or running out of memory.
        QTest::newRow("variables until the budget")
            << QByteArray("LOOP(1, DEFINE('a'@RND, 1))") << QByteArray("0\n");
        QTest::newRow("long variable names")
            << QByteArray("LOOP(1, DEFINE(STRINGOFCHAR('a',4000)@RND, 1))") << QByteArray("0\n");
        // 150 texts of 16 MiB would be about 2.4 GiB if held together, far over the ceiling, so
        // the run must end at "0".
        QTest::newRow("150 texts of 16 MiB")
            << QByteArray::fromStdString("COUNT(" +
                                         repeated("STRINGOFCHAR('x',16777216)", 150, ",") + ")")
            << QByteArray("0\n");
        // The picture's 1600000 characters must come out whole within the budget.
        QTest::newRow("FORMATDATE of a long picture")
            << QByteArray("LENGTH(FORMATDATE(STRINGOFCHAR('d',1600000), 1))")
            << QByteArray("1600000\n");
        QTest::newRow("POS of a long needle")
            << QByteArray("POS(STRINGOFCHAR('a',1600000)@'b', STRINGOFCHAR('a',3200000))")
            << QByteArray("0\n");
        QTest::newRow("a long text read in a loop")
            << QByteArray("BLOCK(DEFINE('s',STRINGOFCHAR('x',16000000)), LOOP(1, LENGTH($s)))")
            << QByteArray("0\n");
        QTest::newRow("formatting a long picture in a loop")
            << QByteArray("BLOCK(DEFINE('s',STRINGOFCHAR('0',8000000)), LOOP(1, FORMAT($s,1)))")
            << QByteArray("0\n");
        // 250 nested LENGTH( around 1, then 9000 ABS(1) joined by '+'. That is 1750 + 1 + 250 + 1
        // + 54000 + 8999 = 65001 bytes, under 65536, and the depth stays under the 256 levels the
        // mensajes row refuses. The sum is 1 + 9000 = 9001.
        QTest::newRow("64 KiB of nested calls")
            << QByteArray::fromStdString(repeated("LENGTH(", 250, "") + "1" +
                                         std::string(250, ')') + "+" +
                                         repeated("ABS(1)", 9000, "+"))
            << QByteArray("9001\n");
    }
    void evaluarAcotado() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, result);
        // Keeps each row within the 64 KiB the budget is stated for.
        QVERIFY(text.size() <= 64 * 1024);
        // Uses measure, not QProcess, so the text's bytes reach the CLI unchanged and its own CPU
        // and memory are known.
        const Measured m = measure({"evaluar", text.toStdString()});
        // "killed" means a signal ended the run, such as the 20 s CPU limit.
        QVERIFY2(m.exited, "killed");
        QCOMPARE(m.exitCode, 0);
        QCOMPARE(m.out, result);
        QVERIFY2(m.cpuSeconds <= 1.0 * kSlowdown, qPrintable(QString::number(m.cpuSeconds)));
        // 256 * 1024 KiB is 256 MiB, multiplied by kMemoryFactor.
        QVERIFY2(m.peakKiB <= 256 * 1024 * kMemoryFactor, qPrintable(QString::number(m.peakKiB)));
    }

    // Option values the dose loop cannot honour are refused before any work.
    void generarRechazaLimites_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("mensaje");
        QTest::newRow("upper dose 3E9")
            << QStringList{QStringLiteral("--hasta"), QStringLiteral("3E9")}
            << QByteArray("--hasta debe estar entre");
        QTest::newRow("increment 1E308")
            << QStringList{QStringLiteral("--incremento"), QStringLiteral("1E308")}
            << QByteArray("--incremento debe estar entre");
        // From −1999999999 to 1999999999 in steps of 1 there are 3999999998 + 1 = 3999999999
        // doses, and the message must give that count.
        QTest::newRow("four thousand million doses")
            << QStringList{QStringLiteral("--desde"),      QStringLiteral("-1999999999"),
                           QStringLiteral("--hasta"),      QStringLiteral("1999999999"),
                           QStringLiteral("--relleno"),    QStringLiteral("1.0E308"),
                           QStringLiteral("--incremento"), QStringLiteral("1")}
            << QByteArray("El rango de dosis pide 3999999999 fórmulas");
    }
    void generarRechazaLimites() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, mensaje);
        QProcess p;
        p.start(QStringLiteral(DICTAGRO_CLI), QStringList{QStringLiteral("generar")} + args);
        // Only a refusal before any work is expected within this 10 s wait.
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(p.readAllStandardOutput().isEmpty());
        const QByteArray err = p.readAllStandardError();
        QVERIFY2(err.contains(mensaje), err.constData());
    }

    // A database the user may not write is read, never changed: in a folder
    // the user may not write (WAL cannot make its "-shm" there), whether the
    // file itself is writable or not. Run as a user other than root, as the
    // kernel lets root write anyway: as root, through setpriv as "nobody".
    void baseSinPermisoDeEscritura_data() {
        QTest::addColumn<int>("permisos");
        QTest::newRow("file 0644") << 0644;
        QTest::newRow("file 0666") << 0666;
    }
    void baseSinPermisoDeEscritura() {
        QFETCH(int, permisos);
        QTemporaryDir carpeta;
        const QString ruta = carpeta.filePath(QStringLiteral("DICTAGRO.sqlite"));
        // The database is made by the CLI, and its bytes are kept for comparison after the runs.
        QVERIFY(crearBaseEn(ruta));
        QFile archivo(ruta);
        QVERIFY(archivo.open(QIODevice::ReadOnly));
        const QByteArray antes = archivo.readAll();
        archivo.close();
        // The file's own mode is the row's value; in both rows the folder is made unwritable
        // below.
        QCOMPARE(::chmod(QFile::encodeName(ruta).constData(), static_cast<mode_t>(permisos)), 0);
        const bool root = ::geteuid() == 0;
        // Root owns the folder and "nobody" may only enter it; another user
        // runs as itself in a folder without write permission.
        QCOMPARE(::chmod(QFile::encodeName(carpeta.path()).constData(), root ? 0755 : 0555), 0);

        QString programa = QStringLiteral(DICTAGRO_CLI);
        QStringList previos;
        if (root) {
            // setpriv runs the CLI with uid and gid 65534 and no supplementary groups.
            // waitForStarted fails when setpriv is not installed.
            programa = QStringLiteral("setpriv");
            previos = {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                       QStringLiteral("--clear-groups"), QStringLiteral(DICTAGRO_CLI)};
        }
        // Both subcommands only read the database. Each must exit 0 and print its CSV header.
        for (const QString& sub : {QStringLiteral("generar"), QStringLiteral("materias-primas")}) {
            QProcess p;
            p.start(programa, previos + QStringList{sub, QStringLiteral("--base"), ruta});
            QVERIFY2(p.waitForStarted(10000), "setpriv is needed to run as another user");
            QVERIFY(p.waitForFinished(30000));
            const QByteArray err = p.readAllStandardError();
            QVERIFY2(p.exitCode() == 0, err.constData());
            QVERIFY(p.readAllStandardOutput().startsWith("RecId,Dosis,"));
        }
        ::chmod(QFile::encodeName(carpeta.path()).constData(), 0700);
        // The folder is first set back to 0700 so QTemporaryDir can remove it. The file must then
        // be byte for byte as before and the only entry, hidden ones included, so no -wal, -shm or
        // journal file was left.
        QVERIFY(archivo.open(QIODevice::ReadOnly));
        QVERIFY(archivo.readAll() == antes);
        QCOMPARE(QDir(carpeta.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("DICTAGRO.sqlite")});
    }

    // Every subcommand checks that its output reached stdout.
    void salidaSinEspacio_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("evaluar") << QStringList{QStringLiteral("evaluar"), QStringLiteral("1")};
        QTest::newRow("traducir") << QStringList{QStringLiteral("traducir"), QStringLiteral("1")};
        QTest::newRow("interpretar") << QStringList{QStringLiteral("interpretar")};
        QTest::newRow("generar") << QStringList{QStringLiteral("generar"),
                                                QStringLiteral("--sugerida")};
        QTest::newRow("materias-primas") << QStringList{QStringLiteral("materias-primas")};
        QTest::newRow("ayuda") << QStringList{QStringLiteral("--help")};
    }
    void salidaSinEspacio() {
        QFETCH(QStringList, args);
        QProcess p;
        // Every write to /dev/full fails with ENOSPC. The CLI must notice it, exit 1 and say so on
        // stderr.
        p.setStandardOutputFile(QStringLiteral("/dev/full"));
        p.start(QStringLiteral(DICTAGRO_CLI), args);
        QVERIFY(p.waitForFinished(30000));
        const QByteArray err = p.readAllStandardError();
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(err.contains(
                     "dictagro-cli: no se pudo escribir la salida: no queda espacio en el disco."),
                 err.constData());
    }

    // The report replaces only a regular file or makes a new one: a pipe or a
    // folder at the path is refused and left as it was.
    void reporteSoloArchivos() {
        QTemporaryDir carpeta;
        const QString tuberia = carpeta.filePath(QStringLiteral("tuberia"));
        // A FIFO with no reader would block a writer at open. The CLI must refuse it by its type,
        // within the 30 s wait.
        QCOMPARE(::mkfifo(QFile::encodeName(tuberia).constData(), 0644), 0);
        const QString subcarpeta = carpeta.filePath(QStringLiteral("sub"));
        QVERIFY(QDir().mkdir(subcarpeta));
        // Each path is paired with the fragment of the reason expected for it.
        const std::pair<QString, QByteArray> casos[] = {
            {tuberia, "es una tubería o un socket, no un archivo"},
            {subcarpeta, "es una carpeta."}};
        for (const auto& [ruta, razon] : casos) {
            QProcess p;
            p.start(QStringLiteral(DICTAGRO_CLI),
                    {QStringLiteral("reporte"), QStringLiteral("--pdf"), ruta});
            QVERIFY(p.waitForFinished(30000));
            const QByteArray err = p.readAllStandardError();
            QCOMPARE(p.exitCode(), 2);
            QVERIFY2(err.contains(razon), err.constData());
        }
        struct stat st {};
        // After both runs the FIFO is still a FIFO, and the folder still exists and is empty, so
        // nothing was replaced or written inside.
        QCOMPARE(::stat(QFile::encodeName(tuberia).constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
        QVERIFY(QFileInfo(subcarpeta).isDir());
        QCOMPARE(QDir(subcarpeta).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }

    // What the user typed wrong, said in Spanish with what to do.
    void mensajes_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QByteArray>("mensaje");
        // The hint repeats the value with an upper-case E: 1e3 becomes 1E3, and 1.5e3 becomes
        // 1.5E3.
        QTest::newRow("lower-case exponent in an input")
            << QStringList{QStringLiteral("interpretar"),
                           QStringLiteral("cxceIntProduccion_FaHa=1e3")}
            << 2
            << QByteArray("no es un número: 1e3 (el exponente se escribe con E mayúscula: 1E3)");
        QTest::newRow("lower-case exponent in an option")
            << QStringList{QStringLiteral("generar"), QStringLiteral("--hasta"),
                           QStringLiteral("1.5e3")}
            << 2
            << QByteArray("--hasta no es un número: 1.5e3 (el exponente se escribe con E "
                          "mayúscula: 1.5E3)");
        // For "e" alone the message ends right after the value with a newline, so no exponent hint
        // follows.
        QTest::newRow("not a number at all")
            << QStringList{QStringLiteral("interpretar"),
                           QStringLiteral("cxceIntProduccion_FaHa=e")}
            << 2 << QByteArray("no es un número: e\n");
        // 300 levels is over the 256 allowed. traducir reports it as a syntax error with exit 1,
        // not 2.
        QTest::newRow("nesting deeper than 256")
            << QStringList{QStringLiteral("traducir"),
                           QString(300, u'(') + u'1' + QString(300, u')')}
            << 1
            << QByteArray("Syntax error: el texto anida más de 256 niveles de paréntesis o "
                          "llamadas; divídalo en partes más simples\n");
    }
    void mensajes() {
        QFETCH(QStringList, args);
        QFETCH(int, codigo);
        QFETCH(QByteArray, mensaje);
        QProcess p;
        p.start(QStringLiteral(DICTAGRO_CLI), args);
        QVERIFY(p.waitForFinished(30000));
        const QByteArray err = p.readAllStandardError();
        QCOMPARE(p.exitCode(), codigo);
        QVERIFY2(err.contains(mensaje), err.constData());
    }

    // A damaged coefficient table names the table and the row or cell; the
    // formulas are not computed from it.
    void coeficientesDanados_data() {
        QTest::addColumn<QString>("sentencia");
        QTest::addColumn<QByteArray>("mensaje");
        // Each row damages the table in its own way: emptied, text in a numeric cell, or a row
        // removed. The message names the table and the first cell that cannot be used.
        QTest::newRow("empty urea table")
            << QStringLiteral("delete from Formulas_UREA")
            << QByteArray("Formulas_UREA: falta el coeficiente de IdComponente 1, IdElemento 7.");
        QTest::newRow("text in Valor")
            << QStringLiteral("update Formulas_Nitrato set Valor = 'abc' where IdComponente = 2 "
                              "and IdElemento = 1")
            << QByteArray("(IdComponente 2, IdElemento 1): no se puede leer el valor «abc».");
        QTest::newRow("one row missing")
            << QStringLiteral("delete from Formulas_Nitrato where IdComponente = 12")
            << QByteArray(
                   "Formulas_Nitrato: falta el coeficiente de IdComponente 12, IdElemento 4.");
    }
    void coeficientesDanados() {
        QFETCH(QString, sentencia);
        QFETCH(QByteArray, mensaje);
        QTemporaryDir carpeta;
        const QString ruta = carpeta.filePath(QStringLiteral("DICTAGRO.sqlite"));
        QVERIFY(crearBaseEn(ruta));
        {
            // The inner block ends db and q before removeDatabase releases the connection name.
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("danar"));
            db.setDatabaseName(ruta);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY2(q.exec(sentencia), qPrintable(q.lastError().text()));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("danar"));
        // Both subcommands read the coefficients. Each must exit 2 without printing any CSV.
        for (const QString& sub : {QStringLiteral("generar"), QStringLiteral("materias-primas")}) {
            QProcess p;
            p.start(QStringLiteral(DICTAGRO_CLI), {sub, QStringLiteral("--base"), ruta});
            QVERIFY(p.waitForFinished(30000));
            const QByteArray err = p.readAllStandardError();
            QCOMPARE(p.exitCode(), 2);
            QVERIFY2(err.contains(mensaje), err.constData());
            QVERIFY(p.readAllStandardOutput().isEmpty());
        }
    }

    // A path that is not valid UTF-8 would become another file's name: it is
    // refused, and nothing is created under the mangled name.
    void rutasNoUtf8() {
        QTemporaryDir carpeta;
        // Bytes 0xFF and 0xFE never occur in valid UTF-8, so the name cannot be decoded. measure
        // passes them unchanged, where QProcess takes QString arguments.
        const std::string ruta =
            QFile::encodeName(carpeta.path()).toStdString() + "/\xff\xfe.sqlite";
        const std::vector<std::vector<std::string>> llamadas = {
            {"crear-base", ruta}, {"generar", "--base", ruta}, {"reporte", "--pdf", ruta}};
        for (const auto& args : llamadas) {
            // withStderr puts the message in m.out.
            const Measured m = measure(args, true);
            QVERIFY(m.exited);
            QCOMPARE(m.exitCode, 2);
            QVERIFY2(m.out.contains("no es texto válido en la codificación del sistema"),
                     m.out.constData());
            // The folder must stay empty after each call, so nothing was made under a changed
            // name.
            QCOMPARE(QDir(carpeta.path())
                         .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                     QStringList());
        }
    }
};

// Runs without a GUI application object, since these slots only start processes and use SQL.
QTEST_GUILESS_MAIN(TstCliLimites)
#include "tst_clilimites.moc"
