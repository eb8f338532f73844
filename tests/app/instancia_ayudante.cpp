// A stand-in for the program's start, for tst_checkprevious: the single-instance
// check first, then a window. It says on standard output what happened, one line
// each: "primera" (it runs, its window is up and minimised), "segunda
// ventanas=N" (refused, with the number of windows it had), "error TEXT", and
// "traer minimizada=0|1" for each request to come forward. It ends when its
// standard input receives anything or closes.

#include "app/CheckPrevious.h"
#include "common/AlFrente.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <QWidget>

#include <unistd.h>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTextStream salida(stdout);

    TCheckPrevious check;
    if (check.otraInstancia()) {
        if (!check.errorInicio().isEmpty()) {
            salida << "error " << check.errorInicio() << Qt::endl;
            return 1;
        }
        salida << "segunda ventanas=" << QApplication::topLevelWidgets().size() << Qt::endl;
        return 0;
    }

    QWidget ventana;
    ventana.setWindowTitle(QStringLiteral("Ayudante"));
    ventana.showMinimized();
    QObject::connect(&check, &TCheckPrevious::traerAlFrente, &ventana, [&] {
        traerVentanaAlFrente(&ventana);
        salida << "traer minimizada=" << int(ventana.isMinimized()) << Qt::endl;
    });

    QSocketNotifier entrada(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&entrada, &QSocketNotifier::activated, &app, [&] {
        entrada.setEnabled(false);
        char c;
        [[maybe_unused]] const auto leidos = ::read(STDIN_FILENO, &c, 1);
        QApplication::quit();
    });

    salida << "primera" << Qt::endl;
    return QApplication::exec();
}
