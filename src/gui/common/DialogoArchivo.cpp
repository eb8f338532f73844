/*
 * Picks paths for saving, opening and choosing a folder through Qt's non-native file dialog,
 * unless an installed chooser answers the request instead. Opening a saved file works the same
 * way: an installed opener is used if there is one, and otherwise the desktop's associated
 * program. Both hooks live in function-local statics. The install functions swap a hook in and
 * hand back the previous one, so a caller can put it back afterwards. A request's
 * "description|pattern" filter is turned into Qt's notation. A bare proposed name is placed in the
 * documents folder. Save paths get the default extension when the chosen name has none.
 */
#include "common/DialogoArchivo.h"

#include "common/Mensajes.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <utility>

namespace DialogoArchivo {

namespace {

Elector& elector() {
    // A function-local static exists from its first use, whatever the start-up order. While it is
    // empty, the real dialog is used.
    static Elector e;
    return e;
}

Abridor& abridor() {
    static Abridor a;
    return a;
}

// "Descripción|*.ext" in the old notation becomes Qt's "Descripción (*.ext)".
QString filtroQt(const QString& filtro) {
    // Only the first bar splits the text, so "Excel|*.xlsx" becomes "Excel (*.xlsx)". A filter
    // without a bar is passed through unchanged.
    const qsizetype barra = filtro.indexOf(QLatin1Char('|'));
    if (barra < 0) return filtro;
    return filtro.left(barra) + QStringLiteral(" (") + filtro.mid(barra + 1) + QLatin1Char(')');
}

// A bare proposed name opens the chooser in the user's documents folder (or
// home), as desktop programs do, rather than wherever the program started.
QString enDocumentos(const QString& nombre) {
    // Empty and absolute names are returned as they are. Only a relative name such as
    // "Interpretacion" becomes "<documents>/Interpretacion".
    if (nombre.isEmpty() || !QFileInfo(nombre).isRelative()) return nombre;
    QString carpeta = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The home folder is used when no documents location is reported or when it is not an existing
    // folder.
    if (carpeta.isEmpty() || !QFileInfo(carpeta).isDir()) carpeta = QDir::homePath();
    return QDir(carpeta).filePath(nombre);
}

} // namespace

Elector instalarElector(Elector e) {
    // std::exchange returns the old hook, so a test can reinstall it when it is done.
    return std::exchange(elector(), std::move(e));
}

Abridor instalarAbridor(Abridor a) {
    return std::exchange(abridor(), std::move(a));
}

bool abrirConAplicacion(const QString& ruta) {
    // An installed opener replaces the desktop completely, and its answer is returned as it is.
    if (const Abridor& a = abridor()) return a(ruta);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(ruta));
}

void abrirArchivoGuardado(const QString& ruta) {
    if (abrirConAplicacion(ruta)) return;
    // The export itself succeeded: say so, and where, before what failed.
    MensajeInformacion(QStringLiteral("El archivo se guardó en %1.\n\nNo se pudo abrir: no hay un "
                                      "programa asociado a este tipo de archivo, o no respondió.")
                           .arg(QDir::toNativeSeparators(ruta)));
}

QString conExtension(const QString& ruta, const QString& extension) {
    // The suffix check looks only at the file name. "informe" with "xlsx" gives "informe.xlsx".
    // "informe.old" is left unchanged, and an empty path from a cancelled dialog stays empty.
    if (ruta.isEmpty() || extension.isEmpty() || !QFileInfo(ruta).suffix().isEmpty()) return ruta;
    return ruta + QLatin1Char('.') + extension;
}

QString elegirArchivoGuardar(QWidget* padre, const Pedido& pedido) {
    QString ruta;
    if (const Elector& e = elector()) {
        ruta = e(pedido);
    } else {
        QFileDialog dialogo(padre, pedido.titulo, enDocumentos(pedido.nombrePropuesto),
                            filtroQt(pedido.filtro));
        dialogo.setAcceptMode(QFileDialog::AcceptSave);
        dialogo.setDefaultSuffix(pedido.extensionDefecto);
        dialogo.setOption(QFileDialog::DontUseNativeDialog);
        // The selection is checked for emptiness before its first element is taken.
        if (dialogo.exec() == QDialog::Accepted && !dialogo.selectedFiles().isEmpty())
            ruta = dialogo.selectedFiles().constFirst();
    }
    // This runs after both branches, so a hook's answer also gets the extension.
    return conExtension(ruta, pedido.extensionDefecto);
}

QString elegirArchivoAbrir(QWidget* padre, const Pedido& pedido) {
    if (const Elector& e = elector()) return e(pedido);
    QFileDialog dialogo(padre, pedido.titulo, enDocumentos(pedido.nombrePropuesto),
                        filtroQt(pedido.filtro));
    dialogo.setAcceptMode(QFileDialog::AcceptOpen);
    dialogo.setFileMode(QFileDialog::ExistingFile);
    dialogo.setOption(QFileDialog::DontUseNativeDialog);
    if (dialogo.exec() == QDialog::Accepted && !dialogo.selectedFiles().isEmpty())
        return dialogo.selectedFiles().constFirst();
    return {};
}

QString elegirCarpeta(QWidget* padre, const Pedido& pedido) {
    if (const Elector& e = elector()) return e(pedido);
    QFileDialog dialogo(padre, pedido.titulo, enDocumentos(pedido.nombrePropuesto));
    dialogo.setFileMode(QFileDialog::Directory);
    // No filter is passed for folders.
    dialogo.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::ShowDirsOnly);
    if (dialogo.exec() == QDialog::Accepted && !dialogo.selectedFiles().isEmpty())
        return dialogo.selectedFiles().constFirst();
    return {};
}

} // namespace DialogoArchivo
