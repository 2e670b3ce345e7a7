// The qpdf helper the file checks rely on: a file qpdf cannot read gives no answer, never
// "no annotations".
#include "qpdfjson.h"
#include "pdf/support/testpdf.h"

#include "pdf/engine/pdfdocument.h"

#include <QRegularExpression>
#include <QTest>

using namespace kelvora;

namespace {

// A one-page PDF with a single sticky note. addNote() counts pages from 0 here, so 0 is the only
// page.
QByteArray withOneNote() {
    const auto doc = pdf::PdfDocument::openBytes(pdf::test::makePdf(pdf::test::uniformPages(1)));
    pdf::Note note;
    note.rect = pdf::UserSpaceRect(10, 10, 20, 20);
    doc->addNote(0, note);
    return doc->save();
}

}  // namespace

class TestQpdfJson : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsOnlyWhatQpdfCouldRead_data() {
        QTest::addColumn<QByteArray>("bytes");  // empty: no file at all
        QTest::addColumn<int>("annotations");   // sticky notes; -1: no answer
        QTest::newRow("no annotations") << pdf::test::makePdf(pdf::test::uniformPages(1)) << 0;
        QTest::newRow("one annotation") << withOneNote() << 1;
        QTest::newRow("not a PDF") << QByteArray("no PDF here\n") << -1;
        QTest::newRow("missing file") << QByteArray() << -1;
    }

    void readsOnlyWhatQpdfCouldRead() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, annotations);
        pdf::test::TestFiles files;
        // Empty bytes stand for the missing file: the path is made up but nothing is written
        // there.
        const QString path = bytes.isEmpty() ? files.filePath("missing.pdf") : files.write(bytes);
        // Must be announced before the call that warns. QTest also fails the test if the announced
        // message never comes, so this proves the warning too.
        if (annotations < 0)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^qpdf could not read "));
        const auto read = testing::annotationsByQpdf(path, "/Text");
        // No answer and no notes differ: -1 expects an empty optional, 0 expects a list that is
        // there but has no entries.
        QCOMPARE(read.has_value(), annotations >= 0);
        if (read)
            QCOMPARE(read->size(), annotations);
    }
};

QTEST_GUILESS_MAIN(TestQpdfJson)
#include "tst_qpdfjson.moc"
