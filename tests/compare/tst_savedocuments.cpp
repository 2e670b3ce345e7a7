// The save flow, on real files in a temporary folder.
#include "screenfixture.h"

#include "pdf/ui/questiondialog.h"
#include "l10n/appstrings.h"
#include "platform/filereplace.h"
#include "platform/icons.h"
#include "support/testpdf.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <cerrno>

using namespace kelvora;
using namespace kelvora::testing;

namespace {

// Expected snack bar backgrounds, green after a save that worked and red after one that failed.
// The values read as alpha, red, green, blue, so the leading FF means fully opaque.
const QColor kGreen = QColor::fromRgba(0xFF4CAF50);
const QColor kRed = QColor::fromRgba(0xFFF44336);

// A file that is missing or cannot be opened reads as empty bytes. This lets QTRY_COMPARE poll for
// a file that has yet to appear, but a missing file and an empty one look the same here.
QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the whole content, since WriteOnly truncates. A failing QVERIFY marks the test as
// failed but returns from this helper alone, so the calling test carries on.
void writeAll(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The bytes are flushed when the QFile goes out of scope, so callers can rely on the content
    // as soon as this returns.
    file.write(bytes);
}

// Hidden files are included so that a temporary with a leading dot would be found as well. Callers
// compare the result with an empty list.
QStringList tempFiles(const QString &dir) {
    return QDir(dir).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden);
}

// Takes the wording from Qt for an errno value, so the expected messages need not spell out text
// that differs between systems.
QString systemText(int code) {
    return qt_error_string(code);
}

// Answers every question the screen asks with `key`, and counts the questions.
struct QuestionAnswerer {
    int asked = 0;
    // The text of the latest question; each new question overwrites it.
    QString text;
    // The connection captures this, so an answerer must stay where it was built and be alive
    // whenever the screen can ask. The screen is the context object, which ends the connection
    // when the screen is destroyed.
    QuestionAnswerer(ComparisonScreen &screen, QString key) {
        QObject::connect(&screen, &ComparisonScreen::questionDialogRequested, &screen, [this, key](QObject *state) {
            auto *question = qobject_cast<QuestionDialogState *>(state);
            QVERIFY(question);
            ++asked;
            // The text is copied before the answer is given, because answering lets the screen
            // move on and the question need not outlive it.
            text = question->text();
            question->answer(key);
        });
    }
};


}  // namespace

