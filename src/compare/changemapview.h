#pragma once

#include "compare/changemap.h"

#include <QImage>
#include <QPointer>
#include <QQuickItem>

namespace kelvora {

// Draws a ChangeMap's rows: one image of the ruler, made again only when the rows change (never
// on scrolling), so thousands of changes cost one texture. The visible part and the pointer are
// the QML around it.
class ChangeMapView : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(kelvora::ChangeMap *map READ map WRITE setMap NOTIFY mapChanged)

public:
    explicit ChangeMapView(QQuickItem *parent = nullptr);

    ChangeMap *map() const { return m_map; }
    void setMap(ChangeMap *map);

    // The ruler as drawn, one pixel per row (also for tests and screenshots).
    QImage image() const;

Q_SIGNALS:
    void mapChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void onRowsChanged();

    QPointer<ChangeMap> m_map;
    QMetaObject::Connection m_connection;
    bool m_dirty = true;
};

}  // namespace kelvora
