/*
 * Tests the way from a list of differences to a written report: how changes are sorted onto page
 * pairs, how the format follows from a file name, how progress and stopping behave, and which
 * targets are refused. The marks test builds its change list by hand, while the tests that write
 * compare small text documents through inputFor and pass the result to writeReport. Those tests
 * each work in a temporary directory of their own, so they share no state and can run in any
 * order.
 */
#include "textpages.h"

#include "diffreport/reportpages.h"
#include "diffreport/reportwriter.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvora;
using namespace kelvora::diffreport;
using kelvora::diff::test::FakeSource;
using kelvora::diff::test::TextDocument;
using kelvora::diff::test::TextPage;

namespace {

// An absent side has an empty text but may still carry a page and rectangles, which is how the
// inserted change below gives its place in the document that lacks the text.
diff::ChangeSide side(int page, const QList<pdf::DisplayedRect> &rects, bool present = true) {
    return {present, page, present ? QStringLiteral("text") : QString(), rects, {}};
}

// Joins number, shape and order into one string, so a single comparison checks all three: number 4
// with a caret gives "4:caret", and no marks give an empty string.
QString describe(const std::vector<PageMark> &marks) {
    QStringList out;
    for (const PageMark &m : marks)
        out << QStringLiteral("%1:%2").arg(m.number).arg(m.shape == MarkShape::Text ? "text" : m.shape == MarkShape::Caret ? "caret" : "page");
    return out.join(u' ');
}

// Only the first line depends on the word, so pages made from two different words still share
// their second line.
TextPage lines(const QString &word) {
    TextPage p;
    p.body << QStringLiteral("a line about %1 and more").arg(word) << QStringLiteral("another line that stays");
    return p;
}

// The same two sources go into the comparison and into the input, so page numbers in the result
// refer to the pages the report is given.
ReportInput inputFor(const TextDocument &a, const TextDocument &b) {
    auto first = std::make_shared<FakeSource>(a), second = std::make_shared<FakeSource>(b);
    ReportInput input;
    input.first = {QStringLiteral("a.pdf"), first->pageCount(), first};
    input.second = {QStringLiteral("b.pdf"), second->pageCount(), second};
    input.result = diff::compare(first, second, {});
    input.created = QDateTime::currentDateTime();
    input.texts.pageCaption = QStringLiteral("{file}, {page}");
    input.texts.changePages = QStringLiteral("{first} → {second}");
    return input;
}

}  // namespace

class DiffReportTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Marks land on the pages of the pair that holds them: both halves of moved text, a caret
    // where inserted text would stand, the page of one document only as a whole.
    void marksGoToTheirPagePairs() {
        const pdf::DisplayedRect r(72, 100, 30, 10);
        diff::Update update;
        // Page indexes count from zero. Page 2 of the first document has no partner, so from there
        // on the two sides are shifted: page 3 pairs with page 2.
        update.pages = {{0, 0}, {1, 1}, {2, std::nullopt}, {3, 2}};
        update.added = {
            {1, diff::ChangeKind::Replaced, side(1, {r, pdf::DisplayedRect(72, 114, 30, 10)}), side(1, {r})},
            {2, diff::ChangeKind::Moved, side(0, {r}), side(2, {r})},
            {3, diff::ChangeKind::PageRemoved, side(2, {}), side(-1, {}, false)},
            {4, diff::ChangeKind::Inserted, side(3, {pdf::DisplayedRect(90, 100, 0, 10)}, false), side(2, {r})},
            {5, diff::ChangeKind::Deleted, side(1, {r}), side(-1, {}, false)},  // nowhere to point at in the second
        };
        update.finished = true;
        diff::ChangeList list;
        list.apply(update);

        const std::vector<ChangedPagePair> pairs = changedPagePairs(list);
        QCOMPARE(pairs.size(), size_t(4));
        QCOMPARE(pairs[0].first, std::optional<int>(0));
        QCOMPARE(describe(pairs[0].firstMarks), QStringLiteral("2:text"));
        // The moved text left page 0 and arrived on page 2 of the second document, so the other
        // half of number 2 is expected in the last pair, not here.
        QCOMPARE(describe(pairs[0].secondMarks), QString());
        QCOMPARE(describe(pairs[1].firstMarks), QStringLiteral("1:text 5:text"));
        // Change 1 covers two rectangles but stays one mark that holds both.
        QCOMPARE(pairs[1].firstMarks[0].rects.size(), 2);
        QCOMPARE(describe(pairs[1].secondMarks), QStringLiteral("1:text"));
        // Number 5 has no mark on the second page, yet it belongs to the pair because the first
        // page shows it.
        QCOMPARE(pairs[1].numbers, (std::vector<int>{1, 5}));
        QCOMPARE(pairs[2].second, std::optional<int>());
        QCOMPARE(describe(pairs[2].firstMarks), QStringLiteral("3:page"));
        QCOMPARE(pairs[3].first, std::optional<int>(3));
        QCOMPARE(pairs[3].second, std::optional<int>(2));
        // The rectangle on the absent side has zero width, and the expected mark is a caret at
        // that place instead of marked text.
        QCOMPARE(describe(pairs[3].firstMarks), QStringLiteral("4:caret"));
        QCOMPARE(describe(pairs[3].secondMarks), QStringLiteral("2:text 4:text"));
        QCOMPARE(pairs[3].numbers, (std::vector<int>{2, 4}));
    }

    void formatFromTheName_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("format");  // -1: none
        QTest::newRow("pdf") << "out/report.pdf" << int(ReportFormat::Pdf);
        QTest::newRow("PDF") << "REPORT.PDF" << int(ReportFormat::Pdf);
        QTest::newRow("html") << "r.html" << int(ReportFormat::Html);
        QTest::newRow("htm") << "r.HTM" << int(ReportFormat::Html);
        QTest::newRow("text") << "r.txt" << -1;
        QTest::newRow("none") << "report" << -1;
        // Only the ending of the file name counts, so a dot in a folder name must not select a
        // format.
        QTest::newRow("pdf in the folder name") << "x.pdf/report" << -1;
    }
    void formatFromTheName() {
        QFETCH(QString, path);
        QFETCH(int, format);
        const auto found = reportFormatOf(path);
        QCOMPARE(found ? int(*found) : -1, format);
    }

    // Progress climbs to 1 for a whole report; a stop writes nothing, not even a temporary file.
    void progressAndStop_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("pdf") << "report.pdf";
        QTest::newRow("html") << "report.html";
    }
    void progressAndStop() {
        QFETCH(QString, name);
        TextDocument a, b;
        for (int p = 0; p < 6; ++p) {
            a.append(lines(QStringLiteral("topic%1").arg(p)));
            b.append(lines(QStringLiteral("topic%1").arg(p)));
        }
        // An unchanged page lies between the changed ones, which keeps the three changes apart;
        // the count of 3 below and the number of page pairs depend on it.
        for (int p : {1, 3, 5})
            b[p] = lines(QStringLiteral("changed%1").arg(p));
        const ReportInput input = inputFor(a, b);
        QCOMPARE(input.result.counts().total(), 3);

        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        std::vector<double> seen;
        QVERIFY(writeReport(input, path, {}, [&](double p) { seen.push_back(p); }));
        QVERIFY(QFileInfo(path).size() > 0);
        QVERIFY(seen.size() >= 4);  // the start, the list, each of the three page pairs
        // Equal neighbours pass this check, so a value may be reported twice, but a step backwards
        // fails.
        QVERIFY(std::is_sorted(seen.begin(), seen.end()));
        QCOMPARE(seen.back(), 1.0);

        // Stopped after the first page pair: the finished report from before stays as it was.
        const QByteArray before = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        std::stop_source stop;
        // The stop is requested from inside the progress callback, so it comes at a fixed point of
        // the work and does not depend on timing.
        int calls = 0;
        QVERIFY(!writeReport(input, path, stop.get_token(), [&](double) {
            if (++calls == 3)
                stop.request_stop();
        }));
        QFile after(path);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    }

    // The compared files are never the report's place, also through a link.
    void comparedFilesAreRefused() {
        QTemporaryDir dir;
        const QString compared = dir.filePath(QStringLiteral("compared.pdf"));
        {
            // The inner scope closes the file, and so flushes its bytes, before the path is used
            // as a target.
            QFile f(compared);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("%PDF-1.4 original bytes");
        }
        const QString link = dir.filePath(QStringLiteral("link.pdf"));
        QVERIFY(QFile::link(compared, link));
        ReportInput input = inputFor({lines("x")}, {lines("y")});
        // The comparison ran on the fake sources, so only this path ties the input to the file on
        // disk.
        input.first.path = compared;
        for (const QString &target : {compared, link}) {
            try {
                writeReport(input, target);
                QFAIL("a compared file was accepted");
            } catch (const ReportError &e) {
                QCOMPARE(e.reason(), ReportError::Reason::ComparedFile);
            }
        }
        // Opening the file for writing before refusing it would already have emptied it, so the
        // bytes are read back as well.
        QFile f(compared);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("%PDF-1.4 original bytes"));
    }
};

QTEST_MAIN(DiffReportTest)
#include "tst_diffreport.moc"
