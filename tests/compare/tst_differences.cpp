#include "screenfixture.h"

#include "../diff/textpages.h"
#include "compare/differences.h"
#include "compare/pagemapping.h"
#include "l10n/appstrings.h"
#include "platform/preferencestore.h"

#include <QTemporaryDir>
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
    // The rows, a long text by its first four words.
    QStringList rows() {
        QStringList out;
        QAbstractItemModel *model = differences().changesModel();
        auto text = [](const QVariant &v) {
            const QString t = v.toString();
            return t.size() > 40 ? t.section(u' ', 0, 3) + QStringLiteral("…") : t;
        };
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex i = model->index(r, 0);
            out << QStringLiteral("%1 %2 [%3] [%4]")
                       .arg(i.data(ChangeListModel::KindLabelRole).toString(), i.data(ChangeListModel::PagesRole).toString(),
                            text(i.data(ChangeListModel::BeforeRole)), text(i.data(ChangeListModel::AfterRole)));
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
        QCOMPARE(f.rows(), (QStringList{"Replaced p. 2 → 2 [words16] [CHANGED]", "Page removed p. 4 → – [line0 of page4 holds…] []",
                                        "Inserted p. – → 5 [] [brand new words]"}));
        QCOMPARE(f.differences().statusText(), QStringLiteral("Differences: 3"));
        // A long text is kept whole up to a tooltip's worth; the row cuts it short.
        QVERIFY(f.differences().changesModel()->index(1, 0).data(ChangeListModel::BeforeRole).toString().size() > 200);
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

    // A step draws anew only the pages of the change left and of the change reached; while the
    // changes arrive, each batch sends only pages whose marks it changed.
    void marksAreUpdatedByPage() {
        const auto [a, b] = editedPair();
        DifferencesFixture f(a, b);
        QTRY_VERIFY(f.finished());
        QVERIFY(!f.first->markUpdates.isEmpty());
        QCOMPARE(f.first->pagesSentUnchanged, 0);
        QCOMPARE(f.second->pagesSentUnchanged, 0);
        f.first->markUpdates.clear();
        f.second->markUpdates.clear();
        f.differences().next();  // the replaced word on p. 2 of both
        QCOMPARE(f.first->markUpdates, (QList<QList<int>>{{2}}));
        QCOMPARE(f.second->markUpdates, (QList<QList<int>>{{2}}));
        f.differences().next();  // the page only the first document has, p. 4
        QCOMPARE(f.first->markUpdates.last(), (QList<int>{2, 4}));
        QCOMPARE(f.second->markUpdates.size(), 2);
        QCOMPARE(f.second->markUpdates.last(), (QList<int>{2}));
        QVERIFY(!f.first->pageMarks.value(2).first().current);
        QVERIFY(f.first->pageMarks.value(4).first().current);
        QVERIFY(!f.first->pageMarks.value(6).first().current);
        QCOMPARE(f.first->pagesSentUnchanged, 0);
        QCOMPARE(f.second->pagesSentUnchanged, 0);
        // Hiding a kind takes its marks off their pages only.
        f.first->markUpdates.clear();
        f.differences().setKindShown(QStringLiteral("replaced"), false);
        QCOMPARE(f.first->markUpdates, (QList<QList<int>>{{2}}));
        QVERIFY(!f.first->pageMarks.contains(2));
        QCOMPARE(f.first->marks.size(), 2);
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
            pdf::PageWordBlock words(int page) const override {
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

    // "Change k of n" while walking, "n changes" before the first step; after the options
    // changed and the changes were compared anew, the change that was current is current again
    // where it still is, and next and previous go on from its place where it is gone.
    void positionSurvivesComparingAnew() {
        TextDocument a = pages(7), b = a;
        b[1].body[0] = b[1].body[0].toUpper();  // p. 2: case only
        b[2].body[1] = "line1 of page3 holds OTHER words that differ4 everywhere3";  // p. 3
        b[3].body[2] = b[3].body[2].toUpper();  // p. 4: case only
        b[5].body[3] = "line3 of page6 holds OTHER words that differ9 everywhere18";  // p. 6
        DifferencesFixture f(a, b);
        QTRY_VERIFY(f.finished());
        ComparisonDifferences &d = f.differences();
        QCOMPARE(d.positionText(), QStringLiteral("4 changes"));
        d.next();
        d.next();
        QCOMPARE(d.positionText(), QStringLiteral("Change 2 of 4"));

        // Compared anew with headers included: every change is still there, the current one too.
        f.differences().setIncludeHeaders(true);
        QTRY_VERIFY(f.finished());
        QCOMPARE(d.total(), 4);
        QCOMPARE(d.positionText(), QStringLiteral("Change 2 of 4"));
        d.next();
        QCOMPARE(d.currentIndex(), 2);  // p. 4
        QCOMPARE(f.first->currentPage, 4);

        // Ignoring case, the current change (p. 4) goes: next is the one after its place (p. 6),
        // not the first (p. 3); previous is the one before it.
        d.setIgnoreCase(true);
        QTRY_VERIFY(f.finished());
        QCOMPARE(d.total(), 2);
        QCOMPARE(d.positionText(), QStringLiteral("2 changes"));
        d.next();
        QCOMPARE(d.positionText(), QStringLiteral("Change 2 of 2"));
        QCOMPARE(f.first->currentPage, 6);
        d.setIgnoreCase(false);
        QTRY_VERIFY(f.finished());
        d.setIgnoreCase(true);  // p. 6 was current and stays so
        QTRY_VERIFY(f.finished());
        QCOMPARE(d.positionText(), QStringLiteral("Change 2 of 2"));
        d.setIgnoreCase(false);
        QTRY_VERIFY(f.finished());
        QCOMPARE(d.positionText(), QStringLiteral("Change 4 of 4"));
    }

    // Before the first step, next and previous start at the ends; with nothing current after
    // comparing anew and the place beyond the last change, next wraps to the first.
    void stepsFromAnEmptyPlace() {
        TextDocument a = pages(4), b = a;
        b[0].body[1] = "line1 of page1 holds OTHER words that differ2 everywhere0";
        b[1].body[1] = "line1 of page2 holds OTHER words that differ3 everywhere2";
        b[3].body[1] = b[3].body[1].toUpper();
        DifferencesFixture f(a, b);
        QTRY_VERIFY(f.finished());
        ComparisonDifferences &d = f.differences();
        d.previous();
        QCOMPARE(d.currentIndex(), 2);
        QCOMPARE(f.snackBars.text(), QString());  // no wrap: nothing was current
        d.setIgnoreCase(true);
        QTRY_VERIFY(f.finished());
        d.next();
        QCOMPARE(d.currentIndex(), 0);
        QCOMPARE(f.snackBars.text(), AppStrings::wrappedToFirstChange());
    }

    // The kind chips filter the list, the marks, the maps and the walk, and are remembered.
    void filterByKind() {
        QTemporaryDir dir;
        auto store = std::make_shared<PreferenceStore>(dir.filePath(QStringLiteral("preferences.json")));
        const auto [a, b] = editedPair();
        {
            DifferencesFixture f(a, b);
            ComparisonDifferences &d = f.differences();
            d.setPreferences(store);
            QTRY_VERIFY(f.finished());
            d.next();  // the replaced word on p. 2
            d.setKindShown(QStringLiteral("replaced"), false);
            QVERIFY(!d.kindShown(QStringLiteral("replaced")));
            QCOMPARE(f.rows(), (QStringList{"Page removed p. 4 → – [line0 of page4 holds…] []", "Inserted p. – → 5 [] [brand new words]"}));
            QCOMPARE(d.total(), 3);
            QCOMPARE(d.shownCount(), 2);
            QCOMPARE(d.currentIndex(), -1);
            QCOMPARE(d.positionText(), QStringLiteral("2 changes"));
            QCOMPARE(f.first->marks.size(), 2);  // the page band and the caret
            QCOMPARE(f.second->marks.size(), 1);
            for (const auto &m : f.first->marks + f.second->marks)
                QVERIFY(m.kind != pdf::DifferenceMark::Kind::Replaced);
            // Nothing of the hidden kind on the maps either.
            d.firstMap()->setHeight(100);
            for (const ChangeMap::Row &row : d.firstMap()->rows())
                QVERIFY(row.kind != qint8(pdf::DifferenceMark::Kind::Replaced));
            d.next();  // from the replaced word's place on: the removed page
            QCOMPARE(d.positionText(), QStringLiteral("Change 1 of 2"));
            QCOMPARE(f.first->currentPage, 4);
            d.next();
            d.next();
            QCOMPARE(d.currentIndex(), 0);  // wrapped, past no hidden change
            d.setKindShown(QStringLiteral("pageRemoved"), false);
            QCOMPARE(d.shownCount(), 1);
            store->waitForWrites();
        }
        // Another comparison starts with the same filter.
        DifferencesFixture g(a, b);
        g.differences().setPreferences(store);
        QTRY_VERIFY(g.finished());
        QCOMPARE(g.rows(), (QStringList{"Inserted p. – → 5 [] [brand new words]"}));
        g.differences().setKindShown(QStringLiteral("replaced"), true);
        g.differences().setKindShown(QStringLiteral("pageRemoved"), true);
        QCOMPARE(g.differences().shownCount(), 3);
        QCOMPARE(g.first->marks.size(), 3);
    }

    // The maps fill in from the marks as the changes arrive, a page of one document alone
    // standing out in both.
    void mapsShowTheChanges() {
        const auto [a, b] = editedPair();
        DifferencesFixture f(a, b);
        for (auto *pane : {f.first, f.second})
            pane->notify();  // laid out
        ComparisonDifferences &d = f.differences();
        d.firstMap()->setHeight(7 * 81);  // seven pages of 810 points: 10 points a row
        d.secondMap()->setHeight(6 * 81);
        QTRY_VERIFY(f.finished());
        auto kinds = [](const ChangeMap &map) {
            QMap<int, int> count;  // kind → rows
            for (const ChangeMap::Row &row : map.rows())
                if (row.kind != ChangeMap::kNone)
                    ++count[row.kind];
            return count;
        };
        using K = pdf::DifferenceMark::Kind;
        // First: the replaced word, the removed page's 80 rows, the inserted words' caret.
        const auto first = kinds(*d.firstMap());
        QVERIFY(first.value(int(K::Replaced)) >= 1);
        QCOMPARE(first.value(int(K::Deleted)), 81);
        QVERIFY(first.value(int(K::Inserted)) >= 1);
        // Second: the replaced word, the inserted words, and where the removed page would stand.
        const auto second = kinds(*d.secondMap());
        QVERIFY(second.value(int(K::Replaced)) >= 1);
        QVERIFY(second.value(int(K::Inserted)) >= 1);
        QCOMPARE(second.value(int(K::Deleted)), 1);
        QCOMPARE(d.secondMap()->rows()[size_t(3 * 81 - 1)].kind, qint8(K::Deleted));  // the end of p. 3
        f.differences().toggleShown();
        QVERIFY(kinds(*d.firstMap()).isEmpty());
    }

    // Marking again makes nothing twice: markup made before, also in an earlier session whose
    // saved files were opened again, counts as made; only what is missing is added.
    void markingTwiceMakesNothingTwice() {
        const auto [a, b] = editedPair();
        QList<FakeViewerController::Markup> savedFirst, savedSecond;
        {
            DifferencesFixture f(a, b);
            QTRY_VERIFY(f.finished());
            ComparisonDifferences &d = f.differences();
            QCOMPARE(d.markableCount(), 2);  // the replaced word and the inserted words
            QCOMPARE(d.unmarkedCount(), 2);
            d.markAsAnnotations();
            QCOMPARE(f.first->markups.size() + f.second->markups.size(), 3);
            QCOMPARE(d.unmarkedCount(), 0);
            d.markAsAnnotations();
            QCOMPARE(f.first->markups.size() + f.second->markups.size(), 3);
            QCOMPARE(f.snackBars.text(), AppStrings::text("differencesMarkedAlready", {{"count", 2}}));
            savedFirst = f.first->markups;
            savedSecond = f.second->markups;
        }
        // The files opened again, with the markup read back a hair off.
        DifferencesFixture g(a, b);
        for (auto &m : savedFirst)
            m.rects.first().translate(0.3, -0.2);
        g.first->markups = savedFirst;
        g.second->markups = savedSecond.mid(0, 1);  // the inserted words' highlight was deleted
        g.differences().annotationsChanged();
        QTRY_VERIFY(g.finished());
        QTRY_COMPARE(g.differences().unmarkedCount(), 1);
        g.differences().markAsAnnotations();
        QCOMPARE(g.first->markups.size(), 1);
        QCOMPARE(g.second->markups.size(), 2);
        QCOMPARE(g.second->markups.last().page, 5);
        QCOMPARE(g.snackBars.text(), AppStrings::text("differencesMarkedSomeAlready", {{"count", 1}, {"already", 1}}));
        // Markup of another kind over the same words is no mark of the change.
        g.first->markups.first().kind = pdf::MarkupKind::Underline;
        Q_EMIT g.first->annotationsChanged();
        QTRY_COMPARE(g.differences().unmarkedCount(), 1);
        // Hidden kinds are not marked.
        g.differences().setKindShown(QStringLiteral("replaced"), false);
        QCOMPARE(g.differences().markableCount(), 1);
        QCOMPARE(g.differences().unmarkedCount(), 0);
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
