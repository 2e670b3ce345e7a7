#pragma once

#include "pdf/engine/pdftypes.h"

#include <QColor>
#include <QFuture>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kelvora::pdf {

class PdfDocument;

// The zoom range the user moves in with the zoom buttons and the wheel, and the buttons' step.
// The controller itself accepts more, e.g. a pane scaled to match a narrower one.
struct UserZoom {
    static constexpr double min = 0.25;
    static constexpr double max = 3.0;
    static constexpr double step = 0.5;
};

// Why a file could not be opened.
enum class LoadFailure { FileNotFound, FileUnreadable, NotPdf, Damaged, PasswordProtected, Other };

// A note as added to a page of the document a viewer shows.
struct PageNote : Note {
    int page = 0;  // 1-based
};

// A note to add to a page of a document and its file, gathered on the UI thread (texts in the
// language active then). `note.rect` is not read: the note goes at `rect` when given, otherwise
// where `point` says on the page (none: its corner).
struct NoteRequest {
    int page = 1;  // 1-based
    std::optional<UserSpacePoint> point;
    std::optional<UserSpaceRect> rect;
    // Its unique name (/NM) keeps a file that holds it already from getting it twice.
    Note note;
    QString invalidPageError;  // the error text for a page the document does not have
};

// How a save writes: whether it may overwrite a file another program changed (the user said
// so), and what its write waits for (e.g. the exports of every document saved together); when
// that fails, nothing is written and the save fails with its error.
struct SaveOptions {
    bool overwriteChanges = false;
    std::optional<QFuture<void>> mayWrite;
};

// The two steps of a save: the export of the document (off the UI thread), and the write of the
// file. `written` ends once the file holds the export, or fails with why: FileChangedError
// (platform/filereplace.h) when another program changed the file and nothing was written.
struct SaveSteps {
    QFuture<void> exported;
    QFuture<void> written;
};

// A mark the comparison lays over a page: data drawn by the viewer, never part of the document.
struct DifferenceMark {
    enum class Kind { Deleted, Inserted, Replaced, Moved, Visual };
    // Text: the changed words. Caret: where text missing here stands in the other document.
    // Page: a page present in this document only (rect is the whole page).
    enum class Shape { Text, Caret, Page };
    int page = 0;  // 1-based
    DisplayedRect rect;
    Kind kind = Kind::Replaced;
    Shape shape = Shape::Text;
    bool current = false;  // the change the reader is on
    QString label;  // Page: the band's text
    bool operator==(const DifferenceMark &) const = default;
};
// Marks by page (1-based), each page's in the order they are drawn.
using PageMarks = QMap<int, QList<DifferenceMark>>;

// Where a pane's view stands: the page at the top of the viewport (1-based) and how far down
// that page the top edge is (0 … 1).
struct ViewPosition {
    int page = 0;
    double fraction = 0;
};

// An annotation held by a viewer's document. The viewer owns it; screens keep plain pointers
// and must be ready for an annotation that the viewer no longer holds.
class ViewerAnnotation : public QObject {
    Q_OBJECT
    Q_PROPERTY(int pageNumber READ pageNumber CONSTANT)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(QString kindTypeName READ kindTypeName CONSTANT)
    Q_PROPERTY(QString selectionText READ selectionTextOrEmpty NOTIFY selectionTextChanged)
public:
    using QObject::QObject;

    virtual int pageNumber() const = 0;  // 1-based
    virtual QColor color() const = 0;
    virtual void setColor(const QColor &color) = 0;  // the viewer redraws; same colour: no change
    // "HighlightAnnotation", "UnderlineAnnotation", "StrikethroughAnnotation", "SquigglyAnnotation",
    // "StickyNoteAnnotation", or "<Kind>Annotation" for other kinds.
    virtual QString kindTypeName() const = 0;

    // A slot the application writes and the viewer keeps without interpreting it.
    std::optional<QString> selectionText() const { return m_selectionText; }
    void setSelectionText(std::optional<QString> text) {
        m_selectionText = std::move(text);
        Q_EMIT selectionTextChanged();
    }
    QString selectionTextOrEmpty() const { return m_selectionText.value_or(QString()); }

Q_SIGNALS:
    void colorChanged();
    void selectionTextChanged();

private:
    std::optional<QString> m_selectionText;
};

