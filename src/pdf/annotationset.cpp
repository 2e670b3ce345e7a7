/*
 * Keeps a list of annotation objects in step with a document that is edited here, changed by
 * another viewer and read in the background. Edits go to the document first and reach the list
 * only when that succeeded. m_held stays sorted by page index, which adopt() and syncPage() rely
 * on to find the place for an insertion. Pages that change during a read are noted, and
 * mergeRead() reads them again; without a read, syncPage() relists a page changed elsewhere at
 * once. Objects that leave the list wait in m_retired for releaseRetired().
 */
#include "pdf/annotationset.h"

#include "pdf/documentannotation.h"
#include "platform/threadpriority.h"

#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QMap>
#include <QtConcurrent>

#include <algorithm>

namespace kelvora::pdf {
namespace {

Q_LOGGING_CATEGORY(lcAnnotations, "kelvora.pdf.viewer")

}  // namespace

AnnotationSet::AnnotationSet(QObject *parent) : QObject(parent) {}

AnnotationSet::~AnnotationSet() = default;

// Emits neither retired() nor listChanged(), so whoever swaps the document has to refresh what it
// shows.
void AnnotationSet::setDocument(std::shared_ptr<PdfDocument> document) {
    for (DocumentAnnotation *annotation : std::as_const(m_held)) {
        annotation->detach();
        m_retired.append(annotation);
    }
    m_held.clear();
    m_reading = false;
    m_changedPages.clear();
    // The finished handler of a running read compares this number with the one it captured, so the
    // former document's annotations are never merged into the new one.
    ++m_generation;
    m_document = std::move(document);
}

// Compares addresses without dereferencing the argument, so a pointer to an object already freed
// may be asked about.
bool AnnotationSet::contains(const ViewerAnnotation *annotation) const {
    return std::find(m_held.begin(), m_held.end(), annotation) != m_held.end();
}

DocumentAnnotation *AnnotationSet::at(int page, QPointF point) const {
    // The last one drawn is on top.
    for (auto it = m_held.rbegin(); it != m_held.rend(); ++it) {
        DocumentAnnotation *annotation = *it;
        // pageNumber() is compared with the 1-based page of the caller, unlike the 0-based
        // pageIndex used elsewhere in this class.
        if (annotation->pageNumber() != page)
            continue;
        const QList<QPolygonF> quads = annotation->quads();
        // An annotation with quads is hit only inside one of them: a point between two marked
        // lines misses, even where the enclosing rectangle covers it. Without quads the rectangle
        // decides.
        if (quads.isEmpty() ? annotation->rect().contains(point)
                            : std::any_of(quads.begin(), quads.end(), [&](const QPolygonF &quad) {
                                  return quad.containsPoint(point, Qt::OddEvenFill);
                              }))
            return annotation;
    }
    return nullptr;
}

void AnnotationSet::readInBackground() {
    // Must come before the generation is copied, because beginRead() raises it; a copy taken
    // earlier would never match and the result would be dropped.
    beginRead();
    const quint64 generation = m_generation;
    // The worker fills this list and the UI thread takes it only after the future has finished, so
    // the two never touch it at the same time and no lock is needed.
    auto ticket = std::make_shared<QList<PdfAnnotation>>();
    // Page by page through a weak reference: a document released or replaced meanwhile is
    // freed at once and the read stops.
    QFuture<void> future = QtConcurrent::run(&backgroundReadPool(), [weak = std::weak_ptr<PdfDocument>(m_document), ticket] {
        lowerCurrentThreadPriority(kBackgroundReadNiceness);
        try {
            for (int i = 0;; ++i) {
                const std::shared_ptr<PdfDocument> document = weak.lock();
                if (!document || i >= document->pageCount())
                    break;
                ticket->append(document->annotationsInBackground(i));
            }
        } catch (const std::exception &error) {
            // The pages read before the error remain in the list and are still merged.
            qCWarning(lcAnnotations) << "cannot read the annotations:" << error.what();
        }
    });
    auto *watcher = new QFutureWatcher<void>(this);
    // Connected before setFuture(), so that a read which ends quickly cannot finish unnoticed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, ticket, generation] {
        watcher->deleteLater();
        // The generation rules out a read overtaken by another document or a later read; m_reading
        // rules out one whose merge has already happened.
        if (generation == m_generation && m_reading)
            mergeRead(std::exchange(*ticket, {}));
    });
    watcher->setFuture(future);
}

