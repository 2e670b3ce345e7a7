// The controller's text selection, markup, annotation list, export and page-point mapping, on
// generated PDFs with known text at known places.
#include "pdf/documentannotation.h"
#include "pdf/documentviewercontroller.h"
#include "pdf/engine/pdfdocument.h"
#include "platform/threadpriority.h"
#include "support/testpdf.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QtTest>

using namespace kelvora::pdf;
using namespace kelvora::pdf::test;

// Lets markupFromTheSelection_data() put a MarkupKind in a test data column and QFETCH read it
// back, since both go through Qt's meta-type system.
Q_DECLARE_METATYPE(MarkupKind)

namespace {

// A point inside column `column` of line `line` of twoLineContent() in page points.
QPointF at(int line, int column, double fraction = 0.5) {
    // The 5 pt above the baseline puts the point inside the letters. The fraction picks the side
    // of the character: at(0, 4, 0.2) is x 72 + 12 · 4.2 = 122.4, y 87, in the left part of the
    // "q" of "quick", so a drag from there takes in the "q".
    return QPointF(72 + 12 * (column + fraction), (line == 0 ? 92 : 122) - 5);
}

// Gives the name the PDF format uses, which for Strikethrough is "StrikeOut". The switch has no
// default, so the empty string comes back just for a value outside the four kinds.
QString subtypeOf(MarkupKind kind) {
    switch (kind) {
    case MarkupKind::Highlight: return "Highlight";
    case MarkupKind::Underline: return "Underline";
    case MarkupKind::Strikethrough: return "StrikeOut";
    case MarkupKind::Squiggly: return "Squiggly";
    }
    return {};
}

// A PDF holds colour components as fractions from 0 to 1, so a channel may come back one step off
// after saving and reading. Alpha is not compared.
bool sameColor(const QColor &a, const QColor &b) {
    return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1 && std::abs(a.blue() - b.blue()) <= 1;
}

// Blocks the calling thread until the export is done, with no event loop running meanwhile. It can
// do so because the export runs on a worker thread.
QByteArray exported(DocumentViewerController &controller) {
    QFuture<QByteArray> future = controller.exportDocument();
    future.waitForFinished();
    return future.result();
}

}  // namespace

// QtTest runs the private slots in turn, once per row where a slot with the same name and "_data"
// supplies rows. Each test that needs a document builds its own controller through loaded() or
// twoLines(), so selections, annotations and zoom do not carry over. Tests act on the controller
// in viewport points, then export, reopen the bytes with PdfDocument and, where qpdf is installed,
// have that independent program look at them too.
class TestAnnotationController : public QObject {
    Q_OBJECT

private:
    // Shared by the whole run. Numbered names (f1.pdf, f2.pdf, …) keep one test's file apart from
    // the next, which matters because noteThroughTheInterface() writes into its file. The folder
    // goes away with this object.
    test::TestFiles m_dir;

    QString writeFile(const QByteArray &bytes) { return m_dir.write(bytes); }

    // At zoom 1 in a 612 px wide viewport a 612 pt page is drawn at one pixel per point, so
    // viewport points are page points on the first page.
    // Returns as soon as the document shows, before the file's own annotations are listed,
    // unless asked to wait for them too.
    std::unique_ptr<DocumentViewerController> loaded(const QByteArray &pdf, bool withAnnotations = true) {
        auto controller = std::make_unique<DocumentViewerController>();
        controller->setViewportSize({612, 500});
        // Both spies exist before load() is called, so a signal sent during the call is recorded
        // as well.
        QSignalSpy loadedSpy(controller.get(), &ViewerController::documentLoaded);
        QSignalSpy listed(controller.get(), &ViewerController::annotationsChanged);
        controller->load(writeFile(pdf));
        // An already recorded signal would not end this wait: it looks for a new one within 10
        // seconds. On a timeout qFatal ends the whole run, since a helper that returns a value
        // cannot use QVERIFY.
        if (!loadedSpy.wait(10000))
            qFatal("document did not load");
        // The annotations may have been listed during the wait above; waiting again would then
        // time out, hence the isEmpty() test. The signal is expected even for a file that has no
        // annotations, as in twoLines().
        if (withAnnotations && listed.isEmpty() && !listed.wait(10000))
            qFatal("annotations were not read");
        return controller;
    }

