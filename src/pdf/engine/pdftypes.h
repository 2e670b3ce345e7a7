#pragma once

// The words the engine, the viewer and the screens share: the spaces a position on a page is
// measured in, the kinds of text markup, and the sticky note.

#include <QColor>
#include <QDateTime>
#include <QPointF>
#include <QRectF>
#include <QString>

namespace kelvora::pdf {

// Page points as displayed: PDF points with the page's /Rotate applied, from the page's top-left
// corner, y down. Text, quads, markup and the comparison's rectangles are in this space.
struct DisplayedSpace;
// PDF user space: PDF points of the unrotated page, y up, from the lower-left corner of the page
// box. A note's /Rect is in this space.
struct UserSpace;

// A point or a rectangle tagged with the space it is measured in. Each reads as the Qt type, but
// none converts to another space's, not even explicitly: going from one space to the other takes
// the page's geometry (PdfDocument::toUserSpace). Positions in pane pixels stay plain Qt types.
template <class Space>
struct SpacePoint : QPointF {
    constexpr SpacePoint() = default;
    constexpr explicit SpacePoint(QPointF point) : QPointF(point) {}
    constexpr SpacePoint(qreal x, qreal y) : QPointF(x, y) {}
    template <class Other>
    SpacePoint(const SpacePoint<Other> &) = delete;
};

template <class Space>
struct SpaceRect : QRectF {
    constexpr SpaceRect() = default;
    constexpr explicit SpaceRect(const QRectF &rect) : QRectF(rect) {}
    constexpr SpaceRect(qreal x, qreal y, qreal w, qreal h) : QRectF(x, y, w, h) {}
    template <class Other>
    SpaceRect(const SpaceRect<Other> &) = delete;
};

using DisplayedPoint = SpacePoint<DisplayedSpace>;
using DisplayedRect = SpaceRect<DisplayedSpace>;
using UserSpacePoint = SpacePoint<UserSpace>;
using UserSpaceRect = SpaceRect<UserSpace>;

// A point on a numbered page: the 1-based page number and the point in that page's `Space`.
template <class Space>
struct PagePointIn {
    int page = 0;
    SpacePoint<Space> point;
};
using DisplayedPagePoint = PagePointIn<DisplayedSpace>;
using UserSpacePagePoint = PagePointIn<UserSpace>;

// Text markup that can be made from quads.
enum class MarkupKind { Highlight, Underline, Strikethrough, Squiggly };

// A sticky note (a PDF text annotation) as it is written into a page; the page goes beside it.
struct Note {
    UserSpaceRect rect;  // written to /Rect exactly
    QString contents;
    QString author;
    QString subject;
    QDateTime modified;
    QColor color = QColor(255, 235, 59);  // written as 8-bit RGB; invalid: this default
    QString iconName = QStringLiteral("Comment");
    QString name;  // the annotation's unique name (/NM); empty: none
};

}  // namespace kelvora::pdf
