#pragma once

#include "pdf/viewstate.h"

#include <QList>
#include <QMap>
#include <QPolygonF>
#include <QRectF>
#include <QString>

#include <optional>

namespace kelvora::pdf {

class PdfDocument;
class ViewerAnnotation;

// What is selected in a pane: a run of text from the point of a press to the point of a drag,
// over as many pages as lie between, and the selected annotation. Works in page points (as
// displayed, 1-based pages) on the document it is handed; mapping the pointer to pages is the
// view's part. Reports what a step changed and leaves telling anyone to its owner.
class PaneSelection {
public:
    struct Change {
        bool shown = false;  // the quads or the selected annotation
        bool text = false;  // the selected text
    };

    const QString &text() const { return m_text; }
    int firstPage() const { return m_quads.isEmpty() ? 0 : m_quads.firstKey(); }  // 0 without a selection
    const QMap<int, QList<QPolygonF>> &quadsByPage() const { return m_quads; }
    // The selected text of each page it covers; text() is these joined by line breaks.
    const QMap<int, QString> &textsByPage() const { return m_texts; }
    // The bounds of the selection's quads on each page it covers.
    QMap<int, QRectF> boundsByPage() const;
    ViewerAnnotation *annotation() const { return m_annotation; }
    bool isAnchored() const { return m_anchor.page > 0; }

    // A press: clears the text and anchors a drag at the point, or nowhere.
    Change begin(std::optional<DisplayedPagePoint> press);
    // A drag to `to` (on its page, clamped), `edge` past that page's top (-1) or bottom (1):
    // the text between the anchor and there in document order, whichever way the drag went.
    // Past the far edge of the page it ends on, that page counts whole.
    Change extendTo(const PdfDocument &document, const DisplayedPagePoint &to, int edge);
    // The word under the point, anchored there; nothing when there is no word.
    std::optional<Change> selectWord(const PdfDocument &document, const DisplayedPagePoint &at);
    // Keeps the anchor, so a drag in progress goes on.
    Change clearText();
    Change setAnnotation(ViewerAnnotation *annotation);

private:
    Change set(const QMap<int, QList<QPolygonF>> &quadsByPage, const QMap<int, QString> &textsByPage);

    QString m_text;
    QMap<int, QString> m_texts;  // by page
    QMap<int, QList<QPolygonF>> m_quads;  // by page
    DisplayedPagePoint m_anchor;  // where the drag began; page 0: none
    ViewerAnnotation *m_annotation = nullptr;
};

}  // namespace kelvora::pdf
