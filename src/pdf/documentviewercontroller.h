#pragma once

#include "pdf/paneselection.h"
#include "pdf/passwordrequest.h"
#include "pdf/textsearch.h"
#include "pdf/viewercontroller.h"
#include "pdf/viewstate.h"

#include <QMap>
#include <QPointF>
#include <QPolygonF>
#include <QSizeF>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace kelvora::pdf {

class AnnotationSet;
class DocumentAnnotation;
class DocumentSession;
class PdfDocument;

// One viewer pane: opens the document (off the UI thread, asking for a password when needed) and
// coordinates its parts, reporting their changes as signals and through ViewerController: the
// view (ViewState), the selection (PaneSelection), the annotations (AnnotationSet) and the text
// search. Works without a window; the DocumentViewer item draws it and feeds it input.
// All methods run on the UI thread.
class DocumentViewerController : public ViewerController {
    Q_OBJECT
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(int pageCount READ pageCount NOTIFY statusChanged)
    Q_PROPERTY(int currentPage READ currentPage NOTIFY currentPageChanged)
    Q_PROPERTY(double zoom READ zoom WRITE setZoom NOTIFY zoomChanged)
    Q_PROPERTY(QString path READ path NOTIFY statusChanged)
    // Finding text in the shown document; its matches are drawn, and the view follows its current one.
    Q_PROPERTY(kelvora::pdf::TextSearch *search READ search CONSTANT)

public:
    enum class Status { Empty, Loading, Ready, Failed, Released };
    Q_ENUM(Status)

    explicit DocumentViewerController(QObject *parent = nullptr);
    ~DocumentViewerController() override;

    // Opens the file off the UI thread; ends in documentLoaded or loadFailed. Asking again for
    // the file that is shown or loading changes nothing.
    Q_INVOKABLE void load(const QString &path);

    Status status() const { return m_status; }
    QString path() const { return m_path; }
    int pageCount() const { return m_view.pageCount(); }
    int currentPage() const { return m_view.currentPage(); }
    std::shared_ptr<PdfDocument> document() const override { return m_document; }
    TextSearch *search() const { return m_search; }
    // True while the sizes of the pages after the first few are read in the background; until
    // then each unread page is laid out at the size of its nearest read neighbour.
    bool pageSizesPending() const { return m_sizesPending; }
    // Scrolls as little as needed, and at least so far, that the current search match is in view.
    void revealSearchMatch();

    // Layout, in logical pixels.
    void setViewportSize(QSizeF size);
    QSizeF viewportSize() const override { return m_view.viewportSize(); }
    const PageLayout &layout() const { return m_view.layout(); }
    QRectF pageRect(int page) const override { return m_view.pageRect(page); }  // 1-based
    double pageScale() const override { return m_view.layout().scale(); }
    QSizeF contentSize() const override { return m_view.layout().contentSize(); }
    QPointF maxScrollOffset() const { return m_view.maxScrollOffset(); }
    // Maps a point of the viewport to the page under it; empty when it is on no page.
    std::optional<DisplayedPagePoint> pageAt(QPointF viewportPoint) const { return m_view.pageAt(viewportPoint); }

    void scrollBy(QPointF delta) { scrollToOffset(scrollOffset() + delta); }
    // Changes the zoom keeping the document point under `viewportPoint` where it is.
    void zoomAt(double zoom, QPointF viewportPoint);

    // Adds a note to the shown document, not to its file: an unsaved change, as markup is.
    // Returns the new annotation; null when there is no document or the engine failed.
    ViewerAnnotation *addUnsavedNote(int page, const Note &note);

    // Text selection from the point of the press to the point given, over as many pages as lie
    // between (a point off the pages counts for the nearest one). Points are viewport points;
    // textSelectionChanged reports every change of the selected text.
    bool beginTextSelection(QPointF viewportPoint);  // false when not over a page
    void extendTextSelection(QPointF viewportPoint);
    // While a drag is outside the pane above or below, one step of scrolling that way and of
    // extending the selection; false when there is nothing to scroll.
    bool autoScrollSelection(QPointF viewportPoint);
    static constexpr double kMaxAutoScrollStep = 60;  // logical pixels per step
    bool selectWordAt(QPointF viewportPoint);  // false when there is no word there
    Q_INVOKABLE void clearSelection();  // the text selection and the selected annotation
    QString selectedText() const { return m_selection.text(); }
    int selectionPage() const { return m_selection.firstPage(); }  // first page (1-based); 0 without a selection
    // Page points, displayed: on the first page, and on each page by page number.
    QList<QPolygonF> selectionQuads() const { return m_selection.quadsByPage().value(selectionPage()); }
    QMap<int, QList<QPolygonF>> selectionQuadsByPage() const { return m_selection.quadsByPage(); }
    // The selection's bounds in viewport points; empty without a selection.
    QRectF selectionViewportRect() const;
    // The same for the selection's part on its last page, where a drag downwards ended.
    QRectF selectionEndViewportRect() const;
    Q_INVOKABLE void copySelection() const;
    // Marks up the selection in the kind's default colour and clears the selection; reports
    // annotationAdded. Null when nothing is selected or the engine failed.
    ViewerAnnotation *markupSelection(MarkupKind kind) override;

