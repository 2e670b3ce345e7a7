#include "pdf/documentviewercontroller.h"

#include "pdf/documentannotation.h"
#include "pdf/documentsession.h"
#include "pdf/engine/pdfdocument.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>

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

PasswordRequest::PasswordRequest(QString fileName, bool wrongPassword, std::function<void(const QString &)> submit,
                                 std::function<void()> cancel, QObject *parent)
    : QObject(parent), m_fileName(std::move(fileName)), m_wrong(wrongPassword), m_submit(std::move(submit)),
      m_cancel(std::move(cancel)) {}

void PasswordRequest::submit(const QString &password) {
    if (m_answered)
        return;
    m_answered = true;
    m_submit(password);
}

void PasswordRequest::cancel() {
    if (m_answered)
        return;
    m_answered = true;
    m_cancel();
}

DocumentViewerController::DocumentViewerController(QObject *parent) : ViewerController(parent) {
    m_markupColors = {{MarkupKind::Highlight, QColor::fromRgba(0xFFFFEB3B)},
                      {MarkupKind::Underline, QColor::fromRgba(0xFF4CAF50)},
                      {MarkupKind::Strikethrough, QColor::fromRgba(0xFFF44336)},
                      {MarkupKind::Squiggly, QColor::fromRgba(0xFF4CAF50)}};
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
    // The list is incomplete from the first moment anyone hears of the document.
    readAnnotations();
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
    noteChangedPage(pageIndex);
    // While the file's own annotations are being read, the merge reads this page again.
    if (!m_annotationsPending)
        syncPage(pageIndex);
    Q_EMIT pageContentChanged(pageIndex + 1);
}

bool DocumentViewerController::rereadPage(int pageIndex, QList<PdfAnnotation> *fresh,
                                          QList<DocumentAnnotation *> *held) const {
    try {
        *fresh = m_document->annotations(pageIndex);
    } catch (const PdfError &error) {
        qCWarning(lcViewer) << "cannot reread annotations:" << error.what();
        return false;
    }
    for (DocumentAnnotation *annotation : std::as_const(m_annotations))
        if (annotation->m_data.pageIndex == pageIndex)
            held->append(annotation);
    return true;
}

void DocumentViewerController::syncPage(int pageIndex) {
    QList<PdfAnnotation> fresh;
    QList<DocumentAnnotation *> held;
    if (!rereadPage(pageIndex, &fresh, &held))
        return;
    // The page's annotations in the engine's order, keeping the objects already held.
    QList<DocumentAnnotation *> page;
    for (const PdfAnnotation &data : std::as_const(fresh)) {
        const auto it = std::find_if(held.begin(), held.end(), [&](DocumentAnnotation *a) { return a->id() == data.id; });
        if (it == held.end()) {
            page.append(new DocumentAnnotation(this, data));
            continue;
        }
        DocumentAnnotation *kept = *it;
        held.erase(it);
        const bool recoloured = kept->m_data.color != data.color;
        kept->m_data = data;
        if (recoloured)
            Q_EMIT kept->colorChanged();
        page.append(kept);
    }
    // What is left was deleted through the other viewer.
    for (DocumentAnnotation *gone : std::as_const(held)) {
        gone->detach();
        m_retired.append(gone);
        if (m_selectedAnnotation == gone) {
            m_selectedAnnotation = nullptr;
            Q_EMIT selectionChanged();
        }
    }
    const auto firstAfter = [&](int index) {
        return std::find_if(m_annotations.begin(), m_annotations.end(),
                            [&](DocumentAnnotation *a) { return a->m_data.pageIndex > index; });
    };
    m_annotations.erase(std::remove_if(m_annotations.begin(), m_annotations.end(),
                                       [&](DocumentAnnotation *a) { return a->m_data.pageIndex == pageIndex; }),
                        m_annotations.end());
    const auto at = firstAfter(pageIndex);
    const qsizetype position = at - m_annotations.begin();
    for (qsizetype i = 0; i < page.size(); ++i)
        m_annotations.insert(position + i, page[i]);
    Q_EMIT annotationsChanged();
}

