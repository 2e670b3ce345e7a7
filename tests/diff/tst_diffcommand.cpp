/*
 * Checks a PDF comparison run with command-line arguments, judging it by exit code, stdout and
 * stderr. Most tests build page text in memory, have it turned into PDFs under a shared set of
 * test files, compare two of them and parse the JSON report; one test uses sample PDFs instead.
 * The generated text is deterministic, so reports can be matched as exact strings. Exit code 0
 * stands for no differences, 1 for differences and 2 for trouble.
 */
#include "kelvoradiff.h"
#include "textpages.h"

#include "../pdf/support/corpus.h"

#include <nlohmann/json.hpp>

#include <QTest>

using namespace kelvora::diff::test;
using kelvora::pdf::test::TestFiles;
using Json = nlohmann::ordered_json;

namespace {

// Picks each word by arithmetic on seed and position, so the same arguments give the same line in
// every run. The seed's last digit is added to each word: words(10, 2) takes indexes 70 % 32 = 6
// and 83 % 32 = 19 and gives "lantern0 nectar0". The 32 in the modulus must stay equal to the
// number of words in the pool.
QString words(int seed, int count) {
    static const char *pool[] = {"river", "stone", "maple", "cloud", "amber", "harbor", "lantern", "meadow", "copper",
                                 "violet", "canyon", "willow", "ember", "falcon", "garnet", "juniper", "kestrel",
                                 "lagoon", "marble", "nectar", "orchid", "pebble", "quartz", "raven", "saffron",
                                 "thistle", "umber", "velvet", "walnut", "yarrow", "zephyr", "birch"};
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QString::fromLatin1(pool[(seed * 7 + i * 13 + (seed * i) % 5) % 32]) + QString::number(seed % 10);
    return out.join(u' ');
}

// Line l is built from seed * 10 + l, so its words end in the digit l and no two lines of a page
// share a word.
TextPage page(int seed) {
    TextPage p;
    for (int l = 0; l < 6; ++l)
        p.body << words(seed * 10 + l, 7);
    return p;
}

// Call this after pages have been added or removed, because the numbers come from each page's
// final position and from the final page count.
void addRunningLines(TextDocument &doc) {
    for (int p = 0; p < doc.size(); ++p) {
        doc[p].header = QStringList{QStringLiteral("Quarterly Notes        page %1 of %2").arg(p + 1).arg(doc.size())};
        doc[p].footer = QStringList{QString::number(p + 1)};
    }
}

// Long and unlike the generated lines, so that its removal on one page and its return on another
// can be matched as one move.
const QString kMovable = QStringLiteral("this whole sentence of twelve distinct words travels to a later page");
// Contains no hyphen itself, so a hyphen found after wrapping must come from the wrapping.
const QString kParagraph = QStringLiteral(
    "comparison of documents rewards patience because typesetting programs reflow paragraphs whenever "
    "anything changes and hyphenation breaks long words at unpredictable positions");

}  // namespace

