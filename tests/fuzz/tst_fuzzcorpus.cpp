// Replays every input the fuzzer was seeded with or kept (fuzz/seeds, fuzz/corpus)
// through the same driver as the fuzz target: no exception may escape, the
// evaluator's reuse promises must hold, and no text may take more than a second
// under the instruction budget.

#include "EvaluatorDriver.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <chrono>
#include <exception>
#include <string>

class TstFuzzCorpus : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void replay_data();
    void replay();
    void cleanupTestCase();

private:
    QDir source_;
    QStringList files_; // relative to source_
    // One instance for every file, as in the fuzzer: state left by one text must
    // not change the next one's result.
    evaluatorfuzz::EvaluatorDriver driver_;
    double slowestSeconds_ = 0;
    QString slowest_;
};

void TstFuzzCorpus::initTestCase() {
    const QString root = qEnvironmentVariable("DICTAGRO_SOURCE_DIR");
    QVERIFY2(!root.isEmpty(), "DICTAGRO_SOURCE_DIR is not set");
    source_ = QDir(root);
    for (const QString& sub : {QStringLiteral("fuzz/seeds"), QStringLiteral("fuzz/corpus")}) {
        const QDir dir(source_.filePath(sub));
        QVERIFY2(dir.exists(), qPrintable(dir.path() + QStringLiteral(" is missing")));
        const QStringList names = dir.entryList(QDir::Files, QDir::Name);
        QVERIFY2(!names.isEmpty(), qPrintable(dir.path() + QStringLiteral(" is empty")));
        for (const QString& name : names)
            files_ << sub + QLatin1Char('/') + name;
    }
}

void TstFuzzCorpus::replay_data() {
    QTest::addColumn<QString>("file");
    for (const QString& f : files_)
        QTest::newRow(qPrintable(f)) << f;
}

void TstFuzzCorpus::replay() {
    QFETCH(QString, file);
    QFile in(source_.filePath(file));
    QVERIFY2(in.open(QIODevice::ReadOnly), qPrintable(in.errorString()));
    const QByteArray bytes = in.readAll();

    std::string problem;
    const auto start = std::chrono::steady_clock::now();
    try {
        problem = driver_.run(reinterpret_cast<const uint8_t*>(bytes.constData()),
                              static_cast<size_t>(bytes.size()));
    } catch (const std::exception& e) {
        QFAIL(qPrintable(QStringLiteral("escaped: ") + QString::fromUtf8(e.what())));
    } catch (...) {
        QFAIL("a non-standard exception escaped");
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    QVERIFY2(problem.empty(), problem.c_str());
    if (seconds > slowestSeconds_) {
        slowestSeconds_ = seconds;
        slowest_ = file;
    }
    QVERIFY2(seconds <= 1.0, qPrintable(QStringLiteral("took %1 s").arg(seconds)));
}

void TstFuzzCorpus::cleanupTestCase() {
    qInfo("%lld files, slowest %s: %.3f s", static_cast<long long>(files_.size()),
          qPrintable(slowest_), slowestSeconds_);
}

QTEST_GUILESS_MAIN(TstFuzzCorpus)
#include "tst_fuzzcorpus.moc"