void DocumentViewerController::readAnnotations() {
    m_annotationsPending = true;
    m_changedPages.clear();
    const quint64 generation = m_loadGeneration;
    auto ticket = std::make_shared<QList<PdfAnnotation>>();
    // Page by page through a weak reference: a document released or replaced meanwhile is
    // freed at once and the read stops.
    QFuture<void> future = QtConcurrent::run([weak = std::weak_ptr<PdfDocument>(m_document), ticket] {
        try {
            for (int i = 0;; ++i) {
                const std::shared_ptr<PdfDocument> document = weak.lock();
                if (!document || i >= document->pageCount())
                    break;
                ticket->append(document->annotationsInBackground(i));
            }
        } catch (const std::exception &error) {
            qCWarning(lcViewer) << "cannot read the annotations:" << error.what();
        }
    });
    auto *watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, ticket, generation] {
        watcher->deleteLater();
        if (generation == m_loadGeneration && m_annotationsPending)
            mergeAnnotations(std::exchange(*ticket, {}));
    });
    watcher->setFuture(future);
}

void DocumentViewerController::readPageSizes() {
    m_sizesPending = true;
    const quint64 generation = m_loadGeneration;
    // Chunk by chunk through a weak reference: a document released or replaced meanwhile is
    // freed at once and the read stops.
    QFuture<int> future = QtConcurrent::run([weak = std::weak_ptr<PdfDocument>(m_document)](QPromise<int> &promise) {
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

void DocumentViewerController::noteChangedPage(int pageIndex) {
    if (m_annotationsPending)
        m_changedPages.insert(pageIndex);
}

void DocumentViewerController::mergeAnnotations(const QList<PdfAnnotation> &read) {
    m_annotationsPending = false;
    // Pages that gained or lost annotations while the read ran may have been read before or
    // after the change: they are read again now. The others can only hold what was read.
    QMap<int, QList<PdfAnnotation>> byPage;
    for (const PdfAnnotation &annotation : read)
        if (!m_changedPages.contains(annotation.pageIndex))
            byPage[annotation.pageIndex].append(annotation);
    for (int pageIndex : std::as_const(m_changedPages)) {
        try {
            byPage[pageIndex] = m_document->annotations(pageIndex);
        } catch (const PdfError &error) {
            qCWarning(lcViewer) << "cannot reread annotations:" << error.what();
        }
    }
    m_changedPages.clear();
    QMap<int, QList<DocumentAnnotation *>> heldByPage;
    for (DocumentAnnotation *annotation : std::as_const(m_annotations))
        heldByPage[annotation->m_data.pageIndex].append(annotation);
    QList<int> pages = byPage.keys() + heldByPage.keys();
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    // In the engine's order, each page keeping the objects it already holds.
    QList<DocumentAnnotation *> merged;
    for (int pageIndex : std::as_const(pages)) {
        QList<DocumentAnnotation *> held = heldByPage.value(pageIndex);
        for (const PdfAnnotation &data : byPage.value(pageIndex)) {
            const auto it = std::find_if(held.begin(), held.end(), [&](DocumentAnnotation *a) { return a->id() == data.id; });
            if (it != held.end()) {
                merged.append(*it);
                held.erase(it);
            } else {
                merged.append(new DocumentAnnotation(this, data));
            }
        }
        merged.append(held);  // anything the read cannot see stays listed
    }
    m_annotations = merged;
    Q_EMIT annotationsChanged();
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
    setTextSelection(0, {}, {});
    if (m_selectedAnnotation) {
        m_selectedAnnotation = nullptr;
        Q_EMIT selectionChanged();
    }
    detachAll();
    if (m_session)
        disconnect(m_session.get(), nullptr, this, nullptr);
    m_session.reset();
    m_annotationsPending = false;
    m_sizesPending = false;
    m_changedPages.clear();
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
    if (m_status != Status::Released)
        report(m_view.setViewportSize(size));
}

void DocumentViewerController::report(ViewState::Change change) {
    if (change.zoom)
        Q_EMIT zoomChanged();
    // The page event comes first: a listener compares the pages its screen recorded.
    if (change.page) {
        Q_EMIT currentPageChanged();
        Q_EMIT pageChanged(m_view.currentPage());
    }
    if (change.moved())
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
    for (DocumentAnnotation *annotation : std::as_const(m_retired))
        annotation->deleteLater();
    m_retired.clear();
    setStatus(Status::Released);
}

QList<ViewerAnnotation *> DocumentViewerController::annotationList() const {
    return QList<ViewerAnnotation *>(m_annotations.begin(), m_annotations.end());
}

bool DocumentViewerController::deleteAnnotation(ViewerAnnotation *annotation) {
    // Only pointers this controller holds are looked at: anything else is left alone.
    const auto it = std::find(m_annotations.begin(), m_annotations.end(), annotation);
    if (it == m_annotations.end() || !m_document)
        return false;
    DocumentAnnotation *held = *it;
    try {
        if (!m_document->deleteAnnotation(held->m_data.pageIndex, held->id()))
            return false;
    } catch (const PdfError &error) {
        qCWarning(lcViewer) << "cannot delete annotation:" << error.what();
        return false;
    }
    m_annotations.erase(it);
    held->detach();
    m_retired.append(held);
    noteChangedPage(held->m_data.pageIndex);
    resyncPage(held->m_data.pageIndex);
    countChange(held->m_data.pageIndex);
    if (m_selectedAnnotation == held) {
        m_selectedAnnotation = nullptr;
        Q_EMIT selectionChanged();
    }
    Q_EMIT pageContentChanged(held->pageNumber());
    return true;
}

DocumentAnnotation *DocumentViewerController::adopt(const PdfAnnotation &data) {
    auto *annotation = new DocumentAnnotation(this, data);
    // After the last one of its page: the engine appends new annotations to the page as well.
    const auto it = std::find_if(m_annotations.begin(), m_annotations.end(),
                                 [&](DocumentAnnotation *a) { return a->m_data.pageIndex > data.pageIndex; });
    m_annotations.insert(it, annotation);
    return annotation;
}

void DocumentViewerController::resyncPage(int pageIndex) {
    // Annotations written directly into /Annots have no object number; the engine names them by
    // position, which a deletion before them shifts. The held ones of the page are still in the
    // engine's order, so they take over its fresh ids one by one.
    QList<PdfAnnotation> fresh;
    QList<DocumentAnnotation *> held;
    if (!rereadPage(pageIndex, &fresh, &held))
        return;
    if (held.size() != fresh.size())
        return;
    for (qsizetype i = 0; i < held.size(); ++i)
        held[i]->m_data.id = fresh[i].id;
}

void DocumentViewerController::detachAll() {
    for (DocumentAnnotation *annotation : std::as_const(m_annotations)) {
        annotation->detach();
        m_retired.append(annotation);
    }
    m_annotations.clear();
}

bool DocumentViewerController::recolorAnnotation(DocumentAnnotation *annotation, const QColor &color) {
    if (!m_document || !m_annotations.contains(annotation))
        return false;
    try {
        if (!m_document->setAnnotationColor(annotation->m_data.pageIndex, annotation->id(), color))
            return false;
    } catch (const PdfError &error) {
        qCWarning(lcViewer) << "cannot recolour annotation:" << error.what();
        return false;
    }
    countChange(annotation->m_data.pageIndex);
    Q_EMIT pageContentChanged(annotation->pageNumber());
    return true;
}

ViewerAnnotation *DocumentViewerController::addTextNote(int page, const TextNote &note) {
    return addNote(page, note, false);
}

DocumentAnnotation *DocumentViewerController::addNote(int page, const TextNote &note, bool alsoInFile) {
    if (!m_document || page < 1 || page > pageCount())
        return nullptr;
    try {
        DocumentAnnotation *annotation = adopt(m_document->addTextNote(page - 1, note));
        noteChangedPage(page - 1);
        countChange(page - 1, alsoInFile);
        Q_EMIT pageContentChanged(page);
        return annotation;
    } catch (const PdfError &error) {
        qCWarning(lcViewer) << "cannot add note:" << error.what();
        return nullptr;
    }
}

void DocumentViewerController::countChange(int pageIndex, bool alsoInFile) {
    if (m_session)
        m_session->notePageChanged(pageIndex, this, alsoInFile);
}

std::optional<PanePagePoint> DocumentViewerController::panePagePoint(QPointF panePoint) const {
    const auto hit = pagePointAt(panePoint);
    return hit ? std::optional(PanePagePoint{hit->page, hit->point}) : std::nullopt;
}

std::optional<QSizeF> DocumentViewerController::pageBoxSize(int page) const {
    if (!m_document || page < 1 || page > pageCount())
        return std::nullopt;
    // The displayed page mapped into the unrotated box's space covers the whole box.
    return m_document->userSpaceTransform(page - 1).mapRect(QRectF(QPointF(), m_document->pageSize(page - 1))).size();
}

quint64 DocumentViewerController::changeCount() const { return m_session ? m_session->changeCount() : 0; }

quint64 DocumentViewerController::savedChangeCount() const { return m_session ? m_session->savedChangeCount() : 0; }

void DocumentViewerController::markSaved(quint64 changeCount) {
    if (m_session)
        m_session->markSaved(changeCount);
}

ViewerAnnotation *DocumentViewerController::addStickyNote(const StickyNote &note) {
    TextNote textNote;
    textNote.rect = note.rect;
    textNote.contents = note.contents;
    textNote.author = note.author;
    textNote.subject = note.subject;
    textNote.modified = note.modified;
    textNote.name = note.name;
    if (note.color.isValid()) {
        const QColor rgb = note.color.toRgb();
        textNote.red = rgb.red(), textNote.green = rgb.green(), textNote.blue = rgb.blue();
    }
    // The file gets the same note: a document that was saved stays saved.
    return addNote(note.page, textNote, true);
}

std::optional<PagePoint> DocumentViewerController::pagePointAt(QPointF panePoint) const {
    if (!m_document)
        return std::nullopt;
    auto hit = pageAt(panePoint);
    if (hit)
        hit->point = m_document->userSpaceTransform(hit->page - 1).map(hit->point);
    return hit;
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

void DocumentViewerController::setTextSelection(int page, const QString &text, const QList<QPolygonF> &quads) {
    QMap<int, QList<QPolygonF>> byPage;
    if (page > 0 && !quads.isEmpty())
        byPage.insert(page, quads);
    setTextSelection(byPage, text);
}

void DocumentViewerController::setTextSelection(const QMap<int, QList<QPolygonF>> &quadsByPage, const QString &text) {
    const bool textChanged = text != m_selectionText;
    const int page = quadsByPage.isEmpty() ? 0 : quadsByPage.firstKey();
    const bool changed = textChanged || page != m_selectionPage || quadsByPage != m_selectionQuads;
    m_selectionPage = page;
    m_selectionText = text;
    m_selectionQuads = quadsByPage;
    if (changed)
        Q_EMIT selectionChanged();
    if (textChanged)
        Q_EMIT textSelectionChanged(text);
}

bool DocumentViewerController::beginTextSelection(QPointF viewportPoint) {
    const auto hit = m_document ? pageAt(viewportPoint) : std::nullopt;
    setTextSelection(0, {}, {});
    m_anchorPage = hit ? hit->page : 0;
    if (!hit)
        return false;
    m_selectionAnchor = hit->point;
    return true;
}

void DocumentViewerController::extendTextSelection(QPointF viewportPoint) {
    if (!m_document || m_anchorPage < 1)
        return;
    const std::optional<ViewState::EdgePoint> target = m_view.nearestPagePoint(viewportPoint);
    if (!target)
        return;
    const PagePoint &to = target->point;
    try {
        if (to.page == m_anchorPage) {
            // Past the page's bottom (or top) the selection runs to its end (or start).
            const TextSelection selection =
                target->edge != 0 ? m_document->selectTextToEdge(m_anchorPage - 1, m_selectionAnchor, target->edge > 0)
                                  : m_document->selectText(m_anchorPage - 1, m_selectionAnchor, to.point);
            setTextSelection(m_anchorPage, selection.text, selection.quads);
            return;
        }
        // Over several pages: from one end to the end of its page, the pages between whole, and
        // from the start of the other end's page; in document order whichever way the drag went.
        const bool forward = to.page > m_anchorPage;
        const PagePoint first = forward ? PagePoint{m_anchorPage, m_selectionAnchor} : to;
        const PagePoint last = forward ? to : PagePoint{m_anchorPage, m_selectionAnchor};
        // The target end is a whole page when the pointer is beyond that page's far side.
        const bool wholeFirst = !forward && target->edge < 0;
        const bool wholeLast = forward && target->edge > 0;
        QMap<int, QList<QPolygonF>> quads;
        QStringList texts;
        for (int page = first.page; page <= last.page; ++page) {
            const bool whole = (page != first.page && page != last.page) || (page == first.page && wholeFirst) ||
                               (page == last.page && wholeLast);
            const TextSelection part = whole               ? m_document->pageText(page - 1)
                                       : page == first.page ? m_document->selectTextToEdge(page - 1, first.point, true)
                                                            : m_document->selectTextToEdge(page - 1, last.point, false);
            if (part.isEmpty())
                continue;
            quads.insert(page, part.quads);
            texts << part.text;
        }
        setTextSelection(quads, texts.join(QLatin1Char('\n')));
    } catch (const PdfError &error) {
        qCWarning(lcViewer) << "cannot select text:" << error.what();
    }
}

bool DocumentViewerController::autoScrollSelection(QPointF viewportPoint) {
    if (!m_document || m_anchorPage < 1)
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
    if (!hit)
        return false;
    try {
        const TextSelection word = m_document->wordAt(hit->page - 1, hit->point);
        if (word.isEmpty())
            return false;
        m_selectionAnchor = hit->point;
        m_anchorPage = hit->page;
        setTextSelection(hit->page, word.text, word.quads);
        return true;
    } catch (const PdfError &error) {
        qCWarning(lcViewer) << "cannot select a word:" << error.what();
        return false;
    }
}

void DocumentViewerController::clearSelection() {
    setTextSelection(0, {}, {});
    if (m_selectedAnnotation) {
        m_selectedAnnotation = nullptr;
        Q_EMIT selectionChanged();
    }
}

QRectF DocumentViewerController::selectionViewportRect() const {
    QRectF result;
    for (auto it = m_selectionQuads.cbegin(); it != m_selectionQuads.cend(); ++it) {
        QRectF bounds;
        for (const QPolygonF &quad : it.value())
            bounds = bounds.united(quad.boundingRect());
        if (!bounds.isEmpty())
            result = result.united(toViewport(it.key(), bounds));
    }
    return result;
}

QRectF DocumentViewerController::selectionEndViewportRect() const {
    if (m_selectionQuads.isEmpty())
        return {};
    QRectF bounds;
    for (const QPolygonF &quad : m_selectionQuads.last())
        bounds = bounds.united(quad.boundingRect());
    return bounds.isEmpty() ? QRectF() : toViewport(m_selectionQuads.lastKey(), bounds);
}

void DocumentViewerController::copySelection() const {
    if (!m_selectionText.isEmpty())
        QGuiApplication::clipboard()->setText(m_selectionText);
}

ViewerAnnotation *DocumentViewerController::markupSelection(MarkupKind kind) {
    if (!m_document || m_selectionText.isEmpty() || m_selectionQuads.isEmpty())
        return nullptr;
    // One annotation on each page the selection covers.
    ViewerAnnotation *first = nullptr;
    const QMap<int, QList<QPolygonF>> selection = m_selectionQuads;  // listeners of each addition may clear it
    for (auto it = selection.cbegin(); it != selection.cend(); ++it) {
        ViewerAnnotation *annotation = addMarkupQuads(it.key(), it.value(), kind, markupDefaultColor(kind));
        if (!first)
            first = annotation;
    }
    if (first)
        setTextSelection(0, {}, {});
    return first;
}

ViewerAnnotation *DocumentViewerController::addMarkupQuads(int page, const QList<QPolygonF> &quads, MarkupKind kind,
                                                           const QColor &color) {
    static const QMap<MarkupKind, TextMarkup> kinds{{MarkupKind::Highlight, TextMarkup::Highlight},
                                                    {MarkupKind::Underline, TextMarkup::Underline},
                                                    {MarkupKind::Strikethrough, TextMarkup::StrikeOut},
                                                    {MarkupKind::Squiggly, TextMarkup::Squiggly}};
    DocumentAnnotation *annotation = nullptr;
    try {
        annotation = adopt(m_document->addMarkup(page - 1, kinds.value(kind), quads, color));
        noteChangedPage(page - 1);
    } catch (const PdfError &error) {
        qCWarning(lcViewer) << "cannot add markup:" << error.what();
        return nullptr;
    }
    countChange(page - 1);
    Q_EMIT pageContentChanged(page);
    Q_EMIT annotationAdded(annotation);
    return annotation;
}

DocumentAnnotation *DocumentViewerController::annotationAt(QPointF viewportPoint) const {
    const auto hit = m_document ? pageAt(viewportPoint) : std::nullopt;
    if (!hit)
        return nullptr;
    // The last one drawn is on top.
    for (auto it = m_annotations.rbegin(); it != m_annotations.rend(); ++it) {
        DocumentAnnotation *annotation = *it;
        if (annotation->pageNumber() != hit->page)
            continue;
        const QList<QPolygonF> quads = annotation->quads();
        if (quads.isEmpty() ? annotation->rect().contains(hit->point)
                            : std::any_of(quads.begin(), quads.end(), [&](const QPolygonF &quad) {
                                  return quad.containsPoint(hit->point, Qt::OddEvenFill);
                              }))
            return annotation;
    }
    return nullptr;
}

void DocumentViewerController::selectAnnotation(ViewerAnnotation *annotation) {
    auto *held = qobject_cast<DocumentAnnotation *>(annotation);
    if (!held || !m_annotations.contains(held))
        return;
    setTextSelection(0, {}, {});
    if (m_selectedAnnotation != held) {
        m_selectedAnnotation = held;
        Q_EMIT selectionChanged();
    }
    Q_EMIT annotationSelected(held);
}

QColor DocumentViewerController::markupDefaultColor(MarkupKind kind) const { return m_markupColors.value(kind); }

void DocumentViewerController::setMarkupDefaultColor(MarkupKind kind, const QColor &color) {
    if (m_status != Status::Released && color.isValid())
        m_markupColors[kind] = color;
}

QFuture<QByteArray> DocumentViewerController::exportDocument() {
    if (!m_document)
        return failedExport("no document is loaded");
    auto promise = std::make_shared<QPromise<QByteArray>>();
    QFuture<QByteArray> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, document = m_document] {
        try {
            promise->addResult(document->save());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

}  // namespace kelvora::pdf
