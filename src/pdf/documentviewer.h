#pragma once

#include "pdf/documentviewercontroller.h"
#include "pdf/renderkey.h"
#include "pdf/tilecache.h"

#include <QColor>
#include <QElapsedTimer>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>

#include <optional>

namespace kelvora::pdf {

class RenderQueue;

// Draws the document of a DocumentViewerController and turns wheel and key input into its
// scroll and zoom calls; the controller holds all view state. Pages are rendered off the UI
// thread, visible ones first, and drawn through the scene graph. Until a sharp image of a page
// arrives, an older image of it at another zoom is shown scaled.
class DocumentViewer : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(kelvora::pdf::DocumentViewerController *controller READ controller WRITE setController NOTIFY
                   controllerChanged)
    // A file path or file URL; handed to the controller's load().
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor NOTIFY backgroundColorChanged)

public:
    static constexpr int kTileSize = 512;  // device pixels
    // Pages up to this many device pixels render as one image, larger ones as tiles.
    static constexpr qint64 kWholePageLimit = qint64(1536) * 1536;
    static constexpr double kWheelZoomStep = 1.1;  // per notch
    static constexpr double kLineStep = 48;  // logical pixels per wheel notch or arrow key
    static constexpr int kAutoScrollIntervalMs = 30;

    explicit DocumentViewer(QQuickItem *parent = nullptr);
    ~DocumentViewer() override;

    DocumentViewerController *controller() const { return m_controller; }
    void setController(DocumentViewerController *controller);
    QString source() const { return m_source; }
    void setSource(const QString &source);
    QColor backgroundColor() const { return m_background; }
    void setBackgroundColor(const QColor &color);

    // The page under a point of this item (logical pixels) and the point on it.
    std::optional<DisplayedPagePoint> pageAt(QPointF itemPoint) const;
    // The same for QML: {page, x, y}, or an empty map off the pages.
    Q_INVOKABLE QVariantMap pagePointAt(QPointF itemPoint) const;

    // The selection menu, once it was first shown; for tests.
    QObject *selectionMenu() const { return m_menu; }
    bool isSelectionMenuVisible() const;

    // True when every visible page is drawn from a sharp image and nothing is rendering.
    bool isRenderComplete() const;
    // Whether images of the visible pages are waiting or rendering; for tests.
    bool isRendering() const;
    const TileCache &tileCache() const { return m_cache; }
    // The images a frame would draw for the visible pages, sharp or not; for tests.
    QList<RenderKey> visibleRenderKeys() const;

Q_SIGNALS:
    void controllerChanged();
    void sourceChanged();
    void backgroundColorChanged();
    void renderComplete();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private Q_SLOTS:
    void onMenuChosen(int action);

private:
    struct PagePlan {
        int index = 0;
        QRectF rect;  // content coordinates, logical pixels
        int scaleMilli = 0;
        QList<QRect> tiles;  // device pixels of the page image at that scale
    };
    // Pages meeting the content rectangle, with the tiles of them inside it.
    QList<PagePlan> planPages(const QRectF &region) const;
    QRectF viewRect() const;
    bool hasDocument() const;
    double devicePixelRatio() const;
    void scheduleRenders();
    void onViewChanged();
    void onDocumentChanged();
    void onImageReady(const RenderKey &key, const QImage &image);
    void loadSource();
    void onPageContentChanged(int page);
    void onSelectionChanged();
    void showSelectionMenu();
    void placeSelectionMenu();
    void hideSelectionMenu();
    void addSelectionNodes(QSGNode *root, QQuickWindow *window);
    void addDifferenceNodes(QSGNode *root, QQuickWindow *window, int page, const QRectF &pageRect);
    void addSearchNodes(QSGNode *root, QQuickWindow *window, int page, const QRectF &pageRect);

    // The text of a page band, drawn once; every band of a pane says the same.
    class BandLabels {
    public:
        QImage image(const QString &text, QSizeF size, double dpr);

    private:
        QString m_key;
        QImage m_image;
    };

    QPointer<DocumentViewerController> m_controller;
    QList<QMetaObject::Connection> m_connections;
    QString m_source;
    QColor m_background = QColor(0xE0, 0xE0, 0xE0);
    RenderQueue *m_queue;
    // The window's panes share the render workers and this memory budget.
    TileCache m_cache{ImageBudget::shared()};
    QPointF m_lastOffset;
    double m_lastZoom = 0;
    bool m_scrollingUp = false;
    // While the view leaps from screen to screen faster than pages draw (a fling, a fast drag of
    // the scroll bar), renders wait until it rests: pages that are gone a frame later are not
    // worth the workers, which the page the view stops at and the comparison need.
    QTimer m_leaping;
    QElapsedTimer m_sinceLeap;
    bool m_complete = false;
    bool m_selecting = false;  // a drag over text is in progress
    QPointF m_dragPoint;  // where the drag is now, in item points
    QTimer m_autoScroll;  // scrolls while a drag stays above or below the pane
    QObject *m_menu = nullptr;  // a child of this item
    BandLabels m_bandLabels;
};

}  // namespace kelvora::pdf
