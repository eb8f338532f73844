#include "app/CheckPrevious.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QtDebug>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// The one request a later start sends; anything else on the socket is ignored.
constexpr char kPeticion[] = "traer\n";

// How long a later start keeps trying to reach an instance that holds the lock
// but is not listening yet (it is between taking the lock and listening).
constexpr int kEsperaServidorMs = 3000;

// The same path gives the same key; the user is part of it, so two users of one
// installation do not lock each other out.
QString clave(const QString& ruta) {
    const QFileInfo info(ruta);
    const QString canonica = info.canonicalFilePath();
    QByteArray datos = (canonica.isEmpty() ? info.absoluteFilePath() : canonica).toUtf8();
    datos += '\n';
#ifdef Q_OS_UNIX
    datos += QByteArray::number(static_cast<qulonglong>(::getuid()));
#else
    datos += QDir::homePath().toUtf8();
#endif
    // 32 hex digits keep the socket's path well inside the 108 bytes Linux allows.
    return QString::fromLatin1(
        QCryptographicHash::hash(datos, QCryptographicHash::Sha256).toHex().left(32));
}

QString motivo(QLockFile::LockError e) {
    switch (e) {
    case QLockFile::PermissionError:
        return QStringLiteral("permiso denegado");
    case QLockFile::UnknownError:
    default:
        return QStringLiteral("error desconocido");
    }
}

} // namespace

TCheckPrevious::TCheckPrevious(const QString& rutaEjecutable, QObject* parent)
    : QObject(parent),
      ruta_(rutaEjecutable.isEmpty() ? QCoreApplication::applicationFilePath() : rutaEjecutable) {}

TCheckPrevious::~TCheckPrevious() {
    // The server goes first: a start that takes the lock next must not find a
    // listener that is about to vanish.
    delete servidor_;
    servidor_ = nullptr;
    bloqueo_.reset();
}

QString TCheckPrevious::nombreServidor(const QString& rutaEjecutable) {
    return QStringLiteral("dictagro-") + clave(rutaEjecutable);
}

QString TCheckPrevious::archivoBloqueo(const QString& rutaEjecutable) {
    return QDir(QDir::tempPath())
        .filePath(nombreServidor(rutaEjecutable) + QStringLiteral(".lock"));
}

bool TCheckPrevious::otraInstancia() {
    if (!resultado_) resultado_ = comprobar();
    return *resultado_;
}

bool TCheckPrevious::comprobar() {
    bloqueo_ = std::make_unique<QLockFile>(archivoBloqueo(ruta_));
    // Only a dead owner makes the lock stale; by age it would be taken from an
    // instance that has simply been running for a while.
    bloqueo_->setStaleLockTime(0);

    const QDeadlineTimer plazo(kEsperaServidorMs);
    for (;;) {
        if (tomarBloqueo()) {
            escuchar();
            return false;
        }
        if (!error_.isEmpty()) return true;
        if (pedirQueVengaAlFrente()) return true;
        // The owner is alive but does not answer: it is still starting, or it is
        // ending and the lock is about to be free; try both again for a while.
        if (plazo.hasExpired()) return true;
        QThread::msleep(50);
    }
}

bool TCheckPrevious::tomarBloqueo() {
    if (bloqueo_->tryLock(0)) return true;
    if (bloqueo_->error() != QLockFile::LockFailedError) {
        error_ =
            QStringLiteral("No se puede crear el registro de instancia única %1: %2.")
                .arg(QDir::toNativeSeparators(bloqueo_->fileName()), motivo(bloqueo_->error()));
        bloqueo_.reset();
    }
    return false;
}

bool TCheckPrevious::escuchar() {
    servidor_ = new QLocalServer(this);
    servidor_->setSocketOptions(QLocalServer::UserAccessOption);
    const QString nombre = nombreServidor(ruta_);
    // The lock is ours, so a socket left under this name belongs to an instance
    // that was killed.
    QLocalServer::removeServer(nombre);
    if (!servidor_->listen(nombre)) {
        // The program still runs alone; only later starts cannot bring it forward.
        qWarning("Dictagro: no se puede escuchar en %s: %s", qUtf8Printable(nombre),
                 qUtf8Printable(servidor_->errorString()));
        return false;
    }
    connect(servidor_, &QLocalServer::newConnection, this, &TCheckPrevious::atenderConexion);
    return true;
}

bool TCheckPrevious::pedirQueVengaAlFrente() {
    QLocalSocket socket;
    socket.connectToServer(nombreServidor(ruta_));
    if (!socket.waitForConnected(500)) return false;
    socket.write(kPeticion, sizeof kPeticion - 1);
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(1000)) {
    }
    const bool enviado = socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(1000);
    return enviado;
}

void TCheckPrevious::atenderConexion() {
    while (QLocalSocket* socket = servidor_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto leer = [this, socket] {
            while (socket->canReadLine())
                if (socket->readLine() == kPeticion) emit traerAlFrente();
            // A peer that never ends its line gets no room to fill.
            if (socket->bytesAvailable() > 64) socket->abort();
        };
        connect(socket, &QLocalSocket::readyRead, this, leer);
        // The request may have arrived before the loop got to this connection.
        leer();
    }
}
