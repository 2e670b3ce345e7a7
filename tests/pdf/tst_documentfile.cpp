// The file behind an open document: saving over it, notes written into it, and the order of both.
#include "qpdfjson.h"
#include "testpdf.h"

#include "pdf/documentfile.h"
#include "pdf/engine/pdfdocument.h"
#include "platform/filereplace.h"
#include "platform/futures.h"
#include "platform/pendingwrites.h"

#include <QDir>
#include <QJsonArray>
#include <QPromise>
#include <QStandardPaths>
#include <QTest>

#include <cerrno>
#include <variant>

using namespace kelvora;
using namespace kelvora::pdf;
using namespace kelvora::pdf::test;

namespace {

TestPage page(double width, double height) {
    TestPage p;
    p.width = width, p.height = height;
    return p;
}

QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    // QVERIFY returns from this helper only: the test is marked failed, but its caller carries on.
    // The file is closed when the helper ends, so the bytes have left its buffer before the test
    // asks about changes.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList tempFiles(const QString &dir) {
    return QDir(dir).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
}

// Pages count from 1 here: a note asked for on page 2 turns up in annotations(1). The request
// carries its own text for a page that does not exist, and noteFailuresLeaveTheFileAsItWas()
// expects that text back. The note gets no name; tests about names set one.
NoteRequest request(int pageNumber, std::optional<UserSpacePoint> point) {
    NoteRequest r;
    r.page = pageNumber;
    r.point = point;
    r.note.contents = "Bitte prüfen";
    r.note.color = QColor::fromRgba(0xFFA5D6A7);
    r.note.author = "Benutzer";
    r.note.subject = "Kommentar";
    r.note.modified = QDateTime::currentDateTime();
    r.invalidPageError = QString("Exception: Ungültige Seitennummer: %1").arg(pageNumber);
    return r;
}

template <typename T>
bool waitFor(QFuture<T> future) {
    // Runs the event loop while waiting, so steps that are delivered to this thread can still
    // happen. Ten seconds without an end give false.
    return QTest::qWaitFor([&] { return future.isFinished(); }, 10000);
}

// The note as placed, or the error text.
std::variant<PageNote, QString> outcome(QFuture<PageNote> future) {
    if (!waitFor(future))
        return QString("no outcome");
    // The failure is looked at first, because result() on a failed future throws instead of
    // returning.
    if (auto error = failureOf(future))
        return *error;
    return future.result();
}

// The error text of a finished save step; empty when it succeeded.
QString saveError(QFuture<void> future) {
    if (!waitFor(future))
        return QStringLiteral("no outcome");
    return failureOf(future).value_or(QString());
}

// Tells the refusal of a changed file from other failures by the exception's type, which
// saveError() loses by turning it into text. waitForFinished() rethrows what the future holds, but
// it blocks without an event loop, so the caller waits with waitFor() first.
bool changedError(QFuture<void> future) {
    try {
        future.waitForFinished();
    } catch (const FileChangedError &) {
        return true;
    } catch (...) {
    }
    return false;
}

QFuture<QByteArray> ready(const QByteArray &bytes) { return QtFuture::makeReadyFuture(bytes); }

}  // namespace

// Tests that touch the disk take their files from the shared m_files, and each works on files it
// has written itself.
class TestDocumentFile : public QObject {
    Q_OBJECT
    TestFiles m_files;

private Q_SLOTS:
    // Runs after each test and data row: a write still under way would otherwise reach into the
    // next one.
    void cleanup() { QTRY_COMPARE(pendingFileWrites(), 0); }

