// The qpdf helper the file checks rely on: a file qpdf cannot read gives no answer, never
// "no annotations".
#include "qpdfjson.h"
#include "pdf/support/testpdf.h"

#include <QTest>

using namespace kelvora;

class TestQpdfJson : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsOnlyWhatQpdfCouldRead_data() {
        QTest::addColumn<QByteArray>("bytes");  // empty: no file at all
        QTest::addColumn<int>("annotations");   // -1: no answer
        const QByteArray plain = pdf::test::makePdf(pdf::test::uniformPages(1));
        const QByteArray annotated = pdf::test::makePdf(
            pdf::test::uniformPages(1), {"/Annots [ << /Type /Annot /Subtype /Square /Rect [10 10 50 50] >> ]"});
        QTest::newRow("no annotations") << plain << 0;
        QTest::newRow("one annotation") << annotated << 1;
        QTest::newRow("not a PDF") << QByteArray("no PDF here\n") << -1;
        QTest::newRow("missing file") << QByteArray() << -1;
    }

    void readsOnlyWhatQpdfCouldRead() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, annotations);
        pdf::test::TestFiles files;
        const QString path = bytes.isEmpty() ? files.filePath("missing.pdf") : files.write(bytes);
        if (annotations < 0)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^qpdf could not read "));
        const auto read = testing::annotationsByQpdf(path);
        QCOMPARE(read.has_value(), annotations >= 0);
        if (read)
            QCOMPARE(read->size(), annotations);
    }
};

QTEST_MAIN(TestQpdfJson)
#include "tst_qpdfjson.moc"
