// Structured text, selections and annotations of the engine, checked by reopening saved bytes
// and with qpdf as an independent reader.
#include "support/corpus.h"
#include "pdf/engine/pdfdocument.h"
#include "support/testpdf.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <type_traits>

using namespace kelvora::pdf;
using namespace kelvora::pdf::test;

// Lets MarkupKind travel through the QVariant-based data tables of addColumn() and QFETCH().
Q_DECLARE_METATYPE(MarkupKind)

// A position in one page space never passes for one in the other, nor does a plain Qt one.
static_assert(!std::is_convertible_v<UserSpaceRect, DisplayedRect>);
// is_constructible is the stricter test: with it false, even an explicit DisplayedRect(userRect)
// does not compile.
static_assert(!std::is_constructible_v<DisplayedRect, UserSpaceRect>);
static_assert(!std::is_convertible_v<DisplayedPoint, UserSpacePoint>);
static_assert(!std::is_constructible_v<UserSpacePoint, DisplayedPoint>);
// Only the implicit way is barred; the tests below still build a UserSpaceRect from a QRectF by
// naming the type.
static_assert(!std::is_convertible_v<QRectF, UserSpaceRect>);
static_assert(!std::is_convertible_v<UserSpacePagePoint, DisplayedPagePoint>);

namespace {

// A point inside column `column` of line `line` of twoLineContent() on an unrotated page,
// `fraction` of the way across the character.
QPointF at(int line, int column, double fraction = 0.5) {
    // Characters are 12 pt wide and start at x 72; y runs downwards, and 5 pt are taken off so
    // that the point lies within the letters. at(0, 4) is 72 + 12 * 4.5 = 126 and 92 - 5 = 87, the
    // middle of the "q".
    return QPointF(72 + 12 * (column + fraction), (line == 0 ? 92 : 122) - 5);
}

// The first quad replaces the null rectangle; an empty list leaves it null.
QRectF boundsOf(const QList<QPolygonF> &quads) {
    QRectF rect;
    for (const QPolygonF &quad : quads)
        rect = rect.united(quad.boundingRect());
    return rect;
}

// One step per channel is allowed because a PDF stores colours as fractions from 0 to 1, and the
// way back to 0-255 may round. Alpha is not compared.
bool sameColor(const QColor &a, const QColor &b) {
    return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1 && std::abs(a.blue() - b.blue()) <= 1;
}

// Corners are compared by position, so the same shape listed from another corner does not match.
// The 0.05 pt tolerance, taken over x and y together, absorbs number rounding in the file.
bool nearQuads(const QList<QPolygonF> &a, const QList<QPolygonF> &b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        for (int c = 0; c < 4; ++c)
            if ((a[i].value(c) - b[i].value(c)).manhattanLength() > 0.05)
                return false;
    return true;
}

// Gives the PDF subtype name, which differs from the enumerator for Strikethrough.
QString subtypeName(MarkupKind kind) {
    switch (kind) {
    case MarkupKind::Highlight: return "Highlight";
    case MarkupKind::Underline: return "Underline";
    case MarkupKind::Strikethrough: return "StrikeOut";
    case MarkupKind::Squiggly: return "Squiggly";
    }
    return {};
}

}  // namespace

// Tests mostly build a small PDF in memory with makePdf(), change it through PdfDocument, save it
// to bytes and open those bytes again, so that the checks see what was written and not just the
// live object. Where qpdf is installed, qpdfObjects() adds a second opinion on the raw objects.
// Each test opens its own documents; m_dir, which holds the files for qpdf, is the only state they
// share.
class TestPdfAnnotations : public QObject {
    Q_OBJECT

private:
    test::TestFiles m_dir;

    QString writeFile(const QByteArray &bytes) { return m_dir.write(bytes); }

    // Both lines sit on a single 612 × 792 pt page. The points of at() fit it only when rotate is
    // 0.
    static std::shared_ptr<PdfDocument> twoLineDocument(int rotate = 0) {
        return PdfDocument::openBytes(makePdf({TestPage{612, 792, rotate, twoLineContent()}}));
    }

