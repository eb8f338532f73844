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
QString filtroQt(const QString& filtro) {
    const qsizetype barra = filtro.indexOf(QLatin1Char('|'));
    if (barra < 0) return filtro;
    return filtro.left(barra) + QStringLiteral(" (") + filtro.mid(barra + 1) + QLatin1Char(')');
}

} // namespace

Elector instalarElector(Elector e) {
    return std::exchange(elector(), std::move(e));
}

Abridor instalarAbridor(Abridor a) {
    return std::exchange(abridor(), std::move(a));
}

bool abrirConAplicacion(const QString& ruta) {
    if (const Abridor& a = abridor()) return a(ruta);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(ruta));
}

QString conExtension(const QString& ruta, const QString& extension) {
    if (ruta.isEmpty() || extension.isEmpty() || !QFileInfo(ruta).suffix().isEmpty()) return ruta;
    return ruta + QLatin1Char('.') + extension;
}

QString elegirArchivoGuardar(QWidget* padre, const Pedido& pedido) {
    QString ruta;
    if (const Elector& e = elector()) {
        ruta = e(pedido);
    } else {
        QFileDialog dialogo(padre, pedido.titulo, pedido.nombrePropuesto, filtroQt(pedido.filtro));
        dialogo.setAcceptMode(QFileDialog::AcceptSave);
        dialogo.setDefaultSuffix(pedido.extensionDefecto);
        dialogo.setOption(QFileDialog::DontUseNativeDialog);
        if (dialogo.exec() == QDialog::Accepted && !dialogo.selectedFiles().isEmpty())
            ruta = dialogo.selectedFiles().constFirst();
    }
    return conExtension(ruta, pedido.extensionDefecto);
}

} // namespace DialogoArchivo
