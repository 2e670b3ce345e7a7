#include "screenfixture.h"

#include "../diff/textpages.h"
#include "compare/differences.h"
#include "compare/pagemapping.h"
#include "l10n/appstrings.h"

#include <QTest>

using namespace kelvora;
using namespace kelvora::testing;
using kelvora::diff::test::FakeSource;
using kelvora::diff::test::TextDocument;
using kelvora::diff::test::TextPage;

Q_DECLARE_METATYPE(std::optional<kelvora::pdf::ViewPosition>)

namespace {

// "1-1 2-_ _-2" → the page map (1-based in the text, 0-based in the map).
std::vector<diff::PagePair> mapOf(const QString &text) {
    std::vector<diff::PagePair> pairs;
    for (const QString &entry : text.split(u' ', Qt::SkipEmptyParts)) {
        const QStringList sides = entry.split(u'-');
        auto page = [](const QString &s) { return s == u'_' ? std::nullopt : std::optional<int>(s.toInt() - 1); };
        pairs.push_back({page(sides[0]), page(sides[1])});
    }
    return pairs;
}

TextPage textPage(int seed) {
    TextPage page;
    for (int l = 0; l < 6; ++l)
        page.body << QStringLiteral("line%1 of page%2 holds words%3 that differ%4 everywhere%5").arg(l).arg(seed).arg(seed * 7 + l).arg(seed + l).arg(seed * l);
    return page;
}

TextDocument pages(int count) {
    TextDocument doc;
    for (int p = 1; p <= count; ++p)
        doc.append(textPage(p));
    return doc;
}

// A comparison screen on fake panes whose files are described documents.
struct DifferencesFixture : ScreenFixture {
    QMap<QString, TextDocument> files;

    DifferencesFixture(const TextDocument &a, const TextDocument &b) : ScreenFixture(0, 0, false) {
        files.insert(QStringLiteral("a.pdf"), a);
        files.insert(QStringLiteral("b.pdf"), b);
        differences().setSourceOpener([documents = files](const QString &path) {
            return std::make_shared<const FakeSource>(documents.value(path));
        });
        screen->setFirstFile(QStringLiteral("a.pdf"));
        screen->setSecondFile(QStringLiteral("b.pdf"));
        first->pageCount = int(a.size());
        second->pageCount = int(b.size());
        Q_EMIT first->documentLoaded(first->pageCount);
        Q_EMIT second->documentLoaded(second->pageCount);
    }
    ComparisonDifferences &differences() { return *screen->differences(); }
    bool finished() { return differences().result().isFinished() && !differences().running(); }
    QStringList rows() {
        QStringList out;
        QAbstractItemModel *model = differences().changesModel();
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex i = model->index(r, 0);
            out << QStringLiteral("%1 %2 [%3] [%4]")
                       .arg(i.data(ChangeListModel::KindLabelRole).toString(), i.data(ChangeListModel::PagesRole).toString(),
                            i.data(ChangeListModel::BeforeRole).toString(), i.data(ChangeListModel::AfterRole).toString());
        }
        return out;
    }
};

// The first and second documents of most cases: a replaced word on page 2, a page removed (the
// first's page 4), inserted words on the first's page 6.
std::pair<TextDocument, TextDocument> editedPair() {
    TextDocument a = pages(7), b = a;
    b[1].body[2] = "line2 of page2 holds CHANGED that differ4 everywhere4";
    b[5].body[1] = "line1 of page6 holds words43 brand new words that differ7 everywhere6";
    b.removeAt(3);
    return {a, b};
}

}  // namespace

class DifferencesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AppStrings::init(&AppLocalizations::Delegate::load(QStringLiteral("en"))); }

    void alignedPosition_data() {
        QTest::addColumn<QString>("map");
        QTest::addColumn<bool>("fromFirst");
        QTest::addColumn<int>("page");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<std::optional<pdf::ViewPosition>>("expected");
        using P = pdf::ViewPosition;
        const QString map = "1-1 2-2 3-_ 4-3 _-4 5-5";
        QTest::newRow("paired page keeps its place") << map << true << 2 << 0.5 << std::optional(P{2, 0.5});
        QTest::newRow("after a removed page") << map << true << 4 << 0.25 << std::optional(P{3, 0.25});
        QTest::newRow("removed page holds the other at the boundary") << map << true << 3 << 0.3 << std::optional(P{2, 1.0});
        QTest::newRow("inserted page, from the second") << map << false << 4 << 0.6 << std::optional(P{4, 1.0});
        QTest::newRow("from the second, paired") << map << false << 5 << 0.1 << std::optional(P{5, 0.1});
        QTest::newRow("not in the map yet") << map << true << 6 << 0.0 << std::optional<P>();
        QTest::newRow("leading page of one side only") << "1-_ 2-1" << true << 1 << 0.7 << std::optional(P{1, 0.0});
        QTest::newRow("nothing to hold on to") << "1-_" << true << 1 << 0.7 << std::optional<P>();
    }
    void alignedPosition() {
        QFETCH(QString, map);
        QFETCH(bool, fromFirst);
        QFETCH(int, page);
        QFETCH(double, fraction);
        QFETCH(std::optional<pdf::ViewPosition>, expected);
        PageMapping mapping;
        mapping.append(mapOf(map));
        const auto got = mapping.aligned(fromFirst, {page, fraction});
        QCOMPARE(got.has_value(), expected.has_value());
        if (got) {
            QCOMPARE(got->page, expected->page);
            QCOMPARE(got->fraction, expected->fraction);
        }
    }

    // Started by the documents loading; listed, counted and marked in both panes.
    void listsAndMarksTheChanges() {
        const auto [a, b] = editedPair();
        DifferencesFixture f(a, b);
        QTRY_VERIFY(f.finished());
        QCOMPARE(f.rows(), (QStringList{"Replaced p. 2 → 2 [words16] [CHANGED]", "Page removed p. 4 → – [] []",
                                        "Inserted p. – → 5 [] [brand new words]"}));
        QCOMPARE(f.differences().statusText(), QStringLiteral("Differences: 3"));
        using Shape = pdf::DifferenceMark::Shape;
        using Kind = pdf::DifferenceMark::Kind;
        QStringList firstMarks, secondMarks;
        auto describe = [](const pdf::DifferenceMark &m) {
            return QStringLiteral("%1:%2:%3").arg(m.page).arg(int(m.kind)).arg(int(m.shape));
        };
        for (const auto &m : f.first->marks)
            firstMarks << describe(m);
        for (const auto &m : f.second->marks)
            secondMarks << describe(m);
        auto mark = [](int page, Kind kind, Shape shape) {
            return QStringLiteral("%1:%2:%3").arg(page).arg(int(kind)).arg(int(shape));
        };
        QCOMPARE(firstMarks, (QStringList{mark(2, Kind::Replaced, Shape::Text), mark(4, Kind::Deleted, Shape::Page),
                                          mark(6, Kind::Inserted, Shape::Caret)}));
        QCOMPARE(secondMarks, (QStringList{mark(2, Kind::Replaced, Shape::Text), mark(5, Kind::Inserted, Shape::Text)}));
        QCOMPARE(f.first->marks[1].label, AppStrings::onlyInFirstDocument());

        // Hidden and shown again.
        f.differences().toggleShown();
        QVERIFY(f.first->marks.isEmpty() && f.second->marks.isEmpty());
        f.differences().toggleShown();
        QCOMPARE(f.first->marks.size(), 3);
    }

    // Next and previous move both panes to the change, mark it current, and wrap at the ends.
    void walksFromChangeToChange() {
        const auto [a, b] = editedPair();
        DifferencesFixture f(a, b);
        QTRY_VERIFY(f.finished());
        f.clearCalls();
        f.differences().next();
        QCOMPARE(f.differences().currentIndex(), 0);
        QVERIFY(f.first->calls.last().startsWith(QLatin1String("showPageRect(2,")));
        QVERIFY(f.second->calls.last().startsWith(QLatin1String("showPageRect(2,")));
        QVERIFY(f.first->marks[0].current && !f.first->marks[1].current);
        QVERIFY(f.screen->syncInProgress());  // the panes' echoes do not move each other back

        f.differences().next();  // the removed page: only the first pane has it
        QCOMPARE(f.first->currentPage, 4);
        f.differences().next();  // inserted words: the first pane goes to where they would stand
        QCOMPARE(f.first->currentPage, 6);
        QCOMPARE(f.second->currentPage, 5);
        f.differences().next();
        QCOMPARE(f.differences().currentIndex(), 0);
        QCOMPARE(f.snackBars.text(), AppStrings::wrappedToFirstChange());
        f.differences().previous();
        QCOMPARE(f.differences().currentIndex(), 2);
        QCOMPARE(f.snackBars.text(), AppStrings::wrappedToLastChange());
        QVERIFY(f.differences().changesModel()->index(2, 0).data(ChangeListModel::CurrentRole).toBool());
    }

    void identicalDocumentsSayNoDifferences() {
        DifferencesFixture f(pages(3), pages(3));
        QTRY_VERIFY(f.finished());
        QCOMPARE(f.differences().total(), 0);
        QCOMPARE(f.differences().statusText(), AppStrings::noDifferences());
        f.differences().next();
        QCOMPARE(f.snackBars.text(), AppStrings::noDifferences());
    }

    // Changing an option compares again in the background with it.
    void optionsRecompute() {
        TextDocument a = pages(2), b = a;
        b[1].body[0] = b[1].body[0].toUpper();
        DifferencesFixture f(a, b);
        QTRY_VERIFY(f.finished());
        QCOMPARE(f.differences().total(), 1);
        f.differences().setIgnoreCase(true);
        QVERIFY(f.differences().ignoreCase());
        QTRY_VERIFY(f.finished());
        QCOMPARE(f.differences().total(), 0);
    }

    // Switching an option compares the words kept from the comparison before: the files are
    // not read again. Other documents are.
    void optionsRecomputeFromKeptWords() {
        class Counting : public FakeSource {
        public:
            Counting(TextDocument pages, std::shared_ptr<std::atomic<int>> reads)
                : FakeSource(std::move(pages)), m_reads(std::move(reads)) {}
            QList<pdf::PageWord> words(int page) const override {
                ++*m_reads;
                return FakeSource::words(page);
            }

        private:
            std::shared_ptr<std::atomic<int>> m_reads;
        };
        TextDocument a = pages(4), b = a;
        b[2].body[0] = b[2].body[0].toUpper();
        DifferencesFixture f(a, b);
        QTRY_VERIFY(f.finished());
        auto reads = std::make_shared<std::atomic<int>>(0);
        f.differences().setSourceOpener([documents = f.files, reads](const QString &path) {
            return std::make_shared<const Counting>(documents.value(path), reads);
        });
        f.differences().setIgnoreCase(true);
        QTRY_VERIFY(f.finished());
        QCOMPARE(f.differences().total(), 0);
        f.differences().setIncludeHeaders(true);
        QTRY_VERIFY(f.finished());
        f.differences().setIgnoreCase(false);
        QTRY_VERIFY(f.finished());
        QCOMPARE(f.rows().size(), 1);
        QCOMPARE(reads->load(), 0);

        f.differences().start(QStringLiteral("a.pdf"), QStringLiteral("b.pdf"));  // documents loaded again
        QTRY_VERIFY(f.finished());
        QCOMPARE(reads->load(), int(a.size() + b.size()));
    }

    // With the page map known, scrolling one pane brings the other to the corresponding page,
    // and page steps follow the map.
    void panesFollowThePageMap() {
        const auto [a, b] = editedPair();
        DifferencesFixture f(a, b);
        QTRY_VERIFY(f.finished());
        QTRY_VERIFY(!f.screen->syncInProgress());
        f.clearCalls();
        f.first->fraction = 0.4;
        ScreenFixture::reportPage(f.first, 5);
        QCOMPARE(f.second->calls, QStringList{"scrollToViewPosition(4,0.4)"});
        QTRY_VERIFY(!f.screen->syncInProgress());
        f.clearCalls();
        f.first->fraction = 0.5;
        ScreenFixture::reportPage(f.first, 4);  // only in the first: the other holds at page 3's end
        QCOMPARE(f.second->calls, QStringList{"scrollToViewPosition(3,1)"});
        QTRY_VERIFY(!f.screen->syncInProgress());
        f.clearCalls();
        f.screen->nextPage();
        QCOMPARE(f.first->calls, QStringList{"goToPage(5)"});
        QCOMPARE(f.second->calls, QStringList{"scrollToViewPosition(4,0)"});
    }

    // Turning the changes into markup: struck out in the first, highlighted in the second.
    void marksChangesAsAnnotations() {
        const auto [a, b] = editedPair();
        DifferencesFixture f(a, b);
        QTRY_VERIFY(f.finished());
        f.differences().markAsAnnotations();
        QCOMPARE(f.first->markups.size(), 1);  // the replaced word; a removed page is no text markup
        QCOMPARE(f.first->markups[0].kind, pdf::MarkupKind::Highlight);
        QCOMPARE(f.first->markups[0].page, 2);
        QCOMPARE(f.second->markups.size(), 2);
        QCOMPARE(f.second->markups[1].kind, pdf::MarkupKind::Highlight);
        QCOMPARE(f.second->markups[1].page, 5);
        QCOMPARE(f.snackBars.text(), AppStrings::text("differencesMarkedMessage", {{"count", 2}}));
    }

    // Closing the screen mid-way cancels the comparison: nothing arrives afterwards.
    void closingCancels() {
        TextDocument a = pages(300), b = a;
        b[250].body[0] = "late change";
        auto f = std::make_unique<DifferencesFixture>(a, b);
        f->screen->detach();
        QVERIFY(!f->differences().running());
        QTest::qWait(50);
        QVERIFY(!f->differences().result().isFinished());
        QVERIFY(f->first->marks.isEmpty());
    }
};

QTEST_MAIN(DifferencesTest)
#include "tst_differences.moc"
