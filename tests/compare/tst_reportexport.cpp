#include "screenfixture.h"

#include "../diff/textpages.h"
#include "compare/differences.h"
#include "compare/reportexport.h"
#include "l10n/appstrings.h"

#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvora;
using namespace kelvora::testing;
using kelvora::diff::test::FakeSource;
using kelvora::diff::test::TextDocument;
using kelvora::diff::test::TextPage;

namespace {

TextPage page(const QString &word) {
    TextPage p;
    p.body << QStringLiteral("the first line speaks of %1 today").arg(word) << QStringLiteral("a second line stays as it was");
    return p;
}

// Pages whose drawing waits at a gate, so a test can act while the report is being drawn.
class GatedSource : public FakeSource {
public:
    GatedSource(TextDocument pages, std::shared_ptr<QSemaphore> gate) : FakeSource(std::move(pages)), m_gate(std::move(gate)) {}
    QImage render(int, double) const override {
        m_gate->acquire();
        return {};
    }

private:
    std::shared_ptr<QSemaphore> m_gate;
};

// The comparison screen on fake panes; its two files exist on disk (their bytes are never read:
// the pages come from described documents) so that a report can be aimed at one of them.
struct ExportFixture : ScreenFixture {
    QTemporaryDir dir;
    QString firstPath = dir.filePath(QStringLiteral("first.pdf")), secondPath = dir.filePath(QStringLiteral("second.pdf"));
    std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>(1000);

    ExportFixture() : ScreenFixture(0, 0, false) {
        TextDocument a, b;
        for (int p = 0; p < 4; ++p) {
            a.append(page(QStringLiteral("topic%1").arg(p)));
            b.append(page(QStringLiteral("%1topic%2").arg(p % 2 ? "changed" : "").arg(p)));
        }
        for (const QString &path : {firstPath, secondPath}) {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write("the compared file's bytes") < 0)
                qFatal("cannot write %s", qPrintable(path));
        }
        screen->differences()->setSourceOpener([a, b, first = firstPath, gate = gate](const QString &path) -> std::shared_ptr<const diff::PageSource> {
            return std::make_shared<GatedSource>(path == first ? a : b, gate);
        });
        screen->setFirstFile(firstPath);
        screen->setSecondFile(secondPath);
        first->pageCount = int(a.size());
        second->pageCount = int(b.size());
        Q_EMIT first->documentLoaded(first->pageCount);
        Q_EMIT second->documentLoaded(second->pageCount);
    }
    ComparisonDifferences &differences() { return *screen->differences(); }
    ReportExport &report() { return *differences().reportExport(); }
    bool finished() { return differences().result().isFinished() && !differences().running(); }
    QByteArray bytes(const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

}  // namespace

class ReportExportTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AppStrings::init(&AppLocalizations::Delegate::load(QStringLiteral("en"))); }

    // The dialog's answer: the report is written in the background in the format of its
    // extension (the chosen filter's when the name has none), and the user is told.
    void writesTheReport_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("written");
        QTest::newRow("html by name") << "report.html" << "pdf" << "report.html";
        QTest::newRow("pdf by filter") << "report" << "pdf" << "report.pdf";
    }
    void writesTheReport() {
        QFETCH(QString, name);
        QFETCH(QString, suffix);
        QFETCH(QString, written);
        ExportFixture f;
        QTRY_VERIFY(f.finished());
        QVERIFY(f.differences().total() > 0);
        QSignalSpy done(&f.report(), &ReportExport::finished);
        f.differences().exportReport(QUrl::fromLocalFile(f.dir.filePath(name)), suffix);
        QVERIFY(f.report().running());
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(done.at(0).at(0).toBool(), true);
        QVERIFY(!f.report().running());
        const QByteArray report = f.bytes(f.dir.filePath(written));
        QVERIFY(written.endsWith(".pdf") ? report.startsWith("%PDF-") : report.startsWith("<!DOCTYPE html>"));
        QCOMPARE(f.snackBars.lastMessage().text, QStringLiteral("Report saved: %1").arg(written));
        QCOMPARE(f.bytes(f.firstPath), QByteArray("the compared file's bytes"));
    }

    // Cancelled while a page is being drawn: nothing is written, not even a temporary file.
    void cancelLeavesNothing() {
        ExportFixture f;
        QTRY_VERIFY(f.finished());
        const QStringList before = QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden);
        f.gate->acquire(f.gate->available());  // the first page drawn waits
        QSignalSpy done(&f.report(), &ReportExport::finished);
        f.differences().exportReport(QUrl::fromLocalFile(f.dir.filePath(QStringLiteral("report.pdf"))), QStringLiteral("pdf"));
        f.report().cancel();
        f.gate->release(1000);
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(done.at(0).at(0).toBool(), false);
        QCOMPARE(f.snackBars.lastMessage().text, QStringLiteral("Report not saved"));
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden), before);
    }

    // A compared file is never replaced by a report.
    void refusesAComparedFile() {
        ExportFixture f;
        QTRY_VERIFY(f.finished());
        QSignalSpy done(&f.report(), &ReportExport::finished);
        f.differences().exportReport(QUrl::fromLocalFile(f.secondPath), QStringLiteral("pdf"));
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(f.snackBars.lastMessage().text, QStringLiteral("A report cannot replace one of the compared files"));
        QCOMPARE(f.bytes(f.secondPath), QByteArray("the compared file's bytes"));
    }
};

QTEST_MAIN(ReportExportTest)
#include "tst_reportexport.moc"