// The handle through which screens drive one viewer pane. The concrete viewer implements it;
// tests drive screen logic with a fake. All calls happen on the UI thread.
class ViewerController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    using ChangeListener = std::function<void()>;

    // Opens a file in place of what the viewer showed; the outcome arrives through
    // documentLoaded or loadFailed.
    virtual void load(const QString &path) = 0;

    // Called on every scroll, page or zoom change. The returned id removes the listener again.
    virtual int addChangeListener(ChangeListener listener) = 0;
    virtual void removeChangeListener(int id) = 0;

    virtual void goToPage(int page) = 0;  // 1-based; reported later through pageChanged
    virtual void showNextPage() = 0;
    virtual void showPreviousPage() = 0;

    virtual double zoom() const = 0;
    virtual void setZoom(double zoom) = 0;  // no-op when equal to the current zoom

    // Logical pixels of the continuous page layout, both non-negative.
    virtual QPointF scrollOffset() const = 0;
    virtual void scrollToOffset(QPointF offset) = 0;

    // Releases the document and every resource; the controller is inert afterwards.
    virtual void release() = 0;

    // Annotation side.
    virtual QList<ViewerAnnotation *> annotationList() const = 0;  // page order, read afresh
    // True once removed; false when the viewer does not hold it or could not remove it.
    virtual bool deleteAnnotation(ViewerAnnotation *annotation) = 0;
    // The annotations already in the file are still being read (the list is not complete yet);
    // annotationsChanged follows when they are listed.
    virtual bool annotationsPending() const { return false; }
    virtual QColor markupDefaultColor(MarkupKind kind) const = 0;
    virtual void setMarkupDefaultColor(MarkupKind kind, const QColor &color) = 0;
    // The whole document with all annotations as PDF bytes; fails when it cannot be produced.
    virtual QFuture<QByteArray> exportDocument() = 0;

    // The page and the point in its user space under a point of the pane (logical pixels);
    // nothing when the point is not over a page or the viewer cannot tell.
    virtual std::optional<UserSpacePagePoint> userSpacePointAt(QPointF panePoint) const {
        Q_UNUSED(panePoint);
        return std::nullopt;
    }
    // The size of a page's box, unrotated, in PDF points: the bounds of its user space.
    virtual std::optional<QSizeF> pageBoxSize(int page) const {
        Q_UNUSED(page);
        return std::nullopt;
    }
    // Adds a note to the document the viewer shows and writes it into its file, in one step of
    // the file's write queue: shown at once, it is no unsaved change, and when the file does not
    // take it the document loses it again. Yields the note as placed, or fails with a readable
    // text; ends also when the viewer is gone meanwhile.
    virtual QFuture<PageNote> addNote(const NoteRequest &request);

    // Writes the document with all its annotations over its file: exported off the UI thread,
    // then put in place through the file's write queue (a temporary file moved over it). Once
    // written, the changes the export held count as saved.
    virtual SaveSteps save(const SaveOptions &options = {});

    // Annotation changes made to the document since it was opened, and how many of them its file
    // holds.
    virtual quint64 changeCount() const { return 0; }
    virtual quint64 savedChangeCount() const { return 0; }
    bool hasUnsavedChanges() const { return changeCount() != savedChangeCount(); }

    // Comparison side. The open document, for readers that go through all of it in the
    // background (the comparison reads the panes' documents instead of opening the files again:
    // half the memory, and a file opened with a password needs no second one); null while none
    // is open, and from viewers that are not backed by a PDF document.
    virtual std::shared_ptr<PdfDocument> document() const { return {}; }
    // The marks of each page given replace that page's (an empty list clears it); the other pages
    // keep theirs, so a comparison sends only the pages whose marks changed.
    virtual void updateDifferenceMarks(const PageMarks &pages) { Q_UNUSED(pages); }
    virtual void clearDifferenceMarks() {}
    // Brings a rectangle of a page to the middle of the pane.
    virtual void showPageRect(int page, const DisplayedRect &rect) {
        Q_UNUSED(rect);
        goToPage(page);
    }
    virtual std::optional<ViewPosition> viewPosition() const { return std::nullopt; }
    // The page column as laid out now, in logical pixels: a page's rectangle in it (1-based; empty
    // for no such page), logical pixels per page point, the whole column's size and the
    // viewport's. All empty while nothing is laid out; viewChanged reports their changes.
    virtual QRectF pageRect(int page) const {
        Q_UNUSED(page);
        return {};
    }
    virtual double pageScale() const { return 0; }
    virtual QSizeF contentSize() const { return {}; }
    virtual QSizeF viewportSize() const { return {}; }
    virtual void scrollToViewPosition(const ViewPosition &position) { goToPage(position.page); }
    // Marks up the text selected in the viewer, one annotation on each page it covers, each
    // reported through annotationAdded and carrying its own page's text; the selection is then
    // cleared. Null when nothing is selected or nothing could be made.
    virtual ViewerAnnotation *markupSelection(MarkupKind kind) {
        Q_UNUSED(kind);
        return nullptr;
    }
    // The text markup the document holds now: its page (1-based), kind and the rectangles it
    // covers (page points, displayed), e.g. to tell which changes were marked already.
    struct TextMarkup {
        int page = 0;
        MarkupKind kind = MarkupKind::Highlight;
        QList<DisplayedRect> rects;
    };
    virtual QList<TextMarkup> textMarkups() const { return {}; }
    // Adds text markup over rectangles of a page to the document the viewer shows, reported
    // through annotationAdded; null when it could not be made.
    virtual ViewerAnnotation *addTextMarkup(int page, const QList<DisplayedRect> &rects, MarkupKind kind,
                                            const QColor &color) {
        Q_UNUSED(page);
        Q_UNUSED(rects);
        Q_UNUSED(kind);
        Q_UNUSED(color);
        return nullptr;
    }

Q_SIGNALS:
    void documentLoaded(int pageCount);
    void pageChanged(int page);
    // `error` is a short English text for logs; `reason` tells the user why.
    void loadFailed(const QString &error, kelvora::pdf::LoadFailure reason = kelvora::pdf::LoadFailure::Other);
    void textSelectionChanged(const QString &text);  // empty when the selection is cleared
    void annotationSelected(kelvora::pdf::ViewerAnnotation *annotation);
    void annotationAdded(kelvora::pdf::ViewerAnnotation *annotation);
    // The list changed other than through annotationAdded: after documentLoaded, once the
    // annotations already in the file have been read.
    void annotationsChanged();
    // Anything that changes what the pane shows of its document: scroll, zoom, the viewport's
    // size, the page layout, the document.
    void viewChanged();
};

// Makes the controller of a new viewer pane, owned by `parent`, showing nothing until load().
// The application registers the real viewer's in the ServiceRegistry at start-up; tests
// register a fake.
struct ViewerControllerFactory {
    std::function<ViewerController *(QObject *parent)> make;
};

}  // namespace kelvora::pdf

Q_DECLARE_METATYPE(kelvora::pdf::LoadFailure)