    // The expected squares are 20 points wide and stay 10 points clear of the edges. At the right
    // edge of a 612 point page x is held to 612 - 20 - 10 = 582, and y rises from 5 to 10. On a 40
    // point page both limits are 10, so one place is left.
    void noteRectangleIsClampedToThePage_data() {
        QTest::addColumn<QSizeF>("page");
        QTest::addColumn<QVariant>("clicked");  // invalid: no point
        QTest::addColumn<QRectF>("expected");
        QTest::newRow("inside") << QSizeF(612, 792) << QVariant(QPointF(100, 592)) << QRectF(100, 592, 20, 20);
        QTest::newRow("no point") << QSizeF(612, 792) << QVariant() << QRectF(50, 50, 20, 20);
        QTest::newRow("right edge") << QSizeF(612, 792) << QVariant(QPointF(611, 5)) << QRectF(582, 10, 20, 20);
        QTest::newRow("just big enough") << QSizeF(40, 40) << QVariant(QPointF(0, 100)) << QRectF(10, 10, 20, 20);
    }
    void noteRectangleIsClampedToThePage() {
        QFETCH(QSizeF, page);
        QFETCH(QVariant, clicked);
        QFETCH(QRectF, expected);
        const auto point = clicked.isValid() ? std::optional(UserSpacePoint(clicked.toPointF())) : std::nullopt;
        QCOMPARE(QRectF(noteRectangle(page, point).value()), expected);
    }

    // With 39 points, 39 - 20 - 10 = 9 lies below the lower limit of 10 and no place is left. Each
    // side is tried on its own, and 39.5 shows that the size is not rounded up first.
    void noteNeedsAPageOfAtLeastFortyPoints() {
        QVERIFY(!noteRectangle(QSizeF(39, 800), UserSpacePoint(10, 10)));
        QVERIFY(!noteRectangle(QSizeF(800, 39.5), std::nullopt));
    }

    void noteIsWrittenIntoTheFileAtTheClickedPoint() {
        if (QStandardPaths::findExecutable("qpdf").isEmpty())
            QSKIP("qpdf is not installed");
        const QString path = m_files.write(makePdf({page(612, 792), page(612, 792)}));
        const auto result = outcome(DocumentFile::open(path)->addNote(request(2, UserSpacePoint(200, 700))));
        QVERIFY(std::holds_alternative<PageNote>(result));
        const auto note = std::get<PageNote>(result);
        QCOMPARE(note.page, 2);
        QCOMPARE(QRectF(note.rect), QRectF(200, 700, 20, 20));

        QVERIFY(!QFile::exists(path + ".tmp"));
        QCOMPARE(QProcess::execute("qpdf", {"--check", path}), 0);
        const auto read = testing::annotationsByQpdf(path, "/Text");
        QVERIFY(read);
        const QList<QJsonObject> &notes = *read;
        QCOMPARE(notes.size(), 1);
        // A PDF rectangle holds two corners, not a corner and a size: 200 + 20 = 220 and 700 + 20
        // = 720. The u: before the texts is how qpdf's JSON marks Unicode strings, and PDF names
        // keep their slash.
        QCOMPARE(notes[0]["/Rect"].toArray(), (QJsonArray{200, 700, 220, 720}));
        QCOMPARE(notes[0]["/T"].toString(), QString("u:Benutzer"));
        QCOMPARE(notes[0]["/Subj"].toString(), QString("u:Kommentar"));
        QCOMPARE(notes[0]["/Contents"].toString(), QString("u:Bitte prüfen"));
        QCOMPARE(notes[0]["/Name"].toString(), QString("/Comment"));
    }

