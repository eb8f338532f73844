/*
 * Tests the splash window and the free functions it uses: programaAlfa, the 85 increasing opacity
 * values of the fade-in, and premultiplicar, the truncating byte product applied to each channel
 * of the picture. The fade-in is followed step by step through the pasoFadeIn signal; the other
 * tests cover the window's looks, its closing by a key, by its three-second timer or by the end of
 * the event loop, and dragging it. A closed splash deletes itself, and the QPointer each test
 * holds turns null when it does; cleanup deletes any splash still among the top-level widgets.
 */
#include "app/SplashForm.h"

#include <QtTest>
#include <QtWidgets>

#include <vector>

using namespace std::chrono_literals;

namespace {

// A splash already faded in (quickly), guarded: it frees itself when it closes.
QPointer<TFormSplash> splashVisible() {
    // A 1 ms tick makes the fade-in end almost at once, leaving the splash fully opaque.
    QPointer<TFormSplash> s = new TFormSplash;
    s->fadeIn(1ms);
    return s;
}

// Reads the stored 32-bit value as it is, without the conversion pixel() may apply to a
// premultiplied format; the image must be 32-bit and x, y inside it.
QRgb crudo(const QImage& imagen, int x, int y) {
    return reinterpret_cast<const QRgb*>(imagen.constScanLine(y))[x];
}

} // namespace

