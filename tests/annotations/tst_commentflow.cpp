#include "await.h"
#include "qpdfjson.h"
#include "testpdf.h"

#include "annotations/commentflow.h"
#include "pdf/engine/pdfdocument.h"
#include "platform/filereplace.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <variant>
#include <QTest>

using namespace kelvora;

namespace {

pdf::test::TestPage page(double width, double height) {
    pdf::test::TestPage p;
    p.width = width, p.height = height;
    return p;
}

// The QFile is destroyed on return, which flushes and closes it, so the caller can read the whole
// content through the returned path.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes) {
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return file.fileName();
}

QByteArray readFile(const QString &path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Pages count from 1 here. Without a point the place of the note is left to the flow. The error
// for a bad page is worded in advance by the caller: for page 5 it ends in "Ungültige
// Seitennummer: 5", and the flow hands that text back when the page does not exist.
NoteWrite request(const QString &path, int pageNumber, std::optional<pdf::UserSpacePoint> point) {
    NoteWrite r;
    r.filePath = path;
    r.page = pageNumber;
    r.point = point;
    r.text = "Bitte prüfen";
    r.color = QColor::fromRgba(0xFFA5D6A7);
    r.author = "Benutzer";
    r.subject = "Kommentar";
    r.invalidPageError = QString("Exception: Ungültige Seitennummer: %1").arg(pageNumber);
    r.when = QDateTime::currentDateTime();
    return r;
}

// Runs the flow to its end; yields the note or the error text.
// The real queued read-change-write step.
const FileUpdater kReplacing = [](const QString &path, std::function<QByteArray(const QByteArray &)> change) {
    return updateFileReplacing(path, std::move(change));
};

// Exactly one alternative comes back: the note on success, the error text on failure.
std::variant<pdf::PageNote, QString> run(QObject *owner, const NoteWrite &r, const FileUpdater &writer) {
    std::optional<std::variant<pdf::PageNote, QString>> outcome;
    writeNote(owner, r, writer, [&](const pdf::PageNote &note) { outcome = note; },
              [&](const QString &error) { outcome = error; });
    // Bounds the wait to ten seconds, so a flow that calls neither callback fails its test instead
    // of hanging the run.
    QDeadlineTimer deadline(10000);
    while (!outcome && !deadline.hasExpired())
        QTest::qWait(5);
    // A timeout ends up in the error alternative, so a test that expects a note fails on it.
    return outcome.value_or(QString("no outcome"));
}

}  // namespace

class CommentFlowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void noteIsWrittenIntoTheFileAtTheClickedPoint() {
        // The content checks need the qpdf program, so the test is skipped where it is not on the
        // PATH.
        if (QStandardPaths::findExecutable("qpdf").isEmpty())
            QSKIP("qpdf is not installed");
        QTemporaryDir dir;
        const QString path = writeFile(dir, "a.pdf", pdf::test::makePdf({page(612, 792), page(612, 792)}));
        QObject owner;
        // The note goes to the second of two pages, so a flow that ignored the page number would
        // be noticed.
        const auto outcome = run(&owner, request(path, 2, pdf::UserSpacePoint(200, 700)), kReplacing);
        QVERIFY(std::holds_alternative<pdf::PageNote>(outcome));
        const auto note = std::get<pdf::PageNote>(outcome);
        QCOMPARE(note.page, 2);
        QCOMPARE(QRectF(note.rect), QRectF(200, 700, 20, 20));

