#include "filereplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <map>
#include <mutex>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kelvora {

namespace {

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

// Replaces `target` by `source` in one step.
bool replaceFile(const QString &source, const QString &target) {
#ifdef Q_OS_WIN
    // QFile::rename refuses to replace an existing file.
    return MoveFileExW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(source).utf16()),
                       reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(target).utf16()),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    // Makes the rename itself durable; a directory that cannot be synced still holds the new file.
    const int dir = ::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(), O_RDONLY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
#endif
}

void writeReplacingNow(const QString &path, const QByteArray &bytes) {
    const QString temp = path + QStringLiteral(".tmp");
    QString error;
    {
        QFile file(temp);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            error = file.errorString();
        } else if (file.write(bytes) != bytes.size() || !file.flush()) {
            error = file.errorString();
        } else if (!flushToDevice(file)) {
            error = systemErrorText();
        }
    }
    if (error.isEmpty() && !replaceFile(temp, path))
        error = systemErrorText();
    if (!error.isEmpty()) {
        QFile::remove(temp);  // best effort: the caller hears of the write's error only
        throw FileWriteError(error);
    }
}

// The last queued write per path; a new write for the path starts after it.
struct PathQueue {
    QFuture<void> tail;
    int pending = 0;
};
std::mutex g_queueMutex;
std::map<QString, PathQueue> g_queues;

}  // namespace

QFuture<void> writeFileReplacing(const QString &path, const QByteArray &bytes) {
    const QString key = QFileInfo(path).absoluteFilePath();
    std::lock_guard lock(g_queueMutex);
    PathQueue &queue = g_queues[key];
    const QFuture<void> previous = queue.tail;
    ++queue.pending;
    queue.tail = QtConcurrent::run([previous, key, path, bytes] {
        struct Done {
            QString key;
            ~Done() {
                std::lock_guard lock(g_queueMutex);
                auto it = g_queues.find(key);
                if (it != g_queues.end() && --it->second.pending == 0)
                    g_queues.erase(it);
            }
        } done{key};
        // The earlier write was queued first, so it has started already; its failure is its
        // caller's business and this write goes ahead regardless.
        QFuture<void>(previous).waitForFinished();
        writeReplacingNow(path, bytes);
    });
    return queue.tail;
}

}  // namespace kelvora
