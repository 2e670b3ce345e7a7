// A save killed at any moment leaves the complete old or the complete new document, never a mix,
// and nothing behind that the next save or start would not clear away. A child process (this
// program with --child) replaces a real annotated document again and again through the real
// write path; the test kills it with SIGKILL at spread-out moments and looks at the file.
#include "platform/filereplace.h"
#include "pdf/engine/pdfdocument.h"
#include "support/testpdf.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <cstdio>

using namespace kelvora;
using namespace kelvora::pdf;

namespace {

QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The child: writes `new` and `old` over the target in turn until it is killed. It says "ready"
// once the first write is under way.
int runChild(const QString &target, const QString &oldFile, const QString &newFile) {
    const QByteArray versions[2] = {readAll(newFile), readAll(oldFile)};
    for (int i = 0;; ++i) {
        QFuture<void> written = writeFileReplacing(target, versions[i % 2]);
        if (i == 0) {
            std::fputs("ready\n", stdout);
            std::fflush(stdout);
        }
        written.waitForFinished();
    }
}

// A document of many pages, and the same with annotations on every page as the engine exports it.
std::pair<QByteArray, QByteArray> documents() {
    const QByteArray old = test::makePdf(test::uniformPages(120));
    const auto document = PdfDocument::openBytes(old);
    for (int i = 0; i < document->pageCount(); ++i) {
        document->addMarkup(i, MarkupKind::Highlight, {QPolygonF({{72, 380}, {300, 380}, {300, 400}, {72, 400}})},
                            Qt::yellow);
        Note note;
        note.rect = UserSpaceRect(100, 100, 20, 20);
        note.contents = QStringLiteral("note %1").arg(i + 1);
        document->addNote(i, note);
    }
    return {old, document->save()};
}

}  // namespace

class TestKillSave : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void killedWritesLeaveOldOrNew() {
#ifndef Q_OS_UNIX
        QSKIP("killing with SIGKILL is a POSIX test");
#endif
        const bool haveQpdf = !QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty();
        test::TestFiles files;
        const auto [oldBytes, newBytes] = documents();
        QVERIFY(oldBytes != newBytes);
        const QString oldFile = files.write(QStringLiteral("old.bin"), oldBytes);
        const QString newFile = files.write(QStringLiteral("new.bin"), newBytes);
        const QString target = files.filePath(QStringLiteral("doc.pdf"));
        const QString temp = target + QStringLiteral(".tmp");

        constexpr int kKills = 40;
        int sawOld = 0, sawNew = 0, leftTemp = 0;
        for (int kill = 0; kill < kKills; ++kill) {
            files.write(QStringLiteral("doc.pdf"), kill % 2 ? newBytes : oldBytes);
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--child"), target, oldFile, newFile});
            QVERIFY(child.waitForStarted());
            QVERIFY(child.waitForReadyRead(30000));
            // Spread over the time one write takes and a little more, so that the kills land in
            // every step of it: creating, writing, flushing, renaming.
            QThread::usleep(QRandomGenerator::global()->bounded(kill * 600 + 1));
            child.kill();  // SIGKILL
            QVERIFY(child.waitForFinished(30000));
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);

            const QByteArray now = readAll(target);
            QVERIFY2(now == oldBytes || now == newBytes, qPrintable(QStringLiteral("kill %1: %2 bytes, neither version")
                                                                         .arg(kill)
                                                                         .arg(now.size())));
            (now == oldBytes ? sawOld : sawNew)++;
            if (haveQpdf)
                QCOMPARE(QProcess::execute(QStringLiteral("qpdf"), {QStringLiteral("--check"), target}), 0);

            // Whatever the kill left behind is gone after the next start (opening the file) or
            // the next save, by turns.
            if (QFile::exists(temp))
                ++leftTemp;
            if (kill % 2)
                removeStaleTemporary(target).waitForFinished();
            else
                writeFileReplacing(target, now).waitForFinished();
            QVERIFY(!QFile::exists(temp));
            QCOMPARE(readAll(target), now);
        }
        qInfo("%d kills: %d left the old document, %d the new one; %d left a temporary file behind", kKills, sawOld,
              sawNew, leftTemp);
        QCOMPARE(QDir(files.filePath(QString())).entryList(QDir::Files).size(), 3);  // old.bin new.bin doc.pdf
    }
};

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    if (argc == 5 && QByteArray(argv[1]) == "--child")
        return runChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
    TestKillSave test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_killsave.moc"