// Every test, and every data row, builds its own temporary folder and screen, so nothing carries
// over between them. The folder is declared before the fixture and is therefore removed after the
// screen has gone. Saves run in the background, so results are polled with the QTRY macros, and
// several tests wait for pendingFileWrites() to reach zero before they end.
class TestSaveDocuments : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // English is loaded once for all tests, because several of them compare with literal English
    // messages.
    void initTestCase() { AppStrings::init(&AppLocalizations::Delegate::load(QStringLiteral("en"))); }

    // Saving over a file another program changed asks first; only Overwrite replaces it.
    void saveAsksBeforeOverwritingAChange_data() {
        QTest::addColumn<QString>("answer");
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("overwrite") << "overwrite";
    }
    // Only b.pdf is changed behind the screen's back, so one save covers both cases: a.pdf is
    // written without a question, while b.pdf depends on the answer.
    void saveAsksBeforeOverwritingAChange() {
        QFETCH(QString, answer);
        QTemporaryDir dir;
        ScreenFixture f;
        const QString a = dir.filePath(QStringLiteral("a.pdf"));
        const QString b = dir.filePath(QStringLiteral("b.pdf"));
        writeAll(a, "old a");
        writeAll(b, "old b");
        f.screen->setFirstFile(a);
        f.screen->setSecondFile(b);
        f.first->exportBytes = QByteArray("new a");
        f.second->exportBytes = QByteArray("new b");
        // This has to come after setSecondFile: the screen has already taken b.pdf on with its old
        // content, which makes this a change it did not make itself.
        writeAll(b, "changed by another program");
        QuestionAnswerer answerer(*f.screen, answer);
        bool finished = false, ok = false;
        // The callback writes to locals of this test by reference, so the test must wait for it
        // before going on.
        f.screen->saveAnnotatedDocuments([&](bool result) { finished = true, ok = result; });
        QTRY_VERIFY(finished);
        QCOMPARE(answerer.asked, 1);
        QVERIFY(answerer.text.contains(QStringLiteral("b.pdf")));
        // Cancelling holds back only the file that was asked about; a.pdf is replaced in both
        // rows.
        QCOMPARE(readAll(a), QByteArray("new a"));
        const bool overwritten = answer == QLatin1String("overwrite");
        QCOMPARE(ok, overwritten);
        QCOMPARE(readAll(b), overwritten ? QByteArray("new b") : QByteArray("changed by another program"));
        // After Cancel no success message appears, so the text from the start of the save is still
        // the latest one.
        QCOMPARE(f.snackBars.text(), overwritten ? AppStrings::annotationsSavedToPdf() : AppStrings::savingAnnotations());
        QCOMPARE(tempFiles(dir.path()), QStringList());

        // Once written, the file is ours again: the next save does not ask.
        if (overwritten) {
            // Without this reset the wait below would pass at once on the first save's result. The
            // callback sets ok together with finished, so ok needs no reset.
            finished = false;
            f.screen->saveAnnotatedDocuments([&](bool result) { finished = true, ok = result; });
            QTRY_VERIFY(finished);
            QVERIFY(ok);
            // The count runs over both saves, so 1 means the second save asked nothing.
            QCOMPARE(answerer.asked, 1);
        }
    }

    // Leaving with unsaved annotations asks Save / Discard / Cancel; Save leaves only once both
    // files are written, and a failed write keeps the screen with its error.
    void leavePromptAnswers_data() {
        QTest::addColumn<bool>("unsaved");
        QTest::addColumn<QString>("answer");
        // When false, a folder named b.pdf takes the place of the second file, so its write must
        // fail.
        QTest::addColumn<bool>("secondWritable");
        QTest::addColumn<bool>("leaves");
        // Tells whether a.pdf ends up with the new bytes; it says nothing about b.pdf.
        QTest::addColumn<bool>("written");
        // The answer is empty because no question is expected, and the screen is left straight
        // away.
        QTest::newRow("nothing unsaved") << false << "" << true << true << false;
        QTest::newRow("cancel") << true << "cancel" << true << false << false;
        QTest::newRow("discard") << true << "discard" << true << true << false;
        QTest::newRow("save") << true << "save" << true << true << true;
        // The files are written one after the other, so a.pdf is already replaced when b.pdf
        // fails. That is why written is true here although the screen is not left.
        QTest::newRow("save fails") << true << "save" << false << false << true;
    }
    // Only the second document has unsaved changes, so the question names b.pdf alone, yet
    // answering Save writes both files.
    void leavePromptAnswers() {
        QFETCH(bool, unsaved);
        QFETCH(QString, answer);
        QFETCH(bool, secondWritable);
        QFETCH(bool, leaves);
        QFETCH(bool, written);
        QTemporaryDir dir;
        ScreenFixture f;
        const QString a = dir.filePath(QStringLiteral("a.pdf"));
        QString b = dir.filePath(QStringLiteral("b.pdf"));
        writeAll(a, "old a");
        if (secondWritable)
            writeAll(b, "old b");
        else
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("b.pdf")));  // a folder cannot be replaced
        f.screen->setFirstFile(a);
        f.screen->setSecondFile(b);
        f.first->exportBytes = QByteArray("new a");
        f.second->exportBytes = QByteArray("new b");
        // The number matters: the same 3 must come back in markSaved(3) after a successful save.
        f.second->changes = unsaved ? 3 : 0;
        QuestionAnswerer answerer(*f.screen, answer);
        QSignalSpy left(f.screen.get(), &ComparisonScreen::leaveApproved);

        f.screen->requestLeave();
        // In rows that write nothing this passes at once. The processEvents call after it delivers
        // what is already queued, so a late question or leave signal would still be counted below.
        QTRY_COMPARE(pendingFileWrites(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(answerer.asked, unsaved ? 1 : 0);
        if (unsaved)
            QCOMPARE(answerer.text, QStringLiteral("Annotation changes in these documents are not saved yet:\n• b.pdf"));
        QCOMPARE(left.count(), leaves ? 1 : 0);
        QCOMPARE(readAll(a), written ? QByteArray("new a") : QByteArray("old a"));
        if (written && secondWritable) {
            QCOMPARE(readAll(b), QByteArray("new b"));
            // The document is told which change count was saved, not merely that a save took
            // place. Comparing the whole filtered list also proves it was told exactly once.
            QCOMPARE(f.second->calls.filter(QStringLiteral("markSaved")), QStringList{QStringLiteral("markSaved(3)")});
        }
        if (written && !secondWritable) {
            // The message carries the system's own error text for trying to replace a folder with
            // a file.
            QCOMPARE(f.snackBars.text(), "❌ Error: " + systemText(EISDIR));
            QCOMPARE(f.snackBars.background(), kRed);
            // Asked again, it asks again.
            f.screen->requestLeave();
            // The failed save neither left the screen nor cleared the unsaved state, so a new
            // request brings a second question. It is answered with Save again, and the wait after
            // it lets that attempt end before the folder is removed.
            QTRY_COMPARE(answerer.asked, 2);
            QTRY_COMPARE(pendingFileWrites(), 0);
        }
    }

    // Leaving while a save is under way waits for it, saying it is finishing, and then asks only
    // about what the save did not cover: nothing when it covered every change, and the document
    // changed again after the save took it.
    void leavingWaitsForASaveUnderWay_data() {
        QTest::addColumn<bool>("changedDuringSave");
        QTest::newRow("the save covers every change") << false;
        QTest::newRow("a change after the save took the document") << true;
    }
    // The fake panes hold back their exports, which keeps the save under way for as long as the
    // test needs. The request to leave is made in that gap, and releasing the exports lets the
    // save end and the decision follow.
    void leavingWaitsForASaveUnderWay() {
        QFETCH(bool, changedDuringSave);
        QTemporaryDir dir;
        ScreenFixture f;
        const QString a = dir.filePath(QStringLiteral("a.pdf"));
        const QString b = dir.filePath(QStringLiteral("b.pdf"));
        f.screen->setFirstFile(a);
        f.screen->setSecondFile(b);
        f.first->exportBytes = QByteArray("new a");
        f.second->exportBytes = QByteArray("new b");
        f.first->changes = 2;
        f.second->changes = 3;
        // Must be set before the save starts, or the exports could complete before the request to
        // leave is made.
        f.first->holdExports = f.second->holdExports = true;
        QuestionAnswerer answerer(*f.screen, QStringLiteral("cancel"));
        QSignalSpy left(f.screen.get(), &ComparisonScreen::leaveApproved);

        f.screen->saveAnnotatedDocuments();
        // The save took the second document at 3 changes. Raising the count to 4 leaves one change
        // uncovered, so b.pdf must still count as unsaved after the save.
        if (changedDuringSave)
            f.second->changes = 4;
        f.screen->requestLeave();
        QVERIFY(f.screen->finishingSave());
        // Events are run while the exports are still held, to show that the screen is really
        // waiting and has not just delayed its question.
        QCoreApplication::processEvents();
        QCOMPARE(answerer.asked, 0);
        QCOMPARE(left.count(), 0);

        f.first->releaseExports();
        f.second->releaseExports();
        // The save needs both exports, so it can end only after both releases above.
        QTRY_VERIFY(!f.screen->finishingSave());
        QCOMPARE(readAll(a), QByteArray("new a"));
        QCOMPARE(readAll(b), QByteArray("new b"));
        // With every change covered the screen is left without a question. Otherwise one question
        // comes, naming b.pdf but not a.pdf, whose 2 changes were all saved.
        QCOMPARE(answerer.asked, changedDuringSave ? 1 : 0);
        if (changedDuringSave)
            QCOMPARE(answerer.text, QStringLiteral("Annotation changes in these documents are not saved yet:\n• b.pdf"));
        // The answerer replies with Cancel, so in the changed row the question is asked but the
        // screen stays.
        QCOMPARE(left.count(), changedDuringSave ? 0 : 1);
        QTRY_COMPARE(pendingFileWrites(), 0);
    }

    // Asked while a save is still under way (leaving waited as long as it does), the question
    // follows the save: once it ends, the question names only what is still unsaved, and when
    // nothing is, it goes and the screen is left.
    void anOpenQuestionFollowsASaveThatEnds_data() {
        QTest::addColumn<bool>("changedDuringSave");
        QTest::newRow("the save covers every change") << false;
        QTest::newRow("a change after the save took the document") << true;
    }
    // Unlike the test before, the question opens while the save is still running. Nobody answers
    // it here, so any change in its text or state comes from the screen itself.
    void anOpenQuestionFollowsASaveThatEnds() {
        QFETCH(bool, changedDuringSave);
        QTemporaryDir dir;
        ScreenFixture f;
        f.screen->setFirstFile(dir.filePath(QStringLiteral("a.pdf")));
        f.screen->setSecondFile(dir.filePath(QStringLiteral("b.pdf")));
        f.first->changes = 2;
        f.second->changes = 3;
        f.first->holdExports = f.second->holdExports = true;
        // A limit of zero ends the wait at once, so the question appears although the exports are
        // still held.
        f.screen->setLeaveWaitLimit(0);
        // A QPointer turns null if the question is destroyed, and it starts out null, which is
        // what the wait for the question below relies on.
        QPointer<QuestionDialogState> question;
        connect(f.screen.get(), &ComparisonScreen::questionDialogRequested, this,
                [&question](QObject *state) { question = qobject_cast<QuestionDialogState *>(state); });
        QSignalSpy left(f.screen.get(), &ComparisonScreen::leaveApproved);

        f.screen->saveAnnotatedDocuments();
        if (changedDuringSave)
            f.second->changes = 4;
        f.screen->requestLeave();
        QTRY_VERIFY(question);
        // Both documents are listed because no export has been released yet, so neither is saved.
        QCOMPARE(question->text(),
                 QStringLiteral("Annotation changes in these documents are not saved yet:\n• a.pdf\n• b.pdf"));
        // Once the question is open the screen no longer reports that it is finishing a save, even
        // though the save goes on.
        QVERIFY(!f.screen->finishingSave());

        f.first->releaseExports();
        f.second->releaseExports();
        QTRY_COMPARE(f.screen->savesRunning(), 0);
        // When the save covered everything, the question counts as answered without any call to
        // answer(). With a later change it stays open, and its text shrinks to b.pdf.
        QCOMPARE(question->isAnswered(), !changedDuringSave);
        if (changedDuringSave)
            QCOMPARE(question->text(), QStringLiteral("Annotation changes in these documents are not saved yet:\n• b.pdf"));
        QCOMPARE(left.count(), changedDuringSave ? 0 : 1);
        QTRY_COMPARE(pendingFileWrites(), 0);
    }

    // PDFs dropped onto a pane replace what it shows (two fill both panes in their order); a
    // document with unsaved markup asks first, unless the other pane keeps showing it.
    void dropReplacesPanes_data() {
        // The pane that receives the drop. It decides the target for a single file; two files fill
        // both panes whichever one they land on.
        QTest::addColumn<bool>("onFirst");
        QTest::addColumn<QStringList>("dropped");
        // When true, a.pdf is shown in both panes from the start.
        QTest::addColumn<bool>("sameFile");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("shown");  // file names in the panes afterwards
        QTest::addColumn<int>("asked");
        QTest::addColumn<QString>("message");
        QTest::newRow("one onto the second pane") << false << QStringList{"c.pdf"} << false << "" << QStringList{"a.pdf", "c.pdf"} << 0 << "";
        QTest::newRow("two fill both in order") << false << QStringList{"c.pdf", "d.pdf"} << false << "" << QStringList{"c.pdf", "d.pdf"} << 0 << "";
        QTest::newRow("not a PDF changes nothing") << true << QStringList{"notes.txt"} << false << "" << QStringList{"a.pdf", "b.pdf"} << 0
                                                   << "\"notes.txt\" is not a PDF file";
        // One unsuitable file refuses the whole drop, so c.pdf is not opened either.
        QTest::newRow("a PDF and something else") << true << QStringList{"c.pdf", "notes.txt"} << false << "" << QStringList{"a.pdf", "b.pdf"} << 0
                                                  << "\"notes.txt\" is not a PDF file";
        QTest::newRow("three are too many") << true << QStringList{"c.pdf", "d.pdf", "e.pdf"} << false << "" << QStringList{"a.pdf", "b.pdf"} << 0
                                            << "At most two PDF files can be opened at once (3 given)";
        QTest::newRow("unsaved, cancel") << true << QStringList{"c.pdf"} << false << "cancel" << QStringList{"a.pdf", "b.pdf"} << 1 << "";
        QTest::newRow("unsaved, discard") << true << QStringList{"c.pdf"} << false << "discard" << QStringList{"c.pdf", "b.pdf"} << 1 << "";
        QTest::newRow("unsaved, save") << true << QStringList{"c.pdf"} << false << "save" << QStringList{"c.pdf", "b.pdf"} << 1 << "";
        // The markup stays visible in the first pane, so no question is due. If one were asked,
        // Cancel would keep a.pdf in the second pane and the row would fail.
        QTest::newRow("one file in both panes, one replaced") << false << QStringList{"c.pdf"} << true << "cancel" << QStringList{"a.pdf", "c.pdf"} << 0 << "";
        // Both panes lose the same document, which still makes one question, not one for each
        // pane.
        QTest::newRow("one file in both panes, both replaced") << true << QStringList{"c.pdf", "d.pdf"} << true << "discard" << QStringList{"c.pdf", "d.pdf"} << 1 << "";
    }
    void dropReplacesPanes() {
        QFETCH(bool, onFirst);
        QFETCH(QStringList, dropped);
        QFETCH(bool, sameFile);
        QFETCH(QString, answer);
        QFETCH(QStringList, shown);
        QFETCH(int, asked);
        QFETCH(QString, message);
        QTemporaryDir dir;
        // Each file holds "old " and its own name, for example "old a.pdf", so the check at the
        // end can tell an untouched a.pdf from a saved one.
        for (const char *name : {"a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf", "notes.txt"})
            writeAll(dir.filePath(QString::fromLatin1(name)), QByteArray("old ") + name);
        ScreenFixture f;
        const QString a = dir.filePath(QStringLiteral("a.pdf"));
        f.screen->setFirstFile(a);
        f.screen->setSecondFile(sameFile ? a : dir.filePath(QStringLiteral("b.pdf")));
        f.screen->setSecondName(sameFile ? QStringLiteral("a.pdf") : QStringLiteral("b.pdf"));
        f.first->exportBytes = QByteArray("new a");
        // Rows with an answer have unsaved markup in the first document; one file in both panes
        // is one document, so both panes hold it.
        f.first->changes = answer.isEmpty() ? 0 : 2;
        f.second->changes = sameFile ? f.first->changes : 0;
        QuestionAnswerer answerer(*f.screen, answer);
        f.clearCalls();  // the panes opened the files set above
        QList<QUrl> urls;
        for (const QString &name : dropped)
            urls << QUrl::fromLocalFile(dir.filePath(name));

        f.screen->dropFiles(onFirst, urls);
        QTRY_COMPARE(pendingFileWrites(), 0);
        QCoreApplication::processEvents();
        // Collects each load together with its pane, so the checks below can see both what was
        // opened and where.
        QList<std::pair<pdf::ViewerController *, QString>> opened;
        for (FakeViewerController *pane : {static_cast<FakeViewerController *>(f.first), static_cast<FakeViewerController *>(f.second)})
            for (const QString &path : pane->loaded)
                opened.append({pane, path});

        QCOMPARE(answerer.asked, asked);
        QCOMPARE(QStringList({QFileInfo(f.screen->firstFile()).fileName(), QFileInfo(f.screen->secondFile()).fileName()}), shown);
        QCOMPARE(QStringList({f.screen->firstName(), f.screen->secondName()}), shown);
        // Every load must match the path its pane now holds, so a file loaded into the wrong pane
        // or dropped again later is caught.
        for (const auto &[pane, path] : opened)
            QCOMPARE(path, pane == f.screen->firstController() ? f.screen->firstFile() : f.screen->secondFile());
        // Counts the panes whose name changed, and exactly that many loads are allowed. Dropping
        // c.pdf and d.pdf over a.pdf and b.pdf gives 1 + 1 = 2; with a.pdf in both panes and c.pdf
        // dropped on the second it is 0 + 1 = 1. A pane that keeps its document must not reload
        // it.
        const int replaced = int(shown[0] != QLatin1String("a.pdf")) + int(shown[1] != (sameFile ? "a.pdf" : "b.pdf"));
        QCOMPARE(opened.size(), replaced);
        if (!message.isEmpty())
            QCOMPARE(f.snackBars.text(), message);
        // Only the Save answer may touch a.pdf on disk; Discard and Cancel leave it as it was.
        QCOMPARE(readAll(a), answer == QLatin1String("save") ? QByteArray("new a") : QByteArray("old a.pdf"));
    }

    // What an unfinished write of an earlier run left behind is gone once the file is opened.
    void openingClearsAStaleTemporary() {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a.pdf"));
        writeAll(a, "a");
        // The leftover has the name of the document with .tmp added, which ties it to the file
        // being opened.
        writeAll(a + QStringLiteral(".tmp"), "half a wri");
        ScreenFixture f;
        f.screen->setFirstFile(a);
        // Polled, so the clean-up may happen after setFirstFile has returned.
        QTRY_COMPARE(tempFiles(dir.path()), QStringList());
        QCOMPARE(readAll(a), QByteArray("a"));
    }

    // Uses real PDF bytes so that an outside tool can judge the files on disk, beyond the byte
    // comparison.
    void saveWritesBothAndLeavesNoTemp() {
        QTemporaryDir dir;
        ScreenFixture f;
        const QString a = dir.filePath(QStringLiteral("a.pdf"));
        const QString b = dir.filePath(QStringLiteral("b.pdf"));
        writeAll(a, "old a");
        writeAll(b, "old b");
        f.screen->setFirstFile(a);
        f.screen->setSecondFile(b);
        // Two pages against one, so the documents differ and writing them to each other's paths
        // would be noticed.
        const QByteArray pdfA = pdf::test::makePdf({pdf::test::TestPage{}, pdf::test::TestPage{}});
        const QByteArray pdfB = pdf::test::makePdf({pdf::test::TestPage{}});
        f.first->exportBytes = pdfA;
        f.second->exportBytes = pdfB;

        f.screen->saveAnnotatedDocuments();
        // Checked before any event loop runs, so the progress message must be set within the call
        // itself.
        QCOMPARE(f.snackBars.text(), AppStrings::savingAnnotations());
        QVERIFY(f.snackBars.progress());
        QTRY_COMPARE(f.snackBars.text(), AppStrings::annotationsSavedToPdf());
        QCOMPARE(f.snackBars.background(), kGreen);
        QCOMPARE(f.snackBars.durationMs(), 3000);
        QCOMPARE(f.snackBars.icon(), IconTable::checkCircle());
        QCOMPARE(readAll(a), pdfA);
        QCOMPARE(readAll(b), pdfB);
        QCOMPARE(tempFiles(dir.path()), QStringList());

        // The checks above have already run by now. Without qpdf only the outside check is left
        // out, and the test is reported as skipped.
        if (QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty())
            QSKIP("qpdf is not installed");
        for (const QString &path : {a, b}) {
            QProcess qpdf;
            qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
            QVERIFY(qpdf.waitForFinished());
            // qpdf returns 0 only when it finds neither errors nor warnings.
            QCOMPARE(qpdf.exitCode(), 0);
        }
    }

    // What the user sees and what is on disk when a step fails.
    void saveFailures_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("firstReplaced");
        QTest::addColumn<int>("secondExports");
        // Both exports are asked for at once, so that a save outlives its screen; still nothing
        // is written unless both arrived.
        QTest::newRow("first export") << "export1" << "❌ Error: export failed" << false << 1;
        QTest::newRow("second export") << "export2" << "❌ Error: export failed" << false << 1;
        // The first write fails before the second is tried, so neither file changes.
        QTest::newRow("first write") << "write1" << "❌ Error: " + systemText(ENOTDIR) << false << 1;
        // There is no way back for the first file: once a.pdf is replaced it stays replaced, even
        // though the save as a whole is reported as failed.
        QTest::newRow("second write") << "write2" << "❌ Error: " + systemText(EISDIR) << true << 1;
    }
    // The failure name decides which obstacle is set up: an empty export for one of the panes, or
    // a path that cannot be written. The paths are changed before they reach the screen.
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
        // An optional without a value stands for an export that fails.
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
        // A row that emptied its export above keeps it empty; otherwise the pane gets its new
        // bytes.
        f.first->exportBytes = f.first->exportBytes ? std::optional<QByteArray>("new a") : std::nullopt;
        f.second->exportBytes = f.second->exportBytes ? std::optional<QByteArray>("new b") : std::nullopt;

        f.screen->saveAnnotatedDocuments();
        QTRY_COMPARE(f.snackBars.text(), message);
        QCOMPARE(f.snackBars.background(), kRed);
        QCOMPARE(f.snackBars.durationMs(), 3000);
        QCOMPARE(f.first->exportCount, 1);
        QCOMPARE(f.second->exportCount, secondExports);
        // Read by fixed name, because in the write rows a or b points somewhere else by now.
        QCOMPARE(readAll(dir.filePath(QStringLiteral("a.pdf"))), firstReplaced ? QByteArray("new a") : "old a");
        // Holds in every row: with write2 the second target is folder.pdf, and the other failures
        // stop before the second write.
        QCOMPARE(readAll(dir.filePath(QStringLiteral("b.pdf"))), QByteArray("old b"));
        QCOMPARE(tempFiles(dir.path()), QStringList());
    }

    // Destroys the screen at two moments, during the writes and right after the save was asked
    // for. Both times the files must be completed, while the snack bar keeps the message from the
    // start of the save.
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
        // The fixture owns the snack bars apart from the screen, so they can still be read after
        // this.
        f.screen.reset();
        QTRY_COMPARE(readAll(b), bytesB);
        QCoreApplication::processEvents();
        QCOMPARE(f.snackBars.text(), AppStrings::savingAnnotations());

        // Closed at once: the save is still finished, silently.
        ScreenFixture early;
        const QString c = dir.filePath(QStringLiteral("c.pdf"));
        const QString d = dir.filePath(QStringLiteral("d.pdf"));
        early.screen->setFirstFile(c);
        early.screen->setSecondFile(d);
        early.first->exportBytes = QByteArray("new c");
        early.second->exportBytes = QByteArray("new d");
        early.screen->saveAnnotatedDocuments();
        // No events ran since the save was asked for, so this is the earliest moment at which the
        // screen can go.
        early.screen.reset();
        // Waiting for the second file is enough: the first is written before it, so c.pdf can be
        // compared without polling.
        QTRY_COMPARE(readAll(d), QByteArray("new d"));
        QCOMPARE(readAll(c), QByteArray("new c"));
        QTRY_COMPARE(pendingFileWrites(), 0);
        QCOMPARE(early.snackBars.text(), AppStrings::savingAnnotations());
    }
};

// Runs on a QCoreApplication, so these tests need no display; the panes are fakes and the
// questions are answered in code.
QTEST_GUILESS_MAIN(TestSaveDocuments)
#include "tst_savedocuments.moc"