    // qpdf's view of the saved file: every object's value by "obj:N 0 R".
    QJsonObject qpdfObjects(const QByteArray &bytes) {
        // An empty object means that qpdf is not installed; callers skip or pass over the
        // independent check then.
        const QString qpdf = QStandardPaths::findExecutable("qpdf");
        if (qpdf.isEmpty())
            return {};
        const QString path = writeFile(bytes);
        QProcess check;
        check.start(qpdf, {"--check", path});
        check.waitForFinished();
        // qpdf exits with a non-zero code for warnings as well as errors, so a file it merely had
        // to repair counts as failed too.
        if (check.exitCode() != 0)
            qWarning("qpdf --check: %s", check.readAllStandardOutput().constData());
        // The marker key keeps a failed check apart from the empty object of a missing qpdf; a
        // test can look for it with contains().
        if (check.exitCode() != 0)
            return {{"check failed", true}};
        QProcess json;
        json.start(qpdf, {"--json=2", "--json-key=qpdf", path});
        json.waitForFinished();
        const QJsonArray parts = QJsonDocument::fromJson(json.readAllStandardOutput()).object().value("qpdf").toArray();
        // Version 2 of qpdf's JSON puts a header first and the object map second. The size test
        // covers output that did not parse, where the array is empty.
        return parts.size() > 1 ? parts[1].toObject() : QJsonObject{};
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void charactersComeInReadingOrderWithTheirQuads() {
        const auto doc = twoLineDocument();
        const QList<PageCharacter> chars = doc->pageCharacters(0);
        QString text;
        for (const PageCharacter &c : chars)
            text += QChar(char16_t(c.code));
        // No line break or other extra character is listed between the lines, so an index on the
        // second line is the length of the first plus the column.
        QCOMPARE(text, QString(kTwoLines[0] + kTwoLines[1]));
        // "q" is column 4 of the first line.
        const QRectF q = chars[4].quad.boundingRect();
        // Column 4 spans 72 + 12 * 4 = 120 to 132.
        QVERIFY2(std::abs(q.left() - 120) < 0.5 && std::abs(q.right() - 132) < 0.5, qPrintable(QString::number(q.left())));
        QVERIFY(q.top() < 87 && q.bottom() > 87);
        QCOMPARE(doc->characterAt(0, at(0, 4)), 4);
        QCOMPARE(doc->characterAt(0, at(1, 15)), kTwoLines[0].size() + 15);
        QCOMPARE(doc->characterAt(0, QPointF(300, 400)), -1);
    }

    void selectionBetweenTwoPoints_data() {
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        // Fractions 0.2 and 0.8 put the ends inside the first and last letter, near their outer
        // sides, so both letters belong to the selection. Here x runs from 122.4 to 177.6, within
        // columns 4 to 8.
        QTest::addRow("one word") << at(0, 4, 0.2) << at(0, 8, 0.8) << "quick" << 1;
        QTest::addRow("across lines") << at(0, 4, 0.2) << at(1, 18, 0.8) << "quick brown fox\njumps over the lazy" << 2;
        QTest::addRow("backwards") << at(1, 18, 0.8) << at(0, 4, 0.2) << "quick brown fox\njumps over the lazy" << 2;
        QTest::addRow("part of a word") << at(1, 1, 0.2) << at(1, 3, 0.8) << "ump" << 1;
        QTest::addRow("nothing at one spot") << at(0, 4, 0.5) << at(0, 4, 0.5) << "" << 0;
    }

    void selectionBetweenTwoPoints() {
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        QFETCH(QString, text);
        QFETCH(int, lines);
        const auto doc = twoLineDocument();
        const TextSelection selection = doc->selectText(0, from, to);
        QCOMPARE(selection.text, text);
        QCOMPARE(selection.quads.size(), lines);
        if (lines == 1) {
            const QRectF r = boundsOf(selection.quads);
            // Quads cover whole characters, so the box reaches past both points: "quick" spans 120
            // to 180 around 122.4 and 177.6.
            QVERIFY(r.left() < std::min(from.x(), to.x()) && r.right() > std::max(from.x(), to.x()));
        }
    }

    void wordAtAPoint_data() {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<QString>("word");
        QTest::addRow("brown") << at(0, 11) << "brown";
        QTest::addRow("lazy, last letter") << at(1, 18, 0.9) << "lazy";
        // Column 9 is the space after "quick"; it belongs to neither neighbour.
        QTest::addRow("on a space") << at(0, 9) << "";
        QTest::addRow("off the text") << QPointF(300, 500) << "";
    }

    void wordAtAPoint() {
        QFETCH(QPointF, point);
        QFETCH(QString, word);
        const TextSelection selection = twoLineDocument()->wordAt(0, point);
        QCOMPARE(selection.text, word);
        QCOMPARE(selection.quads.size(), word.isEmpty() ? 0 : 1);
    }

    void markupSurvivesExport_data() {
        QTest::addColumn<MarkupKind>("kind");
        QTest::addColumn<QColor>("color");
        for (MarkupKind kind : {MarkupKind::Highlight, MarkupKind::Underline, MarkupKind::Strikethrough, MarkupKind::Squiggly}) {
            const QByteArray name = subtypeName(kind).toLatin1();
            // fromRgba() reads the number as 0xAARRGGBB, so the leading FF is full opacity.
            QTest::addRow("%s yellow", name.constData()) << kind << QColor::fromRgba(0xFFFFEB3B);
            QTest::addRow("%s blue", name.constData()) << kind << QColor::fromRgba(0xFF2196F3);
        }
    }

    void markupSurvivesExport() {
        QFETCH(MarkupKind, kind);
        QFETCH(QColor, color);
        // The second page is blank and shows that the markup lands on page 0 alone.
        const auto doc = PdfDocument::openBytes(makePdf({TestPage{612, 792, 0, twoLineContent()}, TestPage{}}));
        const TextSelection selection = doc->selectText(0, at(0, 4, 0.2), at(1, 18, 0.8));
        // The markup keeps the text it marks as its contents.
        const PdfAnnotation added = doc->addMarkup(0, kind, selection.quads, color, selection.text);
        QVERIFY(added.id > 0);
        QCOMPARE(added.contents, selection.text);
        QCOMPARE(added.subtype, subtypeName(kind));
        QVERIFY(nearQuads(added.quads, selection.quads));
        QCOMPARE(doc->annotations(0).size(), 1);
        QCOMPARE(doc->annotations(1).size(), 0);

        const QByteArray saved = doc->save();
        const auto reopened = PdfDocument::openBytes(saved);
        const QList<PdfAnnotation> all = reopened->allAnnotations();
        QCOMPARE(all.size(), 1);
        QCOMPARE(all[0].pageIndex, 0);
        QCOMPARE(all[0].subtype, subtypeName(kind));
        QVERIFY2(sameColor(all[0].color, color), qPrintable(all[0].color.name()));
        QVERIFY(nearQuads(all[0].quads, selection.quads));
        QCOMPARE(all[0].contents, selection.text);
        // The quads cover the phrase: from "q" of the first line to "y" of "lazy".
        const QRectF line1 = all[0].quads[0].boundingRect(), line2 = all[0].quads[1].boundingRect();
        // Columns 3 and 19 lie just outside the phrase: at(0, 3) has x 114 while "q" starts at
        // 120, and at(1, 19) has x 306 while "y" ends at 300.
        QVERIFY(line1.contains(at(0, 4)) && line1.contains(at(0, 18)) && !line1.contains(at(0, 3)));
        QVERIFY(line2.contains(at(1, 0)) && line2.contains(at(1, 18)) && !line2.contains(at(1, 19)));

        const QJsonObject objects = qpdfObjects(saved);
        if (objects.isEmpty())
            QSKIP("qpdf is not installed; independent check skipped");
        QVERIFY(!objects.contains("check failed"));
        // The annotation's id is its PDF object number, which is how it is found in qpdf's map;
        // the lookup expects generation 0.
        const QJsonObject annot =
            objects.value(QStringLiteral("obj:%1 0 R").arg(all[0].id)).toObject().value("value").toObject();
        QCOMPARE(annot.value("/Subtype").toString(), "/" + subtypeName(kind));
        QCOMPARE(annot.value("/C").toArray().size(), 3);
        QCOMPARE(annot.value("/QuadPoints").toArray().size(), 16);  // two lines, eight numbers each
        // qpdf marks text strings with "u:" and writes names with their slash.
        QCOMPARE(annot.value("/Contents").toString(), "u:" + selection.text);
        // /N is the normal appearance, the drawing a viewer can show without making up its own.
        QVERIFY(annot.value("/AP").toObject().contains("/N"));
    }

    void recolourAndDeleteSurviveRepeatedExports() {
        const auto doc = twoLineDocument();
        const PdfAnnotation first = doc->addMarkup(0, MarkupKind::Highlight, doc->selectText(0, at(0, 4, 0.2), at(0, 8, 0.8)).quads, Qt::yellow);
        // Column 11 is the "t" of "the", so the whole word gets underlined.
        const PdfAnnotation second = doc->addMarkup(0, MarkupKind::Underline, doc->wordAt(0, at(1, 11)).quads, Qt::green);
        const QByteArray once = doc->save();
        QCOMPARE(PdfDocument::openBytes(once)->allAnnotations().size(), 2);

        // The edits go on after a save, on the same document object, so ids handed out earlier
        // must stay valid.
        QVERIFY(doc->setAnnotationColor(0, second.id, QColor(0x21, 0x96, 0xF3)));
        QVERIFY(doc->deleteAnnotation(0, first.id));
        QVERIFY(!doc->deleteAnnotation(0, first.id));  // gone already
        QVERIFY(!doc->setAnnotationColor(0, first.id, Qt::red));
        const QByteArray twice = doc->save();
        // An incremental save appends to the original bytes, so they remain the start of the file.
        // The comparison rebuilds them and needs makePdf() to give the same bytes for the same
        // page.
        QVERIFY(twice.startsWith(makePdf({TestPage{612, 792, 0, twoLineContent()}})));  // still incremental
        const QList<PdfAnnotation> after = PdfDocument::openBytes(twice)->allAnnotations();
        QCOMPARE(after.size(), 1);
        QCOMPARE(after[0].subtype, QString("Underline"));
        QVERIFY(sameColor(after[0].color, QColor(0x21, 0x96, 0xF3)));
        const QJsonObject objects = qpdfObjects(twice);
        if (!objects.isEmpty())
            QVERIFY(!objects.contains("check failed"));
    }

    // On a /Rotate 90 page the page points, the selection and the annotation all live in the
    // displayed space: a highlight must be drawn exactly over the phrase it was made from.
    void markupLiesOverThePhraseWhenRendered_data() {
        QTest::addColumn<int>("rotate");
        QTest::addRow("upright") << 0;
        QTest::addRow("rotated 90") << 90;
        QTest::addRow("rotated 270") << 270;
    }

    void markupLiesOverThePhraseWhenRendered() {
        QFETCH(int, rotate);
        const auto doc = twoLineDocument(rotate);
        // Find the phrase through the characters, which are in displayed space.
        const QList<PageCharacter> chars = doc->pageCharacters(0);
        QCOMPARE(chars.size(), kTwoLines[0].size() + kTwoLines[1].size());
        const QPolygonF first = chars[4].quad, last = chars[kTwoLines[0].size() - 1].quad;  // "quick … fox"
        // The start lies 90 % of the way from the middle of "q" to its edge between corners 0 and
        // 3. Corners are used in place of left(), because on a rotated page the edge where reading
        // starts is not the left one. Upright, x is 0.9 * 120 + 0.1 * 126 = 120.6.
        const QPointF from = (first.value(0) + first.value(3)) / 2 * 0.9 + first.boundingRect().center() * 0.1;
        const TextSelection phrase = doc->selectText(0, from, last.boundingRect().center());
        QCOMPARE(phrase.text, QString("quick brown fox"));
        const QRectF area = boundsOf(phrase.quads);
        // Highlights reach a little beyond their quads at the line ends.
        const double margin = std::min(area.width(), area.height()) / 2;

        constexpr double scale = 2;
        const QImage before = doc->render(0, scale);
        doc->addMarkup(0, MarkupKind::Highlight, phrase.quads, QColor(0, 0, 255));
        const QImage after = doc->render(0, scale);
        int darkInside = 0, blueInside = 0, whiteBeforeInside = 0, blueOutside = 0;
        for (int y = 0; y < after.height(); ++y)
            for (int x = 0; x < after.width(); ++x) {
                // Pixel centres are turned into page points: pixel 0 lies at 0.25 pt.
                const QPointF point((x + 0.5) / scale, (y + 0.5) / scale);
                const QRgb b = before.pixel(x, y), a = after.pixel(x, y);
                const bool blue = qBlue(a) > 200 && qRed(a) < 60 && qGreen(a) < 60;
                // The area shrinks by 1 pt on each side to keep its soft edges out of the count.
                if (area.adjusted(1, 1, -1, -1).contains(point)) {
                    darkInside += qGray(b) < 64;
                    // Only paper that was white can show the plain highlight colour; letters and
                    // their grey edges are left out.
                    if (qGray(b) > 250) {
                        ++whiteBeforeInside;
                        blueInside += blue;
                    }
                } else if (!area.adjusted(-margin, -margin, margin, margin).contains(point)) {
                    // Pixels between the shrunk area and the margin count for neither side.
                    blueOutside += blue;
                }
            }
        // Dark pixels from the first rendering show that letters lie inside the quads, so quads in
        // the wrong space fail here.
        QVERIFY2(darkInside > 200, "the phrase is not drawn where its quads are");
        // With 1000 white pixels more than 900 must turn blue; with none at all, 0 > 0 fails as
        // well.
        QVERIFY2(blueInside > whiteBeforeInside * 9 / 10, qPrintable(QString("%1 of %2").arg(blueInside).arg(whiteBeforeInside)));
        QCOMPARE(blueOutside, 0);
    }

    void textNoteKeepsItsRectangle() {
        const auto doc = twoLineDocument(90);
        Note note;
        // The page is turned by 90 degrees, yet these numbers must reach /Rect unturned. They are
        // position and size, while /Rect holds two corners: 100 + 24 and 200 + 24 give the second
        // one, 124 and 224.
        note.rect = UserSpaceRect(100, 200, 24, 24);
        note.contents = "A remark";
        note.author = "Tester";
        note.color = QColor(0, 0, 255);
        const PdfAnnotation added = doc->addNote(0, note);
        QCOMPARE(added.subtype, QString("Text"));
        QVERIFY(sameColor(added.color, Qt::blue));
        const QByteArray saved = doc->save();
        const QList<PdfAnnotation> listed = PdfDocument::openBytes(saved)->allAnnotations();
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed[0].id, added.id);
        const QJsonObject objects = qpdfObjects(saved);
        if (objects.isEmpty())
            QSKIP("qpdf is not installed; independent check skipped");
        const QJsonObject annot = objects.value(QStringLiteral("obj:%1 0 R").arg(added.id)).toObject().value("value").toObject();
        QCOMPARE(annot.value("/Rect").toArray(), QJsonArray({100, 200, 124, 224}));
        QCOMPARE(annot.value("/Contents").toString(), QString("u:A remark"));
        QCOMPARE(annot.value("/Name").toString(), QString("/Comment"));
    }

