#include "pdf/documentviewercontroller.h"

#include "pdf/annotationset.h"
#include "pdf/documentannotation.h"
#include "pdf/documentfile.h"
#include "pdf/documentsession.h"
#include "pdf/engine/pdfdocument.h"
#include "pdf/palette.h"
#include "platform/futures.h"
#include "platform/threadpriority.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>

#include <QPromise>
#include <QThreadPool>
#include <QFutureWatcher>
#include <QtConcurrent>

#include <algorithm>

namespace kelvora::pdf {
namespace {

Q_LOGGING_CATEGORY(lcViewer, "kelvora.pdf.viewer")

LoadFailure loadFailure(PdfError::Kind kind) {
    switch (kind) {
    case PdfError::Kind::FileNotFound: return LoadFailure::FileNotFound;
    case PdfError::Kind::FileUnreadable: return LoadFailure::FileUnreadable;
    case PdfError::Kind::NotPdf: return LoadFailure::NotPdf;
    case PdfError::Kind::Damaged: return LoadFailure::Damaged;
    case PdfError::Kind::PasswordProtected:
    case PdfError::Kind::WrongPassword: return LoadFailure::PasswordProtected;
    case PdfError::Kind::Other: break;
    }
    return LoadFailure::Other;
}

QFuture<QByteArray> failedExport(const char *reason) {
    QPromise<QByteArray> promise;
    QFuture<QByteArray> future = promise.future();
    promise.start();
    promise.setException(std::make_exception_ptr(PdfError(PdfError::Kind::Other, reason)));
    promise.finish();
    return future;
}

}  // namespace

DocumentViewerController::DocumentViewerController(QObject *parent) : ViewerController(parent) {
    for (const MarkupKind kind : {MarkupKind::Highlight, MarkupKind::Underline, MarkupKind::Strikethrough, MarkupKind::Squiggly})
        m_markupColors[kind] = pdf::markupDefaultColor(kind);  // the palette's, not the member
    m_annotations = new AnnotationSet(this);
    connect(m_annotations, &AnnotationSet::listChanged, this, &ViewerController::annotationsChanged);
    connect(m_annotations, &AnnotationSet::recoloured, this, [this](int pageIndex) {
        countChange(pageIndex);
        Q_EMIT pageContentChanged(pageIndex + 1);
    });
    connect(m_annotations, &AnnotationSet::retired, this, [this](DocumentAnnotation *annotation) {
        if (m_selection.annotation() == annotation)
            report(m_selection.setAnnotation(nullptr));
    });
    m_search = new TextSearch(this);
    m_search->setStartPageSource([this] { return std::max(1, m_view.currentPage()); });
    connect(m_search, &TextSearch::matchesChanged, this, &DocumentViewerController::searchChanged);
    connect(m_search, &TextSearch::currentChanged, this, &DocumentViewerController::searchChanged);
    connect(m_search, &TextSearch::moved, this, &DocumentViewerController::revealSearchMatch);
}

DocumentViewerController::~DocumentViewerController() = default;

void DocumentViewerController::load(const QString &path) {
    if (m_status == Status::Released)
        return;
    if (path == m_path && (m_status == Status::Loading || m_status == Status::Ready))
        return;
    startLoad(path, {});
}

void DocumentViewerController::startLoad(const QString &path, const QByteArray &password) {
    resetDocument();
    m_path = path;
    const quint64 generation = ++m_loadGeneration;
    setStatus(Status::Loading);
    // The session reads the file off the UI thread, or is the one another viewer of the same file
    // holds already. Its report comes on the UI thread, always after load() has returned; the
    // generation check drops loads that a later load() or release() superseded.
    m_session = DocumentSession::open(path, password);
    auto finish = [this, generation] {
        if (generation == m_loadGeneration)
            finishLoad();
    };
    if (m_session->isFinished())
        QMetaObject::invokeMethod(this, finish, Qt::QueuedConnection);
    else
        connect(m_session.get(), &DocumentSession::finished, this, finish);
}

void DocumentViewerController::finishLoad() {
    if (!m_session->document()) {
        const QString error = m_session->errorText();
        const PdfError::Kind kind = m_session->errorKind();
        const LoadFailure reason = loadFailure(kind);
        m_session.reset();
        if (kind == PdfError::Kind::PasswordProtected || kind == PdfError::Kind::WrongPassword) {
            askForPassword(kind == PdfError::Kind::WrongPassword);
            return;
        }
        dropPasswordRequests();
        setStatus(Status::Failed);
        Q_EMIT loadFailed(error, reason);
        return;
    }
    dropPasswordRequests();
    // Changes made through another viewer of the same document show here too.
    connect(m_session.get(), &DocumentSession::pageAnnotationsChanged, this,
            [this](int pageIndex, QObject *origin) {
                if (origin != this)
                    onSharedPageChanged(pageIndex);
            });
    m_document = m_session->document();
    m_search->setDocument(m_document);
    m_view.showPages(layoutPageSizes());
    // The list is incomplete from the first moment anyone hears of the document. The file's own
    // annotations are read after documentLoaded, so that a long document shows its first page
    // without waiting for every page's annotation list.
    m_annotations->setDocument(m_document);
    m_annotations->readInBackground();
    readPageSizes();
    setStatus(Status::Ready);
    Q_EMIT currentPageChanged();
    Q_EMIT documentChanged();
    Q_EMIT documentLoaded(m_view.pageCount());
    Q_EMIT viewChanged();
}

void DocumentViewerController::onSharedPageChanged(int pageIndex) {
    if (!m_document)
        return;
    m_annotations->pageChangedElsewhere(pageIndex);
    Q_EMIT pageContentChanged(pageIndex + 1);
}

void DocumentViewerController::readPageSizes() {
    m_sizesPending = true;
    const quint64 generation = m_loadGeneration;
    // Chunk by chunk through a weak reference: a document released or replaced meanwhile is
    // freed at once and the read stops.
    QFuture<int> future = QtConcurrent::run(&backgroundReadPool(), [weak = std::weak_ptr<PdfDocument>(m_document)](QPromise<int> &promise) {
        lowerCurrentThreadPriority(kBackgroundReadNiceness);
        constexpr int kChunk = 256;
        for (int from = 0; !promise.isCanceled(); from += kChunk) {
            const std::shared_ptr<PdfDocument> document = weak.lock();
            if (!document || from >= document->pageCount())
                break;
            try {
                const int unread = document->readPageSizes(from, kChunk);
                promise.addResult(from + kChunk);
                if (unread == 0)
                    break;
            } catch (const std::exception &error) {
                qCWarning(lcViewer) << "cannot read the page sizes:" << error.what();
                break;
            }
        }
    });
    auto *watcher = new QFutureWatcher<int>(this);
    connect(watcher, &QFutureWatcherBase::resultsReadyAt, this, [this, generation] {
        if (generation == m_loadGeneration)
            applyPageSizes();
    });
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_loadGeneration)
            return;
        m_sizesPending = false;
        applyPageSizes();
    });
    watcher->setFuture(future);
}