class TstSplash : public QObject {
    Q_OBJECT

private slots:
    // Removes any splash a failing test left open, so the next test does not find it among the
    // top-level widgets.
    void cleanup() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TFormSplash*>(w)) delete w;
    }

    void programaAlfa() {
        const auto programa = ::programaAlfa();
        // Exactly 85 steps, the same count the fade-in test expects in ticks.
        QCOMPARE(programa.size(), std::size_t(85));
        // The values the description lists: steps of 8 at first, then of 7...
        const std::vector<int> inicio{8, 16, 24, 32, 39, 46, 53};
        for (std::size_t i = 0; i < inicio.size(); ++i)
            QCOMPARE(int(programa[i]), inicio[i]);
        // ...and at the end 221, 223, 225, 226, 227, ..., 254, 255 by ones.
        std::vector<int> final{221, 223, 225};
        for (int a = 226; a <= 255; ++a)
            final.push_back(a);
        const std::size_t desde = programa.size() - final.size();
        for (std::size_t i = 0; i < final.size(); ++i)
            QCOMPARE(int(programa[desde + i]), final[i]);
        // Strictly increasing from one step to the next, not only at the start and the end.
        for (std::size_t i = 1; i < programa.size(); ++i)
            QVERIFY2(programa[i] > programa[i - 1], qPrintable(QString::number(i)));
    }

    // Each expected value is alfa times color divided by 255, truncated: 200 x 200 / 255 = 156.86
    // gives 156, and 1 x 254 / 255 = 0.996 gives 0.
    void premultiplicar_data() {
        QTest::addColumn<int>("alfa");
        QTest::addColumn<int>("color");
        QTest::addColumn<int>("esperado");
        QTest::newRow("alfa 0 borra el color") << 0 << 200 << 0;
        QTest::newRow("alfa 255 lo conserva") << 255 << 200 << 200;
        QTest::newRow("color 0") << 200 << 0 << 0;
        QTest::newRow("ambos 255") << 255 << 255 << 255;
        QTest::newRow("128 x 255") << 128 << 255 << 128;
        QTest::newRow("128 x 100 = 50.2 trunca") << 128 << 100 << 50;
        QTest::newRow("128 x 3 = 1.51 trunca, no redondea") << 128 << 3 << 1;
        QTest::newRow("200 x 200 = 156.9 trunca, no redondea") << 200 << 200 << 156;
        QTest::newRow("254 x 254 = 253.004") << 254 << 254 << 253;
        QTest::newRow("1 x 254 = 0.996 trunca a 0") << 1 << 254 << 0;
        QTest::newRow("254 x 255") << 254 << 255 << 254;
    }
    void premultiplicar() {
        QFETCH(int, alfa);
        QFETCH(int, color);
        QFETCH(int, esperado);
        QCOMPARE(int(::premultiplicar(std::uint8_t(alfa), std::uint8_t(color))), esperado);
    }

    // Only pairs with c below a are compared, since each pair covers its mirror; a mismatch names
    // the pair as T[a][c].
    void premultiplicarEsSimetrica() {
        for (int a = 0; a < 256; ++a)
            for (int c = 0; c < a; ++c)
                if (::premultiplicar(std::uint8_t(a), std::uint8_t(c)) !=
                    ::premultiplicar(std::uint8_t(c), std::uint8_t(a)))
                    QFAIL(qPrintable(QStringLiteral("T[%1][%2]").arg(a).arg(c)));
    }

    void premultiplicarImagen() {
        // Three pixels: half-opaque (blue 3 x 128 / 255 = 1.51 truncated to 1), fully transparent
        // (every channel cleared), and opaque (kept as it is).
        QImage imagen(3, 1, QImage::Format_ARGB32);
        imagen.setPixel(0, 0, qRgba(255, 100, 3, 128));
        imagen.setPixel(1, 0, qRgba(255, 255, 255, 0));
        imagen.setPixel(2, 0, qRgba(10, 20, 30, 255));

        const QImage p = ::premultiplicarImagen(imagen);
        QCOMPARE(p.format(), QImage::Format_ARGB32_Premultiplied);
        // Truncated through the table; Qt's own conversion would give 2 for blue.
        QCOMPARE(crudo(p, 0, 0), qRgba(128, 50, 1, 128));
        QCOMPARE(crudo(p, 1, 0), qRgba(0, 0, 0, 0));
        QCOMPARE(crudo(p, 2, 0), qRgba(10, 20, 30, 255));

        // An image with no alpha channel yields a null image instead of a converted copy.
        QImage sinAlfa(2, 2, QImage::Format_RGB32);
        sinAlfa.fill(Qt::red);
        QVERIFY(::premultiplicarImagen(sinAlfa).isNull());
    }

    void recursoConAlfa() {
        // The picture comes from the ":/SPLASH" resource and must be 32-bit with an alpha channel.
        const QImage original(QStringLiteral(":/SPLASH"));
        QVERIFY(!original.isNull());
        QVERIFY(original.hasAlphaChannel());
        QCOMPARE(original.depth(), 32);
        const QImage argb = original.convertToFormat(QImage::Format_ARGB32);
        // A shaped picture: clear corners, an opaque middle, soft edges between.
        QCOMPARE(qAlpha(argb.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(argb.pixel(argb.width() - 1, argb.height() - 1)), 0);
        QCOMPARE(qAlpha(argb.pixel(argb.width() / 2, argb.height() / 2)), 255);
        // The search stops at the first partly transparent pixel; one is enough to prove soft
        // edges exist.
        bool parcial = false;
        for (int y = 0; y < argb.height() && !parcial; ++y)
            for (int x = 0; x < argb.width() && !parcial; ++x)
                parcial = qAlpha(argb.pixel(x, y)) > 0 && qAlpha(argb.pixel(x, y)) < 255;
        QVERIFY(parcial);

        // The splash draws exactly the table's premultiplication of it.
        TFormSplash splash;
        // The splash otherwise deletes itself when it closes, which must not happen to an object
        // on the stack.
        splash.setAttribute(Qt::WA_DeleteOnClose, false);
        // The drawn image and the window must both have the picture's size; each pixel is then
        // compared raw with every colour channel premultiplied by that pixel's alpha, and alpha
        // kept.
        const QImage& dibujada = splash.imagen();
        QCOMPARE(dibujada.size(), argb.size());
        QCOMPARE(splash.size(), argb.size());
        for (int y = 0; y < argb.height(); ++y)
            for (int x = 0; x < argb.width(); ++x) {
                const QRgb o = argb.pixel(x, y);
                const auto a = std::uint8_t(qAlpha(o));
                const QRgb esperado = qRgba(::premultiplicar(a, std::uint8_t(qRed(o))),
                                            ::premultiplicar(a, std::uint8_t(qGreen(o))),
                                            ::premultiplicar(a, std::uint8_t(qBlue(o))), a);
                if (crudo(dibujada, x, y) != esperado)
                    QFAIL(qPrintable(QStringLiteral("píxel %1,%2").arg(x).arg(y)));
            }
    }

    void fadeInSigueElProgramaUnPasoPorTick() {
        QPointer<TFormSplash> s = new TFormSplash;
        QList<int> alfas;
        QList<qint64> ticks;
        // Emitted once per step with its alpha and tick; the checks inside run while the fade is
        // still going.
        connect(s, &TFormSplash::pasoFadeIn, this, [&](int alfa, qint64 tick) {
            alfas.push_back(alfa);
            ticks.push_back(tick);
            // Each step is on screen before the next.
            QVERIFY(s->isVisible());
            QCOMPARE(s->alfa(), alfa);
        });
        QElapsedTimer reloj;
        reloj.start();
        // fadeIn with the default tick returns only after all steps, so its duration is measured
        // around the call.
        s->fadeIn();
        const qint64 duracion = reloj.elapsed();

        const auto programa = ::programaAlfa();
        QCOMPARE(alfas, QList<int>(programa.begin(), programa.end()));
        for (qsizetype i = 1; i < ticks.size(); ++i)
            QVERIFY2(ticks[i] > ticks[i - 1], qPrintable(QString::number(i)));
        // 85 steps on 85 different ticks: at least 84 ticks long.
        QVERIFY2(duracion >= 84 * TFormSplash::kTick.count(),
                 qPrintable(QString::number(duracion)));
        QCOMPARE(s->alfa(), 255);
        // Once fully opaque, the three-second closing timer is running.
        QVERIFY(s->TimerSplash->isActive());
    }

    void presentacion() {
        QPointer<TFormSplash> s = new TFormSplash;
        // The closing timer is not started by construction, only once the fade-in has ended.
        QVERIFY(!s->TimerSplash->isActive());
        QCOMPARE(s->TimerSplash->interval(), 3000);
        s->fadeIn(1ms);
        QCOMPARE(s->windowTitle(), QStringLiteral("Splash!"));
        QVERIFY(s->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(s->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(s->testAttribute(Qt::WA_TranslucentBackground));
        const QPoint centro = s->screen()->availableGeometry().center();
        // The window's centre must lie within 2 pixels, counted as a Manhattan distance, of the
        // screen's available centre.
        QVERIFY((s->frameGeometry().center() - centro).manhattanLength() <= 2);
    }

    void teclaCierra_data() {
        QTest::addColumn<int>("tecla");
        QTest::newRow("Esc") << int(Qt::Key_Escape);
        QTest::newRow("Intro") << int(Qt::Key_Return);
        QTest::newRow("espacio") << int(Qt::Key_Space);
        QTest::newRow("letra") << int(Qt::Key_D);
        QTest::newRow("F1") << int(Qt::Key_F1);
    }
    // Any key closes the splash, letters and function keys included.
    void teclaCierra() {
        QFETCH(int, tecla);
        QPointer<TFormSplash> s = splashVisible();
        QVERIFY(s->isVisible());
        QTest::keyClick(s, Qt::Key(tecla));
        QVERIFY(!s || !s->isVisible());
        // Deletion on close is deferred to the event loop, so QTRY_VERIFY keeps processing events
        // until the pointer turns null.
        QTRY_VERIFY(s.isNull()); // and frees itself
    }

    void temporizadorCierraALosTresSegundos() {
        QPointer<TFormSplash> s = splashVisible();
        // Still shown at 2.5 s; the 3000 ms timer closes it afterwards, with up to 5 s allowed for
        // it.
        QTest::qWait(2500);
        QVERIFY(s && s->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(s.isNull(), 5000);
    }

    void arrastrarLaMueve() {
        QPointer<TFormSplash> s = splashVisible();
        const QPoint antes = s->pos();
        // Pressing at (20, 20) and moving to (70, 50) moves the window by the pointer's offset,
        // (50, 30).
        QTest::mousePress(s, Qt::LeftButton, {}, QPoint(20, 20));
        QTest::mouseMove(s, QPoint(70, 50));
        QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(70, 50));
        QCOMPARE(s->pos(), antes + QPoint(50, 30));
        // Moving with no button held leaves it where it is.
        QTest::mouseMove(s, QPoint(5, 5));
        QCOMPARE(s->pos(), antes + QPoint(50, 30));
        QVERIFY(s->isVisible()); // a click does not close it
    }

    // mostrarSplash returns a splash already fully opaque; quitting the loop at once, long before
    // the three-second timer, must still leave it deleted when exec returns.
    void mostrarSplashLaDejaOpacaYLaLiberaAlSalir() {
        QPointer<TFormSplash> s = mostrarSplash();
        QVERIFY(s);
        QVERIFY(s->isVisible());
        QCOMPARE(s->alfa(), 255);
        // The loop ends before the timer fires: the splash goes with it.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
        QVERIFY(s.isNull());
    }
};

// QTEST_MAIN makes the QApplication the splash windows need.
QTEST_MAIN(TstSplash)
#include "tst_splash.moc"
