/*
 * Runs the comparison command with real PDF files and checks its exit status, both output streams
 * and the reports it leaves. The setup writes two documents and two folder trees and keeps the
 * JSON summary of comparing the documents; later tests hold the counts in reports and folder
 * output against that summary. PDF reports are read back with qpdf, pdftotext and pdfimages, HTML
 * reports with patterns and Qt's image decoder. Exit status 0 stands for equal input, 1 for
 * differences and 2 for trouble or a refusal.
 */
#include "kelvoradiff.h"
#include "textpages.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTest>

using namespace kelvora::diff::test;
using kelvora::pdf::test::TestFiles;
using Json = nlohmann::ordered_json;

namespace {

// The report's English label of each kind, as the JSON summary names it.
const std::vector<std::pair<std::string, QString>> kKindLabels = {
    {"inserted", "Inserted"}, {"deleted", "Deleted"}, {"replaced", "Replaced"}, {"moved", "Moved"},
    {"pageInserted", "Page added"}, {"pageRemoved", "Page removed"}, {"visual", "Drawing changed"}};

// The topic stands in each of the four lines, so pages with different topics differ in every line,
// while two calls with the same topic give the same text.
TextPage plainPage(const QString &topic) {
    TextPage p;
    p.body << QStringLiteral("notes about %1 for the weekly meeting").arg(topic)
           << QStringLiteral("the %1 figures were collected on monday").arg(topic)
           << QStringLiteral("every team reported on %1 in turn").arg(topic)
           << QStringLiteral("nothing else about %1 was decided").arg(topic);
    return p;
}

// Three pages; the second document replaces one word, puts markup-like text where plain text
// stood, and adds a page at the end.
TextDocument firstDocument() { return {plainPage("harbour"), plainPage("orchard"), plainPage("library")}; }
// Starts from a fresh copy of the first document, so whatever is not changed here is equal in
// both; page 0 stays untouched as the page without differences.
TextDocument secondDocument() {
    TextDocument doc = firstDocument();
    // Differs from the line in plainPage by one word, "published" for "collected", and the report
    // tests search for both words.
    doc[1].body[1] = QStringLiteral("the orchard figures were published on monday");
    // The HTML test looks for this line in escaped form and checks that neither tag appears as
    // markup.
    doc[2].body[3] = QStringLiteral("nothing <script>alert(1)</script> & <b>bold</b> was decided");
    TextPage added;  // a page of its own words: compared as one flowing text, a page that repeats
                     // the last lines' phrases would share them
    added.body << QStringLiteral("appendix with the attendance list") << QStringLiteral("signed by the secretary in black ink")
               << QStringLiteral("copies go to each workshop member");
    // Brings the second document to four pages, the number that the JSON test for folders expects.
    doc.append(added);
    return doc;
}

// Invalid JSON makes the parser throw, and the tests do not catch that, so malformed output cannot
// pass for an empty object.
Json jsonOf(const QByteArray &bytes) { return Json::parse(bytes.toStdString()); }

// A file that cannot be opened reads as an empty string, so a missing HTML report shows up at the
// check for its doctype.
QString readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QStringList filesUnder(const QString &folder) {
    QStringList out;
    // Hidden and system entries are included so that leftover temporary files are seen. Folders
    // themselves are not listed, and links to folders are not entered.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    // The iterator promises no order, and the callers compare whole lists.
    out.sort();
    return out;
}

// Tags of the page balance (void elements aside); returns what is wrong, or nothing.
QString tagProblem(const QString &html) {
    static const QStringList kVoid{"meta", "img", "br", "hr", "link", "input"};
    // A letter must follow the bracket or the slash, so the doctype line is not taken for a tag.
    static const QRegularExpression tag(QStringLiteral("<(/?)([a-zA-Z][a-zA-Z0-9]*)[^>]*>"));
    QStringList open;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        const QString name = m.captured(2).toLower();
        // Void elements have no closing tag, so putting them on the list would report them as left
        // open at the end.
        if (kVoid.contains(name))
            continue;
        // The list works as a stack: a closing tag must match the newest open one. With p and b
        // open, a closing p takes b off the list, and the mismatch is reported with the offset of
        // that tag. The empty check comes first because takeLast needs an element.
        if (m.captured(1).isEmpty()) {
            open << name;
        } else if (open.isEmpty() || open.takeLast() != name) {
            return QStringLiteral("</%1> at %2 closes nothing open").arg(name).arg(m.capturedStart());
        }
    }
    return open.isEmpty() ? QString() : QStringLiteral("left open: ") + open.join(u' ');
}

