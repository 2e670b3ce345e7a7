#pragma once

#include "platform/pendingwrites.h"

#include <QByteArray>
#include <QException>
#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kelvora {

// A failed write; what() is the system's error text. A QException, so that it crosses from the
// worker thread to the future's reader as itself.
class FileWriteError : public QException {
public:
    explicit FileWriteError(const QString &message) : m_message(message.toStdString()) {}
    const char *what() const noexcept override { return m_message.c_str(); }
    void raise() const override { throw *this; }
    FileWriteError *clone() const override { return new FileWriteError(*this); }

private:
    std::string m_message;
};

// A checked write found that another program changed the file since the app last read or
// wrote it; nothing was written.
class FileChangedError : public FileWriteError {
public:
    explicit FileChangedError(const QString &path) : FileWriteError(path), m_path(path) {}
    QString path() const { return m_path; }
    void raise() const override { throw *this; }
    FileChangedError *clone() const override { return new FileChangedError(*this); }

private:
    QString m_path;
};

// What a file on disk looks like from outside: enough to notice that someone else changed it.
struct FileVersion {
    bool exists = false;
    qint64 size = 0;
    qint64 modified = 0;  // the file system's modification time, in its own ticks
    friend bool operator==(const FileVersion &, const FileVersion &) = default;
    static FileVersion of(const QString &path);  // follows symlinks
};

// The version of a file the app last read or wrote. Shared by the screen that opened the file
// and the writes queued for it, which update it in queue order.
class KnownVersion {
public:
    std::optional<FileVersion> get() const {
        std::lock_guard lock(m_mutex);
        return m_version;
    }
    void set(std::optional<FileVersion> version) {
        std::lock_guard lock(m_mutex);
        m_version = version;
    }

private:
    mutable std::mutex m_mutex;
    std::optional<FileVersion> m_version;
};

// How a replacing write treats a file that changed on disk.
struct ReplaceCheck {
    std::shared_ptr<KnownVersion> known;  // none: no check
    bool overwriteChanges = false;  // the user chose to overwrite another program's change
};

// The file a write to `path` replaces: `path` itself, or for a symlink the file it points to.
QString replacementTarget(const QString &path);

// Puts `bytes` under `path` off the UI thread: writes "<target>.tmp", flushes it to the storage
// device and renames it over the target (see replacementTarget), keeping the file's permissions.
// On failure the temporary file is removed and the future fails with FileWriteError. With a
// check, a file that differs from the known version fails with FileChangedError unless
// overwriting was chosen; after the write the known version is the new file's.
// Every step for one file (writes, updates, clean-ups) runs one after the other, in call order.
QFuture<void> writeFileReplacing(const QString &path, const QByteArray &bytes, ReplaceCheck check = {});

// Reads the file, lets `change` make its new bytes and replaces it as above, all as one step of
// the file's queue, so no other write can land between the read and the write. An exception
// from `change` fails the future and writes nothing. The known version is updated only when the
// file was as known: a change by another program stays noticed for the next checked write.
QFuture<void> updateFileReplacing(const QString &path, std::function<QByteArray(const QByteArray &)> change,
                                  std::shared_ptr<KnownVersion> known = {});

// Removes a temporary file left behind by a write that never finished (a crash, a kill), in the
// file's queue so that it never touches a write of this run.
QFuture<void> removeStaleTemporary(const QString &path);

// Work that is going to write files (a save still exporting its documents) counts as pending
// for as long as this object lives.
class PendingWrite {
public:
    PendingWrite();
    ~PendingWrite();
    PendingWrite(const PendingWrite &) = delete;
    PendingWrite &operator=(const PendingWrite &) = delete;
};

}  // namespace kelvora
