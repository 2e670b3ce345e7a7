// The change map beside a pane, on a fake pane whose page column is known: where marks land on
// the ruler, how marks on one row merge, the pages of one document alone, the part in view, and
// pressing or dragging on the ruler.
#include "compare/changemap.h"
#include "fakeviewercontroller.h"

#include <QTest>

using namespace kelvora;
using namespace kelvora::testing;
using Kind = pdf::DifferenceMark::Kind;
using Shape = pdf::DifferenceMark::Shape;

namespace {

pdf::DifferenceMark mark(int page, double top, double height, Kind kind, Shape shape = Shape::Text, bool current = false) {
    return {page, pdf::DisplayedRect(50, top, 100, height), kind, shape, current, {}};
}

// The rows with a kind, as "row:kind" (kinds as DifferenceMark::Kind numbers), bands as "row:pKind".
QStringList shown(const ChangeMap &map) {
    QStringList out;
    for (size_t r = 0; r < map.rows().size(); ++r) {
        const ChangeMap::Row row = map.rows()[r];
        if (row.pageKind != ChangeMap::kNone)
            out << QStringLiteral("%1:p%2").arg(r).arg(row.pageKind);
        else if (row.kind != ChangeMap::kNone)
            out << QStringLiteral("%1:%2").arg(r).arg(row.kind);
    }
    return out;
}

}  // namespace

class ChangeMapTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Four pages of 800 points with gaps of 10: a column of 3240 points, so a ruler of 324 rows
    // has ten points per row at any zoom and pane width.
    void placesMarksByPageAndPlace_data() {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QList<double>>("heights");
        QTest::addColumn<QStringList>("expected");
        const QStringList uniform{"0:0", "81:1", "202:2", "322:3"};
        QTest::newRow("zoom 1") << 1.0 << QList<double>() << uniform;
        QTest::newRow("zoom 3: the same rows") << 3.0 << QList<double>() << uniform;
        QTest::newRow("narrow pane: the same rows") << 0.4 << QList<double>() << uniform;
        // Pages of 400, 800, 1200 and 800 points: 3240 with the gaps again, but page 3 starts at
        // 1220 and page 2 at 410.
        QTest::newRow("pages of different heights") << 1.0 << QList<double>{400, 800, 1200, 800}
                                                     << QStringList{"0:0", "41:1", "162:2", "322:3"};
    }
    void placesMarksByPageAndPlace() {
        QFETCH(double, scale);
        QFETCH(QList<double>, heights);
        QFETCH(QStringList, expected);
        FakeViewerController pane;
        pane.pageCount = 4;
        pane.scale = scale;
        pane.pageHeights = heights;
        ChangeMap map(&pane);
        map.setHeight(324);
        map.setMarks({mark(1, 0, 5, Kind::Deleted), mark(2, 0, 5, Kind::Inserted), mark(3, 400, 5, Kind::Replaced),
                      mark(4, 790, 5, Kind::Moved)});
        QCOMPARE(int(map.rows().size()), 324);
        QCOMPARE(shown(map), expected);
    }

    // Marks on one row merge into the strongest kind; a mark taller than a row covers each row it
    // spans; and thousands of marks still give one entry per row.
    void mergesMarksPerRow() {
        FakeViewerController pane;
        pane.pageCount = 4;
        ChangeMap map(&pane);
        map.setHeight(324);
        map.setMarks({mark(1, 100, 2, Kind::Moved), mark(1, 104, 2, Kind::Deleted), mark(1, 106, 2, Kind::Replaced),
                      mark(1, 200, 2, Kind::Visual), mark(1, 201, 2, Kind::Replaced), mark(2, 0, 25, Kind::Inserted)});
        QCOMPARE(shown(map), (QStringList{"10:0", "20:2", "81:1", "82:1", "83:1"}));
        for (const auto &[weaker, stronger] : {std::pair{Kind::Visual, Kind::Moved}, std::pair{Kind::Moved, Kind::Replaced},
                                              std::pair{Kind::Replaced, Kind::Inserted}, std::pair{Kind::Inserted, Kind::Deleted}})
            QVERIFY(ChangeMap::strength(stronger) > ChangeMap::strength(weaker));

        QList<pdf::DifferenceMark> many;
        for (int i = 0; i < 5000; ++i)
            many << mark(1 + i % 4, (i * 7) % 790, 3, Kind(i % 5));
        map.setMarks(many);
        QCOMPARE(int(map.rows().size()), 324);
        int marked = 0;
        for (const ChangeMap::Row &row : map.rows())
            marked += row.kind != ChangeMap::kNone ? 1 : 0;
        QVERIFY(marked > 300);  // nearly every row of the pages holds a mark; the gaps may not
    }

    // A page of this document alone covers all its rows as a band; where the page map puts a
    // page of the other document alone, one row carries its kind.
    void pagesOfOneDocumentStandOut() {
        FakeViewerController pane;
        pane.pageCount = 4;
        ChangeMap map(&pane);
        map.setHeight(324);
        map.setMarks({mark(2, 0, 800, Kind::Deleted, Shape::Page)}, {{pdf::ViewPosition{3, 1.0}, Kind::Inserted}});
        QStringList expected;
        for (int r = 81; r <= 161; ++r)
            expected << QStringLiteral("%1:p0").arg(r);
        expected << QStringLiteral("242:1");  // the end of page 3: 1620 + 800 = 2420 points
        QCOMPARE(shown(map), expected);
    }

    // The marks fill in as they arrive, and new page sizes move them; the current mark is known.
    void followsTheMarksAndTheLayout() {
        FakeViewerController pane;
        ChangeMap map(&pane);
        map.setHeight(324);
        map.setMarks({mark(3, 396, 3, Kind::Replaced, Shape::Text, true)});
        QVERIFY(map.rows().empty());  // nothing laid out yet
        QVERIFY(!map.laidOut());
        pane.pageCount = 4;
        pane.notify();
        QVERIFY(map.laidOut());
        QCOMPARE(shown(map), QStringList{"201:2"});
        QCOMPARE(map.currentY(), 201.75);
        // The background read finds page 1 to be half as tall: 2840 points in all, and the mark
        // at 1220 + 396 of them.
        pane.pageHeights = {400, 800, 800, 800};
        pane.notify();
        QCOMPARE(shown(map), QStringList{"184:2"});
    }

    // The part in view follows scrolling, zoom and the viewport; a press beside it centres the
    // view there, a press on it holds it and a drag moves it by as much.
    void visiblePartAndPointer() {
        FakeViewerController pane;
        pane.pageCount = 4;
        ChangeMap map(&pane);
        map.setHeight(324);
        pane.viewport = QSizeF(600, 500);
        pane.offset = QPointF(30, 1000);
        pane.notify();
        QCOMPARE(map.viewTop(), 100.0);
        QCOMPARE(map.viewHeight(), 50.0);
        pane.scale = 2;  // zoomed: the same place is twice as far down a column twice as long
        pane.offset = QPointF(30, 2000);
        pane.notify();
        QCOMPARE(map.viewTop(), 100.0);
        QCOMPARE(map.viewHeight(), 25.0);
        pane.scale = 1;
        pane.offset = QPointF(30, 1000);
        pane.notify();

        pane.calls.clear();
        map.press(200);  // beside the view: centred on 2000 of 3240
        QCOMPARE(pane.calls, QStringList{"scrollToOffset(30,1750)"});
        QCOMPARE(map.viewTop(), 175.0);
        pane.calls.clear();
        map.press(180);  // on the view (175 … 225), 20 above its centre: nothing moves yet
        QVERIFY(pane.calls.isEmpty());
        map.drag(190);  // moved by 10 rows: 100 points of the column
        QCOMPARE(pane.calls, QStringList{"scrollToOffset(30,1850)"});
        map.drag(-50);  // beyond the top: as far as it goes
        map.drag(400);  // beyond the end
        QCOMPARE(pane.calls.mid(1), (QStringList{"scrollToOffset(30,0)", "scrollToOffset(30,2740)"}));
    }
};

QTEST_MAIN(ChangeMapTest)
#include "tst_changemap.moc"