// Raising the generation also invalidates a background read still running, so only the latest one
// can merge.
void AnnotationSet::beginRead() {
    m_reading = true;
    m_changedPages.clear();
    ++m_generation;
}

void AnnotationSet::notePageChanged(int pageIndex) {
    if (m_reading)
        m_changedPages.insert(pageIndex);
}

void AnnotationSet::mergeRead(const QList<PdfAnnotation> &read) {
    if (!m_document)
        return;
    m_reading = false;
    // Pages that gained or lost annotations while the read ran may have been read before or
    // after the change: they are read again now. The others can only hold what was read.
    QMap<int, QList<PdfAnnotation>> byPage;
    for (const PdfAnnotation &annotation : read)
        if (!m_changedPages.contains(annotation.pageIndex))
            byPage[annotation.pageIndex].append(annotation);
    for (int pageIndex : std::as_const(m_changedPages)) {
        try {
            // If this fails, the page has no read data, and the annotations held for it stay
            // listed through the append of the remaining held ones below.
            byPage[pageIndex] = m_document->annotations(pageIndex);
        } catch (const PdfError &error) {
            qCWarning(lcAnnotations) << "cannot reread annotations:" << error.what();
        }
    }
    m_changedPages.clear();
    QMap<int, QList<DocumentAnnotation *>> heldByPage;
    for (DocumentAnnotation *annotation : std::as_const(m_held))
        heldByPage[annotation->m_data.pageIndex].append(annotation);
    // Pages known to either side count. With pages 0 and 2 read and pages 2 and 5 held, the list
    // becomes 0, 2, 2, 5 and, once sorted and stripped of repeats, 0, 2, 5. The sorting also gives
    // m_held its page order.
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
                // Taken out so that no object is matched twice and only unmatched ones remain for
                // the append after the loop.
                held.erase(it);
            } else {
                merged.append(new DocumentAnnotation(this, data));
            }
        }
        merged.append(held);  // anything the read cannot see stays listed
    }
    m_held = merged;
    Q_EMIT listChanged();
}

DocumentAnnotation *AnnotationSet::addMarkup(int pageIndex, MarkupKind kind, const QList<QPolygonF> &quads,
                                             const QColor &color, const QString &text) {
    if (!m_document)
        return nullptr;
    try {
        // The engine call is evaluated before adopt(), so an exception from it leaves the list
        // untouched. The page is then noted, because a read in progress may have passed it before
        // the markup existed.
        DocumentAnnotation *annotation = adopt(m_document->addMarkup(pageIndex, kind, quads, color, text));
        notePageChanged(pageIndex);
        return annotation;
    } catch (const PdfError &error) {
        qCWarning(lcAnnotations) << "cannot add markup:" << error.what();
        return nullptr;
    }
}

DocumentAnnotation *AnnotationSet::addNote(int pageIndex, const Note &note) {
    if (!m_document)
        return nullptr;
    try {
        DocumentAnnotation *annotation = adopt(m_document->addNote(pageIndex, note));
        notePageChanged(pageIndex);
        return annotation;
    } catch (const PdfError &error) {
        qCWarning(lcAnnotations) << "cannot add note:" << error.what();
        return nullptr;
    }
}

bool AnnotationSet::remove(ViewerAnnotation *annotation) {
    // Only pointers held here are looked at: anything else is left alone.
    const auto it = std::find(m_held.begin(), m_held.end(), annotation);
    if (it == m_held.end() || !m_document)
        return false;
    DocumentAnnotation *held = *it;
    const int pageIndex = held->m_data.pageIndex;
    try {
        // When the engine refuses or fails, the annotation stays held and nothing is signalled.
        if (!m_document->deleteAnnotation(pageIndex, held->id()))
            return false;
    } catch (const PdfError &error) {
        qCWarning(lcAnnotations) << "cannot delete annotation:" << error.what();
        return false;
    }
    m_held.erase(it);
    retire(held);
    notePageChanged(pageIndex);
    // Needs the deleted annotation out of m_held already, since resyncIds() pairs held and fresh
    // annotations by position and gives up when their numbers differ. The signal comes last, so
    // receivers see the shortened list and current ids.
    resyncIds(pageIndex);
    Q_EMIT retired(held);
    return true;
}