    void noteFailuresLeaveTheFileAsItWas() {
        const QByteArray original = makePdf({page(612, 792)});
        const QString path = m_files.write(original);
        const QString tiny = m_files.write(makePdf({page(39, 200)}));
        const QString blocked = m_files.write(original);
        // A folder where the temporary file goes: the write cannot make it.
        QVERIFY(QDir().mkdir(blocked + ".tmp"));

        struct Case {
            QString path;
            NoteRequest request;
            QString expected;  // the start of the error text
        };
        // Four ways to fail: a page the file lacks, a temporary file that cannot be made, a file
        // that is not there, and a page under 40 points. The missing file's text is left open: any
        // text starts with an empty one, so the check for a non-empty text is what counts there.
        const QList<Case> cases = {
            {path, request(5, std::nullopt), "Exception: Ungültige Seitennummer: 5"},
            {blocked, request(1, std::nullopt), qt_error_string(EEXIST)},
            {m_files.filePath("gone.pdf"), request(1, std::nullopt), ""},
            {tiny, request(1, std::nullopt), "page 1 is too small"},
        };
        for (const Case &c : cases) {
            auto file = DocumentFile::open(c.path);
            if (c.path == blocked)
                QTRY_VERIFY(pendingFileWrites() == 0);  // opening clears only a stale temporary file
            const auto result = outcome(file->addNote(c.request));
            QVERIFY2(std::holds_alternative<QString>(result), qPrintable(c.path));
            QVERIFY2(std::get<QString>(result).startsWith(c.expected), qPrintable(std::get<QString>(result)));
            QVERIFY(!std::get<QString>(result).isEmpty());
        }
        QCOMPARE(readFile(path), original);
        QCOMPARE(readFile(blocked), original);
        QVERIFY(!QFile::exists(path + ".tmp"));
        // The failed write must not clear away what it did not create. The test removes the folder
        // itself, since tempFiles() lists folders too and must not find it in a later test.
        QVERIFY(QFileInfo(blocked + ".tmp").isDir());
        QDir(blocked + ".tmp").removeRecursively();
    }

    // A named note that the file holds already (a save wrote the document's copy first) is not
    // added a second time; the file is left as it was.
    void aNamedNoteGoesInOnce() {
        const QString path = m_files.write(makePdf({page(612, 792)}));
        const auto file = DocumentFile::open(path);
        NoteRequest r = request(1, UserSpacePoint(100, 100));
        r.note.name = "note-1";
        QVERIFY(std::holds_alternative<PageNote>(outcome(file->addNote(r))));
        const QByteArray once = readFile(path);
        // The repeat counts as success and answers with the note's name; equal bytes show that
        // nothing was appended.
        const auto again = outcome(file->addNote(r));
        QVERIFY(std::holds_alternative<PageNote>(again));
        QCOMPARE(std::get<PageNote>(again).name, QString("note-1"));
        QCOMPARE(readFile(path), once);
        r.note.name = "note-2";
        QVERIFY(std::holds_alternative<PageNote>(outcome(file->addNote(r))));
        const auto written = PdfDocument::openBytes(readFile(path));
        QVERIFY(written->hasAnnotationNamed(0, "note-1"));
        QVERIFY(written->hasAnnotationNamed(0, "note-2"));
        // A name that was never added, so a lookup that says yes to everything would fail here.
        QVERIFY(!written->hasAnnotationNamed(0, "note-3"));
    }

    // A save writes the export over the file and reports it saved; a file another program changed
    // is refused until overwriting is chosen, after which it is the app's again. Through a
    // symlink, the file it points to is replaced and the link stays.
    void saveReplacesTheFileAndNoticesChanges_data() {
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("the file") << false;
        QTest::newRow("through a symlink") << true;
    }
    void saveReplacesTheFileAndNoticesChanges() {
        QFETCH(bool, throughLink);
        const QString target = m_files.write("old");
        QString path = target;
        if (throughLink) {
            path = m_files.filePath(QStringLiteral("link-%1.pdf").arg(QFileInfo(target).baseName()));
            QVERIFY(QFile::link(target, path));
        }
        const auto file = DocumentFile::open(path);
        QVERIFY(!file->changedOnDisk());
        int saved = 0;
        // The default options neither overwrite a changed file nor wait for a turn. The callback
        // runs once per successful write, so the count goes 1, 1, 2 over the three saves.
        pdf::SaveSteps steps = file->save(ready("first"), {}, [&] { ++saved; });
        QCOMPARE(saveError(steps.exported), QString());
        QCOMPARE(saveError(steps.written), QString());
        QCOMPARE(saved, 1);
        QCOMPARE(readFile(target), QByteArray("first"));
        QVERIFY(!file->changedOnDisk());

        writeFile(target, "changed by another program");
        QVERIFY(file->changedOnDisk());
        steps = file->save(ready("second"), {}, [&] { ++saved; });
        QVERIFY(waitFor(steps.written));
        QVERIFY(changedError(steps.written));
        QCOMPARE(saved, 1);
        QCOMPARE(readFile(target), QByteArray("changed by another program"));

        // The first option allows writing over the foreign change; the second is the turn to wait
        // for, here none. The written bytes become the new state to compare with, so
        // changedOnDisk() is false again.
        steps = file->save(ready("third"), {true, std::nullopt}, [&] { ++saved; });
        QCOMPARE(saveError(steps.written), QString());
        QCOMPARE(saved, 2);
        QCOMPARE(readFile(target), QByteArray("third"));
        QVERIFY(!file->changedOnDisk());
        QCOMPARE(QFileInfo(path).isSymLink(), throughLink);
        QCOMPARE(tempFiles(QFileInfo(target).absolutePath()), QStringList());
    }