QList<QSizeF> DocumentViewerController::layoutPageSizes() const {
    // What is read now; the background read may add pages while this runs.
    QList<std::optional<QSizeF>> read(m_document->pageCount());
    for (int i = 0; i < read.size(); ++i)
        if (m_document->isPageSizeKnown(i))
            read[i] = m_document->pageSize(i);
    // Opening reads at least one page, so every page gets a size.
    return layoutSizes(read);
}

void DocumentViewerController::applyPageSizes() {
    if (m_document)
        report(m_view.correctPageSizes(layoutPageSizes()));
}

void DocumentViewerController::dropPasswordRequests() {
    // Kept until the load ends, not dropped when the next one is made: the dialog that showed an
    // earlier request may still hold it.
    for (PasswordRequest *request : findChildren<PasswordRequest *>(Qt::FindDirectChildrenOnly))
        request->deleteLater();
}

void DocumentViewerController::askForPassword(bool wrong) {
    // Still loading until the user answers. The password goes to the engine and nowhere else.
    const QPointer<DocumentViewerController> self(this);
    const QString path = m_path;
    auto *request = new PasswordRequest(
        QFileInfo(path).fileName(), wrong,
        [self, path](const QString &password) {
            if (self && self->m_path == path && self->m_status == Status::Loading)
                self->startLoad(path, password.toUtf8());
        },
        [self, path] {
            if (!self || self->m_path != path || self->m_status != Status::Loading)
                return;
            self->dropPasswordRequests();
            self->setStatus(Status::Failed);
            Q_EMIT self->loadFailed(PdfError::shortText(PdfError::Kind::PasswordProtected), LoadFailure::PasswordProtected);
        },
        this);
    Q_EMIT passwordRequested(request);
}

