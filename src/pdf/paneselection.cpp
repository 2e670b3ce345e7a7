/*
 * Keeps the selected text of a pane in step with a drag. A press clears the text and sets the
 * anchor; each drag step then rebuilds the selection from that fixed anchor to the current point,
 * so it can shrink or flip direction. Every text change goes through one function, which compares
 * the new state with the stored one, replaces it and returns what differs. A PdfError is logged
 * and leaves the selection as it was.
 */
#include "pdf/paneselection.h"

#include "pdf/engine/pdfdocument.h"

#include <QLoggingCategory>
#include <QStringList>

namespace kelvora::pdf {
namespace {

Q_LOGGING_CATEGORY(lcSelection, "kelvora.pdf.viewer")

QMap<int, QString> onPage(int page, const QString &text) {
    QMap<int, QString> texts;
    if (!text.isEmpty())
        texts.insert(page, text);
    return texts;
}

}  // namespace

QMap<int, QRectF> PaneSelection::boundsByPage() const {
    QMap<int, QRectF> result;
    for (auto it = m_quads.cbegin(); it != m_quads.cend(); ++it) {
        // united() ignores a null rectangle, so the first quad sets the bounds and the page's
        // origin is not drawn in.
        QRectF bounds;
        for (const QPolygonF &quad : it.value())
            bounds = bounds.united(quad.boundingRect());
        result.insert(it.key(), bounds);
    }
    return result;
}

PaneSelection::Change PaneSelection::begin(std::optional<DisplayedPagePoint> press) {
    const Change change = clearText();
    // Without a press on a page the anchor becomes page 0, and drags do nothing until an anchor is
    // set again.
    m_anchor = press.value_or(DisplayedPagePoint{});
    return change;
}

PaneSelection::Change PaneSelection::extendTo(const PdfDocument &document, const DisplayedPagePoint &to, int edge) {
    if (!isAnchored())
        return {};
    try {
        if (to.page == m_anchor.page) {
            // Past the page's bottom (or top) the selection runs to its end (or start).
            const TextSelection selection = edge != 0 ? document.selectTextToEdge(to.page - 1, m_anchor.point, edge > 0)
                                                      : document.selectText(to.page - 1, m_anchor.point, to.point);
            QMap<int, QList<QPolygonF>> quads;
            if (!selection.quads.isEmpty())
                quads.insert(to.page, selection.quads);
            return set(quads, onPage(to.page, selection.text));
        }
        // Over several pages: from one end to the end of its page, the pages between whole, and
        // from the start of the other end's page.
        const bool forward = to.page > m_anchor.page;
        // Puts the two ends in document order. Anchored on page 5 and dragged back to page 3, page
        // 3 runs from the pointer to its end, page 4 is whole, and page 5 runs from its start to
        // the anchor.
        const DisplayedPagePoint first = forward ? m_anchor : to;
        const DisplayedPagePoint last = forward ? to : m_anchor;
        // Only the pointer's end can count whole; the anchor's page stays cut at the anchor.
        const bool wholeFirst = !forward && edge < 0;
        const bool wholeLast = forward && edge > 0;
        QMap<int, QList<QPolygonF>> quads;
        QMap<int, QString> texts;
        for (int page = first.page; page <= last.page; ++page) {
            const bool whole = (page != first.page && page != last.page) || (page == first.page && wholeFirst) ||
                               (page == last.page && wholeLast);
            const TextSelection part = whole               ? document.pageText(page - 1)
                                       : page == first.page ? document.selectTextToEdge(page - 1, first.point, true)
                                                            : document.selectTextToEdge(page - 1, last.point, false);
            if (part.isEmpty())
                continue;
            quads.insert(page, part.quads);
            texts.insert(page, part.text);
        }
        return set(quads, texts);
    } catch (const PdfError &error) {
        qCWarning(lcSelection) << "cannot select text:" << error.what();
        return {};
    }
}

std::optional<PaneSelection::Change> PaneSelection::selectWord(const PdfDocument &document, const DisplayedPagePoint &at) {
    try {
        const TextSelection word = document.wordAt(at.page - 1, at.point);
        if (word.isEmpty())
            return std::nullopt;
        // Set only once a word is found, so a miss or an error keeps the earlier anchor.
        m_anchor = at;
        QMap<int, QList<QPolygonF>> quads;
        if (!word.quads.isEmpty())
            quads.insert(at.page, word.quads);
        return set(quads, onPage(at.page, word.text));
    } catch (const PdfError &error) {
        qCWarning(lcSelection) << "cannot select a word:" << error.what();
        return std::nullopt;
    }
}

PaneSelection::Change PaneSelection::clearText() { return set({}, {}); }

PaneSelection::Change PaneSelection::setAnnotation(ViewerAnnotation *annotation) {
    if (annotation == m_annotation)
        return {};
    m_annotation = annotation;
    return Change{true, false};
}

PaneSelection::Change PaneSelection::set(const QMap<int, QList<QPolygonF>> &quadsByPage,
                                         const QMap<int, QString> &textsByPage) {
    const QString text = QStringList(textsByPage.values()).join(QLatin1Char('\n'));
    Change change;
    // Must be compared before the members are replaced. Selecting another occurrence of the same
    // word changes the quads but not the text, so only shown is set.
    change.text = text != m_text;
    change.shown = change.text || quadsByPage != m_quads;
    m_text = text;
    m_texts = textsByPage;
    m_quads = quadsByPage;
    return change;
}

}  // namespace kelvora::pdf
