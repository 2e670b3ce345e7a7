/*
 * Paints the numbered marks of a comparison over a page. Each mark takes its colour from its kind
 * of change and its form from its shape: a tint over the whole page, a caret, or tinted rectangles
 * with a line or frame. Except for whole-page marks, the rectangles are also joined into one
 * extent, which places a bar at the left edge and the number beside it. Numbers already placed are
 * remembered during one call, so the order of the marks decides which of them moves right.
 */
#include "diffreport/pagemarks.h"

#include "pdf/palette.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kelvora::diffreport {

pdf::DifferenceMark::Kind markKind(diff::ChangeKind kind) {
    switch (kind) {
    case diff::ChangeKind::Inserted:
    case diff::ChangeKind::PageInserted: return pdf::DifferenceMark::Kind::Inserted;
    case diff::ChangeKind::Deleted:
    case diff::ChangeKind::PageRemoved: return pdf::DifferenceMark::Kind::Deleted;
    case diff::ChangeKind::Moved: return pdf::DifferenceMark::Kind::Moved;
    case diff::ChangeKind::Visual: return pdf::DifferenceMark::Kind::Visual;
    case diff::ChangeKind::Replaced: break;
    }
    // Reached by Replaced through its break. The switch has no default, which lets a compiler
    // point out a kind that was forgotten.
    return pdf::DifferenceMark::Kind::Replaced;
}

QColor markColour(diff::ChangeKind kind) { return pdf::differenceColor(markKind(kind)); }

namespace {

QColor withAlpha(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}

void frame(QPainter &painter, const QRectF &r, double width, const QColor &colour) {
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    // A pen draws half its width on either side of the path, so the rectangle is drawn in by that
    // half: a width of 2 moves each side by 1 and the outer edge falls on `r`.
    painter.drawRect(r.adjusted(width / 2, width / 2, -width / 2, -width / 2));
    painter.setPen(Qt::NoPen);
}

// The numbers in the margin, kept apart when several changes share a line.
class Badges {
public:
    Badges(QPainter &painter, const QRectF &page, double unit) : m_painter(painter), m_page(page), m_unit(unit) {
        m_font.setBold(true);
        // Sized in pixels so that the figures follow `unit` and not the device's resolution. QFont
        // needs a size above 0: a unit of 0.05 rounds to 0 and is raised to 1.
        m_font.setPixelSize(std::max(1, qRound(8 * unit)));
        m_font.setStyleStrategy(QFont::PreferNoShaping);
    }

    void add(int number, const QColor &colour, double centreY) {
        const QString text = QString::number(number);
        const QFontMetricsF metrics(m_font, m_painter.device());
        const double height = 11 * m_unit;
        // Never narrower than high, so a single figure sits in a circle. At unit 1, a text 4 wide
        // gives 11, and one 12 wide gives 17.
        const double width = std::max(height, metrics.horizontalAdvance(text) + 5 * m_unit);
        QRectF box(m_page.left() + 10 * m_unit, centreY - height / 2, width, height);
        // Keeps the badge on the page for changes at its very top or bottom. std::clamp needs a
        // page at least as high as the badge.
        box.moveTop(std::clamp(box.top(), m_page.top(), m_page.bottom() - height));
        // After a shift all placed boxes are tested again, as the new position may hit one already
        // passed. Each shift goes right, beyond a placed box, so the loop ends. At unit 1, a badge
        // from 10 to 21 sends the next one on its line to 23.
        for (bool moved = true; moved;) {
            moved = false;
            for (const QRectF &other : m_placed)
                if (other.intersects(box)) {
                    box.moveLeft(other.right() + 2 * m_unit);
                    moved = true;
                }
        }
        m_placed.push_back(box);
        m_painter.setPen(Qt::NoPen);
        m_painter.setBrush(colour);
        m_painter.drawRoundedRect(box, height / 2, height / 2);
        // Dark figures on the light kinds' colours, white on the others.
        m_painter.setPen(colour.lightnessF() > 0.45 ? QColor(0x21, 0x21, 0x21) : QColor(Qt::white));
        m_painter.setFont(m_font);
        m_painter.drawText(box, Qt::AlignCenter, text);
        m_painter.setPen(Qt::NoPen);
    }

private:
    QPainter &m_painter;
    QRectF m_page;
    double m_unit;
    QFont m_font;
    std::vector<QRectF> m_placed;
};

}  // namespace

