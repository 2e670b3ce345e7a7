#include "compare/changemapview.h"

#include "pdf/palette.h"

#include <QQuickWindow>
#include <QSGImageNode>

namespace kelvora {

ChangeMapView::ChangeMapView(QQuickItem *parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
}

void ChangeMapView::setMap(ChangeMap *map) {
    if (map == m_map)
        return;
    disconnect(m_connection);
    m_map = map;
    if (map) {
        m_connection = connect(map, &ChangeMap::rowsChanged, this, &ChangeMapView::onRowsChanged);
        map->setHeight(height());
    }
    onRowsChanged();
    Q_EMIT mapChanged();
}

void ChangeMapView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (m_map)
        m_map->setHeight(newGeometry.height());
    if (newGeometry.size() != oldGeometry.size())
        onRowsChanged();
}

void ChangeMapView::onRowsChanged() {
    m_dirty = true;
    update();
}

QImage ChangeMapView::image() const {
    const int w = std::max(1, int(width()));
    const std::vector<ChangeMap::Row> rows = m_map ? m_map->rows() : std::vector<ChangeMap::Row>();
    QImage image(w, std::max<int>(1, int(rows.size())), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // A page in this document only fills the ruler's width faintly; a change is a solid bar
    // with a pixel of air at each side, so neighbouring rows of different kinds stay apart.
    const int inset = w > 6 ? 2 : 0;
    for (int y = 0; y < int(rows.size()); ++y) {
        ChangeMap::Row row = rows[size_t(y)];
        // A lone mark one pixel tall is hard to see: it takes the empty row below it as well.
        if (row.kind == ChangeMap::kNone && y > 0 && rows[size_t(y - 1)].kind != ChangeMap::kNone &&
            rows[size_t(y - 1)].pageKind == ChangeMap::kNone && (y < 2 || rows[size_t(y - 2)].kind == ChangeMap::kNone))
            row.kind = rows[size_t(y - 1)].kind;
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        if (row.pageKind != ChangeMap::kNone) {
            const QRgb band = pdf::differenceColor(pdf::DifferenceMark::Kind(row.pageKind), 110).rgba();
            const QRgb premultiplied = qPremultiply(band);
            for (int x = 0; x < w; ++x)
                line[x] = premultiplied;
        }
        if (row.kind != ChangeMap::kNone && row.kind != row.pageKind) {
            const QRgb colour = pdf::differenceColor(pdf::DifferenceMark::Kind(row.kind)).rgba();
            for (int x = inset; x < w - inset; ++x)
                line[x] = colour;
        } else if (row.pageKind != ChangeMap::kNone) {
            // The band's own edge: a solid line down its middle, so it reads as that kind.
            const QRgb colour = pdf::differenceColor(pdf::DifferenceMark::Kind(row.pageKind)).rgba();
            for (int x = w / 2 - 1; x <= w / 2 + 1 && x < w; ++x)
                line[std::max(0, x)] = colour;
        }
    }
    return image;
}

QSGNode *ChangeMapView::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) {
    auto *node = static_cast<QSGImageNode *>(oldNode);
    if (!m_map || m_map->rows().empty() || width() <= 0) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Nearest);
        m_dirty = true;
    }
    if (m_dirty) {
        node->setTexture(window()->createTextureFromImage(image()));
        m_dirty = false;
    }
    node->setRect(QRectF(0, 0, width(), double(m_map->rows().size())));
    return node;
}

}  // namespace kelvora