        // No temporary file may stay beside the document after a successful replacement.
        QVERIFY(!QFile::exists(path + ".tmp"));
        // qpdf exits with 0 only if it finds neither errors nor warnings.
        QCOMPARE(QProcess::execute("qpdf", {"--check", path}), 0);
        const auto read = testing::annotationsByQpdf(path, "/Text");
        QVERIFY(read);
        const QList<QJsonObject> &notes = *read;
        QCOMPARE(notes.size(), 1);
        // The clicked point is the lower left corner, as PDF user space has y pointing up. /Rect
        // holds two corners, not a size: 200 + 20 = 220 and 700 + 20 = 720.
        QCOMPARE(notes[0]["/Rect"].toArray(), (QJsonArray{200, 700, 220, 720}));
        // In its JSON qpdf marks text strings with "u:" and leaves the slash on names, hence the
        // two spellings below.
        QCOMPARE(notes[0]["/T"].toString(), QString("u:Benutzer"));
        QCOMPARE(notes[0]["/Subj"].toString(), QString("u:Kommentar"));
        QCOMPARE(notes[0]["/Contents"].toString(), QString("u:Bitte prüfen"));
        QCOMPARE(notes[0]["/Name"].toString(), QString("/Comment"));
    }

    void failuresLeaveTheFileAsItWas() {
        QTemporaryDir dir;
        const QByteArray original = pdf::test::makePdf({page(612, 792)});
        const QString path = writeFile(dir, "a.pdf", original);
        const QString tiny = writeFile(dir, "tiny.pdf", pdf::test::makePdf({page(39, 200)}));
        QObject owner;
        // Never calls the change function, so the file is not touched. The exception is thrown on
        // a pool thread and reaches the flow through the future.
        const FileUpdater failingWriter = [](const QString &, std::function<QByteArray(const QByteArray &)>) {
            return QtConcurrent::run([] { throw FileWriteError("Permission denied"); });
        };

        struct Case {
            NoteWrite request;
            FileUpdater writer;
            QString expected;  // the start of the error text
        };
        // In order: a page past the end, a writer that fails, a file that does not exist, and a
        // page too small for a note.
        const QList<Case> cases = {
            {request(path, 5, std::nullopt), kReplacing, "Exception: Ungültige Seitennummer: 5"},
            {request(path, 1, std::nullopt), failingWriter, "Permission denied"},
            {request(dir.filePath("gone.pdf"), 1, std::nullopt), kReplacing, ""},
            {request(tiny, 1, std::nullopt), kReplacing, "page 1 is too small"},
        };
        for (const Case &c : cases) {
            const auto outcome = run(&owner, c.request, c.writer);
            QVERIFY2(std::holds_alternative<QString>(outcome), qPrintable(c.request.filePath));
            QVERIFY2(std::get<QString>(outcome).startsWith(c.expected), qPrintable(std::get<QString>(outcome)));
            // The missing file has an empty expected start, which matches every text, so this asks
            // for at least some message there.
            QVERIFY(!std::get<QString>(outcome).isEmpty());
        }
        // Compared once after all cases, so it covers both the bad page and the failed write on
        // this file.
        QCOMPARE(readFile(path), original);
        QVERIFY(!QFile::exists(path + ".tmp"));
    }

    // A named note that the file holds already (a save wrote the pane's copy first) is not added
    // a second time; the file is left as it was.
    void aNamedNoteGoesInOnce() {
        QTemporaryDir dir;
        const QString path = writeFile(dir, "a.pdf", pdf::test::makePdf({page(612, 792)}));
        NoteWrite r = request(path, 1, pdf::UserSpacePoint(100, 100));
        r.name = "note-1";
        QObject owner;
        QVERIFY(std::holds_alternative<pdf::PageNote>(run(&owner, r, kReplacing)));
        const QByteArray once = readFile(path);
        const auto again = run(&owner, r, kReplacing);
        QVERIFY(std::holds_alternative<pdf::PageNote>(again));
        // The repeat counts as a success and still hands back the note under its name.
        QCOMPARE(std::get<pdf::PageNote>(again).name, QString("note-1"));
        QCOMPARE(readFile(path), once);
        // Same point and text but another name: the note is added, so the name alone decides what
        // is a duplicate.
        r.name = "note-2";
        QVERIFY(std::holds_alternative<pdf::PageNote>(run(&owner, r, kReplacing)));
        const auto written = pdf::PdfDocument::openBytes(readFile(path));
        // hasAnnotationNamed counts pages from 0, so index 0 is page 1 of the request.
        QVERIFY(written->hasAnnotationNamed(0, "note-1"));
        QVERIFY(written->hasAnnotationNamed(0, "note-2"));
        // Shows that the lookup can also say no, which gives the two checks above their meaning.
        QVERIFY(!written->hasAnnotationNamed(0, "note-3"));
    }

    void aClosedScreenDropsTheRest() {
        QTemporaryDir dir;
        const QString path = writeFile(dir, "a.pdf", pdf::test::makePdf({page(612, 792)}));
        bool called = false;
        {
            // The owner is destroyed at the end of this block, before the event loop runs again.
            // The flag lives outside because the callbacks refer to it.
            QObject owner;
            writeNote(&owner, request(path, 1, std::nullopt), kReplacing,
                      [&](const pdf::PageNote &) { called = true; }, [&](const QString &) { called = true; });
        }
        // Leaves time for the background work to finish and for a late callback to show itself.
        QTest::qWait(300);
        QVERIFY(!called);
    }
};

QTEST_GUILESS_MAIN(CommentFlowTest)
#include "tst_commentflow.moc"
