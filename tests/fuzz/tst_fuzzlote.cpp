// Replays every file the reader's fuzzer was seeded with or kept
// (fuzz/seeds_lote, fuzz/corpus_lote) through the same driver as the fuzz
// target: no broken promise, and no file may take more than a second.

#include "LoteDriver.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <chrono>

class TstFuzzLote : public QObject {
    Q_OBJECT

private slots:
    void replay_data() {
        QTest::addColumn<QString>("file");
        const QDir root(qEnvironmentVariable("DICTAGRO_SOURCE_DIR"));
        int seeds = 0;
        for (const QString& sub :
             {QStringLiteral("fuzz/seeds_lote"), QStringLiteral("fuzz/corpus_lote")}) {
            const QDir dir(root.filePath(sub));
            for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
                QTest::newRow(qPrintable(sub + QLatin1Char('/') + name)) << dir.filePath(name);
                seeds += sub.contains(QStringLiteral("seeds"));
            }
        }
        QVERIFY2(seeds > 0, "fuzz/seeds_lote is empty or missing");
    }
    void replay() {
        QFETCH(QString, file);
        QFile in(file);
        QVERIFY2(in.open(QIODevice::ReadOnly), qPrintable(in.errorString()));
        const QByteArray bytes = in.readAll();
        const auto start = std::chrono::steady_clock::now();
        const std::string problem = lotefuzz::run(
            reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        QVERIFY2(problem.empty(), problem.c_str());
        QVERIFY2(seconds <= 1.0, qPrintable(QStringLiteral("took %1 s").arg(seconds)));
    }
};

QTEST_GUILESS_MAIN(TstFuzzLote)
#include "tst_fuzzlote.moc"
