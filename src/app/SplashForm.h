#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <array>
#include <chrono>
#include <cstdint>

class QTimer;

// The constant alpha of each step of the fade-in: from 0, each step adds
// (255 - alpha) div 32 + 1, so the steps shrink from 8 to 1 and the last one
// lands on 255.
std::array<std::uint8_t, 85> programaAlfa();

// (a x c) div 255, truncated, read from a table built once.
std::uint8_t premultiplicar(std::uint8_t a, std::uint8_t c);

// The image with every colour byte replaced by Premultiplicar(alpha, byte), as
// Format_ARGB32_Premultiplied. A null image when it has no alpha channel.
QImage premultiplicarImagen(const QImage& imagen);

// The start-up splash: the picture "SPLASH" of the resources, with its own
// alpha, faded in over whatever lies behind it. Closes and frees itself when
// TimerSplash fires or a key is pressed; dragging it anywhere moves it.
class TFormSplash : public QWidget {
    Q_OBJECT

public:
    // One step of the fade per change of this tick. The fade lasts 85 ticks,
    // about 1.4 s: the length it was drawn for, on clocks of any resolution.
    static constexpr std::chrono::milliseconds kTick{16};

    explicit TFormSplash(QWidget* parent = nullptr);

    // Shows the splash centred on the screen and returns when it is fully
    // opaque; then starts TimerSplash. Input waits until it returns. Shows
    // nothing when the picture is unusable.
    void fadeIn(std::chrono::milliseconds tick = kTick);

    int alfa() const { return alfa_; }
    // The picture as drawn: premultiplied, null when the resource was unusable.
    const QImage& imagen() const { return imagen_; }

    QTimer* TimerSplash = nullptr;

signals:
    // Each step of the fade-in once drawn, with the tick count it was drawn on.
    void pasoFadeIn(int alfa, qint64 tick);

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QImage imagen_;
    int alfa_ = 0;
    bool arrastrando_ = false;
    QPoint agarre_; // where the mouse holds the window, from its top-left corner
};

// The entry sequence's splash: creates it, fades it in and returns it opaque
// (nullptr when there is nothing to show). It frees itself; one still open when
// the event loop ends is freed then.
TFormSplash* mostrarSplash();
