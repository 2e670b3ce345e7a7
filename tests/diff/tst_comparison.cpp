#include "textpages.h"

#include "diff/comparison.h"
#include "diff/keptpages.h"

#include <QTest>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace kelvora::diff;
using namespace kelvora::diff::test;

Q_DECLARE_METATYPE(kelvora::diff::test::TextDocument)

namespace {

// Made-up words, all different, so every page's text is its own.
QString madeUpWord(int n) {
    static const char *syllables[] = {"ka", "lo", "mi", "ne", "ru", "sa", "to", "vi", "da", "pe", "go", "zu"};
    QString word;
    int k = n + 1;
    while (k > 0) {
        word += QLatin1String(syllables[k % 12]);
        k /= 12;
    }
    return word;
}

QString sentence(int seed, int words = 10) {
    QStringList out;
    for (int i = 0; i < words; ++i)
        out << madeUpWord(seed * 131 + i * 7);
    return out.join(u' ');
}

TextPage bodyPage(int seed, int lines = 8) {
    TextPage page;
    for (int l = 0; l < lines; ++l)
        page.body << sentence(seed * 100 + l, 8);
    return page;
}

TextDocument document(int pages, int firstSeed = 1) {
    TextDocument doc;
    for (int p = 0; p < pages; ++p)
        doc.append(bodyPage(firstSeed + p));
    return doc;
}


// A text set into pages as a typesetter would: lines of at most `width` characters, `lines` to a
// page, a running header that alternates between even and odd pages with the page number on its
// line, and a page number at the foot ("Page 3 of 9" or "– 3 –").
TextDocument typeset(const QString &text, int width, int lines, bool hyphenate, bool pageOfPages = true) {
    const QStringList all = wrapped(text, width, hyphenate);
    const int pages = int((all.size() + lines - 1) / lines);
    TextDocument doc;
    for (int p = 0; p < pages; ++p) {
        TextPage page;
        page.header << (p % 2 ? QStringLiteral("%1    Flows of Text").arg(p + 1)
                              : QStringLiteral("Chapter One: Reading      %1").arg(p + 1));
        page.body = all.mid(p * lines, lines);
        page.footer << (pageOfPages ? QStringLiteral("Page %1 of %2").arg(p + 1).arg(pages)
                                    : QStringLiteral("\u2013 %1 \u2013").arg(p + 1));
        doc.append(page);
    }
    return doc;
}

// The page (from 1) whose body holds `words`, as "3".
QString pageWith(const TextDocument &doc, const QString &words) {
    for (int p = 0; p < doc.size(); ++p)
        if (doc[p].body.join(u' ').replace(QLatin1String("- "), QString()).contains(words))
            return QString::number(p + 1);
    return QStringLiteral("?");
}

QString prose(int sentences, int seed = 1) {
    QStringList out;
    for (int i = 0; i < sentences; ++i)
        out << sentence(seed * 1000 + i, 9) + u'.';
    return out.join(u' ');
}

ChangeList run(const TextDocument &a, const TextDocument &b, Options options = {}) {
    return compare(std::make_shared<FakeSource>(a), std::make_shared<FakeSource>(b), options);
}

// The page map as "1-1 2-2 3-_ _-3" (pages counted from 1).
QString mapText(const ChangeList &result) {
    QStringList out;
    for (const PagePair &p : result.pageMap())
        out << QStringLiteral("%1-%2").arg(p.first ? QString::number(*p.first + 1) : QStringLiteral("_"),
                                           p.second ? QString::number(*p.second + 1) : QStringLiteral("_"));
    return out.join(u' ');
}

// The changes as "kind first-page:first-text | second-page:second-text", one per entry.
QStringList changeText(const ChangeList &result) {
    QStringList out;
    auto side = [](const ChangeSide &s) {
        return s.present ? QStringLiteral("%1:%2").arg(s.page + 1).arg(s.text.left(40)) : QStringLiteral("-");
    };
    for (const Change &c : result.changes())
        out << QStringLiteral("%1 %2 | %3").arg(QLatin1String(kindName(c.kind)), side(c.first), side(c.second));
    return out;
}

// Everything a result tells, rectangles and ids included, one line per change.
QStringList fullText(const ChangeList &result) {
    auto rects = [](const QList<kelvora::pdf::DisplayedRect> &list) {
        QStringList out;
        for (const QRectF &r : list)
            out << QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        return out.join(u' ');
    };
    auto side = [&](const ChangeSide &s) {
        QString out = QStringLiteral("%1 p%2 \"%3\" [%4]").arg(s.present).arg(s.page).arg(s.text, rects(s.rects));
        for (const PagePart &part : s.continued)
            out += QStringLiteral(" +p%1 [%2]").arg(part.page).arg(rects(part.rects));
        return out;
    };
    QStringList out{mapText(result), result.warnings().join(u';')};
    for (const Change &c : result.changes())
        out << QStringLiteral("#%1 %2 %3 | %4").arg(c.id).arg(QLatin1String(kindName(c.kind)), side(c.first), side(c.second));
    return out;
}

// Counts what is read through it: pages' words, and drawings (hashed or rendered).
class CountingSource : public PageSource {
public:
    explicit CountingSource(std::shared_ptr<const PageSource> source) : m_source(std::move(source)) {}
    int pageCount() const override { return m_source->pageCount(); }
    QSizeF pageSize(int page) const override { return m_source->pageSize(page); }
    kelvora::pdf::PageWordBlock words(int page) const override {
        ++reads;
        return m_source->words(page);
    }
    quint64 drawingHash(int page) const override {
        ++drawingReads;
        return m_source->drawingHash(page);
    }
    QImage render(int page, double scale) const override {
        ++drawingReads;
        return m_source->render(page, scale);
    }
    mutable std::atomic<int> reads{0}, drawingReads{0};

protected:
    const std::shared_ptr<const PageSource> &source() const { return m_source; }

private:
    std::shared_ptr<const PageSource> m_source;
};

std::shared_ptr<const PageSource> sourceOf(const TextDocument &document, bool pdf) {
    if (pdf)
        return std::make_shared<PdfPageSource>(kelvora::pdf::PdfDocument::openBytes(pdfOf(document)));
    return std::make_shared<FakeSource>(document);
}

Options optionsOf(bool ignoreCase, bool includeRunningLines) {
    Options options;
    options.ignoreCase = ignoreCase;
    options.includeRunningLines = includeRunningLines;
    return options;
}

// A source that reads slowly and counts its reads, for cancelling mid-way.
class SlowSource : public FakeSource {
public:
    using FakeSource::FakeSource;
    kelvora::pdf::PageWordBlock words(int page) const override {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ++reads;
        return FakeSource::words(page);
    }
    mutable std::atomic<int> reads{0};
};

// Reads slowly through its own handle and, when the comparison asks, more slowly through a
// second one for a helping thread (so pages finish out of order); counts the pages each read.
class TwoHandleSource : public CountingSource {
public:
    TwoHandleSource(std::shared_ptr<const PageSource> source, int millisecondsPerPage)
        : CountingSource(std::move(source)), m_delay(millisecondsPerPage) {}
    kelvora::pdf::PageWordBlock words(int page) const override {
        std::this_thread::sleep_for(std::chrono::milliseconds(m_delay));
        return CountingSource::words(page);
    }
    std::shared_ptr<const PageSource> openAnother() const override {
        if (another)
            return nullptr;  // one helper is enough
        another = std::make_shared<TwoHandleSource>(source()->openAnother(), 4 * m_delay);
        return another;
    }
    mutable std::shared_ptr<TwoHandleSource> another;

private:
    int m_delay;
};

}  // namespace

class ComparisonTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pageAlignment_data() {
        QTest::addColumn<TextDocument>("first");
        QTest::addColumn<TextDocument>("second");
        QTest::addColumn<QString>("map");
        QTest::addColumn<QStringList>("changes");

        const TextDocument ten = document(10);
        TextDocument withoutFour = ten;
        withoutFour.removeAt(3);
        TextDocument withExtra = ten;
        withExtra.insert(6, bodyPage(77));
        TextDocument withoutFirstAndLast = ten;
        withoutFirstAndLast.removeFirst();
        withoutFirstAndLast.removeLast();
        TextDocument blockRemoved = document(80);
        TextDocument blockRemovedCopy = blockRemoved;
        blockRemovedCopy.remove(5, 40);

        QTest::newRow("identical") << ten << ten << "1-1 2-2 3-3 4-4 5-5 6-6 7-7 8-8 9-9 10-10" << QStringList{};
        QTest::newRow("page removed") << ten << withoutFour << "1-1 2-2 3-3 4-_ 5-4 6-5 7-6 8-7 9-8 10-9"
                                      << QStringList{"pageRemoved 4:" + ten[3].body[0].left(40) + " | -"};
        QTest::newRow("page inserted") << ten << withExtra << "1-1 2-2 3-3 4-4 5-5 6-6 _-7 7-8 8-9 9-10 10-11"
                                       << QStringList{"pageInserted - | 7:" + withExtra[6].body[0].left(40)};
        QTest::newRow("first and last removed")
            << ten << withoutFirstAndLast << "1-_ 2-1 3-2 4-3 5-4 6-5 7-6 8-7 9-8 10-_"
            << QStringList{"pageRemoved 1:" + ten[0].body[0].left(40) + " | -",
                           "pageRemoved 10:" + ten[9].body[0].left(40) + " | -"};
        QStringList forty;
        QStringList blockMap;
        for (int p = 1; p <= 80; ++p)
            blockMap << (p <= 5 ? QStringLiteral("%1-%1").arg(p)
                                : p <= 45 ? QStringLiteral("%1-_").arg(p) : QStringLiteral("%1-%2").arg(p).arg(p - 40));
        for (int p = 6; p <= 45; ++p)
            forty << "pageRemoved " + QString::number(p) + ":" + blockRemoved[p - 1].body[0].left(40) + " | -";
        QTest::newRow("forty pages removed") << blockRemoved << blockRemovedCopy << blockMap.join(u' ') << forty;
    }
    void pageAlignment() {
        QFETCH(TextDocument, first);
        QFETCH(TextDocument, second);
        QFETCH(QString, map);
        QFETCH(QStringList, changes);
        const ChangeList result = run(first, second);
        QVERIFY(result.isFinished());
        QCOMPARE(mapText(result), map);
        QCOMPARE(changeText(result), changes);
    }

    void wordChanges_data() {
        QTest::addColumn<TextDocument>("first");
        QTest::addColumn<TextDocument>("second");
        QTest::addColumn<QStringList>("changes");

        const TextDocument base = document(4);
        TextDocument replaced = base;
        replaced[1].body[2] = "the market grew strongly in the third quarter";
        TextDocument replacedCopy = replaced;
        replacedCopy[1].body[2] = "the market fell strongly in the third quarter";
        QTest::newRow("word replaced") << replaced << replacedCopy << QStringList{"replaced 2:grew | 2:fell"};

        TextDocument insertDelete = base;
        insertDelete[0].body[1] = "alpha beta gamma delta epsilon zeta eta theta iota kappa";
        TextDocument insertDeleteCopy = insertDelete;
        insertDeleteCopy[0].body[1] = "alpha beta new words gamma delta epsilon zeta eta iota kappa";
        QTest::newRow("inserted and deleted")
            << insertDelete << insertDeleteCopy << QStringList{"inserted - | 1:new words", "deleted 1:theta | -"};

        // A sentence taken from page 2 and put on page 4.
        TextDocument moved = base;
        const QString movable = "this whole sentence of twelve distinct words travels to a later page";
        moved[1].body.insert(3, movable);
        TextDocument movedCopy = base;
        movedCopy[3].body.insert(5, movable);
        QTest::newRow("sentence moved to another page")
            << moved << movedCopy << QStringList{"moved 2:" + movable.left(40) + " | 4:" + movable.left(40)};

        // The last two lines of page 2 pushed to the top of page 3: no word changed.
        TextDocument pushed = base;
        TextDocument pushedCopy = base;
        pushedCopy[2].body = pushedCopy[1].body.mid(6) + pushedCopy[2].body;
        pushedCopy[1].body = pushedCopy[1].body.mid(0, 6);
        QTest::newRow("paragraph moved to the next page") << pushed << pushedCopy << QStringList{};

        // Edits far apart in a text of many aligner windows, most of which open with equal text.
        const TextDocument longBase = document(250);
        TextDocument longEdited = longBase;
        QStringList expected;
        for (int page : {30, 95, 96, 200, 249}) {
            QStringList words = longEdited[page - 1].body[3].split(u' ');
            const QString before = words[4];
            words[4] = QStringLiteral("edited%1").arg(page);
            longEdited[page - 1].body[3] = words.join(u' ');
            expected << QStringLiteral("replaced %1:%2 | %1:edited%1").arg(page).arg(before);
        }
        QTest::newRow("edits far apart in a long text") << longBase << longEdited << expected;

        // One paragraph set at two widths, once with hyphenated line ends.
        const QString paragraph =
            "comparison of documents rewards patience because typesetting programs reflow paragraphs "
            "whenever anything changes and hyphenation breaks long words at unpredictable positions";
        TextDocument narrow{TextPage{{}, wrapped(paragraph, 70), {}, {}}};
        TextDocument wide{TextPage{{}, wrapped(paragraph, 37, true), {}, {}}};
        QVERIFY2(wide[0].body.join(u' ').contains(u'-'), "the fixture must hyphenate");
        QTest::newRow("reflowed with hyphenation") << narrow << wide << QStringList{};
    }
    void wordChanges() {
        QFETCH(TextDocument, first);
        QFETCH(TextDocument, second);
        QFETCH(QStringList, changes);
        const ChangeList result = run(first, second);
        QCOMPARE(changeText(result), changes);
        for (const PagePair &pair : result.pageMap())
            QVERIFY(pair.first && pair.second);
    }


    // Revisions as typesetters make them: every edit pushes text across page breaks and the page
    // numbers change, which is no change; the edit itself is exactly one.
    void flowingText_data() {
        QTest::addColumn<TextDocument>("first");
        QTest::addColumn<TextDocument>("second");
        QTest::addColumn<QStringList>("changes");

        const QString text = prose(120);
        const TextDocument base = typeset(text, 64, 30, true);
        QTest::newRow("another width, hyphenated, other page numbers")
            << base << typeset(text, 50, 36, true, false) << QStringList{};
        const QString added = QStringLiteral("this sentence was added in the revision");
        const int middle = int(text.indexOf(u'.', text.size() / 3)) + 1;
        const TextDocument withSentence = typeset(text.left(middle) + u' ' + added + text.mid(middle), 64, 30, true);
        QTest::newRow("sentence inserted mid-paragraph")
            << base << withSentence << QStringList{"inserted - | " + pageWith(withSentence, added.left(20)) + ":" + added};
        QString shorter = text;
        const QStringList words = text.split(u' ');
        const QString removed = words.mid(301, 3).join(u' ');
        shorter.replace(u' ' + removed + u' ', QStringLiteral(" "));
        QTest::newRow("three words deleted")
            << base << typeset(shorter, 64, 30, true) << QStringList{"deleted " + pageWith(base, removed) + ":" + removed + " | -"};
        const QString page = prose(30, 7);
        const TextDocument withPage = typeset(text.left(middle) + u' ' + page + text.mid(middle), 64, 30, true);
        QTest::newRow("a page's worth inserted")
            << base << withPage << QStringList{"inserted - | " + pageWith(withPage, page.left(20)) + ":" + page.left(40)};

        // Hyphens: a capitalised word split at a line end, a real hyphen at a line end, a word
        // split across a page break, and a hyphen inside a word.
        TextPage split;
        split.body = QStringList{"the use is PERMIT-", "TED for machine-", "readable and pre-defined data sets of compari-"};
        TextPage splitNext;
        splitNext.body = QStringList{"son and more"};
        TextPage whole;
        whole.body = QStringList{"the use is PERMITTED for machinereadable and predefined data sets of comparison and more"};
        QTest::newRow("hyphens") << TextDocument{split, splitNext} << TextDocument{whole, TextPage{}} << QStringList{};
    }
    void flowingText() {
        QFETCH(TextDocument, first);
        QFETCH(TextDocument, second);
        QFETCH(QStringList, changes);
        const ChangeList result = run(first, second);
        QCOMPARE(changeText(result), changes);
    }

    // A paragraph moved pages away is one moved change; with the headers included the page
    // numbers that changed show.
    void movedParagraphAndIncludedHeaders() {
        const QString text = prose(160);
        const QString paragraph = prose(4, 9);
        const int early = int(text.indexOf(u'.', text.size() / 8)) + 1, late = int(text.indexOf(u'.', text.size() * 3 / 4)) + 1;
        const TextDocument a = typeset(text.left(early) + u' ' + paragraph + text.mid(early), 64, 30, false);
        const TextDocument b = typeset(text.left(late) + u' ' + paragraph + text.mid(late), 64, 30, false);
        const ChangeList result = run(a, b);
        QCOMPARE(result.counts().total(), 1);
        QCOMPARE(result.changes()[0].kind, ChangeKind::Moved);
        QVERIFY(result.changes()[0].second.page - result.changes()[0].first.page >= 4);

        Options withHeaders;
        withHeaders.includeRunningLines = true;
        // A page's worth of text less: every later page number and the page count change.
        const int cut = int(text.indexOf(u'.', text.size() / 5)) + 2;
        const TextDocument shifted = typeset(text.left(cut) + text.mid(int(text.indexOf(u'.', cut + 3000)) + 2), 64, 30, false);
        QCOMPARE(run(typeset(text, 64, 30, false), shifted).counts().total(), 1);
        QVERIFY(run(typeset(text, 64, 30, false), shifted, withHeaders).counts().total() > 1);
    }

    // Rectangles: where the words stand on the page, one per line piece.
    void rectanglesCoverTheWords() {
        TextDocument a = document(2), b = a;
        a[0].body[4] = "one two three four five six seven";
        b[0].body[4] = "one two THREE FOUR five six seven";
        const ChangeList result = run(a, b);
        QCOMPARE(result.changes().size(), size_t(1));
        const Change &c = result.changes()[0];
        const kelvora::pdf::DisplayedRect expected(kLeft + 8 * kCharWidth, kBodyTop + 4 * kLineHeight, 10 * kCharWidth, kFontSize);
        QCOMPARE(c.first.rects, QList<kelvora::pdf::DisplayedRect>{expected});
        QCOMPARE(c.second.rects, QList<kelvora::pdf::DisplayedRect>{expected});
        QCOMPARE(c.first.text, QStringLiteral("three four"));
    }

    // A running header with the page number and a footer: removing a page renumbers every later
    // page, which is not a change unless asked for.
    void runningHeadersAreLeftOut() {
        TextDocument a = document(8);
        for (int p = 0; p < a.size(); ++p) {
            a[p].header << QStringLiteral("Annual Report 2026      Page %1 of 8").arg(p + 1);
            a[p].footer << QString::number(p + 1);
        }
        TextDocument b = a;
        b.removeAt(2);
        for (int p = 0; p < b.size(); ++p) {
            b[p].header[0] = QStringLiteral("Annual Report 2026      Page %1 of 7").arg(p + 1);
            b[p].footer[0] = QString::number(p + 1);
        }
        const ChangeList plain = run(a, b);
        QCOMPARE(plain.counts().total(), 1);
        QCOMPARE(plain.changes()[0].kind, ChangeKind::PageRemoved);
        QVERIFY2(!plain.changes()[0].first.text.contains(QLatin1String("Annual")), "the page's text leaves out its header");

        Options withHeaders;
        withHeaders.includeRunningLines = true;
        const ChangeList all = run(a, b, withHeaders);
        QCOMPARE(all.counts()[ChangeKind::PageRemoved], 1);
        QVERIFY(all.counts()[ChangeKind::Replaced] >= 5);  // "Page 4 of 8" → "Page 3 of 7" and so on
        QCOMPARE(mapText(all), mapText(plain));
    }

    // A section title running over pages 1-6 of the first document stands alone on the second's
    // first page once pages 2-6 are removed there: still a running line, not an insertion.
    void runningLineKnownFromTheOtherDocument() {
        TextDocument a = document(12);
        for (int p = 0; p < a.size(); ++p)
            a[p].header << (p < 6 ? QStringLiteral("Section One") : QStringLiteral("Section Two"));
        TextDocument b = a;
        b.remove(1, 5);
        const ChangeList result = run(a, b);
        QCOMPARE(result.counts()[ChangeKind::PageRemoved], 5);
        QCOMPARE(result.counts().total(), 5);
    }

    void ignoreCase() {
        TextDocument a = document(2), b = a;
        a[1].body[0] = "The Market Grew";
        b[1].body[0] = "the market grew";
        QCOMPARE(run(a, b).counts()[ChangeKind::Replaced], 1);
        Options options;
        options.ignoreCase = true;
        QCOMPARE(run(a, b, options).counts().total(), 0);
    }

    // Changes are published as they are found, long before the end, and in order.
    void publishesIncrementally() {
        TextDocument a = document(200), b = a;
        b[1].body[0] = "an early change";
        b[150].body[0] = "a late change";
        std::vector<Update> updates;
        std::mutex mutex;
        {
            Comparison comparison(std::make_shared<SlowSource>(a), std::make_shared<SlowSource>(b), {},
                                  [&](Update u) {
                                      std::lock_guard lock(mutex);
                                      updates.push_back(std::move(u));
                                  });
            comparison.start();
            comparison.wait();
        }
        const auto first = std::find_if(updates.begin(), updates.end(), [](const Update &u) { return !u.added.empty(); });
        QVERIFY(first != updates.end());
        QVERIFY2(!first->finished && first->progress < 0.5, "the early change arrives before the comparison is half done");
        QVERIFY(updates.back().finished);
        QCOMPARE(updates.back().progress, 1.0);
        ChangeList list;
        for (const Update &u : updates)
            list.apply(u);
        QCOMPARE(list.changes().size(), size_t(2));
        QVERIFY(list.changes()[0].id < list.changes()[1].id);
        QCOMPARE(list.changes()[1].second.page, 150);
    }

    // Helping readers take runs of pages from a document's end. On the command line a third
    // reader does, through a handle it opens (here from the start, whatever the machine); beside a window (where each reader
    // reads through a handle of its own) the reader done with the short document helps with the
    // long one through the document's. Every page is read once, and the result is the one of one
    // reader per document.
    void helpingReadersReadFromTheEnd_data() {
        QTest::addColumn<bool>("background");
        QTest::addColumn<int>("firstPages");
        QTest::newRow("command line, a short and a long document") << false << 5;
        QTest::newRow("command line, two long documents") << false << 150;
        QTest::newRow("beside a window") << true << 5;
    }
    void helpingReadersReadFromTheEnd() {
        QFETCH(bool, background);
        QFETCH(int, firstPages);
        Options options;
        options.background = background;
        options.helpAtOnce = true;
        TextDocument a = document(firstPages);
        a[1] = bodyPage(55);
        TextDocument b = document(150);
        b[2] = bodyPage(77);
        b.removeAt(90);
        const ChangeList alone = compare(std::make_shared<CountingSource>(sourceOf(a, true)),
                                         std::make_shared<CountingSource>(sourceOf(b, true)), options);
        auto first = std::make_shared<TwoHandleSource>(sourceOf(a, true), 1);
        auto second = std::make_shared<TwoHandleSource>(sourceOf(b, true), 1);
        const ChangeList helped = compare(first, second, options);
        auto readsOf = [](const TwoHandleSource &s) { return s.reads.load() + (s.another ? s.another->reads.load() : 0); };
        QCOMPARE(readsOf(*first), int(a.size()));
        QCOMPARE(readsOf(*second), int(b.size()));
        auto helpedWith = [](const TwoHandleSource &s) { return s.reads.load() > 0 && s.another && s.another->reads.load() > 0; };
        QVERIFY(helpedWith(*second) || (firstPages > 100 && helpedWith(*first)));
        QCOMPARE(fullText(helped), fullText(alone));
        QVERIFY(helped.changes().size() >= 2);
    }

    // Cancelling stops the readers early; once the comparison is gone, nothing more arrives.
    void cancelStopsWithoutLateCalls() {
        const TextDocument a = document(400);
        auto slowA = std::make_shared<SlowSource>(a);
        auto slowB = std::make_shared<SlowSource>(a);
        std::atomic<bool> gone{false};
        std::atomic<int> lateCalls{0};
        {
            Comparison comparison(slowA, slowB, {}, [&](Update) {
                if (gone.load())
                    ++lateCalls;
            });
            comparison.start();
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        gone.store(true);
        const int reads = slowA->reads.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        QCOMPARE(lateCalls.load(), 0);
        QVERIFY2(reads < 300, "the readers stop soon after cancelling");
        QCOMPARE(slowA->reads.load(), reads);
    }

    // Words kept from one comparison give the next one, with other options, exactly the result
    // reading the files gives, without reading them again.
    void keptWordsGiveTheSameResult_data() {
        QTest::addColumn<TextDocument>("first");
        QTest::addColumn<TextDocument>("second");
        QTest::addColumn<bool>("pdf");
        const QString text = prose(90);
        const int edit = int(text.indexOf(u'.', text.size() / 3)) + 2;
        QString edited = text;
        edited.insert(edit, QStringLiteral("Some Words Were Added Here. "));
        const int cut = int(text.indexOf(u'.', text.size() * 2 / 3)) + 2;
        edited.remove(edited.indexOf(u' ', cut + 40), 300);
        const TextDocument a = typeset(text, 64, 30, true), b = typeset(edited.toLower(), 64, 30, true);
        QTest::newRow("typeset: hyphens, headers, case, an insertion, a deletion") << a << b << false;

        TextDocument c = document(9);
        for (int p = 0; p < c.size(); ++p) {
            c[p].header << QStringLiteral("Annual Report      Page %1 of 9").arg(p + 1);
            c[p].footer << QString::number(p + 1);
        }
        TextDocument d = c;
        d.removeAt(3);
        d[5].body[2] = d[5].body[2].toUpper();
        c[1].drawing = "0 0 1 rg 100 300 50 40 re f";
        d[1].drawing = "1 0 0 rg 100 300 50 40 re f";
        QTest::newRow("pdf: a page removed, a figure changed, case") << c << d << true;
    }

    void keptWordsGiveTheSameResult() {
        QFETCH(TextDocument, first);
        QFETCH(TextDocument, second);
        QFETCH(bool, pdf);
        auto kept = std::make_shared<KeptPages>();
        const Options steps[] = {optionsOf(false, false), optionsOf(true, false), optionsOf(true, true),
                                 optionsOf(false, true), optionsOf(false, false)};
        for (size_t step = 0; step < std::size(steps); ++step) {
            const Options &options = steps[step];
            const QStringList fresh = fullText(compare(sourceOf(first, pdf), sourceOf(second, pdf), options));
            auto a = std::make_shared<CountingSource>(sourceOf(first, pdf));
            auto b = std::make_shared<CountingSource>(sourceOf(second, pdf));
            QCOMPARE(fullText(compare(a, b, options, kept)), fresh);
            if (step > 0)
                QCOMPARE(a->reads.load() + b->reads.load(), 0);
            // Drawings are compared once a pair's text is equal: with the first options again,
            // every such pair is known.
            if (step == std::size(steps) - 1)
                QCOMPARE(a->drawingReads.load() + b->drawingReads.load(), 0);
            QCOMPARE(kept->pages(), int(first.size() + second.size()));
        }
    }

    // A comparison stopped early keeps the pages it read; a bound keeps fewer. The next
    // comparison reads only what is missing and still finds what reading all finds.
    void keptWordsOfAnUnfinishedComparison() {
        const TextDocument a = document(120);
        TextDocument b = a;
        b[10].body[3] = "a changed line";
        b.removeAt(90);
        const QStringList fresh = fullText(run(a, b, optionsOf(true, false)));

        auto kept = std::make_shared<KeptPages>();
        {
            Comparison comparison(std::make_shared<SlowSource>(a), std::make_shared<SlowSource>(b), {}, [](Update) {},
                                  kept);
            comparison.start();
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        const int keptPages = kept->pages();
        QVERIFY(keptPages > 0 && keptPages < a.size() + b.size());
        auto sa = std::make_shared<CountingSource>(std::make_shared<FakeSource>(a));
        auto sb = std::make_shared<CountingSource>(std::make_shared<FakeSource>(b));
        QCOMPARE(fullText(compare(sa, sb, optionsOf(true, false), kept)), fresh);
        QCOMPARE(sa->reads.load() + sb->reads.load(), int(a.size() + b.size()) - keptPages);

        // Room for about ten pages' words.
        const qint64 pageWords = qint64(wordsOf(a[0]).size());
        auto small = std::make_shared<KeptPages>(10 * pageWords);
        compare(std::make_shared<FakeSource>(a), std::make_shared<FakeSource>(b), {}, small);
        QVERIFY(small->words() <= 10 * pageWords && small->pages() >= 5);
        QCOMPARE(fullText(compare(std::make_shared<FakeSource>(a), std::make_shared<FakeSource>(b), optionsOf(true, false),
                                  small)),
                 fresh);
    }

    // A page that could not be read is not kept: it is tried again, and its warning given again.
    void unreadablePagesAreNotKept() {
        class Failing : public FakeSource {
        public:
            using FakeSource::FakeSource;
            kelvora::pdf::PageWordBlock words(int page) const override {
                ++reads;
                if (page == 1)
                    throw kelvora::pdf::PdfError(kelvora::pdf::PdfError::Kind::Other, "broken content stream");
                return FakeSource::words(page);
            }
            mutable std::atomic<int> reads{0};
        };
        const TextDocument a = document(3);
        auto kept = std::make_shared<KeptPages>();
        for (int run = 0; run < 2; ++run) {
            auto failing = std::make_shared<Failing>(a);
            const ChangeList result = compare(std::make_shared<FakeSource>(a), failing, {}, kept);
            QCOMPARE(result.warnings().size(), 1);
            QCOMPARE(failing->reads.load(), run == 0 ? 3 : 1);
        }
    }

    // Two vocabularies sharing their words, one ignoring case: each gives its own mode's keys,
    // whatever was interned before in the other or in an earlier vocabulary.
    void vocabulariesOnOneThread() {
        const QStringList words{"alpha", "Beta", "co-op", "Gamma"};
        for (int round = 0; round < 3; ++round) {
            Vocabulary withCase(false);
            Vocabulary ignoringCase(withCase, true);
            // Different orders per round, so a leftover id would name another word.
            QStringList order = words;
            std::rotate(order.begin(), order.begin() + round, order.end());
            for (int pass = 0; pass < 2; ++pass)
                for (const QString &word : order)
                    for (Vocabulary *v : {&withCase, &ignoringCase}) {
                        const Vocabulary::Ids ids = v->intern(word);
                        QCOMPARE(v->text(ids.text), word);
                        QCOMPARE(v->text(ids.key), keyOf(word, v->ignoreCase()));
                    }
        }
    }

    // Two threads interning many words at once, each word met by both and again later, one
    // word by word and the other a page of words at a time: one id per text, whichever thread
    // met it first, and every id gives its text back.
    void manyWordsFromTwoThreads() {
        Vocabulary vocabulary(false);
        constexpr int kWords = 60000, kPage = 500;
        std::vector<quint32> ids[2];
        auto intern = [&](int side) {
            ids[side].resize(kWords);
            for (int pass = 0; pass < 2; ++pass)
                for (int from = 0; from < kWords; from += kPage) {
                    QStringList texts;
                    for (int i = from; i < from + kPage; ++i)
                        texts << QStringLiteral("w%1").arg(side == 0 ? i : kWords - 1 - i);
                    std::vector<Vocabulary::Ids> got(kPage);
                    if (side == 0) {
                        for (int k = 0; k < kPage; ++k)
                            got[size_t(k)] = vocabulary.intern(texts[k]);
                    } else {
                        const std::vector<QStringView> views(texts.begin(), texts.end());
                        vocabulary.intern(views.data(), views.size(), got.data());
                    }
                    for (int k = 0; k < kPage; ++k) {
                        const int n = side == 0 ? from + k : kWords - 1 - from - k;
                        const quint32 id = got[size_t(k)].text;
                        if (pass == 1 && id != ids[side][size_t(n)])
                            ids[side][size_t(n)] = quint32(-1);  // a word got another id the second time
                        else
                            ids[side][size_t(n)] = id;
                    }
                }
        };
        std::thread other(intern, 1);
        intern(0);
        other.join();
        QVERIFY(ids[0] == ids[1]);
        QCOMPARE(vocabulary.size(), quint32(kWords));
        for (int n = 0; n < kWords; n += 997)
            QCOMPARE(vocabulary.text(ids[0][size_t(n)]), QStringLiteral("w%1").arg(n));
    }

    // A page the engine cannot read is a warning, and the rest is still compared.
    void unreadablePageIsAWarning() {
        class Failing : public FakeSource {
        public:
            using FakeSource::FakeSource;
            kelvora::pdf::PageWordBlock words(int page) const override {
                if (page == 1)
                    throw kelvora::pdf::PdfError(kelvora::pdf::PdfError::Kind::Other, "broken content stream");
                return FakeSource::words(page);
            }
        };
        TextDocument a = document(3), b = a;
        b[2].body[0] = "changed";
        const ChangeList result =
            compare(std::make_shared<FakeSource>(a), std::make_shared<Failing>(b), {});
        QCOMPARE(result.warnings().size(), 1);
        QVERIFY(result.warnings()[0].contains(QLatin1String("page 2 of the second document")));
        QCOMPARE(result.counts()[ChangeKind::Replaced], 1);
    }
};

QTEST_GUILESS_MAIN(ComparisonTest)
#include "tst_comparison.moc"
