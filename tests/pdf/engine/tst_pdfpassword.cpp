// Password-protected files: opening with the right, a wrong or no password, and saving markup
// into them, checked by reopening and with qpdf, an independent reader.
#include "pdf/engine/pdfdocument.h"
#include "support/testpdf.h"

#include <QProcess>
#include <QTest>

using namespace kelvora::pdf;

namespace {

const QByteArray kPassword = "s3cret pässword";

// The generated test file encrypted by qpdf with the user password above, AES in 128 or 256 bits.
QByteArray encrypted(test::TestFiles &files, const QByteArray &plain, const QString &bits = "256") {
    const QString in = files.write(plain);
    const QString out = files.filePath("locked-" + bits + ".pdf");
    QProcess qpdf;
    QStringList arguments{"--encrypt", QString::fromUtf8(kPassword), "owner-" + QString::fromUtf8(kPassword), bits};
    if (bits == "128")
        arguments << "--use-aes=y";
    qpdf.start("qpdf", arguments << "--" << in << out);
    if (!qpdf.waitForFinished() || qpdf.exitCode() != 0)
        qFatal("qpdf cannot encrypt: %s", qpdf.readAllStandardError().constData());
    QFile file(out);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// What qpdf says about a file opened with a password: exit status 0 when it opens and checks out.
int qpdfCheck(test::TestFiles &files, const QByteArray &bytes, const QByteArray &password) {
    const QString path = files.write(bytes);
    QProcess qpdf;
    QStringList arguments{"--check"};
    if (!password.isNull())
        arguments << "--password=" + QString::fromUtf8(password);
    qpdf.start("qpdf", arguments << path);
    qpdf.waitForFinished();
    return qpdf.exitCode();
}

}  // namespace

class TestPdfPassword : public QObject {
    Q_OBJECT
    test::TestFiles m_files;

private Q_SLOTS:
    void openingNeedsTheRightPassword_data() {
        QTest::addColumn<QString>("bits");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<bool>("opens");
        for (const QString bits : {"128", "256"}) {
            QTest::addRow("%s-bit, right", qPrintable(bits)) << bits << kPassword << true;
            QTest::addRow("%s-bit, wrong", qPrintable(bits)) << bits << QByteArray("secret") << false;
            QTest::addRow("%s-bit, none", qPrintable(bits)) << bits << QByteArray() << false;
        }
    }
    void openingNeedsTheRightPassword() {
        QFETCH(QString, bits);
        QFETCH(QByteArray, password);
        QFETCH(bool, opens);
        const QByteArray bytes = encrypted(m_files, test::makePdf(test::uniformPages(2)), bits);
        if (opens) {
            const auto document = PdfDocument::openBytes(bytes, password);
            QCOMPARE(document->pageCount(), 2);
            QCOMPARE(document->pageText(0).text, QString("Page 1"));
            // A second handle on it, as a helping reader opens, is unlocked too.
            QCOMPARE(document->reopen()->pageText(1).text, QString("Page 2"));
            return;
        }
        try {
            PdfDocument::openBytes(bytes, password);
            QFAIL("opened without the right password");
        } catch (const PdfError &error) {
            QCOMPARE(error.kind(), password.isEmpty() ? PdfError::Kind::PasswordProtected : PdfError::Kind::WrongPassword);
            // The error never repeats the password it was given.
            QVERIFY(password.isEmpty() || !QByteArray(error.what()).contains(password));
        }
    }

    void aPlainFileIgnoresAPassword() {
        const auto document = PdfDocument::openBytes(test::makePdf(test::uniformPages(1)), "anything");
        QCOMPARE(document->pageCount(), 1);
    }

    // Markup saved into a protected file stays behind its password, twice over.
    void savedMarkupKeepsTheEncryption() {
        const QByteArray bytes = encrypted(m_files, test::makePdf(test::uniformPages(2)));
        const auto document = PdfDocument::openBytes(bytes, kPassword);
        QList<QByteArray> saves;
        for (int page : {0, 1}) {
            const TextSelection words = document->pageText(page);
            document->addMarkup(page, MarkupKind::Highlight, words.quads, Qt::yellow);
            saves << document->save();
        }
        for (const QByteArray &saved : saves) {
            QVERIFY_THROWS_EXCEPTION(PdfError, PdfDocument::openBytes(saved));
            QVERIFY(qpdfCheck(m_files, saved, {}) != 0);  // qpdf cannot read it without the password
            QCOMPARE(qpdfCheck(m_files, saved, kPassword), 0);
        }
        const auto reopened = PdfDocument::openBytes(saves.last(), kPassword);
        QCOMPARE(reopened->annotations(0).size(), 1);
        QCOMPARE(reopened->annotations(1).size(), 1);
        QCOMPARE(reopened->annotations(1).first().subtype, QString("Highlight"));
    }
};

QTEST_GUILESS_MAIN(TestPdfPassword)
#include "tst_pdfpassword.moc"
