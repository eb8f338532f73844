/*
 * Shows a frameless, always-on-top splash image that fades in and then closes itself.
 * premultiplicarImagen turns the image's straight alpha into premultiplied colours through a
 * lookup table. fadeIn blocks the caller while it paints the 85 opacities of programaAlfa, one per
 * tick, and only then starts the 3-second timer whose timeout closes the window, which
 * WA_DeleteOnClose then deletes. A key press closes it early, and a left-button press drags it.
 */
#include "app/SplashForm.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QtDebug>

#include <algorithm>

namespace {

// From 0 the rule adds 255/32+1 = 8, then 247/32+1 = 8 (alfa 16), with steps shrinking toward 1
// near 255; -1 would mean alfa overshot 255.
constexpr int pasosDelFadeIn() {
    int alfa = 0;
    int pasos = 0;
    while (alfa < 255) {
        alfa += (255 - alfa) / 32 + 1;
        ++pasos;
    }
    return alfa == 255 ? pasos : -1;
}
static_assert(pasosDelFadeIn() == 85, "the fade-in must end exactly on 255 after 85 steps");

// Same rule as pasosDelFadeIn, keeping alfa after each step: 8, 16, … 255, so the array's size
// must equal the asserted count.
constexpr std::array<std::uint8_t, 85> construirPrograma() {
    std::array<std::uint8_t, 85> programa{};
    int alfa = 0;
    for (auto& paso : programa) {
        alfa += (255 - alfa) / 32 + 1;
        paso = static_cast<std::uint8_t>(alfa);
    }
    return programa;
}

using Tabla = std::array<std::array<std::uint8_t, 256>, 256>;

// Row a, column c holds a*c/255 truncated: a=128, c=100 gives 50, a=255 keeps c, a=0 gives 0.
constexpr Tabla construirTabla() {
    Tabla t{};
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c)
            t[a][c] = static_cast<std::uint8_t>(a * c / 255);
    return t;
}

constexpr Tabla kTabla = construirTabla();

} // namespace

std::array<std::uint8_t, 85> programaAlfa() {
    return construirPrograma();
}

std::uint8_t premultiplicar(std::uint8_t a, std::uint8_t c) {
    return kTabla[a][c];
}

// A source without an alpha channel gives a null image, which the constructor and mostrarSplash
// take as no splash.
QImage premultiplicarImagen(const QImage& imagen) {
    if (!imagen.hasAlphaChannel()) return {};
    QImage salida = imagen.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < salida.height(); ++y) {
        auto* fila = reinterpret_cast<QRgb*>(salida.scanLine(y));
        for (int x = 0; x < salida.width(); ++x) {
            const QRgb p = fila[x];
            const auto& t = kTabla[qAlpha(p)];
            fila[x] = qRgba(t[qRed(p)], t[qGreen(p)], t[qBlue(p)], qAlpha(p));
        }
    }
    // Same bytes, now read as premultiplied: Qt's own conversion rounds where
    // the table truncates.
    salida.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    return salida;
}

TFormSplash::TFormSplash(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("FormSplash"));
    setWindowTitle(QStringLiteral("Splash!"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);

    TimerSplash = new QTimer(this);
    TimerSplash->setObjectName(QStringLiteral("TimerSplash"));
    TimerSplash->setInterval(3000);
    TimerSplash->setSingleShot(true);
    connect(TimerSplash, &QTimer::timeout, this, &QWidget::close);

    const QImage original(QStringLiteral(":/SPLASH"));
    imagen_ = premultiplicarImagen(original);
    if (imagen_.isNull()) {
        // Only a wrong build can get here; the program goes on without a splash.
        qWarning("SplashForm: Wrong bitmap format - must be 32 bits/pixel");
        return;
    }
    setFixedSize(imagen_.size());
}

void TFormSplash::fadeIn(std::chrono::milliseconds tick) {
    if (imagen_.isNull()) return;
    // At least 1 ms, so the tick divisions below never divide by zero.
    const qint64 ms = std::max<qint64>(1, tick.count());

    const QScreen* pantalla = screen() ? screen() : QGuiApplication::primaryScreen();
    if (pantalla) move(pantalla->availableGeometry().center() - rect().center());
    alfa_ = 0;
    show();
    activateWindow();

    QElapsedTimer reloj;
    reloj.start();
    qint64 anterior = -1;
    for (const std::uint8_t alfa : programaAlfa()) {
        // ahora is the current tick's index; the inner loop sleeps at most 10 ms at a time, never
        // past the next tick boundary, until the index changes, so no two steps share a tick.
        qint64 ahora = reloj.elapsed() / ms;
        while (ahora == anterior) {
            QThread::msleep(
                static_cast<unsigned long>(std::min<qint64>(10, ms - reloj.elapsed() % ms)));
            ahora = reloj.elapsed() / ms;
        }
        anterior = ahora;
        alfa_ = alfa;
        repaint();
        // Lets the window system show the step; keys and clicks wait until the
        // fade has ended.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        emit pasoFadeIn(alfa_, ahora);
    }
    TimerSplash->start();
}

void TFormSplash::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Source mode first clears the translucent window to transparent, so a lower opacity's pixels
    // do not stay under the next one.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setOpacity(alfa_ / 255.0);
    p.drawImage(0, 0, imagen_);
}

void TFormSplash::keyPressEvent(QKeyEvent*) {
    close();
}

void TFormSplash::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // The window manager moves it where it can; elsewhere it follows the mouse.
    if (QWindow* w = windowHandle(); w && w->startSystemMove()) return;
    arrastrando_ = true;
    agarre_ = e->globalPosition().toPoint() - pos();
}

void TFormSplash::mouseMoveEvent(QMouseEvent* e) {
    if (arrastrando_ && (e->buttons() & Qt::LeftButton))
        move(e->globalPosition().toPoint() - agarre_);
}

void TFormSplash::mouseReleaseEvent(QMouseEvent*) {
    arrastrando_ = false;
}

// Gives nullptr, with nothing shown, when the image could not be prepared.
TFormSplash* mostrarSplash() {
    auto* splash = new TFormSplash;
    if (splash->imagen().isNull()) {
        delete splash;
        return nullptr;
    }
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, splash, &QObject::deleteLater);
    // Returns only after the whole fade has been shown.
    splash->fadeIn();
    return splash;
}