    // Page 1: a sticky note, then a squiggly; page 2: a strikeout.
    QByteArray annotatedTwoPages() {
        // The page 2 strikeout is added first, so the order of adding differs from page order and
        // a test on the list can tell the two apart. Page arguments here are indexes from 0.
        const auto source = PdfDocument::openBytes(makePdf({TestPage{612, 792, 0, twoLineContent()},
                                                            TestPage{612, 792, 0, twoLineContent()}}));
        // wordAt() widens a point to its word: column 6 of the first line is the "i" of "quick",
        // so the quads cover that word.
        source->addMarkup(1, MarkupKind::Strikethrough, source->wordAt(1, at(0, 6)).quads, Qt::red);
        Note note;
        // Left, bottom, width and height in user space: a square from (20, 20) to (40, 40) near
        // the bottom left corner, well below both text lines.
        note.rect = UserSpaceRect(20, 20, 20, 20);
        source->addNote(0, note);
        source->addMarkup(0, MarkupKind::Squiggly, source->wordAt(0, at(1, 1)).quads, Qt::green);
        return source->save();
    }

    // Both pages carry the same text, so a test working on page 2 has to check the page number
    // too; the text alone would not reveal the wrong page.
    std::unique_ptr<DocumentViewerController> twoLines() {
        return loaded(makePdf({TestPage{612, 792, 0, twoLineContent()}, TestPage{612, 792, 0, twoLineContent()}}));
    }

