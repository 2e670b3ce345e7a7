#pragma once

// Password-protected test files, encrypted by qpdf (AES-256) from generated ones.

#include "support/testpdf.h"

#include <QProcess>

namespace kelvora::pdf::test {

inline const QByteArray kTestPassword = "s3cret pässword";

// Writes `plain` encrypted with kTestPassword as `name`; returns its path.
inline QString writeLocked(TestFiles &files, const QString &name, const QByteArray &plain) {
    const QString in = files.write(QStringLiteral("plain-") + name, plain);
    const QString out = files.filePath(name);
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--encrypt"), QString::fromUtf8(kTestPassword),
                                       QStringLiteral("owner"), QStringLiteral("256"), QStringLiteral("--"), in, out});
    if (!qpdf.waitForFinished() || qpdf.exitCode() != 0)
        qFatal("qpdf cannot encrypt: %s", qpdf.readAllStandardError().constData());
    return out;
}

}  // namespace kelvora::pdf::test
