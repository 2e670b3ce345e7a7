#pragma once

#include <QByteArray>
#include <QException>
#include <QFuture>
#include <QString>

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

// Puts `bytes` under `path` off the UI thread: writes "<path>.tmp", flushes it to the storage
// device and renames it over the file. On failure the temporary file is removed and the future
// fails with FileWriteError. Writes to the same path run one after the other, in call order.
QFuture<void> writeFileReplacing(const QString &path, const QByteArray &bytes);

}  // namespace kelvora