void DocumentViewerController::setStatus(Status status) {
    if (m_status == status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

void DocumentViewerController::resetDocument() {
    const bool hadDocument = m_document != nullptr;
    report(m_selection.clearText());
    report(m_selection.setAnnotation(nullptr));
    m_annotations->setDocument(nullptr);
    if (m_session)
        disconnect(m_session.get(), nullptr, this, nullptr);
    m_session.reset();
    m_sizesPending = false;
    m_search->setDocument(nullptr);
    m_document.reset();
    m_view.clearPages();
    if (hadDocument) {
        Q_EMIT currentPageChanged();
        Q_EMIT documentChanged();
        Q_EMIT viewChanged();
    }
}

void DocumentViewerController::setViewportSize(QSizeF size) {
    // The pane shows what it showed, scaled: no scroll, page or zoom step, so the change listeners
    // hear nothing. The two panes of a comparison are resized one after the other, and a copy
    // from the first to the second would land in the second's old width.
    if (m_status != Status::Released)
        report(m_view.setViewportSize(size), /*notify=*/false);
}

void DocumentViewerController::report(ViewState::Change change, bool notify) {
    if (change.zoom)
        Q_EMIT zoomChanged();
    // The page event comes first: a listener compares the pages its screen recorded.
    if (change.page) {
        Q_EMIT currentPageChanged();
        Q_EMIT pageChanged(m_view.currentPage());
    }
    if (change.moved() && notify)
        notifyListeners();
    if (change.any())
        Q_EMIT viewChanged();
}

void DocumentViewerController::notifyListeners() {
    const auto listeners = m_listeners;  // a listener may add or remove listeners
    for (const auto &[id, listener] : listeners)
        if (m_listeners.count(id))
            listener();
}

int DocumentViewerController::addChangeListener(ChangeListener listener) {
    if (m_status == Status::Released || !listener)
        return 0;
    const int id = ++m_nextListenerId;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void DocumentViewerController::removeChangeListener(int id) { m_listeners.erase(id); }

void DocumentViewerController::goToPage(int page) {
    if (m_document)
        report(m_view.goToPage(page));
}

void DocumentViewerController::showNextPage() {
    if (m_document && currentPage() < pageCount())
        goToPage(currentPage() + 1);
}

void DocumentViewerController::showPreviousPage() {
    if (m_document && currentPage() > 1)
        goToPage(currentPage() - 1);
}

void DocumentViewerController::setZoom(double zoom) {
    if (m_status != Status::Released)
        report(m_view.setZoom(zoom));
}

void DocumentViewerController::zoomAt(double zoom, QPointF viewportPoint) {
    if (m_status != Status::Released)
        report(m_view.zoomAt(zoom, viewportPoint));
}

void DocumentViewerController::scrollToOffset(QPointF offset) {
    if (m_status != Status::Released)
        report(m_view.scrollTo(offset));
}

void DocumentViewerController::release() {
    if (m_status == Status::Released)
        return;
    ++m_loadGeneration;  // a load in flight is dropped
    m_listeners.clear();
    resetDocument();
    m_path.clear();
    // Screens may have kept pointers until now; after release() they must not use them.
    m_annotations->releaseRetired();
    setStatus(Status::Released);
}

QList<ViewerAnnotation *> DocumentViewerController::annotationList() const {
    const QList<DocumentAnnotation *> &held = m_annotations->list();
    return QList<ViewerAnnotation *>(held.begin(), held.end());
}

bool DocumentViewerController::annotationsPending() const { return m_annotations->isReading(); }

bool DocumentViewerController::deleteAnnotation(ViewerAnnotation *annotation) {
    // Only pointers this viewer holds are looked at: anything else is left alone.
    if (!m_document || !m_annotations->contains(annotation))
        return false;
    const int page = annotation->pageNumber();
    if (!m_annotations->remove(annotation))
        return false;
    countChange(page - 1);
    Q_EMIT pageContentChanged(page);
    return true;
}

ViewerAnnotation *DocumentViewerController::addUnsavedNote(int page, const Note &note) {
    return insertNote(page, note, false);
}

DocumentAnnotation *DocumentViewerController::insertNote(int page, const Note &note, bool alsoInFile) {
    if (!m_document || page < 1 || page > pageCount())
        return nullptr;
    DocumentAnnotation *annotation = m_annotations->addNote(page - 1, note);
    if (!annotation)
        return nullptr;
    countChange(page - 1, alsoInFile);
    Q_EMIT pageContentChanged(page);
    return annotation;
}

void DocumentViewerController::countChange(int pageIndex, bool alsoInFile) {
    if (m_session)
        m_session->notePageChanged(pageIndex, this, alsoInFile);
}

std::optional<UserSpacePagePoint> DocumentViewerController::userSpacePointAt(QPointF panePoint) const {
    if (!m_document)
        return std::nullopt;
    const auto hit = pageAt(panePoint);
    if (!hit)
        return std::nullopt;
    return UserSpacePagePoint{hit->page, m_document->toUserSpace(hit->page - 1, hit->point)};
}

std::optional<QSizeF> DocumentViewerController::pageBoxSize(int page) const {
    if (!m_document || page < 1 || page > pageCount())
        return std::nullopt;
    return m_document->pageBoxSize(page - 1);
}

quint64 DocumentViewerController::changeCount() const { return m_session ? m_session->changeCount() : 0; }

quint64 DocumentViewerController::savedChangeCount() const { return m_session ? m_session->savedChangeCount() : 0; }

QFuture<PageNote> DocumentViewerController::addNote(const NoteRequest &request) {
    if (!m_session || !m_document)
        return QtFuture::makeExceptionalFuture<PageNote>(
            std::make_exception_ptr(PdfError(PdfError::Kind::Other, "no document is loaded")));
    NoteRequest placed = request;
    // The document gets the note first, placed on its own copy of the page: a save asked for
    // while the file is being written then holds the note too, whichever write comes last. The
    // file gets the same note, so a document that was saved stays saved.
    QPointer<DocumentAnnotation> early;
    if (const auto box = pageBoxSize(request.page)) {
        if ((placed.rect = request.rect ? request.rect : noteRectangle(*box, request.point))) {
            Note note = request.note;
            note.rect = *placed.rect;
            early = insertNote(request.page, note, true);
        }
    }
    auto result = std::make_shared<QPromise<PageNote>>();
    result->start();
    whenFinished<PageNote>(this, m_session->writeNote(placed), [this, early, result](QFuture<PageNote> written) {
        try {
            const PageNote note = written.result();
            // Placed by the file alone: the pane shows it now.
            if (!early)
                insertNote(note.page, note, true);
            result->addResult(note);
        } catch (...) {
            // The file did not take the note: neither does the document, which is as saved as
            // it was before.
            if (early && m_annotations->contains(early)) {
                const int page = early->pageNumber();
                if (m_annotations->remove(early)) {
                    countChange(page - 1, true);
                    Q_EMIT pageContentChanged(page);
                }
            }
            result->setException(std::current_exception());
        }
        result->finish();
    });
    return result->future();
}

void DocumentViewerController::revealSearchMatch() {
    const std::optional<SearchMatch> match = m_search->currentMatch();
    if (!match || !m_search->follows())
        return;
    QRectF bounds;
    for (const QPolygonF &quad : match->quads)
        bounds = bounds.united(quad.boundingRect());
    report(m_view.reveal(match->page, bounds));
}

void DocumentViewerController::report(PaneSelection::Change change) {
    if (change.shown)
        Q_EMIT selectionChanged();
    if (change.text)
        Q_EMIT textSelectionChanged(m_selection.text());
}

bool DocumentViewerController::beginTextSelection(QPointF viewportPoint) {
    const auto hit = m_document ? pageAt(viewportPoint) : std::nullopt;
    report(m_selection.begin(hit));
    return hit.has_value();
}

void DocumentViewerController::extendTextSelection(QPointF viewportPoint) {
    if (!m_document || !m_selection.isAnchored())
        return;
    if (const std::optional<ViewState::EdgePoint> target = m_view.nearestPagePoint(viewportPoint))
        report(m_selection.extendTo(*m_document, target->point, target->edge));
}

bool DocumentViewerController::autoScrollSelection(QPointF viewportPoint) {
    if (!m_document || !m_selection.isAnchored())
        return false;
    // Past the top or bottom edge the view runs on, faster the further out the pointer is.
    double dy = 0;
    if (viewportPoint.y() < 0)
        dy = std::max(-kMaxAutoScrollStep, viewportPoint.y() / 2 - 4);
    else if (viewportPoint.y() > viewportSize().height())
        dy = std::min(kMaxAutoScrollStep, (viewportPoint.y() - viewportSize().height()) / 2 + 4);
    if (dy == 0)
        return false;
    const QPointF before = scrollOffset();
    scrollToOffset(before + QPointF(0, dy));
    extendTextSelection(viewportPoint);
    return scrollOffset() != before;
}

bool DocumentViewerController::selectWordAt(QPointF viewportPoint) {
    const auto hit = m_document ? pageAt(viewportPoint) : std::nullopt;
    const std::optional<PaneSelection::Change> change = hit ? m_selection.selectWord(*m_document, *hit) : std::nullopt;
    if (change)
        report(*change);
    return change.has_value();
}

void DocumentViewerController::clearSelection() {
    report(m_selection.clearText());
    report(m_selection.setAnnotation(nullptr));
}

QRectF DocumentViewerController::selectionViewportRect() const {
    QRectF result;
    const QMap<int, QRectF> bounds = m_selection.boundsByPage();
    for (auto it = bounds.cbegin(); it != bounds.cend(); ++it)
        if (!it.value().isEmpty())
            result = result.united(toViewport(it.key(), it.value()));
    return result;
}

QRectF DocumentViewerController::selectionEndViewportRect() const {
    const QMap<int, QRectF> bounds = m_selection.boundsByPage();
    if (bounds.isEmpty() || bounds.last().isEmpty())
        return {};
    return toViewport(bounds.lastKey(), bounds.last());
}

void DocumentViewerController::copySelection() const {
    if (!m_selection.text().isEmpty())
        QGuiApplication::clipboard()->setText(m_selection.text());
}

ViewerAnnotation *DocumentViewerController::markupSelection(MarkupKind kind) {
    if (!m_document || m_selection.text().isEmpty() || m_selection.quadsByPage().isEmpty())
        return nullptr;
    // One annotation on each page the selection covers, each with the text it marks there.
    ViewerAnnotation *first = nullptr;
    const QMap<int, QList<QPolygonF>> selection = m_selection.quadsByPage();  // listeners of each addition may clear it
    const QMap<int, QString> texts = m_selection.textsByPage();
    for (auto it = selection.cbegin(); it != selection.cend(); ++it) {
        ViewerAnnotation *annotation =
            addMarkupQuads(it.key(), it.value(), kind, markupDefaultColor(kind), texts.value(it.key()));
        if (!first)
            first = annotation;
    }
    if (first)
        report(m_selection.clearText());
    return first;
}

ViewerAnnotation *DocumentViewerController::addMarkupQuads(int page, const QList<QPolygonF> &quads, MarkupKind kind,
                                                           const QColor &color, const QString &text) {
    DocumentAnnotation *annotation = m_annotations->addMarkup(page - 1, kind, quads, color, text);
    if (!annotation)
        return nullptr;
    countChange(page - 1);
    Q_EMIT pageContentChanged(page);
    Q_EMIT annotationAdded(annotation);
    return annotation;
}

DocumentAnnotation *DocumentViewerController::annotationAt(QPointF viewportPoint) const {
    const auto hit = m_document ? pageAt(viewportPoint) : std::nullopt;
    return hit ? m_annotations->at(hit->page, hit->point) : nullptr;
}

void DocumentViewerController::selectAnnotation(ViewerAnnotation *annotation) {
    auto *held = qobject_cast<DocumentAnnotation *>(annotation);
    if (!held || !m_annotations->contains(held))
        return;
    report(m_selection.clearText());
    report(m_selection.setAnnotation(held));
    Q_EMIT annotationSelected(held);
}

QColor DocumentViewerController::markupDefaultColor(MarkupKind kind) const { return m_markupColors.value(kind); }

void DocumentViewerController::setMarkupDefaultColor(MarkupKind kind, const QColor &color) {
    if (m_status != Status::Released && color.isValid())
        m_markupColors[kind] = color;
}

QFuture<QByteArray> DocumentViewerController::exportDocument() {
    if (!m_session || !m_document)
        return failedExport("no document is loaded");
    return m_session->exportDocument();
}

SaveSteps DocumentViewerController::save(const SaveOptions &options) {
    if (!m_session || !m_document) {
        const QFuture<void> none(failedExport("no document is loaded"));
        return {none, none};
    }
    return m_session->save(options);
}

}  // namespace kelvora::pdf