void drawPageMarks(QPainter &painter, const QRectF &page, double scale, double unit, const std::vector<PageMark> &marks,
                   const QString &onlyHereLabel) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(page);
    painter.setPen(Qt::NoPen);
    const double bar = 4 * unit;
    // `scale` applies to the mark's coordinates, not to the page's own corner: with the page at
    // (100, 50) and scale 2, a rectangle at (10, 20) of 30 by 5 lands at (120, 90) with 60 by 10.
    auto onPage = [&](const QRectF &r) { return QRectF(page.topLeft() + r.topLeft() * scale, r.size() * scale); };
    Badges badges(painter, page, unit);
    for (const PageMark &mark : marks) {
        const QColor colour = markColour(mark.kind);
        if (mark.shape == MarkShape::Page) {
            painter.fillRect(page, withAlpha(colour, 28));
            const QRectF band(page.left(), page.top(), page.width(), std::min(page.height(), 24 * unit));
            painter.fillRect(band, withAlpha(colour, 230));
            painter.fillRect(QRectF(page.left(), page.top(), 2 * bar, page.height()), colour);
            QFont font;
            font.setPixelSize(std::max(1, qRound(10 * unit)));
            font.setBold(true);
            font.setStyleStrategy(QFont::PreferNoShaping);
            painter.setFont(font);
            painter.setPen(Qt::white);
            // The indent of 30 units leaves room for the badge, which starts at 10.
            painter.drawText(band.adjusted(30 * unit, 0, -6 * unit, 0), Qt::AlignVCenter | Qt::AlignLeft, onlyHereLabel);
            painter.setPen(Qt::NoPen);
            // A fixed dark colour, because the band already has the colour of the kind and the
            // badge would vanish in it.
            badges.add(mark.number, QColor(0x21, 0x21, 0x21), band.center().y());
            continue;
        }
        QRectF bounds;
        for (const pdf::DisplayedRect &rect : mark.rects) {
            const QRectF r = onPage(rect);
            // Joins all rectangles of the mark, so a change running over several lines gets one
            // bar and one number.
            bounds = bounds.isNull() ? r : bounds.united(r);
            if (mark.shape == MarkShape::Caret) {
                // Stands on the left edge of the rectangle, whose width plays no part. The stem is
                // 1.5 units wide, and the crossbars reach 2.5 to either side, 6.5 in all.
                const QRectF caret(r.left() - 0.75 * unit, r.top() - 2 * unit, 1.5 * unit, r.height() + 4 * unit);
                painter.fillRect(caret, colour);
                painter.fillRect(QRectF(caret.left() - 2.5 * unit, caret.top(), 6.5 * unit, 1.5 * unit), colour);
                painter.fillRect(QRectF(caret.left() - 2.5 * unit, caret.bottom() - 1.5 * unit, 6.5 * unit, 1.5 * unit), colour);
                continue;
            }
            painter.fillRect(r, withAlpha(colour, 70));
            // Grows with the text but never gets too thin: at unit 1, a height of 30 gives 3, and
            // a height of 10 gives 1.2 instead of 1.
            const double line = std::max(1.2 * unit, r.height() / 10);
            switch (mark.kind) {
            case diff::ChangeKind::Deleted:
                painter.fillRect(QRectF(r.left(), r.center().y() - line / 2, r.width(), line), colour);
                break;
            case diff::ChangeKind::Inserted:
                painter.fillRect(QRectF(r.left(), r.bottom() - line, r.width(), line), colour);
                break;
            case diff::ChangeKind::Moved: frame(painter, r, 1.2 * unit, colour); break;
            case diff::ChangeKind::Visual: frame(painter, r, 2 * unit, colour); break;
            // Replaced text gets the tint alone.
            default: break;
            }
        }
        // A mark without rectangles has no place on the page, so it gets neither bar nor number.
        if (bounds.isNull())
            continue;
        painter.fillRect(QRectF(page.left() + bar, bounds.top(), bar, bounds.height()), colour);
        // Centred on the first 10 units of the extent, so the number of a tall change stays by its
        // top: at unit 1, a height of 40 puts it 5 below the top, a height of 6 puts it 3 below.
        badges.add(mark.number, colour, bounds.top() + std::min(bounds.height(), 10 * unit) / 2);
    }
    painter.restore();
}

}  // namespace kelvora::diffreport
