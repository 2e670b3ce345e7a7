// What the comparison asks of a pane: marks over the pages, moving to a change, following the
// other pane page by page, and turning changes into markup.
#include "pdf/documentviewercontroller.h"

#include "pdf/annotationset.h"
#include "pdf/documentannotation.h"

#include <algorithm>

namespace kelvora::pdf {
namespace {

// The corners run round the rectangle from the top left: x 10, y 20, width 30, height 5 gives
// (10,20), (40,20), (40,25), (10,25). Four points, where QPolygonF built straight from a QRectF
// has a fifth that repeats the first.
QPolygonF quadOf(const QRectF &r) { return QPolygonF({r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()}); }

}  // namespace

void DocumentViewerController::updateDifferenceMarks(const PageMarks &pages) {
    if (pages.isEmpty())
        return;
    for (auto it = pages.cbegin(); it != pages.cend(); ++it) {
        // An empty list removes the page's entry instead of storing it. With marks on pages 2 and
        // 5, an update with an empty list for 2 and one mark for 7 leaves pages 5 and 7.
        if (it->isEmpty())
            m_marks.remove(it.key());
        else
            m_marks.insert(it.key(), *it);
    }
    Q_EMIT differenceMarksChanged();
}

void DocumentViewerController::clearDifferenceMarks() {
    if (m_marks.isEmpty())
        return;
    m_marks.clear();
    Q_EMIT differenceMarksChanged();
}

void DocumentViewerController::showPageRect(int page, const DisplayedRect &rect) {
    if (m_document)
        report(m_view.showPageRect(page, rect));
}

std::optional<ViewPosition> DocumentViewerController::viewPosition() const {
    return m_document ? m_view.viewPosition() : std::nullopt;
}

void DocumentViewerController::scrollToViewPosition(const ViewPosition &position) {
    if (m_document)
        report(m_view.scrollToViewPosition(position));
}

ViewerAnnotation *DocumentViewerController::addTextMarkup(int page, const QList<DisplayedRect> &rects, MarkupKind kind,
                                                          const QColor &color) {
    // Pages count from 1, so pageCount() itself is still valid. Null tells the caller that nothing
    // was added.
    if (!m_document || page < 1 || page > pageCount() || rects.isEmpty())
        return nullptr;
    QList<QPolygonF> quads;
    for (const DisplayedRect &r : rects)
        quads.append(quadOf(r));
    // All rectangles go into one call, so a change that spans several lines is handed over as one
    // piece of markup.
    return addMarkupQuads(page, quads, kind, color);
}

QList<ViewerController::TextMarkup> DocumentViewerController::textMarkups() const {
    QList<TextMarkup> out;
    if (!m_annotations)
        return out;
    for (const DocumentAnnotation *annotation : m_annotations->list()) {
        const QString subtype = annotation->subtype();
        MarkupKind kind;
        if (subtype == QLatin1String("Highlight"))
            kind = MarkupKind::Highlight;
        else if (subtype == QLatin1String("Underline"))
            kind = MarkupKind::Underline;
        else if (subtype == QLatin1String("StrikeOut"))
            kind = MarkupKind::Strikethrough;
        else if (subtype == QLatin1String("Squiggly"))
            kind = MarkupKind::Squiggly;
        else
            continue;
        // Reached only with one of the four text markup subtypes, so kind is set here; notes and
        // other annotations were skipped above.
        TextMarkup markup{annotation->pageNumber(), kind, {}};
        // Each quad becomes the upright rectangle around it. One made by quadOf() comes back as
        // the same rectangle, while a slanted one from the file comes back larger than the area it
        // marks.
        for (const QPolygonF &quad : annotation->quads())
            markup.rects.append(DisplayedRect(quad.boundingRect()));
        out.append(markup);
    }
    return out;
}

}  // namespace kelvora::pdf
