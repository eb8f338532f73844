#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QLocalServer;

// One running copy per executable path and user. The first start holds a lock
// file and listens on a local socket, both named after the executable's full
// path; a later start of the same executable finds the lock taken, asks the
// running copy to come forward and ends. A copy in another folder has other
// names and runs on its own.
class TCheckPrevious : public QObject {
    Q_OBJECT

public:
    // rutaEjecutable empty: this process's executable. Needs the application
    // object to exist.
    explicit TCheckPrevious(const QString& rutaEjecutable = {}, QObject* parent = nullptr);
    ~TCheckPrevious() override;

    // True when this process must end at once: another instance runs (it has
    // been asked to come forward; nothing was shown here), or the lock could not
    // be made at all, in which case ErrorInicio() holds the reason. Call before
    // anything is shown; later calls give the same answer.
    bool otraInstancia();
    QString errorInicio() const { return error_; }

    // The names both starts derive from the path: the local server's name and
    // the lock file.
    static QString nombreServidor(const QString& rutaEjecutable);
    static QString archivoBloqueo(const QString& rutaEjecutable);

signals:
    // A later start asked the running instance to come forward.
    void traerAlFrente();

private:
    bool comprobar();
    bool tomarBloqueo();
    bool escuchar();
    bool pedirQueVengaAlFrente();
    void atenderConexion();

    QString ruta_;
    QString error_;
    std::optional<bool> resultado_;
    std::unique_ptr<QLockFile> bloqueo_;
    QLocalServer* servidor_ = nullptr;
};