void AnnotationSet::pageChangedElsewhere(int pageIndex) {
    if (!m_document)
        return;
    notePageChanged(pageIndex);
    // While the file's own annotations are being read, the merge reads this page again.
    if (!m_reading)
        syncPage(pageIndex);
}

void AnnotationSet::releaseRetired() {
    for (DocumentAnnotation *annotation : std::as_const(m_retired))
        annotation->deleteLater();
    m_retired.clear();
}

bool AnnotationSet::recolour(DocumentAnnotation *annotation, const QColor &color) {
    // A retired annotation is no longer in m_held and is turned away here, so its old page and id
    // never reach the engine.
    if (!m_document || !m_held.contains(annotation))
        return false;
    try {
        if (!m_document->setAnnotationColor(annotation->m_data.pageIndex, annotation->id(), color))
            return false;
    } catch (const PdfError &error) {
        qCWarning(lcAnnotations) << "cannot recolour annotation:" << error.what();
        return false;
    }
    Q_EMIT recoloured(annotation->m_data.pageIndex);
    return true;
}

DocumentAnnotation *AnnotationSet::adopt(const PdfAnnotation &data) {
    auto *annotation = new DocumentAnnotation(this, data);
    // After the last one of its page: the engine appends new annotations to the page as well.
    const auto it = std::find_if(m_held.begin(), m_held.end(),
                                 [&](DocumentAnnotation *a) { return a->m_data.pageIndex > data.pageIndex; });
    m_held.insert(it, annotation);
    return annotation;
}

// Leaves m_held and the signals to the callers.
void AnnotationSet::retire(DocumentAnnotation *annotation) {
    annotation->detach();
    m_retired.append(annotation);
}

// Needs a document. On failure it returns false before held is filled, and both callers then leave
// the list as it was.
bool AnnotationSet::rereadPage(int pageIndex, QList<PdfAnnotation> *fresh, QList<DocumentAnnotation *> *held) const {
    try {
        *fresh = m_document->annotations(pageIndex);
    } catch (const PdfError &error) {
        qCWarning(lcAnnotations) << "cannot reread annotations:" << error.what();
        return false;
    }
    for (DocumentAnnotation *annotation : std::as_const(m_held))
        if (annotation->m_data.pageIndex == pageIndex)
            held->append(annotation);
    return true;
}

void AnnotationSet::syncPage(int pageIndex) {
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
        // Compared before m_data is overwritten and signalled after it, so receivers of
        // colorChanged() already read the new colour.
        const bool recoloured = kept->m_data.color != data.color;
        kept->m_data = data;
        if (recoloured)
            Q_EMIT kept->colorChanged();
        page.append(kept);
    }
    // What is left was deleted through the other viewer.
    for (DocumentAnnotation *gone : std::as_const(held)) {
        retire(gone);
        Q_EMIT retired(gone);
    }
    m_held.erase(std::remove_if(m_held.begin(), m_held.end(),
                                [&](DocumentAnnotation *a) { return a->m_data.pageIndex == pageIndex; }),
                 m_held.end());
    const auto firstAfter = std::find_if(m_held.begin(), m_held.end(),
                                         [&](DocumentAnnotation *a) { return a->m_data.pageIndex > pageIndex; });
    // Kept as an index because inserting can invalidate iterators. With pages 0, 0, 4 left and
    // page 2 relisted, the position is 2, and the page's annotations go in at 2, 3 and so on, in
    // the engine's order.
    const qsizetype position = firstAfter - m_held.begin();
    for (qsizetype i = 0; i < page.size(); ++i)
        m_held.insert(position + i, page[i]);
    Q_EMIT listChanged();
}

void AnnotationSet::resyncIds(int pageIndex) {
    // Annotations written directly into /Annots have no object number; the engine names them by
    // position, which a deletion before them shifts. The held ones of the page are still in the
    // engine's order, so they take over its fresh ids one by one.
    QList<PdfAnnotation> fresh;
    QList<DocumentAnnotation *> held;
    if (!rereadPage(pageIndex, &fresh, &held))
        return;
    // With different counts, positions no longer correspond, so the old ids are kept rather than
    // handed to the wrong annotations.
    if (held.size() != fresh.size())
        return;
    // After the second of three is deleted, the former third is held[1] and takes the id of
    // fresh[1].
    for (qsizetype i = 0; i < held.size(); ++i)
        held[i]->m_data.id = fresh[i].id;
}

}  // namespace kelvora::pdf