// The tests share one set of files, so each test writes under its own file names. The name
// missing.pdf has to stay unwritten, since one row depends on its absence.
class DiffCommandTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this first and runs no test function if it fails, so the others can write files
    // without checking again.
    void initTestCase() { QVERIFY(m_files.isValid()); }

    // One pair of documents with every kind of edit, compared through the command line.
    void knownEditsGiveExactlyTheExpectedChanges() {
        // Indexes count from 0 while the report counts pages from 1: a[1] is page 2. Everything
        // meant to be equal on both sides must be set before b is copied from a.
        TextDocument a;
        for (int p = 1; p <= 8; ++p)
            a.append(page(p));
        a[1].body[2] = "the market grew strongly in the third quarter";
        a[2].body[1] = "alpha beta gamma delta epsilon zeta eta theta iota kappa";
        a[3].body.insert(2, kMovable);
        a[6].body = wrapped(kParagraph, 70);
        TextDocument b = a;
        b[1].body[2] = "the market fell strongly in the third quarter";
        // Two separate edits in one line: "new words" comes in after "beta" and "theta" goes out
        // after "eta". They must be reported as an insertion and a deletion, not as one
        // replacement.
        b[2].body[1] = "alpha beta new words gamma delta epsilon zeta eta iota kappa";
        b[3].body.removeAt(2);
        b[5].body.insert(3, kMovable);
        // The same paragraph in narrower lines with broken words. The expected list has no entry
        // for page 7, so reflow and hyphenation must not count as changes.
        b[6].body = wrapped(kParagraph, 37, true);
        // Guards the test itself: without a broken word in the narrow version, hyphenation would
        // go untested.
        QVERIFY(b[6].body.join(u' ').contains(u'-'));
        // Text edits come before this because their indexes refer to first's pages. Removing index
        // 4 shifts old page 6 to page 5; inserting at index 5 then makes the new page number 6 and
        // puts old page 7 back at 7. That gives the map entries [5,null], [6,5], [null,6] and
        // [7,7].
        b.removeAt(4);  // first's page 5
        b.insert(5, page(99));  // second's page 6
        // First's page 6 is paired with second's page 5, so their headers and footers differ
        // ("page 6 of 8" against "page 5 of 8"). The expected changes leave this out, which shows
        // that running lines are ignored by default.
        addRunningLines(a);
        addRunningLines(b);
        const QString first = m_files.write(QStringLiteral("first.pdf"), pdfOf(a));
        const QString second = m_files.write(QStringLiteral("second.pdf"), pdfOf(b));

        const Outcome outcome = kelvoraDiff({first, second, QStringLiteral("--json")});
        QCOMPARE(outcome.exitCode, 1);
        const Json report = Json::parse(outcome.out.toStdString());
        QCOMPARE(report["first"]["pages"].get<int>(), 8);
        QCOMPARE(report["second"]["pages"].get<int>(), 8);
        QCOMPARE(report["first"]["file"].get<std::string>(), first.toStdString());
        QCOMPARE(QString::fromStdString(report["pageMap"].dump()), QStringLiteral("[[1,1],[2,2],[3,3],[4,4],[5,null],[6,5],[null,6],[7,7],[8,8]]"));

        // Each change is flattened to "kind page:text | page:text", with "-" for a side that is
        // null. Text is cut to 24 characters, so the expected entries cut their long texts the
        // same way.
        QStringList changes;
        for (const Json &c : report["changes"]) {
            auto side = [](const Json &s) {
                return s.is_null() ? QStringLiteral("-")
                                   : QStringLiteral("%1:%2").arg(s["page"].get<int>()).arg(
                                         QString::fromStdString(s["text"].get<std::string>()).left(24));
            };
            changes << QStringLiteral("%1 %2 | %3").arg(QString::fromStdString(c["kind"].get<std::string>()),
                                                        side(c["first"]), side(c["second"]));
        }
        // The order matters as well as the content, since the two lists are compared element by
        // element.
        const QStringList expected{
            "replaced 2:grew | 2:fell",
            "inserted - | 3:new words",
            "deleted 3:theta | -",
            "moved 4:" + kMovable.left(24) + " | 5:" + kMovable.left(24),
            "pageRemoved 5:" + a[4].body[0].left(24) + " | -",
            "pageInserted - | 6:" + b[5].body[0].left(24),
        };
        QCOMPARE(changes, expected);
        // Comparing the dumped string also fixes the order of the keys, which ordered_json keeps
        // as they stood in the output.
        QCOMPARE(QString::fromStdString(report["summary"].dump()),
                 QStringLiteral(R"({"inserted":1,"deleted":1,"replaced":1,"moved":1,"pageInserted":1,"pageRemoved":1,"visual":0})"));

        // "grew" stands at column 11 of the body's third line: Courier 10 pt, 6 pt a character.
        const Json rect = report["changes"][0]["first"]["rects"][0];
        QCOMPARE(rect.size(), size_t(4));
        QVERIFY(std::abs(rect[0].get<double>() - (kLeft + 11 * kCharWidth)) < 1.0);
        QVERIFY(std::abs(rect[2].get<double>() - (kLeft + 15 * kCharWidth)) < 1.0);
        QVERIFY(rect[1].get<double>() > kBodyTop + 2 * kLineHeight - 4 && rect[3].get<double>() < kBodyTop + 3 * kLineHeight + 2);

        // Readable form: a line per change and the summary.
        const Outcome text = kelvoraDiff({first, second});
        QCOMPARE(text.exitCode, 1);
        const QStringList lines = QString::fromUtf8(text.out).split(u'\n', Qt::SkipEmptyParts);
        // Six changes and the summary line; the empty part after the last newline is skipped.
        QCOMPARE(lines.size(), 7);
        QVERIFY(lines[0].startsWith(QLatin1String("replaced")) && lines[0].contains(QStringLiteral("\"grew\" → \"fell\"")));
        QCOMPARE(lines[6], QStringLiteral("6 changes: 1 inserted, 1 deleted, 1 replaced, 1 moved, 1 pageInserted, 1 pageRemoved, 0 visual"));

        // Running lines count when asked for: the headers and page numbers of the pages that
        // came and went are compared with the text.
        const Outcome withHeaders = kelvoraDiff({first, second, QStringLiteral("--include-headers")});
        QCOMPARE(withHeaders.exitCode, 1);
        QVERIFY(!text.out.contains("Quarterly Notes"));
        QVERIFY(withHeaders.out.contains("Quarterly Notes"));
    }

    void identicalDocumentsExitZero() {
        TextDocument a{page(1), page(2), page(3)};
        addRunningLines(a);
        const QString first = m_files.write(QStringLiteral("same1.pdf"), pdfOf(a));
        const QString second = m_files.write(QStringLiteral("same2.pdf"), pdfOf(a));
        const Outcome json = kelvoraDiff({first, second, QStringLiteral("--json")});
        QCOMPARE(json.exitCode, 0);
        const Json report = Json::parse(json.out.toStdString());
        QCOMPARE(report["changes"].size(), size_t(0));
        QCOMPARE(QString::fromStdString(report["pageMap"].dump()), QStringLiteral("[[1,1],[2,2],[3,3]]"));
        const Outcome text = kelvoraDiff({first, second});
        QCOMPARE(text.exitCode, 0);
        QCOMPARE(text.out, QByteArray("No differences.\n"));
        QVERIFY(text.err.isEmpty());
    }

    // Same text, another drawing: a figure moved on page 2 is one visual change around both of
    // its places; a page without any text is compared by its drawing too.
    void changedDrawingIsAVisualChange() {
        // The third page has no text lines, only a drawing that stays the same in both files.
        // Exactly one change in the report therefore also shows that an unchanged page without
        // text gives nothing.
        TextDocument a{page(1), page(2), TextPage{}};
        a[1].drawing = "0 0.5 0.8 rg 300 200 60 40 re f\n";  // PDF space: x 300-360, y 200-240
        a[2].drawing = "0 0 0 rg 100 100 200 200 re f\n";
        TextDocument b = a;
        b[1].drawing = "0 0.5 0.8 rg 300 260 60 40 re f\n";  // 60 pt higher up
        const QString first = m_files.write(QStringLiteral("figure1.pdf"), pdfOf(a));
        const QString second = m_files.write(QStringLiteral("figure2.pdf"), pdfOf(b));
        const Outcome outcome = kelvoraDiff({first, second, QStringLiteral("--json")});
        QCOMPARE(outcome.exitCode, 1);
        const Json report = Json::parse(outcome.out.toStdString());
        QCOMPARE(report["changes"].size(), size_t(1));
        const Json change = report["changes"][0];
        QCOMPARE(QString::fromStdString(change["kind"].get<std::string>()), QStringLiteral("visual"));
        QCOMPARE(change["first"]["page"].get<int>(), 2);
        QCOMPARE(change["second"]["page"].get<int>(), 2);
        // From the top of the page (792 pt): the figure stood at y 552-592 and now at 492-532.
        QRectF all;
        for (const Json &r : change["first"]["rects"])
            all = all.united(QRectF(QPointF(r[0].get<double>(), r[1].get<double>()), QPointF(r[2].get<double>(), r[3].get<double>())));
        // PDF y runs upwards and the report's y downwards: 792 - 240 = 552 for the old top and 792
        // - 300 = 492 for the new one. Both places together span y 492 to 592, hence the height of
        // 100. The upper limits keep a rect around the whole page from passing.
        QVERIFY2(all.contains(QRectF(300, 492, 60, 100)) && all.width() < 80 && all.height() < 120,
                 qPrintable(QStringLiteral("%1 %2 %3 %4").arg(all.x()).arg(all.y()).arg(all.width()).arg(all.height())));

        // Identical drawings (the same file twice) give nothing.
        QCOMPARE(kelvoraDiff({first, first}).exitCode, 0);
    }

    // Trouble exits 2 with one line on stderr that names the file and the reason.
    void troubleExitsTwo_data() {
        // The faulty file is sometimes the first argument and sometimes the second, so trouble on
        // either side is covered. The last two rows are mistakes in the arguments themselves, and
        // their messages name no file.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        const QString good = m_files.write(QStringLiteral("good.pdf"), pdfOf({page(1)}));
        const QString text = m_files.write(QStringLiteral("notes.pdf"), "just some text, not a PDF\n");
        // Begins with a PDF header, unlike the plain text above, so it must be reported as damaged
        // and not as something other than a PDF.
        const QString damaged = m_files.write(QStringLiteral("damaged.pdf"), "%PDF-1.7\n1 0 obj << /Type /Catalog >>\ntrailer garbage");
        const QString encrypted = m_files.filePath(QStringLiteral("encrypted.pdf"));
        // qpdf takes the user password, the owner password and the key length in bits, then "--"
        // before the input and output files.
        QVERIFY(runQpdf({"--encrypt", "user-secret", "owner-secret", "256", "--", good, encrypted}));
        const QString missing = m_files.filePath(QStringLiteral("missing.pdf"));
        QTest::newRow("missing") << QStringList{good, missing} << missing + ": File not found";
        QTest::newRow("not a PDF") << QStringList{text, good} << text + ": Not a PDF file";
        QTest::newRow("damaged") << QStringList{good, damaged} << damaged + ": The PDF file is damaged";
        QTest::newRow("password") << QStringList{encrypted, good} << encrypted + ": The PDF file is password-protected";
        QTest::newRow("one file") << QStringList{good} << QStringLiteral("expected two PDF files");
        QTest::newRow("unknown option") << QStringList{good, good, "--fast"} << QStringLiteral("unknown option --fast");
    }
    void troubleExitsTwo() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const Outcome outcome = kelvoraDiff(arguments);
        QCOMPARE(outcome.exitCode, 2);
        // Nothing may reach stdout on failure, so a caller reading the report never gets part of
        // one.
        QVERIFY(outcome.out.isEmpty());
        const QString err = QString::fromUtf8(outcome.err);
        QCOMPARE(err.count(u'\n'), 1);
        QVERIFY2(err.contains(message), qPrintable(err));
    }

    // A real document against a copy with three pages removed and a foreign page inserted:
    // nothing but those pages is reported, and the map pairs every other page.
    void realDocumentWithPagesRemovedAndInserted() {
        // KELVORA_TEST_CORPUS must expand to a string literal, as QStringLiteral accepts nothing
        // else.
        const QString corpus = QStringLiteral(KELVORA_TEST_CORPUS);
        const QString original = corpus + QStringLiteral("/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf");
        const QString foreign = corpus + QStringLiteral("/004-pdflatex-4-pages/pdflatex-4-pages.pdf");
        if (!QFile::exists(original) || !QFile::exists(foreign))
            QSKIP("the sample PDF folder (../shared/corpus) is absent");
        const QString copy = m_files.filePath(QStringLiteral("edited.pdf"));
        // Pages 11 to 13 are left out and the foreign page takes position 11; "z" is qpdf's name
        // for the last page. Original page 14 thus becomes page 12 of the copy.
        QVERIFY(runQpdf({"--empty", "--pages", original, "1-10", foreign, "2", original, "14-z", "--", copy}));
        const Outcome outcome = kelvoraDiff({original, copy, QStringLiteral("--json")});
        QCOMPARE(outcome.exitCode, 1);
        const Json report = Json::parse(outcome.out.toStdString());
        QCOMPARE(QString::fromStdString(report["summary"].dump()),
                 QStringLiteral(R"({"inserted":0,"deleted":0,"replaced":0,"moved":0,"pageInserted":1,"pageRemoved":3,"visual":0})"));
        std::vector<std::pair<int, int>> pairs;
        // Both counters go up as their side's pages appear, so a page that is skipped, repeated or
        // out of order fails at once.
        int firstSeen = 0, secondSeen = 0;
        for (const Json &entry : report["pageMap"]) {
            if (!entry[0].is_null())
                QCOMPARE(entry[0].get<int>(), ++firstSeen);
            if (!entry[1].is_null())
                QCOMPARE(entry[1].get<int>(), ++secondSeen);
            if (!entry[0].is_null() && !entry[1].is_null()) {
                const int f = entry[0].get<int>(), s = entry[1].get<int>();
                // Beyond the edit, three pages are gone and one is added, so the shift is -3 + 1 =
                // -2: page 14 pairs with 12 and page 117 with 115.
                QCOMPARE(s, f <= 10 ? f : f - 2);
            } else if (!entry[0].is_null()) {
                QVERIFY(entry[0].get<int>() >= 11 && entry[0].get<int>() <= 13);
            } else {
                QCOMPARE(entry[1].get<int>(), 11);
            }
        }
        // The totals catch pages missing from the end of the map, which the checks inside the loop
        // cannot notice: 117 - 3 + 1 = 115.
        QCOMPARE(firstSeen, 117);
        QCOMPARE(secondSeen, 115);
    }

private:
    TestFiles m_files;
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc include below is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(DiffCommandTest)
#include "tst_diffcommand.moc"