    // A note as a comment writes it into a file: every property as given, on a rotated page in
    // the unrotated box's space, findable by its unique name, and read so by qpdf.
    void noteIsWrittenWithExactlyTheGivenProperties() {
        const auto doc = PdfDocument::openBytes(makePdf({TestPage{612, 792, 0, {}}, TestPage{300, 500, 90, {}}}));
        QCOMPARE(doc->pageBoxSize(1), QSizeF(300, 500));  // the unrotated box
        Note note;
        // With y running up, the first corner is the lower left and the second the upper right,
        // although QRectF calls them top-left and bottom-right. /Rect lists the same four numbers
        // in that order.
        note.rect = UserSpaceRect(QRectF(QPointF(100, 392), QPointF(120, 412)));
        note.contents = "Prüfen, bitte";
        note.author = "Benutzer";
        note.subject = "Kommentar";
        note.modified = QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9), Qt::UTC);
        note.color = QColor(0x90, 0xCA, 0xF9);
        note.name = "note-7";
        const PdfAnnotation added = doc->addNote(1, note);
        QVERIFY(doc->hasAnnotationNamed(1, "note-7"));
        QVERIFY(!doc->hasAnnotationNamed(1, "note-8"));
        // The lookup covers one page only: a name on page 1 is not found on page 0.
        QVERIFY(!doc->hasAnnotationNamed(0, "note-7"));
        const QByteArray written = doc->save();
        const auto reopened = PdfDocument::openBytes(written);
        QCOMPARE(reopened->pageCount(), 2);
        QVERIFY(reopened->hasAnnotationNamed(1, "note-7"));

        const QJsonObject objects = qpdfObjects(written);
        if (objects.isEmpty())
            QSKIP("qpdf is not installed; independent check skipped");
        QVERIFY(!objects.contains("check failed"));
        const QJsonObject a = objects.value(QStringLiteral("obj:%1 0 R").arg(added.id)).toObject().value("value").toObject();
        QCOMPARE(a["/Subtype"].toString(), QString("/Text"));
        QCOMPARE(a["/Rect"].toArray(), (QJsonArray{100, 392, 120, 412}));
        QCOMPARE(a["/Contents"].toString(), QString("u:Prüfen, bitte"));
        QCOMPARE(a["/T"].toString(), QString("u:Benutzer"));
        QCOMPARE(a["/Subj"].toString(), QString("u:Kommentar"));
        QCOMPARE(a["/NM"].toString(), QString("u:note-7"));
        // Only the digits down to the second are compared, which leaves the time-zone ending open.
        QVERIFY2(a["/M"].toString().startsWith("u:D:20260305140709"), qPrintable(a["/M"].toString()));
        QCOMPARE(a["/Name"].toString(), QString("/Comment"));
        const QJsonArray c = a["/C"].toArray();
        QCOMPARE(c.size(), 3);
        // 0x90 / 255 is about 0.565. The tolerance of 0.001 is below one colour step, 1 / 255 or
        // about 0.004, so a neighbouring value would fail.
        QVERIFY(qAbs(c[0].toDouble() - 0x90 / 255.0) < 1e-3 && qAbs(c[2].toDouble() - 0xF9 / 255.0) < 1e-3);
    }

    void noteFailuresAreErrors() {
        QVERIFY_THROWS_EXCEPTION(PdfError, PdfDocument::openBytes("plain text, no PDF"));
        QVERIFY_THROWS_EXCEPTION(PdfError, PdfDocument::openBytes(QByteArray("%PDF-1.4\n") + QByteArray(200, '\0')));
        const auto doc = PdfDocument::openBytes(makePdf(uniformPages(1)));
        QVERIFY_THROWS_EXCEPTION(PdfError, doc->addNote(1, Note{}));
        QVERIFY_THROWS_EXCEPTION(PdfError, doc->hasAnnotationNamed(-1, "x"));
    }

    // A page that cannot be loaded takes no note and no markup, and the document stays usable.
    void noteOnAPageThatCannotBeLoadedFails() {
        const auto doc = PdfDocument::openBytes(secondPageUnreachable());
        // The page still counts, so index 1 is in range and the failures below come from loading
        // it.
        QCOMPARE(doc->pageCount(), 2);
        Note note;
        note.rect = UserSpaceRect(100, 200, 24, 24);
        QVERIFY_THROWS_EXCEPTION(PdfError, doc->addNote(1, note));
        QVERIFY_THROWS_EXCEPTION(PdfError, doc->addMarkup(1, MarkupKind::Highlight, {QPolygonF(QRectF(100, 100, 50, 10))},
                                                          QColor(Qt::yellow), {}));
        QCOMPARE(doc->addNote(0, note).subtype, QString("Text"));
        QCOMPARE(PdfDocument::openBytes(doc->save())->allAnnotations().size(), 1);
    }

    void toUserSpaceFollowsRotation_data() {
        QTest::addColumn<int>("rotate");
        QTest::addColumn<QPointF>("displayed");
        QTest::addColumn<QPointF>("user");
        // A 200 × 300 pt page; user space y runs up from the lower-left corner.
        QTest::addRow("0, top-left") << 0 << QPointF(0, 0) << QPointF(0, 300);
        // Upright, only y is flipped: 300 - 100 = 200.
        QTest::addRow("0, inside") << 0 << QPointF(50, 100) << QPointF(50, 200);
        QTest::addRow("90, top-left") << 90 << QPointF(0, 0) << QPointF(0, 0);
        // Turned by 90, the displayed x is the user-space y and the displayed y the user-space x,
        // so (100, 50) becomes (50, 100).
        QTest::addRow("90, inside") << 90 << QPointF(100, 50) << QPointF(50, 100);
        QTest::addRow("180, top-left") << 180 << QPointF(0, 0) << QPointF(200, 0);
        QTest::addRow("270, top-left") << 270 << QPointF(0, 0) << QPointF(200, 300);
    }

    void toUserSpaceFollowsRotation() {
        QFETCH(int, rotate);
        QFETCH(QPointF, displayed);
        QFETCH(QPointF, user);
        const auto doc = PdfDocument::openBytes(makePdf({TestPage{200, 300, rotate, {}}}));
        const UserSpacePoint mapped = doc->toUserSpace(0, DisplayedPoint(displayed));
        QVERIFY2(QLineF(mapped, user).length() < 1e-6, qPrintable(QString("%1,%2").arg(mapped.x()).arg(mapped.y())));
        // A rectangle maps with its corners: a point-sized one lands on the point.
        const UserSpaceRect box = doc->toUserSpace(0, DisplayedRect(QRectF(displayed, QSizeF(0, 0))));
        QVERIFY(QLineF(box.topLeft(), user).length() < 1e-6);
    }

    void corpusAnnotationsSurviveExport_data() { test::addCorpusRows(QStringLiteral(KELVORA_TEST_CORPUS)); }

    void corpusAnnotationsSurviveExport() {
        QFETCH(QString, path);
        KELVORA_SKIP_WITHOUT_CORPUS(path);
        std::shared_ptr<PdfDocument> doc;
        try {
            doc = PdfDocument::open(path);
        } catch (const PdfError &) {
            return;  // files that cannot be opened are the engine test's business
        }
        const QList<PdfAnnotation> before = doc->allAnnotations();
        // Without this, an annotated sample read as having none would pass, since the loop below
        // would compare nothing.
        if (path.contains("annotations"))
            QVERIFY2(!before.isEmpty(), "the annotated sample lists no annotations");
        const QList<PdfAnnotation> after = PdfDocument::openBytes(doc->save())->allAnnotations();
        // Equal sizes have to be settled first, since the loop indexes after by the positions of
        // before.
        QCOMPARE(after.size(), before.size());
        for (qsizetype i = 0; i < before.size(); ++i) {
            QCOMPARE(after[i].id, before[i].id);
            QCOMPARE(after[i].pageIndex, before[i].pageIndex);
            QCOMPARE(after[i].subtype, before[i].subtype);
            // The match is exact here, unlike sameColor(): both values are read from a file, and
            // neither is set by the test.
            QCOMPARE(after[i].color, before[i].color);
            QCOMPARE(after[i].rect, before[i].rect);
            QVERIFY(nearQuads(after[i].quads, before[i].quads));
        }
    }
};

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    if (!QDir(QStringLiteral(KELVORA_TEST_CORPUS)).exists())
        qInfo("corpus folder %s is absent; the corpus test has no rows", KELVORA_TEST_CORPUS);
    TestPdfAnnotations test;
    // qExec() returns zero when no test failed, so the exit code of the process tells the outcome.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pdfannotations.moc"
