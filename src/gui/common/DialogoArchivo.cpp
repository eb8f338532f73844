#include "common/DialogoArchivo.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

#include <utility>

namespace DialogoArchivo {

namespace {

Elector& elector() {
    static Elector e;
    return e;
}

Abridor& abridor() {
    static Abridor a;
    return a;
}

// "Descripción|*.ext" in the old notation becomes Qt's "Descripción (*.ext)".
QString FiltroQt(const QString& filtro) {
    const qsizetype barra = filtro.indexOf(QLatin1Char('|'));
    if (barra < 0) return filtro;
    return filtro.left(barra) + QStringLiteral(" (") + filtro.mid(barra + 1) + QLatin1Char(')');
}

} // namespace

Elector InstalarElector(Elector e) {
    return std::exchange(elector(), std::move(e));
}

Abridor InstalarAbridor(Abridor a) {
    return std::exchange(abridor(), std::move(a));
}

bool AbrirConAplicacion(const QString& ruta) {
    if (const Abridor& a = abridor()) return a(ruta);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(ruta));
}

QString ConExtension(const QString& ruta, const QString& extension) {
    if (ruta.isEmpty() || extension.isEmpty() || !QFileInfo(ruta).suffix().isEmpty()) return ruta;
    return ruta + QLatin1Char('.') + extension;
}

QString ElegirArchivoGuardar(QWidget* padre, const Pedido& pedido) {
    QString ruta;
    if (const Elector& e = elector()) {
        ruta = e(pedido);
    } else {
        QFileDialog dialogo(padre, pedido.titulo, pedido.nombrePropuesto, FiltroQt(pedido.filtro));
        dialogo.setAcceptMode(QFileDialog::AcceptSave);
        dialogo.setDefaultSuffix(pedido.extensionDefecto);
        dialogo.setOption(QFileDialog::DontUseNativeDialog);
        if (dialogo.exec() == QDialog::Accepted && !dialogo.selectedFiles().isEmpty())
            ruta = dialogo.selectedFiles().constFirst();
    }
    return ConExtension(ruta, pedido.extensionDefecto);
}

} // namespace DialogoArchivo
