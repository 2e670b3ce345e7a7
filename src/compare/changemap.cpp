/*
 * Projects a pane's difference marks and its visible part onto a ruler, and turns pointer
 * positions on the ruler back into scroll offsets. New marks, a new height or changed page sizes
 * go through rebuild(), which recomputes all rows; plain scrolling only updates the view rectangle
 * in onViewChanged(). Pointer input never sets that rectangle itself: it scrolls the pane, whose
 * viewChanged signal brings the new position back.
 */
#include "compare/changemap.h"

#include <algorithm>
#include <cmath>

namespace kelvora {

using Kind = pdf::DifferenceMark::Kind;

// Only the order of these numbers matters; they are compared and never stored.
int ChangeMap::strength(Kind kind) {
    switch (kind) {
    case Kind::Deleted: return 5;
    case Kind::Inserted: return 4;
    case Kind::Replaced: return 3;
    case Kind::Moved: return 2;
    case Kind::Visual: return 1;
    }
    return 0;
}

ChangeMap::ChangeMap(pdf::ViewerController *pane, QObject *parent) : QObject(parent), m_pane(pane) {
    if (pane)
        connect(pane, &pdf::ViewerController::viewChanged, this, &ChangeMap::onViewChanged);
}

void ChangeMap::setMarks(const QList<pdf::DifferenceMark> &marks, const QList<Boundary> &boundaries) {
    m_marks = marks;
    m_boundaries = boundaries;
    rebuild();
}

void ChangeMap::setHeight(double height) {
    height = std::max(0.0, height);
    if (height == m_height)
        return;
    m_height = height;
    Q_EMIT heightChanged();
    rebuild();
    // The view rectangle is scaled to the height too, so it must follow even though the pane did
    // not scroll.
    onViewChanged();
}

double ChangeMap::columnPoints() const {
    if (!m_pane)
        return 0;
    const double scale = m_pane->pageScale();
    const double height = m_pane->contentSize().height();
    // Dividing by the scale cancels the zoom: 1600 pixels at scale 2 and 3200 at scale 4 both give
    // 800 points. Zero means not laid out.
    return scale > 0 && height > 0 ? height / scale : 0;
}

void ChangeMap::rebuild() {
    // Comes first because laidOut() on the next line reads it. A positive value also proves that
    // the pane exists and that its scale and content height are above zero.
    m_columnPoints = columnPoints();
    const int count = laidOut() ? int(std::floor(m_height)) : 0;
    std::vector<Row> rows(size_t(std::max(0, count)));
    double currentY = -1;
    if (count > 0) {
        const double scale = m_pane->pageScale();
        // Logical pixels of the column per row of the ruler.
        const double perRow = m_pane->contentSize().height() / count;
        // A hair added: a place exactly on a row's top edge stays on that row despite rounding.
        auto rowOf = [&](double y) { return std::clamp(int(std::floor(y / perRow + 1e-9)), 0, count - 1); };
        for (const pdf::DifferenceMark &mark : std::as_const(m_marks)) {
            const QRectF page = m_pane->pageRect(mark.page);
            if (page.isEmpty())
                continue;
            const bool whole = mark.shape == pdf::DifferenceMark::Shape::Page;
            // Mark rectangles are in page points from the page's top edge, hence the scale. Even a
            // mark without height covers one row, as `from` and `to` are then equal.
            const double top = whole ? page.top() : page.top() + mark.rect.top() * scale;
            const double bottom = whole ? page.bottom() : top + std::max(0.0, mark.rect.height()) * scale;
            const int from = rowOf(top), to = rowOf(bottom);
            const qint8 kind = qint8(mark.kind);
            for (int r = from; r <= to; ++r) {
                Row &row = rows[size_t(r)];
                if (whole) {
                    row.pageKind = kind;
                    continue;
                }
                // On equal strength the earlier mark stays. kNone is tested first because it is
                // not a Kind that could be compared.
                if (row.kind == kNone || strength(mark.kind) > strength(Kind(row.kind)))
                    row.kind = kind;
            }
            // The first current mark on a laid-out page wins. Its middle is given in rows: a mark
            // from 60 to 120 at 30 pixels per row stands at 3.
            if (mark.current && currentY < 0)
                currentY = (top + bottom) / 2 / perRow;
        }
        for (const Boundary &boundary : std::as_const(m_boundaries)) {
            const QRectF page = m_pane->pageRect(boundary.at.page);
            if (page.isEmpty())
                continue;
            // Half way down a page that starts at 3000 and is 1200 high is 3600, row 120 at 30
            // pixels per row.
            Row &row = rows[size_t(rowOf(page.top() + std::clamp(boundary.at.fraction, 0.0, 1.0) * page.height()))];
            if (row.kind == kNone || strength(boundary.kind) > strength(Kind(row.kind)))
                row.kind = qint8(boundary.kind);
        }
        // A page band's own rows show its kind even where no other mark lies.
        for (Row &row : rows)
            if (row.kind == kNone && row.pageKind != kNone)
                row.kind = row.pageKind;
    }
    // Unchanged rows send no signal, which spares the ruler a needless repaint.
    if (rows == m_rows && currentY == m_currentY)
        return;
    m_rows = std::move(rows);
    m_currentY = currentY;
    Q_EMIT rowsChanged();
}

void ChangeMap::onViewChanged() {
    // New page sizes move the marks; zoom and the pane's width scale everything alike.
    if (std::abs(columnPoints() - m_columnPoints) > 0.5)
        rebuild();
    double top = 0, height = 0;
    if (m_pane && laidOut() && m_height > 0) {
        const double content = m_pane->contentSize().height();
        // Scrolled to 3000 of 9000 with a 900-pixel viewport, a ruler of 300 shows the view from
        // 100, 30 high. The height is capped for documents shorter than the viewport.
        top = m_pane->scrollOffset().y() / content * m_height;
        height = std::min(m_height, m_pane->viewportSize().height() / content * m_height);
    }
    if (top == m_viewTop && height == m_viewHeight)
        return;
    m_viewTop = top;
    m_viewHeight = height;
    Q_EMIT viewChanged();
}

void ChangeMap::press(double y) {
    const double centre = m_viewTop + m_viewHeight / 2;
    const bool onView = y >= m_viewTop && y <= m_viewTop + m_viewHeight;
    // Remembers the distance from the centre so that the view does not jump under the pointer. For
    // a view from 100 to 130, a press at 120 keeps 5, and a drag to 150 then centres on 145.
    m_grab = onView ? y - centre : 0;
    if (!onView)
        scrollTo(y);
}

void ChangeMap::drag(double y) {
    scrollTo(y - m_grab);
}

void ChangeMap::scrollTo(double y) {
    if (!m_pane || !laidOut() || m_height <= 0)
        return;
    const double content = m_pane->contentSize().height();
    const double viewport = m_pane->viewportSize().height();
    const double centre = std::clamp(y, 0.0, m_height) / m_height * content;
    // Place 145 of 300 is pixel 4350 of 9000; less half the 900-pixel viewport, the offset is
    // 3900. The inner maximum keeps the upper limit from falling below zero when the whole
    // document fits, which std::clamp does not allow.
    const double offset = std::clamp(centre - viewport / 2, 0.0, std::max(0.0, content - viewport));
    m_pane->scrollToOffset(QPointF(m_pane->scrollOffset().x(), offset));
}

}  // namespace kelvora
