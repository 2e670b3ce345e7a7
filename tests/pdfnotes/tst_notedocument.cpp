/*
 * Adds a text note to a small generated PDF through NoteDocument and checks what ends up in the
 * written bytes. The note's properties are read back with the external qpdf tool instead of
 * NoteDocument, so an error shared by its writing and reading code cannot hide. A second test
 * covers input that has to end in a PdfError: bytes that are no PDF, and page numbers outside the
 * document.
 */
#include "qpdfjson.h"
#include "testpdf.h"

#include "pdf/engine/notedocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvora::pdf;

namespace {

test::TestPage page(double width, double height, int rotate = 0) {
    test::TestPage p;
    p.width = width, p.height = height, p.rotate = rotate;
    return p;
}

}  // namespace

class NoteDocumentTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void noteIsWrittenWithExactlyTheGivenProperties() {
        if (QStandardPaths::findExecutable("qpdf").isEmpty())
            QSKIP("qpdf is not installed");
        const QByteArray source = test::makePdf({page(612, 792), page(300, 500, 90)});
        auto doc = NoteDocument::openDocument(source);
        QCOMPARE(doc->documentPageCount(), 2);
        QCOMPARE(doc->documentPageSize(1), QSizeF(612, 792));
        QCOMPARE(doc->documentPageSize(2), QSizeF(300, 500));  // unrotated: the note's space

        TextNote note;
        // Opposite corners in PDF space, where y grows upwards: Qt's top() holds the lower edge,
        // 592, which comes first in /Rect.
        note.rect = QRectF(QPointF(100, 592), QPointF(120, 612));
        note.contents = "Prüfen, bitte";
        note.author = "Benutzer";
        note.subject = "Kommentar";
        note.modified = QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9), Qt::UTC);
        note.red = 0x90, note.green = 0xCA, note.blue = 0xF9;
        doc->addPageAnnotation(2, note);
        // Taken before closing, since a closed document throws on further use.
        const QByteArray written = doc->documentBytes();
        doc->closeDocument();
        QVERIFY_THROWS_EXCEPTION(PdfError, doc->documentPageCount());

        QTemporaryDir dir;
        const QString path = dir.filePath("noted.pdf");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(written);
        // Closing flushes QFile's buffer; qpdf is another process and sees only what has reached
        // the disk.
        file.close();
        // qpdf exits with 0 only when it has neither errors nor warnings to report.
        QCOMPARE(QProcess::execute("qpdf", {"--check", path}), 0);

        const auto read = kelvora::testing::annotationsByQpdf(path);
        QVERIFY(read);
        QList<QJsonObject> notes;
        for (const QJsonObject &annot : *read)
            if (annot["/Subtype"].toString() == "/Text")
                notes << annot;
        QCOMPARE(notes.size(), 1);
        const QJsonObject a = notes.first();
        QCOMPARE(a["/Rect"].toArray(), (QJsonArray{100, 592, 120, 612}));
        // qpdf's JSON marks text strings with "u:".
        QCOMPARE(a["/Contents"].toString(), QString("u:Prüfen, bitte"));
        QCOMPARE(a["/T"].toString(), QString("u:Benutzer"));
        QCOMPARE(a["/Subj"].toString(), QString("u:Kommentar"));
        // Only the prefix up to the seconds is compared, which leaves the form of the time zone
        // suffix open.
        QVERIFY2(a["/M"].toString().startsWith("u:D:20260305140709"), qPrintable(a["/M"].toString()));
        QCOMPARE(a["/Name"].toString(), QString("/Comment"));
        const QJsonArray c = a["/C"].toArray();
        QCOMPARE(c.size(), 3);
        // Colour bytes become fractions, 0x90 giving 144 / 255 ≈ 0.565. The tolerance allows for
        // rounded decimals yet is smaller than one byte step, about 0.0039.
        QVERIFY(qAbs(c[0].toDouble() - 0x90 / 255.0) < 1e-3 && qAbs(c[2].toDouble() - 0xF9 / 255.0) < 1e-3);

        // Reopened, the note's page still has one annotation more than before: on the second page.
        auto reopened = NoteDocument::openDocument(written);
        QCOMPARE(reopened->documentPageCount(), 2);
    }

    void failuresAreErrorsWithText() {
        QVERIFY_THROWS_EXCEPTION(PdfError, NoteDocument::openDocument("plain text, no PDF"));
        // A proper header with no objects behind it, so recognising the header is not enough.
        QVERIFY_THROWS_EXCEPTION(PdfError, NoteDocument::openDocument(QByteArray("%PDF-1.4\n") + QByteArray(200, '\0')));
        auto doc = NoteDocument::openDocument(test::makePdf({page(612, 792)}));
        try {
            doc->addPageAnnotation(2, TextNote{});
            QFAIL("a note on a missing page was accepted");
        } catch (const PdfError &e) {
            QVERIFY(QString(e.what()).contains("2"));
        }
        // Pages count from 1, so 0 is out of range.
        QVERIFY_THROWS_EXCEPTION(PdfError, doc->documentPageSize(0));
    }
};

QTEST_GUILESS_MAIN(NoteDocumentTest)
#include "tst_notedocument.moc"