    // A failed export or a write whose turn never comes writes nothing and reports why.
    void saveFailuresWriteNothing() {
        const QString path = m_files.write("old");
        const auto file = DocumentFile::open(path);
        bool saved = false;
        const auto failedExport =
            QtFuture::makeExceptionalFuture<QByteArray>(std::make_exception_ptr(std::runtime_error("export failed")));
        pdf::SaveSteps steps = file->save(failedExport, {}, [&] { saved = true; });
        QCOMPARE(saveError(steps.written), QStringLiteral("export failed"));

        QPromise<void> turn;
        turn.start();
        // The turn holds back the write alone: the export finishes while the turn is open. The
        // pause below gives a write that ignored the turn time to show itself. An exception in the
        // turn ends the written step with the same text.
        steps = file->save(ready("new"), {false, turn.future()}, [&] { saved = true; });
        QCOMPARE(saveError(steps.exported), QString());
        QTest::qWait(50);
        QVERIFY(!steps.written.isFinished());
        turn.setException(std::make_exception_ptr(std::runtime_error("stopped")));
        turn.finish();
        QCOMPARE(saveError(steps.written), QStringLiteral("stopped"));
        QVERIFY(!saved);
        QCOMPARE(readFile(path), QByteArray("old"));
    }

    // A note asked for while a save has exported but not yet written waits for that write and
    // lands after it, so the save does not overwrite it; in the other order the note's write is
    // first and the save's export holds the note anyway.
    void aNoteWaitsForTheSaveThatExportedBeforeIt() {
        const QByteArray saveBytes = makePdf({page(612, 792), page(612, 792)});
        const QString path = m_files.write(makePdf({page(612, 792)}));
        const auto file = DocumentFile::open(path);
        QPromise<QByteArray> exported;
        exported.start();
        // The save is asked for before its export has a result, which fixes its place ahead of the
        // note. Page 2 exists only in saveBytes, so the note can succeed only after the save's
        // write.
        pdf::SaveSteps steps = file->save(exported.future(), {}, {});
        QFuture<PageNote> note = file->addNote(request(2, std::nullopt));
        QTest::qWait(50);
        QVERIFY(!note.isFinished());  // the file has one page yet: written now, the note would fail
        exported.addResult(saveBytes);
        exported.finish();
        QCOMPARE(saveError(steps.written), QString());
        const auto result = outcome(note);
        QVERIFY(std::holds_alternative<PageNote>(result));
        // Two pages prove the save's bytes, one annotation the note on top of them. The note's
        // write also has to be taken as the app's own, or the file would count as changed.
        const auto written = PdfDocument::openBytes(readFile(path));
        QCOMPARE(written->pageCount(), 2);
        QCOMPARE(written->annotations(1).size(), 1);
        QVERIFY(!file->changedOnDisk());
    }
};

QTEST_MAIN(TestDocumentFile)
#include "tst_documentfile.moc"