    // Has three outcomes the caller must tell apart: an empty object when qpdf is not installed,
    // an object with the single key "check failed" and qpdf's output, or the file's objects under
    // keys such as "obj:5 0 R".
    QJsonObject qpdfObjects(const QByteArray &bytes) {
        const QString qpdf = QStandardPaths::findExecutable("qpdf");
        if (qpdf.isEmpty())
            return {};
        const QString path = writeFile(bytes);
        QProcess check;
        check.start(qpdf, {"--check", path});
        check.waitForFinished();
        // qpdf also exits with a code other than 0 for mere warnings, so a file it had to repair
        // counts as failed.
        if (check.exitCode() != 0)
            return {{"check failed", QString::fromUtf8(check.readAllStandardOutput())}};
        QProcess json;
        json.start(qpdf, {"--json=2", "--json-key=qpdf", path});
        json.waitForFinished();
        const QJsonArray parts = QJsonDocument::fromJson(json.readAllStandardOutput()).object().value("qpdf").toArray();
        // In version 2 of qpdf's JSON the "qpdf" value is an array of two: general data about the
        // file, then the map of objects. Output of another shape gives an empty object.
        return parts.size() > 1 ? parts[1].toObject() : QJsonObject{};
    }

private Q_SLOTS:
    // When this check fails QtTest does not run the test functions, which all need the folder to
    // write to.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void dragSelectsThePhraseUnderZoomAndScroll_data() {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QPointF>("scroll");
        QTest::addRow("zoom 1") << 1.0 << QPointF();
        // At zoom 2 the 612 pt page is 1224 px wide in a 612 px viewport, so it can scroll
        // sideways by 150. The page point (122.4, 87) is then at (244.8 − 150, 174 − 60) = (94.8,
        // 114) in the viewport.
        QTest::addRow("zoom 2, scrolled") << 2.0 << QPointF(150, 60);
    }

    void dragSelectsThePhraseUnderZoomAndScroll() {
        QFETCH(double, zoom);
        QFETCH(QPointF, scroll);
        const auto controller = twoLines();
        controller->setZoom(zoom);
        controller->scrollToOffset(scroll);
        // The mapping below relies on this exact offset; a clamped one would move the drag to
        // other letters.
        QCOMPARE(controller->scrollOffset(), scroll);
        // At zoom ≥ 1 the page fills the content width, so a page point p is at p·zoom − scroll.
        auto viewport = [&](QPointF p) { return p * zoom - scroll; };
        QSignalSpy spy(controller.get(), &ViewerController::textSelectionChanged);
        QVERIFY(controller->beginTextSelection(viewport(at(0, 4, 0.2))));
        controller->extendTextSelection(viewport(at(0, 10, 0.5)));
        controller->extendTextSelection(viewport(at(1, 18, 0.8)));
        QCOMPARE(controller->selectedText(), QString("quick brown fox\njumps over the lazy"));
        // The press selects no text yet and sends nothing; the two signals come from the two
        // extend calls.
        QCOMPARE(spy.size(), 2);  // once per change of the text
        QCOMPARE(spy.last().at(0).toString(), QString("quick brown fox\njumps over the lazy"));
        QCOMPARE(controller->selectionPage(), 1);
        // One quad for each line of text the selection touches.
        QCOMPARE(controller->selectionQuads().size(), 2);

        controller->copySelection();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("quick brown fox\njumps over the lazy"));

        controller->clearSelection();
        QCOMPARE(spy.size(), 3);
        QCOMPARE(spy.last().at(0).toString(), QString());
        QVERIFY(controller->selectionQuads().isEmpty());
        controller->clearSelection();  // nothing left to clear: no event
        QCOMPARE(spy.size(), 3);
    }

    void doubleClickSelectsAWord() {
        const auto controller = twoLines();
        QSignalSpy spy(controller.get(), &ViewerController::textSelectionChanged);
        QVERIFY(controller->selectWordAt(at(1, 7)));  // "over"
        QCOMPARE(controller->selectedText(), QString("over"));
        QCOMPARE(spy.size(), 1);
        // A miss returns false and leaves the earlier selection alone, unlike a press off the
        // pages a few lines below, which clears it.
        QVERIFY(!controller->selectWordAt(QPointF(300, 400)));  // blank paper
        QCOMPARE(controller->selectedText(), QString("over"));
        // It is x −5 that misses the pages: at zoom 1 the second page starts at y 800, so y 1000
        // is level with it.
        QVERIFY(!controller->beginTextSelection(QPointF(-5, 1000)));  // off the pages: cleared
        QCOMPARE(spy.last().at(0).toString(), QString());
    }

    void markupFromTheSelection_data() {
        QTest::addColumn<MarkupKind>("kind");
        QTest::addColumn<QColor>("color");  // invalid: the controller's default
        QTest::addColumn<QColor>("expected");
        // The colours the controller is expected to use when none was set. Underline and squiggly
        // share one green.
        const QList<std::pair<MarkupKind, QRgb>> defaults{{MarkupKind::Highlight, 0xFFFFEB3B},
                                                           {MarkupKind::Underline, 0xFF4CAF50},
                                                           {MarkupKind::Strikethrough, 0xFFF44336},
                                                           {MarkupKind::Squiggly, 0xFF4CAF50}};
        for (const auto &[kind, rgb] : defaults) {
            // Keeps the bytes alive while addRow() formats the row names from constData().
            const QByteArray name = subtypeOf(kind).toLatin1();
            QTest::addRow("%s default", name.constData()) << kind << QColor() << QColor::fromRgba(rgb);
            // This blue matches none of the defaults, so the row passes only if the changed colour
            // was really used.
            QTest::addRow("%s changed", name.constData()) << kind << QColor(0x3F, 0x51, 0xB5) << QColor(0x3F, 0x51, 0xB5);
        }
    }

    void markupFromTheSelection() {
        QFETCH(MarkupKind, kind);
        QFETCH(QColor, color);
        QFETCH(QColor, expected);
        const auto controller = twoLines();
        if (color.isValid())
            controller->setMarkupDefaultColor(kind, color);
        QSignalSpy added(controller.get(), &ViewerController::annotationAdded);
        QSignalSpy text(controller.get(), &ViewerController::textSelectionChanged);
        QSignalSpy redraw(controller.get(), &DocumentViewerController::pageContentChanged);
        controller->goToPage(2);
        // pageRect() is in content coordinates; taking off the scroll offset gives where page 2
        // starts in the viewport. x stays 0 because at zoom 1 the page fills the width.
        const QPointF pageTop(0, controller->pageRect(2).top() - controller->scrollOffset().y());
        QVERIFY(controller->beginTextSelection(pageTop + at(0, 4, 0.2)));
        controller->extendTextSelection(pageTop + at(0, 18, 0.8));
        QCOMPARE(controller->selectedText(), QString("quick brown fox"));

        ViewerAnnotation *annotation = controller->markupSelection(kind);
        QVERIFY(annotation);
        QCOMPARE(added.size(), 1);
        QCOMPARE(added.at(0).at(0).value<ViewerAnnotation *>(), annotation);
        // One redraw, and for the page that changed; the signal carries the page number counted
        // from 1.
        QCOMPARE(redraw.size(), 1);
        QCOMPARE(redraw.at(0).at(0).toInt(), 2);
        QCOMPARE(text.last().at(0).toString(), QString());  // the selection is cleared
        QCOMPARE(controller->selectedText(), QString());
        QCOMPARE(controller->annotationList(), QList<ViewerAnnotation *>{annotation});
        QCOMPARE(annotation->pageNumber(), 2);
        QCOMPARE(annotation->color(), expected);
        // The class-like name differs from the PDF subtype for one kind: "StrikeOut" in the file
        // is "StrikethroughAnnotation" here.
        const QString kindName = kind == MarkupKind::Strikethrough ? "Strikethrough" : subtypeOf(kind);
        QCOMPARE(annotation->kindTypeName(), kindName + "Annotation");
        QVERIFY(!controller->markupSelection(kind));  // nothing selected any more

        const QByteArray bytes = exported(*controller);
        // Reads the exported bytes into a new document, so the checks depend on what was written
        // and not on the controller's own state.
        const QList<PdfAnnotation> saved = PdfDocument::openBytes(bytes)->allAnnotations();
        QCOMPARE(saved.size(), 1);
        // Index 1 is page number 2: PdfDocument counts from 0, the controller's annotations from
        // 1.
        QCOMPARE(saved[0].pageIndex, 1);
        QCOMPARE(saved[0].subtype, subtypeOf(kind));
        QVERIFY(sameColor(saved[0].color, expected));
        QCOMPARE(saved[0].quads.size(), 1);
        const QRectF quad = saved[0].quads[0].boundingRect();
        // The quads come back in page points with y down, the system at() uses. Columns 4 to 18
        // span x 120 to 300, while at(0, 3) is x 114, in the space before "quick".
        QVERIFY(quad.contains(at(0, 4)) && quad.contains(at(0, 18)) && !quad.contains(at(0, 3)));
    }

    void recolourAndDeleteReachTheExport() {
        const auto controller = twoLines();
        QVERIFY(controller->selectWordAt(at(0, 6)));  // "quick"
        ViewerAnnotation *quick = controller->markupSelection(MarkupKind::Highlight);
        QVERIFY(controller->selectWordAt(at(1, 7)));  // "over"
        ViewerAnnotation *over = controller->markupSelection(MarkupKind::Underline);
        QVERIFY(quick && over);
        QCOMPARE(controller->annotationList(), (QList<ViewerAnnotation *>{quick, over}));
        // With an export already made, the last one shows the later recolouring and deletion only
        // if it is built anew.
        QVERIFY(!exported(*controller).isEmpty());  // a first export before the changes

        QSignalSpy colorSpy(over, &ViewerAnnotation::colorChanged);
        QSignalSpy redraw(controller.get(), &DocumentViewerController::pageContentChanged);
        over->setColor(QColor(0x9C, 0x27, 0xB0));
        over->setColor(QColor(0x9C, 0x27, 0xB0));  // the same colour: no change
        QCOMPARE(colorSpy.size(), 1);
        QCOMPARE(redraw.size(), 1);
        QCOMPARE(over->color(), QColor(0x9C, 0x27, 0xB0));

        // A QPointer turns null when its object is destroyed, which lets the test see when the
        // deleted annotation is really freed.
        QPointer<ViewerAnnotation> removed = quick;
        QSignalSpy removedColor(quick, &ViewerAnnotation::colorChanged);
        controller->deleteAnnotation(quick);
        QCOMPARE(controller->annotationList(), QList<ViewerAnnotation *>{over});
        QVERIFY(removed);  // still alive for screens that hold it
        quick->setColor(Qt::red);  // detached: nothing happens
        QCOMPARE(removedColor.size(), 0);
        controller->deleteAnnotation(quick);  // not held any more
        controller->deleteAnnotation(nullptr);
        DocumentViewerController other;
        controller->deleteAnnotation(other.annotationList().value(0));
        QCOMPARE(controller->annotationList().size(), 1);

        const QByteArray bytes = exported(*controller);
        const QList<PdfAnnotation> saved = PdfDocument::openBytes(bytes)->allAnnotations();
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved[0].subtype, QString("Underline"));
        QVERIFY(sameColor(saved[0].color, QColor(0x9C, 0x27, 0xB0)));
        const QJsonObject objects = qpdfObjects(bytes);
        if (!objects.isEmpty())
            QVERIFY2(!objects.contains("check failed"), qPrintable(objects.value("check failed").toString()));

        controller->release();
        QVERIFY(controller->annotationList().isEmpty());
        // An object given to deleteLater() lives until its DeferredDelete event is delivered. No
        // event loop runs at this point, so the events are delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!removed);  // freed with the document
    }

    void annotationsInTheFileAreListedInPageOrder() {
        const auto controller = loaded(annotatedTwoPages());
        QStringList kinds;
        QList<int> pages;
        for (ViewerAnnotation *annotation : controller->annotationList()) {
            kinds << annotation->kindTypeName();
            pages << annotation->pageNumber();
        }
        // The file got its strikeout first, yet it is listed last: the list goes by page, and
        // within page 1 the note stays ahead of the squiggly as they were added.
        QCOMPARE(kinds, (QStringList{"StickyNoteAnnotation", "SquigglyAnnotation", "StrikethroughAnnotation"}));
        QCOMPARE(pages, (QList<int>{1, 1, 2}));
        QVERIFY(sameColor(controller->annotationList().last()->color(), Qt::red));

        // A click on the squiggly word selects it.
        QSignalSpy selected(controller.get(), &ViewerController::annotationSelected);
        // annotationAt() takes a viewport point. Zoom 1 and no scrolling make it equal to the page
        // point, here the "u" of "jumps".
        DocumentAnnotation *hit = controller->annotationAt(at(1, 1));
        QCOMPARE(hit, controller->annotationList().at(1));
        controller->selectAnnotation(hit);
        QCOMPARE(selected.size(), 1);
        QCOMPARE(controller->selectedAnnotation(), hit);
        // Column 10 is the space after "over", outside the squiggly on "jumps".
        QVERIFY(!controller->annotationAt(at(1, 10)));
    }

    // The file's annotations arrive after the document shows. Markup added and notes deleted
    // meanwhile are neither lost, listed twice, nor brought back.
    void changesBeforeTheFileAnnotationsArriveAreKept() {
        const auto controller = loaded(annotatedTwoPages(), /*withAnnotations=*/false);
        // Created after loaded() returns, so the wait further down is for the arrival of the
        // file's annotations.
        QSignalSpy listed(controller.get(), &ViewerController::annotationsChanged);
        QVERIFY(controller->annotationList().isEmpty());  // nothing read yet
        controller->goToPage(2);
        const QPointF pageTop(0, controller->pageRect(2).top() - controller->scrollOffset().y());
        QVERIFY(controller->beginTextSelection(pageTop + at(0, 4, 0.2)));
        controller->extendTextSelection(pageTop + at(0, 18, 0.8));
        ViewerAnnotation *added = controller->markupSelection(MarkupKind::Highlight);
        QVERIFY(added);
        Note note;
        note.rect = UserSpaceRect(300, 300, 20, 20);
        // Adds a note to page 1 and deletes it before the file's list arrives. It must not turn up
        // in the merged list or in the export.
        controller->deleteAnnotation(controller->addUnsavedNote(1, note));
        QCOMPARE(controller->annotationList(), QList<ViewerAnnotation *>{added});

        QVERIFY(listed.wait(10000));
        QStringList kinds;
        QList<int> pages;
        for (ViewerAnnotation *annotation : controller->annotationList()) {
            kinds << annotation->kindTypeName();
            pages << annotation->pageNumber();
        }
        // The file's annotations are merged in by page, and the new highlight follows the file's
        // strikeout on page 2.
        QCOMPARE(kinds, (QStringList{"StickyNoteAnnotation", "SquigglyAnnotation", "StrikethroughAnnotation",
                                     "HighlightAnnotation"}));
        QCOMPARE(pages, (QList<int>{1, 1, 2, 2}));
        QCOMPARE(controller->annotationList().last(), added);  // the same object, still live
        // Recolouring after the merge checks that the object kept from before still stands for its
        // own annotation in the document.
        added->setColor(QColor(0, 0, 255));
        const QList<PdfAnnotation> saved = PdfDocument::openBytes(exported(*controller))->allAnnotations();
        // Three from the file and the highlight; the deleted note is not among them.
        QCOMPARE(saved.size(), 4);
        QVERIFY(sameColor(saved.last().color, QColor(0, 0, 255)));
    }

    // Annotations written straight into the page's /Annots array (no object numbers), as some
    // producers do: deleting one must not make the others' changes land on a neighbour.
    void directAnnotationsKeepTheirIdentity() {
        // Three different subtypes and pure colours, so after the export each one can be
        // recognised by itself whatever its position.
        const QByteArray annots =
            "/Annots [<< /Type /Annot /Subtype /Square /Rect [50 50 150 150] /C [1 0 0] >> "
            "<< /Type /Annot /Subtype /Circle /Rect [200 50 300 150] /C [0 1 0] >> "
            "<< /Type /Annot /Subtype /Ink /Rect [350 50 450 150] /C [0 0 1] /InkList [[360 60 440 140]] >>]";
        const auto controller = loaded(makePdf({TestPage{612, 792, 0, twoLineContent()}}, {annots}));
        QList<ViewerAnnotation *> list = controller->annotationList();
        QStringList kinds;
        for (ViewerAnnotation *annotation : list)
            kinds << annotation->kindTypeName();
        QCOMPARE(kinds, (QStringList{"SquareAnnotation", "CircleAnnotation", "InkAnnotation"}));

        // Deleting the square moves the others up in the array: the circle from position 1 to 0,
        // the ink from 2 to 1. A stored position would now point at a neighbour or past the end.
        // The local list keeps its three pointers, so list[2] is still the ink.
        controller->deleteAnnotation(list[0]);
        list[2]->setColor(QColor(255, 0, 255));
        QCOMPARE(list[2]->color(), QColor(255, 0, 255));
        const QList<PdfAnnotation> saved = PdfDocument::openBytes(exported(*controller))->allAnnotations();
        QCOMPARE(saved.size(), 2);
        QCOMPARE(saved[0].subtype, QString("Circle"));
        // Still green, so the magenta meant for the ink did not land on the circle.
        QVERIFY(sameColor(saved[0].color, Qt::green));
        QCOMPARE(saved[1].subtype, QString("Ink"));
        QVERIFY(sameColor(saved[1].color, QColor(255, 0, 255)));
    }

    void otherKindsAreNamedAfterTheirSubtype_data() {
        QTest::addColumn<QString>("subtype");
        QTest::addColumn<QString>("name");
        QTest::addRow("ink") << "Ink" << "InkAnnotation";
        QTest::addRow("free text") << "FreeText" << "FreeTextAnnotation";
        // This row and the next have names of their own; the two above just add "Annotation" to
        // the subtype.
        QTest::addRow("note") << "Text" << "StickyNoteAnnotation";
        QTest::addRow("strike-out") << "StrikeOut" << "StrikethroughAnnotation";
    }

    void otherKindsAreNamedAfterTheirSubtype() {
        QFETCH(QString, subtype);
        QFETCH(QString, name);
        // Called on the class with a plain string, so no document has to be loaded.
        QCOMPARE(DocumentAnnotation::kindTypeName(subtype), name);
    }

    // Two pages: 612 × 792 upright and 200 × 300 with /Rotate 90 (shown 300 wide, 200 high).
    void userSpacePointAtIsExact_data() {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QPointF>("scroll");
        QTest::addRow("zoom 1") << 1.0 << QPointF();
        QTest::addRow("zoom 0.5") << 0.5 << QPointF();
        // At zoom 2.5 the content is (792 + 8 + 200) · 2.5 = 2500 px high in a 400 px viewport, so
        // 1777 lies within the 2100 px of scrolling.
        QTest::addRow("zoom 2.5, scrolled") << 2.5 << QPointF(333, 1777);
    }

    void userSpacePointAtIsExact() {
        QFETCH(double, zoom);
        QFETCH(QPointF, scroll);
        const auto controller = loaded(makePdf({TestPage{612, 792, 0, {}}, TestPage{200, 300, 90, {}}}));
        controller->setViewportSize({612, 400});
        controller->setZoom(zoom);
        controller->scrollToOffset(scroll);
        // Reads back the offset in force, which is what the viewport points must be computed from
        // if it differs from the one asked for.
        scroll = controller->scrollOffset();
        // Pages are centred in the content, which is at least as wide as the viewport. At zoom 0.5
        // page 1 is 306 px wide in 612, so it starts at x 153; from zoom 1 up it starts at 0.
        const double contentWidth = std::max(612.0, 612 * zoom);
        // Page 1: displayed (x, y) is user (x, 792 − y).
        const QPointF left((contentWidth - 612 * zoom) / 2, 0);
        auto hit = controller->userSpacePointAt(left + QPointF(100, 700) * zoom - scroll);
        // In the scrolled row this point is at (250 − 333, 1750 − 1777) = (−83, −27), left of and
        // above the viewport, so no result is demanded there.
        if (scroll.isNull()) {
            QVERIFY(hit);
            QCOMPARE(hit->page, 1);
            QVERIFY(QLineF(hit->point, QPointF(100, 92)).length() < 1e-9);
        }
        // Page 2 starts after 792 pt and an 8 pt gap; displayed (x, y) is user (y, x).
        const QPointF second((contentWidth - 300 * zoom) / 2, 800 * zoom);
        hit = controller->userSpacePointAt(second + QPointF(250, 40) * zoom - scroll);
        QVERIFY(hit);
        QCOMPARE(hit->page, 2);
        QVERIFY2(QLineF(hit->point, QPointF(40, 250)).length() < 1e-9,
                 qPrintable(QString("%1,%2").arg(hit->point.x()).arg(hit->point.y())));
        // The same through the screens' interface.
        const ViewerController &base = *controller;
        const auto viaInterface = base.userSpacePointAt(second + QPointF(250, 40) * zoom - scroll);
        QVERIFY(viaInterface && viaInterface->page == 2 && viaInterface->point == hit->point);
        // In the gap between the pages and beside the narrow page: no page.
        QVERIFY(!controller->userSpacePointAt(QPointF(left.x() + 10, 796 * zoom) - scroll));
        QVERIFY(!controller->userSpacePointAt(second + QPointF(-5, 40) * zoom - scroll));
        QVERIFY(!base.userSpacePointAt(second + QPointF(-5, 40) * zoom - scroll));
    }

    void addedTextNoteIsListedAndExportedOnce() {
        const auto controller = twoLines();
        QSignalSpy redraw(controller.get(), &DocumentViewerController::pageContentChanged);
        Note note;
        note.rect = UserSpaceRect(300, 400, 24, 24);
        note.contents = "Checked";
        note.author = "Reviewer";
        note.subject = "Comment";
        note.modified = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
        ViewerAnnotation *added = controller->addUnsavedNote(2, note);
        QVERIFY(added);
        QCOMPARE(added->kindTypeName(), QString("StickyNoteAnnotation"));
        QCOMPARE(added->pageNumber(), 2);
        QCOMPARE(controller->annotationList(), QList<ViewerAnnotation *>{added});
        QCOMPARE(redraw.size(), 1);
        // Page numbers count from 1 and the document has two pages, so 3 gives null and adds
        // nothing.
        QVERIFY(!controller->addUnsavedNote(3, note));  // no such page

        const QByteArray bytes = exported(*controller);
        const QList<PdfAnnotation> saved = PdfDocument::openBytes(bytes)->allAnnotations();
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved[0].subtype, QString("Text"));
        QCOMPARE(saved[0].pageIndex, 1);
        const QJsonObject objects = qpdfObjects(bytes);
        if (objects.isEmpty())
            QSKIP("qpdf is not installed; independent check skipped");
        // The annotation's id is its object number in the exported file, which leads to the
        // matching entry in qpdf's map.
        const QJsonObject annot = objects.value(QStringLiteral("obj:%1 0 R").arg(saved[0].id)).toObject().value("value").toObject();
        // A PDF rectangle lists two corners, not a size: 300 + 24 = 324 and 400 + 24 = 424.
        QCOMPARE(annot.value("/Rect").toArray(), QJsonArray({300, 400, 324, 424}));
        // qpdf puts "u:" before text strings in its JSON. /T is where the PDF format keeps an
        // annotation's author.
        QCOMPARE(annot.value("/T").toString(), QString("u:Reviewer"));
        QCOMPARE(annot.value("/Subj").toString(), QString("u:Comment"));
    }

    // A big document exports completely, on a worker. The pool's only worker is held busy
    // while the export is asked for, so an export done on the calling thread would be finished
    // when exportDocument returns; the export then finishes on a thread other than this one.
    void exportOfALongDocumentRunsOffTheUiThread() {
        QList<TestPage> pages = uniformPages(2000);
        // Text at known places is needed on the last page only; the others get the standard
        // content.
        pages[1999].content = twoLineContent();
        const auto controller = loaded(makePdf(pages));
        controller->goToPage(2000);
        const QPointF pageTop(0, controller->pageRect(2000).top() - controller->scrollOffset().y());
        QVERIFY(controller->selectWordAt(pageTop + at(0, 11)));
        QVERIFY(controller->markupSelection(MarkupKind::Highlight));

        QThreadPool *pool = &kelvora::fileWorkPool();
        // Waits until earlier work has left the shared pool, so the blocking task below gets the
        // single worker and nothing else is queued ahead of the export.
        pool->waitForDone();
        const int threads = pool->maxThreadCount();
        pool->setMaxThreadCount(1);
        QSemaphore release;
        // The task holds a reference to the local semaphore. No QVERIFY may stand between here and
        // the release: a failing one returns at once, destroying the semaphore while the worker
        // waits on it and leaving the pool at one thread.
        pool->start([&release] { release.acquire(); });
        QFuture<QByteArray> future = controller->exportDocument();
        QThread *exporter = nullptr;
        // A Sync continuation runs on the thread that finishes the future, or right here if it is
        // already finished. The recorded thread thus tells where the export ran.
        QFuture<void> recorded = future.then(QtFuture::Launch::Sync, [&](const QByteArray &) {
            exporter = QThread::currentThread();
        });
        // Must be read before the release; afterwards a quick worker could finish first and the
        // answer would mean nothing.
        const bool finishedEarly = future.isFinished();
        release.release();
        // Waits for the continuation and not just the export, so exporter is set before it is read
        // below.
        recorded.waitForFinished();
        pool->setMaxThreadCount(threads);
        QVERIFY(!finishedEarly);
        QVERIFY(exporter);
        QVERIFY(exporter != QThread::currentThread());
        const auto reopened = PdfDocument::openBytes(future.result());
        QCOMPARE(reopened->pageCount(), 2000);
        const QList<PdfAnnotation> annotations = reopened->annotations(1999);
        QCOMPARE(annotations.size(), 1);
        QCOMPARE(annotations[0].subtype, QString("Highlight"));
    }

    // The screens' hook: the note is shown at once, written into the file, and exported once; the
    // document stays saved.
    void noteThroughTheInterface() {
        const auto controller = twoLines();
        // The calls go through the base class, as the screens make them.
        ViewerController &base = *controller;
        QSignalSpy redraw(controller.get(), &DocumentViewerController::pageContentChanged);
        NoteRequest request;
        request.page = 1;
        request.rect = UserSpaceRect(50, 60, 20, 20);
        request.note.contents = "Seen";
        request.note.author = "Ana";
        request.note.subject = "Comment";
        request.note.modified = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
        request.note.color = QColor(0, 128, 255);
        request.note.name = "seen-1";
        QFuture<PageNote> written = base.addNote(request);
        // Checked before any event is processed, so the note has to be visible from the call
        // itself and not from the finished write.
        QCOMPARE(redraw.size(), 1);
        QCOMPARE(controller->annotationList().size(), 1);
        QCOMPARE(controller->annotationList()[0]->kindTypeName(), QString("StickyNoteAnnotation"));
        QVERIFY(sameColor(controller->annotationList()[0]->color(), QColor(0, 128, 255)));
        QVERIFY(!controller->hasUnsavedChanges());
        // Keeps processing events while it waits; waitForFinished() would block this thread's
        // event loop.
        QTRY_VERIFY(written.isFinished());
        QCOMPARE(QRectF(written.result().rect), QRectF(50, 60, 20, 20));
        // Opens the file on disk again, so this passes only if the note was written there. Page 1
        // in the request is index 0 here.
        QVERIFY(PdfDocument::open(controller->path())->hasAnnotationNamed(0, "seen-1"));
        // Still one: the note shown at once and the one written to the file are the same entry.
        QCOMPARE(controller->annotationList().size(), 1);
        QVERIFY(!controller->hasUnsavedChanges());
        const QByteArray bytes = exported(*controller);
        const QList<PdfAnnotation> saved = PdfDocument::openBytes(bytes)->allAnnotations();
        QCOMPARE(saved.size(), 1);
        const QJsonObject objects = qpdfObjects(bytes);
        if (objects.isEmpty())
            QSKIP("qpdf is not installed; independent check skipped");
        const QJsonObject annot = objects.value(QStringLiteral("obj:%1 0 R").arg(saved[0].id)).toObject().value("value").toObject();
        QCOMPARE(annot.value("/Rect").toArray(), QJsonArray({50, 60, 70, 80}));
        // /Name is the icon of a PDF text annotation, separate from the "seen-1" identifier looked
        // up above. PDF names keep their slash in qpdf's JSON.
        QCOMPARE(annot.value("/Name").toString(), QString("/Comment"));
    }
};

// Supplies main() with an application object, which the clipboard, the signal waits and the
// deferred deletes above depend on.
QTEST_MAIN(TestAnnotationController)
#include "tst_annotationcontroller.moc"
