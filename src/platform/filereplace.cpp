#include "filereplace.h"

#include "platform/threadpriority.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kelvora {

namespace {

std::filesystem::path fsPath(const QString &path) {
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

QString systemErrorText() {
#ifdef Q_OS_WIN
    return qt_error_string(int(GetLastError()));
#else
    return qt_error_string(errno);
#endif
}

// Asks the system to put the file's data on the storage device; false with the error in errno /
// GetLastError.
bool flushToDevice(QFile &file) {
#ifdef Q_OS_WIN
    return FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()))) != 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

#ifdef Q_OS_WIN
LPCWSTR wide(const QString &nativePath) { return reinterpret_cast<LPCWSTR>(nativePath.utf16()); }

// Attributes a replaced file keeps: a hidden or read-only document stays so.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
#endif

// The temporary file, created new: a stale one or a symlink in its place is removed first, so
// the write can never go through a link into some other file. On POSIX it gets the target's
// owner and permissions before any byte is written, so a private document never shows its
// contents to others, not even while it is being written.
bool openTemporary(QFile &file, const QString &temp, const QString &target, QString *error) {
    QFile::remove(temp);
#ifdef Q_OS_WIN
    Q_UNUSED(target);
    file.setFileName(temp);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *error = file.errorString();
        return false;
    }
    return true;
#else
    struct stat existing {};
    const bool hadTarget = ::stat(QFile::encodeName(target).constData(), &existing) == 0;
    const int fd = ::open(QFile::encodeName(temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          hadTarget ? 0600 : 0666);
    if (fd < 0) {
        *error = systemErrorText();
        return false;
    }
    if (hadTarget) {
        // Only root may give a file away; anyone may keep their group. Failing that, the file
        // is the writer's, which a rename would make it anyway.
        if (::fchown(fd, existing.st_uid, existing.st_gid) != 0)
            (void)!::fchown(fd, uid_t(-1), existing.st_gid);
        if (::fchmod(fd, existing.st_mode & 07777) != 0) {
            *error = systemErrorText();
            ::close(fd);
            QFile::remove(temp);
            return false;
        }
    }
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        *error = file.errorString();
        ::close(fd);
        QFile::remove(temp);
        return false;
    }
    return true;
#endif
}

// Replaces `target` by `source` in one step.
bool replaceFile(const QString &source, const QString &target) {
#ifdef Q_OS_WIN
    const QString nativeTarget = QDir::toNativeSeparators(target);
    const DWORD attributes = GetFileAttributesW(wide(nativeTarget));
    const bool hadTarget = attributes != INVALID_FILE_ATTRIBUTES;
    // A read-only file cannot be replaced; it is made writable for the move and read-only again
    // afterwards, as the user's file was.
    if (hadTarget && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(wide(nativeTarget), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
    // QFile::rename refuses to replace an existing file.
    if (!MoveFileExW(wide(QDir::toNativeSeparators(source)), wide(nativeTarget),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        if (hadTarget)
            SetFileAttributesW(wide(nativeTarget), attributes);
        SetLastError(error);
        return false;
    }
    if (hadTarget && (attributes & kKeptAttributes))
        SetFileAttributesW(wide(nativeTarget), (attributes & kKeptAttributes) | FILE_ATTRIBUTE_NORMAL);
    return true;
#else
    if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    // Makes the rename itself durable; a directory that cannot be synced still holds the new file.
    const int dir = ::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(), O_RDONLY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
#endif
}

void writeReplacingNow(const QString &target, const QByteArray &bytes) {
    const QString temp = target + QStringLiteral(".tmp");
    QString error;
    {
        QFile file;
        if (!openTemporary(file, temp, target, &error)) {
            // nothing more to do: error is set
        } else if (file.write(bytes) != bytes.size() || !file.flush()) {
            error = file.errorString();
        } else if (!flushToDevice(file)) {
            error = systemErrorText();
        }
    }
    if (error.isEmpty() && !replaceFile(temp, target))
        error = systemErrorText();
    if (!error.isEmpty()) {
        QFile::remove(temp);  // best effort: the caller hears of the write's error only
        throw FileWriteError(error);
    }
}

QByteArray readNow(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileWriteError(file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileWriteError(file.errorString());
    return bytes;
}

// The last queued step per file; a new step for the file starts after it.
struct PathQueue {
    QFuture<void> tail;
    int pending = 0;
};
std::mutex g_queueMutex;
std::map<QString, PathQueue> g_queues;

// Runs `step` after every step queued before for the same file.
QFuture<void> enqueue(const QString &path, std::function<void(const QString &target)> step) {
    const QString target = replacementTarget(path);
    std::lock_guard lock(g_queueMutex);
    PathQueue &queue = g_queues[target];
    const QFuture<void> previous = queue.tail;
    ++queue.pending;
    beginFileWrite();
    queue.tail = QtConcurrent::run(&fileWorkPool(), [previous, target, step = std::move(step)] {
        struct Done {
            QString key;
            ~Done() {
                std::lock_guard lock(g_queueMutex);
                auto it = g_queues.find(key);
                if (it != g_queues.end() && --it->second.pending == 0)
                    g_queues.erase(it);
                endFileWrite();
            }
        } done{target};
        // The earlier step was queued first, so it has started already; its failure is its
        // caller's business and this step goes ahead regardless.
        try {
            QFuture<void>(previous).waitForFinished();
        } catch (...) {
        }
        step(target);
    });
    return queue.tail;
}

}  // namespace

FileVersion FileVersion::of(const QString &path) {
    std::error_code error;
    const std::filesystem::path p = fsPath(path);
    FileVersion version;
    const auto size = std::filesystem::file_size(p, error);
    if (error)
        return version;
    const auto modified = std::filesystem::last_write_time(p, error);
    if (error)
        return version;
    version.exists = true;
    version.size = qint64(size);
    version.modified = qint64(modified.time_since_epoch().count());
    return version;
}

QString replacementTarget(const QString &path) {
    const QFileInfo info(path);
    if (info.isSymLink()) {
        // The whole chain resolved; a dangling link names the file it will point to.
        const QString resolved = info.canonicalFilePath();
        return resolved.isEmpty() ? QFileInfo(info.symLinkTarget()).absoluteFilePath() : resolved;
    }
    // The folder resolved too, so that one file reached by two names shares one queue.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : QDir(folder).filePath(info.fileName());
}

QFuture<void> writeFileReplacing(const QString &path, const QByteArray &bytes, ReplaceCheck check) {
    return enqueue(path, [bytes, check](const QString &target) {
        if (check.known) {
            const auto known = check.known->get();
            if (known && FileVersion::of(target) != *known && !check.overwriteChanges)
                throw FileChangedError(target);
        }
        writeReplacingNow(target, bytes);
        if (check.known)
            check.known->set(FileVersion::of(target));
    });
}

QFuture<void> updateFileReplacing(const QString &path, std::function<QByteArray(const QByteArray &)> change,
                                  std::shared_ptr<KnownVersion> known) {
    return enqueue(path, [change = std::move(change), known](const QString &target) {
        const FileVersion before = FileVersion::of(target);
        const bool asKnown = known && known->get() == before;
        const QByteArray bytes = change(readNow(target));
        writeReplacingNow(target, bytes);
        if (asKnown)
            known->set(FileVersion::of(target));
    });
}

QFuture<void> removeStaleTemporary(const QString &path) {
    return enqueue(path, [](const QString &target) { QFile::remove(target + QStringLiteral(".tmp")); });
}

PendingWrite::PendingWrite() { beginFileWrite(); }
PendingWrite::~PendingWrite() { endFileWrite(); }

}  // namespace kelvora
