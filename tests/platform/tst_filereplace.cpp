// Replacing files through the per-file write queue, on real files in a temporary folder.
#include "platform/filereplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace kelvora;

namespace {

QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList tempFiles(const QString &dir) {
    return QDir(dir).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden);
}

// The error a write ended with, or empty when it succeeded.
QString failureOf(QFuture<void> future) {
    try {
        future.waitForFinished();
    } catch (const FileWriteError &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

QString systemText(int code) {
    return qt_error_string(code);
}

#ifdef Q_OS_UNIX
mode_t modeOf(const QString &path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}
#endif

}  // namespace

class TestFileReplace : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void replacesAndCreates() {
        QTemporaryDir dir;
        const QString existing = dir.filePath(QStringLiteral("doc.pdf"));
        writeAll(existing, "old contents that are longer than the new ones");
        QCOMPARE(failureOf(writeFileReplacing(existing, "new")), QString());
        QCOMPARE(readAll(existing), QByteArray("new"));
        const QString fresh = dir.filePath(QStringLiteral("fresh.pdf"));
        QCOMPARE(failureOf(writeFileReplacing(fresh, "made")), QString());
        QCOMPARE(readAll(fresh), QByteArray("made"));
        QCOMPARE(tempFiles(dir.path()), QStringList());
    }

    // Tests run as root, where a read-only mode does not stop writes; these targets cannot be
    // written by anyone: the parent is a regular file, or the target is a directory.
    void failures_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("errorCode");
        QTest::newRow("parent is a file") << "blocker/doc.pdf" << ENOTDIR;
        QTest::newRow("target is a folder") << "folder.pdf" << EISDIR;
    }
    void failures() {
        QFETCH(QString, target);
        QFETCH(int, errorCode);
        QTemporaryDir dir;
        writeAll(dir.filePath(QStringLiteral("blocker")), "a plain file");
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.pdf")));
        const QString error = failureOf(writeFileReplacing(dir.filePath(target), "bytes"));
#ifdef Q_OS_UNIX
        QCOMPARE(error, systemText(errorCode));
#else
        Q_UNUSED(errorCode);
        QVERIFY(!error.isEmpty());
#endif
        // The temporary file of a failed move is gone; the folder is still a folder.
        QCOMPARE(tempFiles(dir.path()), QStringList());
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("folder.pdf"))).isDir());
    }

#ifdef Q_OS_UNIX
    // The replaced file keeps its permission bits, also the unusual ones.
    void permissionsAreKept_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("private") << 0600;
        QTest::newRow("group readable") << 0640;
        QTest::newRow("executable") << 0755;
        QTest::newRow("read-only") << 0444;
    }
    void permissionsAreKept() {
        QFETCH(int, mode);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("doc.pdf"));
        writeAll(path, "old");
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
        QCOMPARE(failureOf(writeFileReplacing(path, "new")), QString());
        QCOMPARE(readAll(path), QByteArray("new"));
        QCOMPARE(int(modeOf(path) & 07777), mode);
        QVERIFY(S_ISREG(modeOf(path)));
    }

    // Through a symlink (also a chain of two, also from another folder) the file it points to is
    // replaced and the link stays as it was.
    void symlinksStayLinks() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("real")));
        const QString target = dir.filePath(QStringLiteral("real/doc.pdf"));
        writeAll(target, "old");
        const QString link = dir.filePath(QStringLiteral("link.pdf"));
        const QString chain = dir.filePath(QStringLiteral("chain.pdf"));
        QVERIFY(QFile::link(QStringLiteral("real/doc.pdf"), link));  // relative, as users make them
        QVERIFY(QFile::link(link, chain));
        const QString linkTarget = QFileInfo(link).symLinkTarget();

        for (const QString &via : {link, chain}) {
            const QByteArray bytes = "new through " + QFileInfo(via).fileName().toUtf8();
            QCOMPARE(failureOf(writeFileReplacing(via, bytes)), QString());
            QVERIFY(QFileInfo(link).isSymLink());
            QVERIFY(QFileInfo(chain).isSymLink());
            QCOMPARE(QFileInfo(link).symLinkTarget(), linkTarget);
            QCOMPARE(readAll(target), bytes);
        }
        QCOMPARE(replacementTarget(chain), QFileInfo(target).canonicalFilePath());
        QCOMPARE(tempFiles(dir.path()), QStringList());
        QCOMPARE(tempFiles(dir.filePath(QStringLiteral("real"))), QStringList());
    }

    // A symlink where the temporary file goes never leads the write into another file.
    void temporaryNameCannotBeRedirected() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("doc.pdf"));
        const QString victim = dir.filePath(QStringLiteral("victim.txt"));
        writeAll(path, "old");
        writeAll(victim, "precious");
        QVERIFY(QFile::link(victim, path + QStringLiteral(".tmp")));
        QCOMPARE(failureOf(writeFileReplacing(path, "new")), QString());
        QCOMPARE(readAll(path), QByteArray("new"));
        QCOMPARE(readAll(victim), QByteArray("precious"));
        QCOMPARE(tempFiles(dir.path()), QStringList());
    }
#endif

    // A checked write refuses a file that changed since it was known, unless told to overwrite;
    // each write it makes becomes the new known version.
    void checkedWritesNoticeChanges() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("doc.pdf"));
        writeAll(path, "as opened");
        auto known = std::make_shared<KnownVersion>();
        known->set(FileVersion::of(path));

        QCOMPARE(failureOf(writeFileReplacing(path, "ours 1", {known})), QString());
        QCOMPARE(failureOf(writeFileReplacing(path, "ours 2", {known})), QString());  // our own write is known
        writeAll(path, "theirs, longer");
        bool refused = false;
        try {
            writeFileReplacing(path, "ours 3", {known}).waitForFinished();
        } catch (const FileChangedError &) {
            refused = true;
        }
        QVERIFY(refused);
        QCOMPARE(readAll(path), QByteArray("theirs, longer"));
        QCOMPARE(failureOf(writeFileReplacing(path, "ours 4", {known, true})), QString());
        QCOMPARE(readAll(path), QByteArray("ours 4"));
        QCOMPARE(failureOf(writeFileReplacing(path, "ours 5", {known})), QString());
        QCOMPARE(tempFiles(dir.path()), QStringList());

        // Same size, other time: noticed too.
        const QFileInfo before(path);
        QFile touched(path);
        QVERIFY(touched.open(QIODevice::ReadWrite));
        QVERIFY(touched.setFileTime(before.lastModified().addSecs(-60), QFileDevice::FileModificationTime));
        touched.close();
        QVERIFY(FileVersion::of(path) != *known->get());
    }

    void writesToOnePathRunInCallOrder() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("doc.pdf"));
        // Large enough that unordered or overlapping writes would show.
        QList<QFuture<void>> futures;
        QByteArray last;
        for (int i = 0; i < 12; ++i) {
            last = QByteArray(512 * 1024 + i, char('a' + i));
            futures << writeFileReplacing(path, last);
        }
        for (auto &future : futures)
            QCOMPARE(failureOf(future), QString());
        QCOMPARE(readAll(path), last);
        QCOMPARE(tempFiles(dir.path()), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestFileReplace)
#include "tst_filereplace.moc"