// Creates missing parent folders, so callers can name a nested path directly. A failure ends the
// whole run, because a QVERIFY in this helper would only return from the helper and let the caller
// go on without its file.
void write(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

}  // namespace

// The tests share the files made in initTestCase, so a new test should write to paths of its own.
// Another PDF in folder a or b would change the pair counts that several tests expect.
class ReportCommandTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before the other slots, data functions included, so the tables below can
    // already use the paths set here. If a check fails here, the tests are not run.
    void initTestCase() {
        QVERIFY(m_files.isValid());
        // A name that must be escaped in HTML.
        m_first = m_files.write(QStringLiteral("first <&> draft.pdf"), pdfOf(firstDocument()));
        m_second = m_files.write(QStringLiteral("second.pdf"), pdfOf(secondDocument()));
        const Outcome json = kelvoraDiff({m_first, m_second, QStringLiteral("--json")});
        QCOMPARE(json.exitCode, 1);
        m_summary = jsonOf(json.out)["summary"];
        // Makes sure the summary holds real differences before other tests rely on it; with zeros
        // alone, their count checks would prove little.
        QVERIFY(m_summary["replaced"].get<int>() >= 1 && m_summary["pageInserted"].get<int>() == 1);

        // Two folders with every case: equal, changed, in one only (in a subfolder, with an
        // upper-case extension), not a PDF at all, and files that are no PDFs by name.
        m_a = m_files.filePath(QStringLiteral("a"));
        m_b = m_files.filePath(QStringLiteral("b"));
        const QByteArray same = pdfOf({plainPage("river")});
        // Both sides get the same bytes from one call, so this pair has no difference of any kind.
        write(m_a + "/same.pdf", same);
        write(m_b + "/same.pdf", same);
        write(m_a + "/sub/changed.pdf", pdfOf(firstDocument()));
        write(m_b + "/sub/changed.pdf", pdfOf(secondDocument()));
        // These bytes also appear in the second folder under another path. Pairs are formed by
        // relative path, so equal content must not bring the two files together.
        write(m_a + "/only-first.pdf", same);
        write(m_b + "/sub/deeper/only-second.PDF", same);
        write(m_a + "/broken.pdf", same);
        // The name makes it one half of a pair, and the content makes that pair trouble.
        write(m_b + "/broken.pdf", "this is no PDF\n");
        // The two notes differ, so if files without a PDF name were paired, the folder tests would
        // find a sixth pair.
        write(m_a + "/notes.txt", "one\n");
        write(m_b + "/notes.txt", "two\n");
    }

    // The PDF report read by independent tools: valid, the counts and the changed words in its
    // text, the page images in it; the compared files untouched, nothing left beside it.
    void pdfReportReadsBack() {
        // A folder for this report alone, so that the listing after the run shows anything left
        // beside it.
        const QString folder = m_files.filePath(QStringLiteral("pdf-out"));
        QVERIFY(QDir().mkpath(folder));
        const QString report = folder + QStringLiteral("/report.pdf");
        const QByteArray firstBytes = readAll(m_first).toUtf8();
        const Outcome outcome = kelvoraDiff({m_first, m_second, QStringLiteral("--report"), report});
        // Writing a report does not change the status: 1 still says that the documents differ.
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY2(outcome.err.isEmpty(), outcome.err.constData());
        QVERIFY(outcome.out.contains("\"published\""));  // the text output is still printed
        QCOMPARE(filesUnder(folder), QStringList{QStringLiteral("report.pdf")});
        QCOMPARE(readAll(m_first).toUtf8(), firstBytes);

        // qpdf returns 0 only if it finds neither errors nor warnings.
        QCOMPARE(runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), report}).exitCode, 0);
        // The layout option keeps a label and its count on one line, which the row pattern below
        // needs; the final dash sends the text to standard output.
        const ToolRun text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), report, QStringLiteral("-")});
        QCOMPARE(text.exitCode, 0);
        const QString content = QString::fromUtf8(text.out);
        int total = 0;
        for (const auto &[kind, label] : kKindLabels) {
            // With the multiline option the anchors hold at each line, so a label counts only
            // where nothing but a number follows it. A label used in a sentence or heading is
            // passed over.
            const QRegularExpression row(QStringLiteral("^\\s*%1\\s+(\\d+)\\s*$").arg(label), QRegularExpression::MultilineOption);
            const auto m = row.match(content);
            QVERIFY2(m.hasMatch(), qPrintable(label));
            QCOMPARE(m.captured(1).toInt(), m_summary[kind].get<int>());
            total += m_summary[kind].get<int>();
        }
        // The total is added up from the single kinds, so the report's own sum is checked against
        // its rows.
        QVERIFY(content.contains(QStringLiteral("Differences: %1").arg(total)));
        QVERIFY(content.contains(QStringLiteral("collected")) && content.contains(QStringLiteral("published")));
        QVERIFY(content.contains(QStringLiteral("first <&> draft.pdf")));

        // Images only on the pages after the cover, and a page pair shown as two images.
        const ToolRun images = runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), report});
        QCOMPARE(images.exitCode, 0);
        QMap<int, int> perPage;
        // The first two lines of the listing are its header. After that, column 0 is the page and
        // column 2 the type; asking for "image" leaves out masks, which would otherwise be counted
        // as further pictures. The size check drops the empty last line before f[2] is read.
        for (const QString &line : QString::fromUtf8(images.out).split(u'\n').mid(2, -1))
            if (const QStringList f = line.simplified().split(u' '); f.size() > 4 && f[2] == QLatin1String("image"))
                ++perPage[f[0].toInt()];
        QVERIFY2(perPage.size() >= 2, images.out.constData());
        // Page 1 is the cover.
        QVERIFY(!perPage.contains(1));
        QVERIFY(std::any_of(perPage.begin(), perPage.end(), [](int n) { return n == 2; }));
    }

    // The HTML report: well formed, the same counts and words, the document's text escaped,
    // every page image embedded as a PNG that decodes; in the system's language.
    void htmlReportReadsBack_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::newRow("English") << "C" << "en" << "Comparison report";
        QTest::newRow("German") << "de_DE.UTF-8" << "de" << "Vergleichsbericht";
        QTest::newRow("Turkish") << "tr_TR.UTF-8" << "tr" << QStringLiteral("Karşılaştırma raporu");
    }
    void htmlReportReadsBack() {
        QFETCH(QString, locale);
        QFETCH(QString, language);
        QFETCH(QString, title);
        // The language is part of the name, so the rows do not overwrite each other's report.
        const QString report = m_files.filePath(QStringLiteral("report-%1.html").arg(language));
        // LC_ALL overrides the other locale variables, so the result does not depend on the
        // machine's settings. The option is joined to its value by an equals sign here, while the
        // PDF test passes the two separately.
        const Outcome outcome = kelvoraDiff({m_first, m_second, QStringLiteral("--report=") + report}, {"LC_ALL=" + locale});
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY2(outcome.err.isEmpty(), outcome.err.constData());
        const QString html = readAll(report);
        QVERIFY(html.startsWith(QStringLiteral("<!DOCTYPE html>")));
        QVERIFY(html.contains(QStringLiteral("<html lang=\"%1\">").arg(language)));
        QVERIFY(html.contains(QStringLiteral("<h1>%1</h1>").arg(title)));
        const QString problem = tagProblem(html);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        for (const auto &[kind, label] : kKindLabels) {
            // The row is found by its data-kind attribute and not by its label, so one pattern
            // serves all three languages. The lazy part stops at the first count cell after the
            // attribute, and as a dot does not match a line break, the row has to stand on one
            // line.
            const QRegularExpression row(QStringLiteral("<tr data-kind=\"%1\">.*?<td class=\"count\">(\\d+)</td>")
                                             .arg(QString::fromStdString(kind)));
            const auto m = row.match(html);
            QVERIFY2(m.hasMatch(), kind.c_str());
            QCOMPARE(m.captured(1).toInt(), m_summary[kind].get<int>());
        }
        QVERIFY(html.contains(QStringLiteral("collected")) && html.contains(QStringLiteral("published")));
        // Text from the documents and file names never become markup.
        QVERIFY(!html.contains(QStringLiteral("<script"), Qt::CaseInsensitive));
        QVERIFY(!html.contains(QStringLiteral("<b>")));
        QVERIFY(html.contains(QStringLiteral("&lt;script&gt;")));
        QVERIFY(html.contains(QStringLiteral("first &lt;&amp;&gt; draft.pdf")));

        // The three captures are the stated width, the stated height and the image data. The
        // alternative text may hold no quote or angle bracket, so an unescaped file name there
        // would keep the image from matching.
        static const QRegularExpression image(
            QStringLiteral("<img width=\"(\\d+)\" height=\"(\\d+)\" alt=\"[^\"<>]*\" src=\"data:image/png;base64,([A-Za-z0-9+/=]+)\">"));
        int images = 0;
        for (auto it = image.globalMatch(html); it.hasNext(); ++images) {
            const auto m = it.next();
            const QImage decoded = QImage::fromData(QByteArray::fromBase64(m.captured(3).toLatin1()), "PNG");
            QVERIFY(!decoded.isNull());
            // The stated size must equal the pixel size of the decoded image.
            QCOMPARE(decoded.size(), QSize(m.captured(1).toInt(), m.captured(2).toInt()));
        }
        // Compares the matches with a plain count of image tags, so an image written in another
        // form, such as a link to a separate file, fails here and is not just skipped.
        QCOMPARE(images, int(html.count(QStringLiteral("<img "))));
        QVERIFY(images >= 3);  // the changed pages of both documents and the added page
    }

    // A report never replaces a compared file, needs a known format and a writable place.
    void refusedReports_data() {
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("message");
        // Tells whether the comparison is expected to have printed its result before the report
        // failed.
        QTest::addColumn<bool>("compared");
        QTest::newRow("first file") << m_first << "would replace one of the compared files" << false;
        QTest::newRow("unknown format") << m_files.filePath("report.txt") << ".pdf or .html" << false;
        // The name and format are acceptable here, so the trouble appears only when the report is
        // written, after the comparison.
        QTest::newRow("missing folder") << m_files.filePath("no/such/folder/report.pdf") << "report.pdf" << true;
    }
    void refusedReports() {
        QFETCH(QString, report);
        QFETCH(QString, message);
        QFETCH(bool, compared);
        const QByteArray before = readAll(m_first).toUtf8();
        const Outcome outcome = kelvoraDiff({m_first, m_second, QStringLiteral("--report"), report});
        QCOMPARE(outcome.exitCode, 2);
        const QString err = QString::fromUtf8(outcome.err);
        // One line break means one message line.
        QCOMPARE(err.count(u'\n'), 1);
        QVERIFY2(err.contains(message), qPrintable(err));
        // Refused before comparing, or after the comparison was printed.
        QCOMPARE(outcome.out.isEmpty(), !compared);
        QCOMPARE(readAll(m_first).toUtf8(), before);
    }

    // One line per pair in path order, then the summary; trouble wins the exit status.
    void folderComparison() {
        const Outcome outcome = kelvoraDiff({m_a, m_b});
        // One broken pair is enough for status 2, although the other pairs alone would give 1.
        QCOMPARE(outcome.exitCode, 2);
        const QStringList lines = QString::fromUtf8(outcome.out).split(u'\n', Qt::SkipEmptyParts);
        // Five pairs and the summary line.
        QCOMPARE(lines.size(), 6);
        const QStringList expected{"trouble broken.pdf", "only in first only-first.pdf", "same same.pdf",
                                   "differs sub/changed.pdf", "only in second sub/deeper/only-second.PDF"};
        // simplified() reduces the padding after the status to one space, so the expected texts do
        // not depend on the column width.
        for (int i = 0; i < 5; ++i)
            QVERIFY2(lines[i].simplified().startsWith(expected[i]), qPrintable(lines[i]));
        QVERIFY2(lines[0].contains(m_b + "/broken.pdf: Not a PDF file"), qPrintable(lines[0]));
        // The pair in the subfolder holds the same two documents as the setup run, so its number
        // of changes must be the sum of that summary.
        const int total = m_summary["inserted"].get<int>() + m_summary["deleted"].get<int>() + m_summary["replaced"].get<int>() +
                          m_summary["moved"].get<int>() + m_summary["pageInserted"].get<int>() +
                          m_summary["pageRemoved"].get<int>() + m_summary["visual"].get<int>();
        QVERIFY2(lines[3].contains(QStringLiteral("%1 changes (").arg(total)), qPrintable(lines[3]));
        QCOMPARE(lines[5], QStringLiteral("5 pairs: 1 same, 1 differ, 1 only in first, 1 only in second, 1 trouble"));
        QVERIFY(outcome.err.isEmpty());

        // Folders named relative to the working folder pair the same files.
        const Outcome relative = kelvoraDiff({QStringLiteral("a"), QStringLiteral("./b/")}, {}, QFileInfo(m_a).path());
        QCOMPARE(relative.out.split('\n').last(), outcome.out.split('\n').last());
        QVERIFY2(relative.out.contains("5 pairs: 1 same, 1 differ, 1 only in first, 1 only in second, 1 trouble"), relative.out.constData());

        // The same lines whatever the number of jobs.
        QCOMPARE(kelvoraDiff({m_a, m_b, QStringLiteral("--jobs"), QStringLiteral("1")}).out, outcome.out);
        // The whole output is compared, order included, so lines must come in path order even if a
        // later pair is finished first.
        QCOMPARE(kelvoraDiff({m_a, m_b, QStringLiteral("--jobs=3")}).out, outcome.out);
    }

    void folderComparisonAsJsonLines() {
        const Outcome outcome = kelvoraDiff({m_a, m_b, QStringLiteral("--json")});
        QCOMPARE(outcome.exitCode, 2);
        // Without trimming, the final line break would add an empty entry that is not JSON. There
        // are five lines and not six, as this form has no summary line.
        const QList<QByteArray> lines = outcome.out.trimmed().split('\n');
        QCOMPARE(lines.size(), 5);
        // Keyed by path, so the checks below do not depend on the order of the lines.
        std::map<std::string, Json> byPath;
        for (const QByteArray &line : lines) {
            const Json object = jsonOf(line);
            byPath[object["path"].get<std::string>()] = object;
        }
        QCOMPARE(byPath["broken.pdf"]["status"].get<std::string>(), std::string("trouble"));
        QVERIFY(QString::fromStdString(byPath["broken.pdf"]["error"].get<std::string>()).contains("Not a PDF file"));
        QCOMPARE(byPath["same.pdf"]["status"].get<std::string>(), std::string("same"));
        QCOMPARE(byPath["same.pdf"]["changes"].size(), size_t(0));
        const Json changed = byPath["sub/changed.pdf"];
        QCOMPARE(changed["status"].get<std::string>(), std::string("differs"));
        // The folder run must count the changes just as the run on two single files did.
        QVERIFY(changed["summary"] == m_summary);
        QCOMPARE(QString::fromStdString(changed["first"]["file"].get<std::string>()), m_a + "/sub/changed.pdf");
        QCOMPARE(changed["second"]["pages"].get<int>(), 4);
        QCOMPARE(byPath["only-first.pdf"]["status"].get<std::string>(), std::string("onlyInFirst"));
        QVERIFY(byPath["only-first.pdf"]["second"].is_null());
        QCOMPARE(byPath["sub/deeper/only-second.PDF"]["status"].get<std::string>(), std::string("onlyInSecond"));
    }

    // Exit 1 with differences only, 0 for equal folders.
    void folderExitStatus() {
        // This folder is compared with itself below, which gives one equal pair and no trouble.
        const QString same = m_files.filePath(QStringLiteral("same-copy"));
        write(same + "/same.pdf", pdfOf({plainPage("river")}));
        const QString a = m_files.filePath(QStringLiteral("x")), b = m_files.filePath(QStringLiteral("y"));
        write(a + "/changed.pdf", pdfOf(firstDocument()));
        write(b + "/changed.pdf", pdfOf(secondDocument()));
        const Outcome equal = kelvoraDiff({same, same});
        QCOMPARE(equal.exitCode, 0);
        // The exact bytes are compared, so the padding after the status and the singular "1 pair"
        // are checked too.
        QCOMPARE(equal.out, QByteArray("same            same.pdf\n1 pair: 1 same, 0 differ, 0 only in first, 0 only in second, 0 trouble\n"));
        // These folders hold one differing pair and no broken file, so the status is 1 and not 2.
        QCOMPARE(kelvoraDiff({a, b}).exitCode, 1);
    }

    // Reports of the differing pairs only, at their relative paths; never into a compared
    // folder or through a link out of the report folder.
    void folderReports() {
        const QString reports = m_files.filePath(QStringLiteral("reports"));
        // With two folders to compare, the report option names a folder, which is created if
        // needed.
        const Outcome outcome = kelvoraDiff({m_a, m_b, QStringLiteral("--report"), reports, QStringLiteral("--json")});
        QCOMPARE(outcome.exitCode, 2);  // broken.pdf
        // Of the five pairs only one differs; the equal pair, the broken one and the two with a
        // single file get no report.
        QCOMPARE(filesUnder(reports), QStringList{QStringLiteral("sub/changed.pdf")});
        QCOMPARE(runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), reports + "/sub/changed.pdf"}).exitCode, 0);
        QVERIFY(outcome.out.contains(("\"report\":\"" + reports + "/sub/changed.pdf\"").toUtf8()));

        const Outcome inside = kelvoraDiff({m_a, m_b, QStringLiteral("--report"), m_b + "/reports"});
        QCOMPARE(inside.exitCode, 2);
        // Nothing on standard output shows that the target was refused before any pair was
        // printed, and the check below shows that the folder was not created.
        QVERIFY(inside.out.isEmpty());
        QCOMPARE(QString::fromUtf8(inside.err).count(u'\n'), 1);
        QVERIFY(!QFileInfo::exists(m_b + "/reports"));

        // A link inside the report folder pointing elsewhere is not followed.
        const QString linked = m_files.filePath(QStringLiteral("linked-reports")), elsewhere = m_files.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(linked) && QDir().mkpath(elsewhere));
        // The differing pair would get its report at sub/changed.pdf, so following this link would
        // place the file in the other folder.
        QVERIFY(QFile::link(elsewhere, linked + "/sub"));
        const Outcome escaped = kelvoraDiff({m_a, m_b, QStringLiteral("--report"), linked});
        QCOMPARE(escaped.exitCode, 2);
        QVERIFY2(escaped.err.contains("sub/changed.pdf: the report was not written: a link in the report folder leads outside it"),
                 escaped.err.constData());
        // The error message alone would not prove that nothing was written through the link.
        QCOMPARE(filesUnder(elsewhere), QStringList());
    }

    // Bad arguments: exit 2, one line on stderr, nothing on stdout.
    void badArguments_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        // Zero is refused with the same message as a value that is no number.
        QTest::newRow("no jobs") << QStringList{"--jobs", "0", m_a, m_b} << "--jobs needs a whole number";
        QTest::newRow("jobs not a number") << QStringList{"--jobs=many", m_a, m_b} << "--jobs needs a whole number";
        // The option stands last, so there is no argument left to serve as its value.
        QTest::newRow("jobs without value") << QStringList{m_a, m_b, "--jobs"} << "--jobs needs a whole number";
        QTest::newRow("report without name") << QStringList{m_a, m_b, "--report"} << "--report needs a file or folder name";
        // One folder and one file cannot be paired, and the message names the path that is the
        // folder.
        QTest::newRow("folder and file") << QStringList{m_a, m_second} << m_a + " is a folder";
        QTest::newRow("three paths") << QStringList{m_a, m_b, m_a} << "expected two PDF files or two folders";
        QTest::newRow("unknown option") << QStringList{m_a, m_b, "--recursive"} << "unknown option --recursive";
    }
    void badArguments() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const Outcome outcome = kelvoraDiff(arguments);
        QCOMPARE(outcome.exitCode, 2);
        QVERIFY(outcome.out.isEmpty());
        const QString err = QString::fromUtf8(outcome.err);
        QCOMPARE(err.count(u'\n'), 1);
        // The prefix is checked at the start of the text, so nothing may be printed before it.
        QVERIFY2(err.startsWith("kelvora diff: ") && err.contains(message), qPrintable(err));
    }

private:
    TestFiles m_files;
    // The first two are the single PDF files, the other two the folder trees; they are set once in
    // initTestCase and only read afterwards.
    QString m_first, m_second, m_a, m_b;
    // Counts by kind from the setup run, used as the expected values for both report formats and
    // for the changed pair in the folders.
    Json m_summary;
};

// This main creates no GUI application, so the test process needs no display; decoding a QImage
// works without one.
QTEST_GUILESS_MAIN(ReportCommandTest)
#include "tst_reportcommand.moc"
