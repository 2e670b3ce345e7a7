// Replacing document files and the save flow, on real files in a temporary folder.
#include "screenfixture.h"

#include "compare/filereplace.h"
#include "l10n/appstrings.h"
#include "platform/icons.h"
#include "support/testpdf.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using namespace kelvora;
using namespace kelvora::testing;

namespace {

const QColor kGreen = QColor::fromRgba(0xFF4CAF50);
const QColor kRed = QColor::fromRgba(0xFFF44336);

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

}  // namespace

class TestSaveDocuments : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { AppStrings::init(&AppLocalizations::Delegate::load(QStringLiteral("en"))); }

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

    void saveWritesBothAndLeavesNoTemp() {
        QTemporaryDir dir;
        ScreenFixture f;
        const QString a = dir.filePath(QStringLiteral("a.pdf"));
        const QString b = dir.filePath(QStringLiteral("b.pdf"));
        writeAll(a, "old a");
        writeAll(b, "old b");
        f.screen->setFirstFile(a);
        f.screen->setSecondFile(b);
        const QByteArray pdfA = pdf::test::makePdf({pdf::test::TestPage{}, pdf::test::TestPage{}});
        const QByteArray pdfB = pdf::test::makePdf({pdf::test::TestPage{}});
        f.first->exportBytes = pdfA;
        f.second->exportBytes = pdfB;

        f.screen->saveAnnotatedDocuments();
        QCOMPARE(f.snackBars.text(), AppStrings::savingAnnotations());
        QVERIFY(f.snackBars.progress());
        QTRY_COMPARE(f.snackBars.text(), AppStrings::annotationsSavedToPdf());
        QCOMPARE(f.snackBars.background(), kGreen);
        QCOMPARE(f.snackBars.durationMs(), 3000);
        QCOMPARE(f.snackBars.icon(), IconTable::checkCircle());
        QCOMPARE(readAll(a), pdfA);
        QCOMPARE(readAll(b), pdfB);
        QCOMPARE(tempFiles(dir.path()), QStringList());

        if (QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty())
            QSKIP("qpdf is not installed");
        for (const QString &path : {a, b}) {
            QProcess qpdf;
            qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
            QVERIFY(qpdf.waitForFinished());
            QCOMPARE(qpdf.exitCode(), 0);
        }
    }

    // What the user sees and what is on disk when a step fails.
    void saveFailures_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("firstReplaced");
        QTest::addColumn<int>("secondExports");
        QTest::newRow("first export") << "export1" << "❌ Error: export failed" << false << 0;
        QTest::newRow("second export") << "export2" << "❌ Error: export failed" << false << 1;
        QTest::newRow("first write") << "write1" << "❌ Error: " + systemText(ENOTDIR) << false << 1;
        QTest::newRow("second write") << "write2" << "❌ Error: " + systemText(EISDIR) << true << 1;
    }
    void saveFailures() {
        QFETCH(QString, failure);
        QFETCH(QString, message);
        QFETCH(bool, firstReplaced);
        QFETCH(int, secondExports);
        QTemporaryDir dir;
        ScreenFixture f;
        QString a = dir.filePath(QStringLiteral("a.pdf"));
        QString b = dir.filePath(QStringLiteral("b.pdf"));
        writeAll(a, "old a");
        writeAll(b, "old b");
        if (failure == QLatin1String("export1"))
            f.first->exportBytes.reset();
        if (failure == QLatin1String("export2"))
            f.second->exportBytes.reset();
        if (failure == QLatin1String("write1")) {
            // A file in the way of the folder: not writable even by root.
            a = dir.filePath(QStringLiteral("b.pdf/a.pdf"));
        }
        if (failure == QLatin1String("write2")) {
            // A folder where the file should go: the move cannot replace it.
            b = dir.filePath(QStringLiteral("folder.pdf"));
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.pdf")));
        }
        f.screen->setFirstFile(a);
        f.screen->setSecondFile(b);
        f.first->exportBytes = f.first->exportBytes ? std::optional<QByteArray>("new a") : std::nullopt;
        f.second->exportBytes = f.second->exportBytes ? std::optional<QByteArray>("new b") : std::nullopt;

        f.screen->saveAnnotatedDocuments();
        QTRY_COMPARE(f.snackBars.text(), message);
        QCOMPARE(f.snackBars.background(), kRed);
        QCOMPARE(f.snackBars.durationMs(), 3000);
        QCOMPARE(f.first->exportCount, 1);
        QCOMPARE(f.second->exportCount, secondExports);
        QCOMPARE(readAll(dir.filePath(QStringLiteral("a.pdf"))), firstReplaced ? QByteArray("new a") : "old a");
        QCOMPARE(readAll(dir.filePath(QStringLiteral("b.pdf"))), QByteArray("old b"));
        QCOMPARE(tempFiles(dir.path()), QStringList());
    }

    void closedScreenShowsNothingButWritesFinish() {
        QTemporaryDir dir;
        ScreenFixture f;
        const QString a = dir.filePath(QStringLiteral("a.pdf"));
        const QString b = dir.filePath(QStringLiteral("b.pdf"));
        f.screen->setFirstFile(a);
        f.screen->setSecondFile(b);
        // Big enough that the writes are still running when the screen goes.
        const QByteArray bytesB(8 * 1024 * 1024, 'b');
        f.first->exportBytes = QByteArray(8 * 1024 * 1024, 'a');
        f.second->exportBytes = bytesB;
        f.screen->saveAnnotatedDocuments();
        // Closed once both documents are exported and the writes are under way.
        QTRY_COMPARE(f.second->exportCount, 1);
        f.screen.reset();
        QTRY_COMPARE(readAll(b), bytesB);
        QCoreApplication::processEvents();
        QCOMPARE(f.snackBars.text(), AppStrings::savingAnnotations());

        // Closed before the documents were exported: nothing is written and nothing shown.
        ScreenFixture early;
        const QString c = dir.filePath(QStringLiteral("c.pdf"));
        early.screen->setFirstFile(c);
        early.screen->setSecondFile(c);
        early.screen->saveAnnotatedDocuments();
        early.screen.reset();
        QTest::qWait(100);
        QVERIFY(!QFile::exists(c));
        QCOMPARE(early.snackBars.text(), AppStrings::savingAnnotations());
    }
};

QTEST_GUILESS_MAIN(TestSaveDocuments)
#include "tst_savedocuments.moc"