    // Annotations: the topmost held one under a viewport point, and the selected one.
    DocumentAnnotation *annotationAt(QPointF viewportPoint) const;
    void selectAnnotation(ViewerAnnotation *annotation);  // reports annotationSelected
    ViewerAnnotation *selectedAnnotation() const { return m_selection.annotation(); }
    // A page rectangle (page points, displayed) in viewport points.
    QRectF toViewport(int page, const QRectF &pageRect) const { return m_view.toViewport(page, pageRect); }

    // ViewerController
    int addChangeListener(ChangeListener listener) override;
    void removeChangeListener(int id) override;
    void goToPage(int page) override;
    void showNextPage() override;
    void showPreviousPage() override;
    double zoom() const override { return m_view.zoom(); }
    void setZoom(double zoom) override;
    QPointF scrollOffset() const override { return m_view.scrollOffset(); }
    void scrollToOffset(QPointF offset) override;
    void release() override;
    QList<ViewerAnnotation *> annotationList() const override;
    bool deleteAnnotation(ViewerAnnotation *annotation) override;
    bool annotationsPending() const override;
    QColor markupDefaultColor(MarkupKind kind) const override;
    void setMarkupDefaultColor(MarkupKind kind, const QColor &color) override;
    QFuture<QByteArray> exportDocument() override;
    std::optional<UserSpacePagePoint> userSpacePointAt(QPointF panePoint) const override;
    std::optional<QSizeF> pageBoxSize(int page) const override;
    QFuture<PageNote> addNote(const NoteRequest &request) override;
    SaveSteps save(const SaveOptions &options = {}) override;
    // Counted for the document, which another viewer of the same file shares.
    quint64 changeCount() const override;
    quint64 savedChangeCount() const override;
    void updateDifferenceMarks(const PageMarks &pages) override;
    void clearDifferenceMarks() override;
    // The marks over one page, looked up by the page.
    QList<DifferenceMark> differenceMarks(int page) const { return m_marks.value(page); }
    void showPageRect(int page, const DisplayedRect &rect) override;
    std::optional<ViewPosition> viewPosition() const override;
    void scrollToViewPosition(const ViewPosition &position) override;
    ViewerAnnotation *addTextMarkup(int page, const QList<DisplayedRect> &rects, MarkupKind kind, const QColor &color) override;
    QList<TextMarkup> textMarkups() const override;

Q_SIGNALS:
    void statusChanged();
    void zoomChanged();
    void currentPageChanged();
    // The document was replaced or dropped: cached images are stale.
    void documentChanged();
    // The annotations of a page (1-based) changed: its images are stale.
    void pageContentChanged(int page);
    // The text selection's quads or the selected annotation changed.
    void selectionChanged();
    // The search's matches or its current match changed: the highlights are redrawn.
    void searchChanged();
    // The file needs a password: the view asks for it and answers the request.
    void passwordRequested(kelvora::pdf::PasswordRequest *request);
    void differenceMarksChanged();

private:
    void finishLoad();
    // Another viewer of the same document changed a page's annotations: list and draw them anew.
    void onSharedPageChanged(int pageIndex);
    // Records a change of a page's annotations made here; `alsoInFile`: the file gets it too.
    void countChange(int pageIndex, bool alsoInFile = false);
    DocumentAnnotation *insertNote(int page, const Note &note, bool alsoInFile);
    void startLoad(const QString &path, const QByteArray &password);
    void askForPassword(bool wrong);
    void dropPasswordRequests();
    // Reads the page sizes that opening left out, chunk by chunk, laying out anew after each.
    void readPageSizes();
    void applyPageSizes();
    // The sizes to lay out with: read ones as they are, unread ones their nearest read page's.
    QList<QSizeF> layoutPageSizes() const;
    void setStatus(Status status);
    void resetDocument();
    // Reports a step of the view: zoomChanged, pageChanged, the listeners and viewChanged as needed.
    void report(ViewState::Change change, bool notify = true);
    void notifyListeners();
    // Reports a step of the selection: selectionChanged, textSelectionChanged as needed.
    void report(PaneSelection::Change change);
    // Adds text markup over quads (page points, displayed), marking `text`, and reports it; null
    // when it failed.
    ViewerAnnotation *addMarkupQuads(int page, const QList<QPolygonF> &quads, MarkupKind kind, const QColor &color,
                                     const QString &text = {});

    Status m_status = Status::Empty;
    QString m_path;
    quint64 m_loadGeneration = 0;
    std::shared_ptr<DocumentSession> m_session;  // the open file, maybe shared with another viewer
    std::shared_ptr<PdfDocument> m_document;
    ViewState m_view;
    std::map<int, ChangeListener> m_listeners;
    int m_nextListenerId = 0;
    QMap<MarkupKind, QColor> m_markupColors;

    AnnotationSet *m_annotations = nullptr;
    bool m_sizesPending = false;
    PaneSelection m_selection;
    PageMarks m_marks;
    TextSearch *m_search = nullptr;
};

}  // namespace kelvora::pdf
