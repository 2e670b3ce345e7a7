/*
 * Draws the pages of the controller's document as a scene graph and turns wheel, key and mouse
 * input into calls on that controller, which holds the scroll offset, the zoom, the selection and
 * the search. A change of view, document or page content goes through scheduleRenders(), which
 * asks the render queue for the tiles m_cache lacks. onImageReady() puts a finished tile into the
 * cache and requests a repaint, and updatePaintNode() builds the frame from what the cache holds
 * then, without waiting for renders. Requests, the completeness check and painting derive their
 * tile keys from planPages(), so a change there reaches them together.
 */
#include "pdf/documentviewer.h"

#include "pdf/palette.h"
#include "pdf/documentannotation.h"
#include "pdf/engine/pdfdocument.h"
#include "pdf/renderqueue.h"
#include "pdf/scenetiling.h"
#include "pdf/viewertexts.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGNode>
#include <QSGRectangleNode>
#include <QSGTexture>
#include <QUrl>

#include <cmath>

namespace kelvora::pdf {
namespace {

const QColor kPageColor = Qt::white;
const QColor kPageEdgeColor = QColor(0, 0, 0, 40);
// Drawn over the page images, so the same on light and dark themes.
const QColor kSelectionColor = QColor(33, 150, 243, 90);
const QColor kAnnotationFrameColor = QColor(25, 118, 210);
constexpr double kFrameWidth = 2;
constexpr double kMenuGap = 8;  // between the selection and its menu
// A leap that follows another within this time holds renders back until the view has rested
// this long: a single leap (a page number, a change, the map) draws at once.
constexpr int kLeapGapMs = 100;
constexpr int kLeapRestMs = 20;
const QUrl kSelectionMenuUrl(QStringLiteral("qrc:/kelvora/pdf/SelectionMenu.qml"));

// Owns the textures of the page images between frames, keyed by QImage::cacheKey(), so an image
// is uploaded once and its texture is freed when no frame uses it any more. Child nodes are
// rebuilt each frame; they are cheap, the textures are not.
class ViewerRootNode : public QSGNode {
public:
    // The image nodes are made with setOwnsTexture(false), so the textures have to be freed here
    // or in dropUnusedTextures().
    ~ViewerRootNode() override { qDeleteAll(m_textures); }

    // Begins a frame: the nodes go, the textures stay, and the record of used keys starts empty.
    // The texture() calls that follow fill it again, and dropUnusedTextures() ends the frame by
    // it.
    void removeAllChildren() {
        while (QSGNode *child = firstChild()) {
            removeChildNode(child);
            delete child;
        }
        m_used.clear();
    }

    QSGTexture *texture(QQuickWindow *window, const QImage &image) {
        const qint64 key = image.cacheKey();
        m_used.insert(key);
        // For an unknown key this creates a null entry; the reference lets the assignment below
        // fill that same entry.
        QSGTexture *&texture = m_textures[key];
        if (!texture)
            texture = window->createTextureFromImage(image);
        return texture;
    }

    // Has to run after the last texture() call of the frame: an image not asked for since
    // removeAllChildren() loses its texture here and is uploaded again if it comes back.
    void dropUnusedTextures() {
        for (auto it = m_textures.begin(); it != m_textures.end();) {
            if (m_used.contains(it.key())) {
                ++it;
            } else {
                delete it.value();
                // erase() yields the following entry, so the iterator is advanced in the other
                // branch alone.
                it = m_textures.erase(it);
            }
        }
    }

private:
    QHash<qint64, QSGTexture *> m_textures;
    // The keys asked for since removeAllChildren().
    QSet<qint64> m_used;
};

// The parent owns the node once it is appended. Siblings are painted in the order they were added,
// so the order of calls decides what lies on top.
void addRectangle(QSGNode *parent, QQuickWindow *window, const QRectF &rect, const QColor &color) {
    QSGRectangleNode *node = window->createRectangleNode();
    node->setRect(rect);
    node->setColor(color);
    parent->appendChildNode(node);
}

// Difference marks are drawn over the white pages alike in light and dark themes, each kind in
// its colour (palette.h) and with its own shape: deleted text is struck through,
// inserted text underlined, moved text framed thinly, changed drawings framed boldly, and each
// mark has a bar in the page's margin.
const QColor kCurrentFrameColor = QColor(0x21, 0x21, 0x21);
// Search matches: every one in yellow, the current one in orange with a frame.
const QColor kSearchMatchColor = QColor(255, 235, 59, 130);
const QColor kSearchCurrentColor = QColor(255, 145, 0, 160);
const QColor kSearchCurrentFrameColor = QColor(230, 81, 0);

// Four strips of thickness `w`, all inside `r`. They overlap in the corners, so a translucent
// colour would come out darker there; the callers pass opaque ones.
void addFrame(QSGNode *parent, QQuickWindow *window, const QRectF &r, double w, const QColor &color) {
    addRectangle(parent, window, QRectF(r.left(), r.top(), r.width(), w), color);
    addRectangle(parent, window, QRectF(r.left(), r.bottom() - w, r.width(), w), color);
    addRectangle(parent, window, QRectF(r.left(), r.top(), w, r.height()), color);
    addRectangle(parent, window, QRectF(r.right() - w, r.top(), w, r.height()), color);
}

// `top` composited onto the opaque `bottom`: the same colour without blending each frame.
QColor blendedOver(const QColor &top, const QColor &bottom) {
    // Black with alpha 40 over white: a = 40 / 255 ≈ 0.157, so each channel becomes 1 − 0.157 ≈
    // 0.843, an opaque grey of about 215.
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                            float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

// Snaps a logical coordinate to the device pixel grid so sharp images are not resampled.
double snap(double value, double dpr) { return std::round(value * dpr) / dpr; }

}  // namespace

DocumentViewer::DocumentViewer(QQuickItem *parent) : QQuickItem(parent), m_queue(new RenderQueue(this)) {
    // Without this flag Qt does not call updatePaintNode().
    setFlag(ItemHasContents);
    // Pages partly in view are drawn at their full extent, so they reach beyond the item and have
    // to be cut at its border.
    setClip(true);
    setActiveFocusOnTab(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    connect(m_queue, &RenderQueue::imageReady, this, &DocumentViewer::onImageReady);
    // An idle queue is the moment to work out afresh what is still missing and whether the view is
    // complete.
    connect(m_queue, &RenderQueue::idle, this, &DocumentViewer::scheduleRenders);
    // A single-shot timer is no longer active when it emits timeout, so the scheduleRenders() it
    // triggers gets past its own check of m_leaping.
    m_leaping.setSingleShot(true);
    m_leaping.setInterval(kLeapRestMs);
    connect(&m_leaping, &QTimer::timeout, this, &DocumentViewer::scheduleRenders);
    m_autoScroll.setInterval(kAutoScrollIntervalMs);
    // Each tick scrolls towards the last drag point and extends the selection through the
    // controller. The timer ends itself when the drag is over, the controller is gone or
    // autoScrollSelection() reports false.
    connect(&m_autoScroll, &QTimer::timeout, this, [this] {
        if (!m_selecting || !m_controller || !m_controller->autoScrollSelection(m_dragPoint))
            m_autoScroll.stop();
    });
}

DocumentViewer::~DocumentViewer() = default;

// Moves the item to another controller, or to none: the former connections go first, so that its
// signals no longer reach this item, then the document state is rebuilt from the new one.
void DocumentViewer::setController(DocumentViewerController *controller) {
    if (controller == m_controller)
        return;
    for (const auto &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_controller = controller;
    if (controller) {
        m_connections << connect(controller, &DocumentViewerController::viewChanged, this, &DocumentViewer::onViewChanged)
                      << connect(controller, &DocumentViewerController::documentChanged, this,
                                 &DocumentViewer::onDocumentChanged)
                      // A controller destroyed under the item takes its document along.
                      << connect(controller, &QObject::destroyed, this, &DocumentViewer::onDocumentChanged)
                      << connect(controller, &DocumentViewerController::pageContentChanged, this,
                                 &DocumentViewer::onPageContentChanged)
                      << connect(controller, &DocumentViewerController::selectionChanged, this,
                                 &DocumentViewer::onSelectionChanged)
                      << connect(controller, &DocumentViewerController::differenceMarksChanged, this,
                                 [this] { update(); })
                      << connect(controller, &DocumentViewerController::searchChanged, this, [this] { update(); });
        // An item without a size yet passes it on later, from geometryChange().
        if (width() > 0 && height() > 0)
            controller->setViewportSize(size());
        // The new controller's own position becomes the starting point; measured against the
        // former controller's offset, its first viewChanged could pass for a leap.
        m_lastOffset = controller->scrollOffset();
        m_lastZoom = controller->zoom();
    }
    // Needed for a null controller too: it empties the cache and takes the document away from the
    // queue.
    onDocumentChanged();
    loadSource();
    Q_EMIT controllerChanged();
}

void DocumentViewer::setSource(const QString &source) {
    if (source == m_source)
        return;
    m_source = source;
    loadSource();
    Q_EMIT sourceChanged();
}

// Both setters call this, so whichever of controller and source arrives second starts the loading.
// An empty source loads nothing and leaves the controller's document as it is.
void DocumentViewer::loadSource() {
    if (!m_controller || m_source.isEmpty())
        return;
    const QUrl url(m_source);
    m_controller->load(url.isLocalFile() ? url.toLocalFile() : m_source);
}

void DocumentViewer::setBackgroundColor(const QColor &color) {
    if (color == m_background)
        return;
    m_background = color;
    update();
    Q_EMIT backgroundColorChanged();
}

// True implies that m_controller is set, which the event handlers rely on after this check.
bool DocumentViewer::hasDocument() const { return m_controller && m_controller->document(); }

double DocumentViewer::devicePixelRatio() const {
    return window() ? window()->effectiveDevicePixelRatio() : qGuiApp->devicePixelRatio();
}

// The visible part in the coordinates of the page layout, with the scroll offset as its corner. It
// is empty without a controller, and planPages() then gives no pages.
QRectF DocumentViewer::viewRect() const {
    return m_controller ? QRectF(m_controller->scrollOffset(), size()) : QRectF();
}

std::optional<DisplayedPagePoint> DocumentViewer::pageAt(QPointF itemPoint) const {
    return m_controller ? m_controller->pageAt(itemPoint) : std::nullopt;
}

// The hit as a map with "page", "x" and "y", for callers in QML; the map is empty when no page
// lies under the point.
QVariantMap DocumentViewer::pagePointAt(QPointF itemPoint) const {
    const auto hit = pageAt(itemPoint);
    if (!hit)
        return {};
    return {{QStringLiteral("page"), hit->page}, {QStringLiteral("x"), hit->point.x()},
            {QStringLiteral("y"), hit->point.y()}};
}

// Lists the pages that meet `region`, given in layout coordinates, with the scale and the tiles
// needed to show them sharply. The walk goes from the page at the region's top downwards and ends
// at the first page that starts at or below its bottom, so it relies on pages being laid out in
// order from top to bottom.
QList<DocumentViewer::PagePlan> DocumentViewer::planPages(const QRectF &region) const {
    QList<PagePlan> plans;
    if (!hasDocument() || region.isEmpty())
        return plans;
    const PageLayout &layout = m_controller->layout();
    // Device pixels per point in thousandths, as an integer so that equal scales give equal keys:
    // a layout scale of 1.25 on a display of ratio 2 gives 2500. The lower bound of 1 keeps a tiny
    // zoom from giving a scale of zero.
    const int scaleMilli = std::max(1, int(std::lround(layout.scale() * devicePixelRatio() * 1000)));
    // The region ahead of an upward scroll can lie above the first page, so the start index is
    // kept from going negative.
    for (int i = std::max(0, layout.pageIndexAtY(region.top())); i < layout.pageCount(); ++i) {
        const QRectF rect = layout.pageRect(i);
        if (rect.top() >= region.bottom())
            break;
        const QRectF visible = rect.intersected(region);
        if (visible.isEmpty())
            continue;
        PagePlan plan{i, rect, scaleMilli, {}};
        const QSize full = PdfDocument::pixelSize(layout.pagePointSize(i), scaleMilli / 1000.0);
        const QRect fullRect(QPoint(0, 0), full);
        // Multiplied in 64 bits, since 50000 × 50000 pixels would overflow an int. A page within
        // the limit is a single tile, so scrolling inside it asks for nothing new.
        if (qint64(full.width()) * full.height() <= kWholePageLimit) {
            plan.tiles.append(fullRect);
        } else {
            // Only the tiles under the region; a huge page never renders as one image.
            const double toDevice = full.width() / rect.width();
            // The visible part relative to the page's corner, still in logical units; toDevice
            // turns it into pixels of the full page image.
            const QRectF local = visible.translated(-rect.topLeft());
            const int left = int(local.left() * toDevice) / kTileSize;
            const int top = int(local.top() * toDevice) / kTileSize;
            // The far edges are exclusive, hence the − 1 before dividing. Were kTileSize 512,
            // pixels 600 to 1024 would give 600 / 512 = 1 and 1023 / 512 = 1, one column; without
            // the − 1 a second column would be asked for that shows nothing.
            const int right = int(std::ceil(local.right() * toDevice) - 1) / kTileSize;
            const int bottom = int(std::ceil(local.bottom() * toDevice) - 1) / kTileSize;
            // The tiles lie on a grid fixed to the page, not to the view, so scrolling yields the
            // same keys again and finds them in the cache. Those at the page's right and bottom
            // border are cut to the page.
            for (int ty = top; ty <= bottom; ++ty)
                for (int tx = left; tx <= right; ++tx)
                    plan.tiles.append(QRect(tx * kTileSize, ty * kTileSize, kTileSize, kTileSize).intersected(fullRect));
        }
        plans.append(plan);
    }
    return plans;
}

// The same keys updatePaintNode() looks up for the present view.
QList<RenderKey> DocumentViewer::visibleRenderKeys() const {
    QList<RenderKey> keys;
    for (const PagePlan &plan : planPages(viewRect()))
        for (const QRect &tile : plan.tiles)
            keys.append(RenderKey{plan.index, plan.scaleMilli, tile});
    return keys;
}

// Also true when no page is in view, as all_of() holds for an empty list; without a document or a
// window it is false.
bool DocumentViewer::isRenderComplete() const {
    if (!hasDocument() || !window())
        return false;
    const QList<RenderKey> keys = visibleRenderKeys();
    return std::all_of(keys.begin(), keys.end(), [this](const RenderKey &key) { return m_cache.contains(key); });
}

// Asks about tiles in view; one rendered ahead for the next screen does not count.
bool DocumentViewer::isRendering() const {
    const QList<RenderKey> keys = visibleRenderKeys();
    return std::any_of(keys.begin(), keys.end(), [this](const RenderKey &key) { return m_queue->isUnderWay(key); });
}

// Recomputes the complete list of wanted tiles and hands it to the queue, so it can be called
// after any change without knowing what was asked before. It also decides when renderComplete is
// emitted.
void DocumentViewer::scheduleRenders() {
    // With nothing to show, an empty list takes the place of the earlier wishes.
    if (!hasDocument() || !window() || !isVisible() || width() <= 0 || height() <= 0) {
        m_queue->setRequests({});
        return;
    }
    // The completeness check below is skipped as well; the timer calls this method again once the
    // view has rested.
    if (m_leaping.isActive()) {
        m_queue->clearWaiting();  // what is under way may still be the page the view stops at
        return;
    }
    QList<RenderKey> requests;
    qsizetype visibleCount = 0;
    const QRectF view = viewRect();
    // Visible pages first, then the next screen in the direction of scrolling.
    const QRectF ahead = view.translated(0, m_scrollingUp ? -view.height() : view.height());
    // The order matters: visibleCount is the length of the list after the first region. Three
    // tiles missing in view and two ahead make five requests with a count of 3, which tells the
    // queue where the visible ones end.
    for (const QRectF &region : {view, ahead}) {
        for (const PagePlan &plan : planPages(region))
            for (const QRect &tile : plan.tiles) {
                const RenderKey key{plan.index, plan.scaleMilli, tile};
                if (!m_cache.contains(key))
                    requests.append(key);
            }
        if (region == view)
            visibleCount = requests.size();
    }
    m_queue->setRequests(requests, visibleCount);
    const bool complete = isRenderComplete();
    // Emitted on the step from incomplete to complete. The handlers that change the view or the
    // content reset m_complete, so the signal comes again after each such change, even if the
    // cache held all the tiles already.
    if (complete && !m_complete)
        Q_EMIT renderComplete();
    m_complete = complete;
}

// `page` counts from 1 as in the controller; the queue and the cache count from 0.
void DocumentViewer::onPageContentChanged(int page) {
    // Old images stay on screen until the new ones arrive, so the page does not flash.
    m_queue->invalidatePage(page - 1);
    m_cache.markStale(page - 1);
    m_complete = false;
    scheduleRenders();
    update();
}

void DocumentViewer::onSelectionChanged() {
    if (!m_controller || m_controller->selectedText().isEmpty())
        hideSelectionMenu();
    update();
}

// The menu is created at its first use, so there may be none yet. Its state is read from the QML
// object rather than remembered here.
bool DocumentViewer::isSelectionMenuVisible() const { return m_menu && m_menu->property("visible").toBool(); }

// Opens the menu for the selected text and does nothing without any, so callers need not check.
// The menu object is created once and used again.
void DocumentViewer::showSelectionMenu() {
    if (!m_controller || m_controller->selectedText().isEmpty())
        return;
    if (!m_menu) {
        QQmlEngine *engine = qmlEngine(this);
        if (!engine)
            return;  // an item made outside QML has no menu
        QQmlComponent component(engine, kSelectionMenuUrl);
        m_menu = component.createWithInitialProperties({{QStringLiteral("parent"), QVariant::fromValue(this)}},
                                                       qmlContext(this));
        // After a failure m_menu stays null, and the next call tries to create it again.
        if (!m_menu) {
            qWarning() << "selection menu:" << component.errorString();
            return;
        }
        // The `parent` property given above is the QML one; this is QObject ownership, which
        // deletes the menu along with the item.
        m_menu->setParent(this);
        // The signal is declared in QML and has no C++ member to point to, hence the connection by
        // name.
        connect(m_menu, SIGNAL(chosen(int)), this, SLOT(onMenuChosen(int)));
    }
    using Key = ViewerTexts::Key;
    // The order has to match the numbers in onMenuChosen(): 0 is Copy, 4 is Squiggly. The texts
    // are fetched at each opening, so they follow a change in what ViewerTexts returns.
    m_menu->setProperty("labels", QStringList{ViewerTexts::text(Key::Copy), ViewerTexts::text(Key::Highlight),
                                              ViewerTexts::text(Key::Underline), ViewerTexts::text(Key::Strikethrough),
                                              ViewerTexts::text(Key::Squiggly)});
    placeSelectionMenu();
    QMetaObject::invokeMethod(m_menu, "open");
}

// Called before opening, and again by onViewChanged() while the menu is open, so that it follows
// the selection as the view moves.
void DocumentViewer::placeSelectionMenu() {
    if (!m_menu || !m_controller)
        return;
    // Over several pages the whole selection may fill the pane: the menu goes by its last part.
    const bool severalPages = m_controller->selectionQuadsByPage().size() > 1;
    const QRectF selection =
        severalPages ? m_controller->selectionEndViewportRect() : m_controller->selectionViewportRect();
    const double menuWidth = m_menu->property("implicitWidth").toDouble();
    const double menuHeight = m_menu->property("implicitHeight").toDouble();
    // Below the selection, or above it when there is no room below; always inside the pane.
    double y = selection.bottom() + kMenuGap;
    // In a pane 600 high, a menu of 40 and a selection from 560 to 580: below would be 588 to 628,
    // which does not fit, so y becomes 560 − 8 − 40 = 512.
    if (y + menuHeight > height())
        y = selection.top() - kMenuGap - menuHeight;
    // The inner max() matters when the menu is taller than the pane: the upper bound would be
    // negative, and std::clamp requires bounds in order. The menu then starts at 0.
    y = std::clamp(y, 0.0, std::max(0.0, height() - menuHeight));
    const double x = std::clamp(selection.left(), 0.0, std::max(0.0, width() - menuWidth));
    m_menu->setProperty("x", x);
    m_menu->setProperty("y", y);
}

void DocumentViewer::hideSelectionMenu() {
    if (isSelectionMenuVisible())
        QMetaObject::invokeMethod(m_menu, "close");
}

// `action` follows the order of the labels set in showSelectionMenu(); other numbers are ignored.
void DocumentViewer::onMenuChosen(int action) {
    if (!m_controller)
        return;
    switch (action) {
    case 0: m_controller->copySelection(); break;
    case 1: m_controller->markupSelection(MarkupKind::Highlight); break;
    case 2: m_controller->markupSelection(MarkupKind::Underline); break;
    case 3: m_controller->markupSelection(MarkupKind::Strikethrough); break;
    case 4: m_controller->markupSelection(MarkupKind::Squiggly); break;
    default: break;
    }
}

// Handles scrolling and zooming: keeps an open menu in place, notes the direction for rendering
// ahead, detects quick leaps and then asks for tiles and a repaint.
void DocumentViewer::onViewChanged() {
    if (isSelectionMenuVisible())
        placeSelectionMenu();
    const QPointF offset = m_controller->scrollOffset();
    const QPointF moved = offset - m_lastOffset;
    // A sideways move or a zoom that leaves y alone keeps the last known direction.
    if (moved.y() != 0)
        m_scrollingUp = moved.y() < 0;
    // Nothing of the former view is still in view, at the same zoom.
    const bool leap = m_controller->zoom() == m_lastZoom && (std::abs(moved.y()) >= height() || std::abs(moved.x()) >= width());
    // Updated at each change, so a leap is one large step and not the sum of many small ones.
    m_lastOffset = offset;
    m_lastZoom = m_controller->zoom();
    // Smaller moves in between (a synchronized pane's adjustments) do not end the leaping.
    if (leap) {
        // With leaps at 0, 60 and 300 ms, the first draws at once, the second starts the rest
        // period, and the third draws at once again since 240 ms have passed. A further quick leap
        // restarts a timer that is running. This has to happen before scheduleRenders() below,
        // which looks at the timer.
        if (m_sinceLeap.isValid() && m_sinceLeap.elapsed() < kLeapGapMs)
            m_leaping.start();
        m_sinceLeap.start();
    }
    m_complete = false;
    scheduleRenders();
    update();
}

// Starts over for a new document, for another controller or for none.
void DocumentViewer::onDocumentChanged() {
    // The keys hold page, scale and tile but not the document, so images left here would be shown
    // as pages of the new one.
    m_cache.clear();
    m_complete = false;
    // The new document's first pages are not held back by leaps made in the former one.
    m_leaping.stop();
    m_sinceLeap.invalidate();
    m_queue->setDocument(m_controller ? m_controller->document() : nullptr);
    scheduleRenders();
    update();
}

void DocumentViewer::onImageReady(const RenderKey &key, const QImage &image) {
    m_cache.insert(key, image);
    update();
    // Not done for each tile: the wanted list is worked out again when the queue has run dry or
    // the view has just become complete, which is also how renderComplete gets emitted.
    if (m_queue->isIdle() || isRenderComplete())
        scheduleRenders();
}

// Builds the frame from back to front: background, page edges, then page by page the images with
// their difference marks and search matches, and the selection on top. Qt runs this while the GUI
// thread is blocked, so the controller and the cache can be read here. Without a document there
// are no plans, and the background alone is drawn.
QSGNode *DocumentViewer::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) {
    // The old node is the one returned by the previous frame, so the cast holds as long as this
    // method returns nothing but a ViewerRootNode.
    auto *root = static_cast<ViewerRootNode *>(oldNode);
    if (!root)
        root = new ViewerRootNode;
    root->removeAllChildren();
    QQuickWindow *win = window();

    const QRectF view = viewRect();
    const double dpr = devicePixelRatio();
    const QList<PagePlan> plans = planPages(view);
    // Each page as drawn: its corner on the device pixel grid and exactly the size of its sharp
    // image, so page, edge and background meet on whole pixels wherever they can.
    QList<QRectF> pageRects, edgeRects;
    for (const PagePlan &plan : plans) {
        // A page image 1275 pixels wide is drawn 637.5 logical units wide at a ratio of 2, which
        // is 1275 device pixels again. The layout's own rectangle may differ from that by a
        // fraction.
        const QSize full = PdfDocument::pixelSize(m_controller->layout().pagePointSize(plan.index), plan.scaleMilli / 1000.0);
        pageRects.append(QRectF(snap(plan.rect.x() - view.x(), dpr), snap(plan.rect.y() - view.y(), dpr),
                                full.width() / dpr, full.height() / dpr));
        // The edge is one unit wide at the sides and the top and two at the bottom.
        edgeRects.append(pageRects.last().adjusted(-1, -1, 1, 2));
    }
    // Background, page edges and pages tile the item without overlapping (see rectsAround).
    for (const QRectF &piece : rectsAround(boundingRect(), edgeRects))
        addRectangle(root, win, piece, m_background);
    // Blending ahead works over an opaque background; a translucent one lets something else show
    // through, so there the edge colour keeps its alpha.
    const QColor edgeColor = m_background.alpha() == 255 ? blendedOver(kPageEdgeColor, m_background) : kPageEdgeColor;
    for (qsizetype i = 0; i < pageRects.size(); ++i)
        for (const QRectF &piece : rectsAround(edgeRects[i], {pageRects[i]}))
            addRectangle(root, win, piece, edgeColor);

    for (qsizetype p = 0; p < plans.size(); ++p) {
        const PagePlan &plan = plans[p];
        const QRectF rect = pageRects[p];
        const QSizeF points = m_controller->layout().pagePointSize(plan.index);
        auto addImage = [&](const RenderKey &key, const QImage &image) {
            QSGImageNode *node = win->createImageNode();
            node->setTexture(root->texture(win, image));
            // The root shares the texture between frames; a node that owned it would free it in
            // removeAllChildren().
            node->setOwnsTexture(false);
            if (key.scaleMilli == plan.scaleMilli) {
                // A sharp image maps one pixel to one device pixel from the snapped page corner:
                // no filtering needed, and software rendering copies it instead of resampling.
                node->setFiltering(QSGTexture::Nearest);
                node->setRect(QRectF(rect.topLeft() + QPointF(key.tile.topLeft()) / dpr, QSizeF(key.tile.size()) / dpr));
            } else {
                // The tile's position refers to the page image at its own scale. If that is 600
                // wide and the page is drawn 900 wide, sx is 1.5 and a tile at x = 512 starts 768
                // from the page's left edge.
                const QSize full = PdfDocument::pixelSize(points, key.scale());
                const double sx = rect.width() / full.width();
                const double sy = rect.height() / full.height();
                node->setFiltering(QSGTexture::Linear);
                node->setRect(QRectF(rect.x() + key.tile.x() * sx, rect.y() + key.tile.y() * sy,
                                     key.tile.width() * sx, key.tile.height() * sy));
            }
            root->appendChildNode(node);
        };

        QList<std::pair<RenderKey, QImage>> sharp;
        for (const QRect &tile : plan.tiles) {
            const RenderKey key{plan.index, plan.scaleMilli, tile};
            const QImage image = m_cache.lookup(key);
            if (!image.isNull())
                sharp.append({key, image});
        }
        // Until the page is sharp, paper and the nearest older rendering of it stand in, scaled.
        if (sharp.size() < plan.tiles.size()) {
            // The paper covers the whole page, as the older images may cover just a part of it.
            addRectangle(root, win, rect, kPageColor);
            // Zero means that there is no other scale; planned scales are at least 1, so it cannot
            // be mistaken for one.
            if (const int other = m_cache.nearestOtherScale(plan.index, plan.scaleMilli))
                for (const auto &[key, image] : m_cache.imagesAt(plan.index, other))
                    addImage(key, image);
        }
        for (const auto &[key, image] : sharp)
            addImage(key, image);
        // The plan counts pages from 0, the controller's marks and matches from 1.
        addDifferenceNodes(root, win, plan.index + 1, rect);
        addSearchNodes(root, win, plan.index + 1, rect);
    }
    addSelectionNodes(root, win);
    // Comes last, since the band labels of difference marks take their textures from the root too.
    root->dropUnusedTextures();
    return root;
}

// Places the matches relative to the page as drawn, with its snapped corner, so they stay on the
// text of the page image. At a scale of 1.5, a box at (100, 200) of 40 × 12 lands 150 and 300 from
// that corner and measures 60 × 18.
void DocumentViewer::addSearchNodes(QSGNode *root, QQuickWindow *window, int page, const QRectF &pageRect) {
    const TextSearch *search = m_controller->search();
    const auto [from, to] = search->matchRangeOnPage(page);
    const double scale = m_controller->layout().scale();
    // `to` is one past the last match of the page; equal bounds draw nothing.
    for (int i = from; i < to; ++i) {
        const bool current = i == search->currentIndex();
        for (const QPolygonF &quad : search->matches().at(i).quads) {
            const QRectF box = quad.boundingRect();
            const QRectF r(pageRect.topLeft() + box.topLeft() * scale, box.size() * scale);
            addRectangle(root, window, r, current ? kSearchCurrentColor : kSearchMatchColor);
            if (current)
                addFrame(root, window, r.adjusted(-2, -2, 2, 2), 1.5, kSearchCurrentFrameColor);
        }
    }
}

// Draws the marks of one page over its images. Each mark gets its shape, a bar in the left margin
// and, when it is the current one, a dark frame.
void DocumentViewer::addDifferenceNodes(QSGNode *root, QQuickWindow *window, int page, const QRectF &pageRect) {
    const double scale = m_controller->layout().scale();
    auto toItem = [&](const QRectF &r) {
        return QRectF(pageRect.topLeft() + r.topLeft() * scale, r.size() * scale);
    };
    // 4 units from a scale of 1 upwards, shrinking with the page to 3 at a scale of 0.75 and
    // below, so the bar remains visible on small pages.
    const double barWidth = std::max(3.0, 4 * std::min(1.0, scale));
    const QList<DifferenceMark> marks = m_controller->differenceMarks(page);
    for (const DifferenceMark &mark : marks) {
        const QRectF r = toItem(mark.rect);
        switch (mark.shape) {
        case DifferenceMark::Shape::Page: {
            // A mark for the whole page tints it lightly; the low alpha leaves the content
            // readable.
            addRectangle(root, window, pageRect, differenceColor(mark.kind, 28));
            // Keeps the band within a page that is drawn less than 28 high.
            const double bandHeight = std::min(pageRect.height(), 28.0);
            const QRectF band(pageRect.left(), pageRect.top(), pageRect.width(), bandHeight);
            addRectangle(root, window, band, differenceColor(mark.kind, 230));
            if (!mark.label.isEmpty()) {
                const double dpr = devicePixelRatio();
                const QImage label = m_bandLabels.image(mark.label, band.size(), dpr);
                QSGImageNode *node = window->createImageNode();
                // The cast relies on `root` being the node made in updatePaintNode(), through
                // which the label's texture is kept across frames.
                node->setTexture(static_cast<ViewerRootNode *>(root)->texture(window, label));
                node->setOwnsTexture(false);
                node->setFiltering(QSGTexture::Linear);
                // The image's size is in device pixels and has to be divided by the ratio.
                node->setRect(QRectF(band.topLeft(), QSizeF(label.size()) / dpr));
                root->appendChildNode(node);
            }
            addRectangle(root, window, QRectF(pageRect.left(), pageRect.top(), barWidth * 2, pageRect.height()),
                         differenceColor(mark.kind));
            break;
        }
        case DifferenceMark::Shape::Caret: {
            // The stem is 2 wide and centred on the mark's left edge, the two crossbars are 8 wide
            // around it: at left = 100 the stem runs from 99 to 101 and the bars from 96 to 104.
            const QRectF caret(r.left() - 1, r.top() - 2, 2, r.height() + 4);
            addRectangle(root, window, caret, differenceColor(mark.kind));
            addRectangle(root, window, QRectF(caret.left() - 3, caret.top(), 8, 2), differenceColor(mark.kind));
            addRectangle(root, window, QRectF(caret.left() - 3, caret.bottom() - 2, 8, 2), differenceColor(mark.kind));
            break;
        }
        case DifferenceMark::Shape::Text: {
            addRectangle(root, window, r, differenceColor(mark.kind, 70));
            // A tenth of the mark's height but at least 1.5: a mark 12 high gets 1.5, one 30 high
            // gets 3.
            const double line = std::max(1.5, r.height() / 10);
            // Replaced has no branch here: its tint and the margin bar are its whole drawing.
            if (mark.kind == DifferenceMark::Kind::Deleted)
                addRectangle(root, window, QRectF(r.left(), r.center().y() - line / 2, r.width(), line),
                             differenceColor(mark.kind));
            else if (mark.kind == DifferenceMark::Kind::Inserted)
                addRectangle(root, window, QRectF(r.left(), r.bottom() - line, r.width(), line), differenceColor(mark.kind));
            else if (mark.kind == DifferenceMark::Kind::Moved)
                addFrame(root, window, r, 1.5, differenceColor(mark.kind));
            else if (mark.kind == DifferenceMark::Kind::Visual)
                addFrame(root, window, r, 2, differenceColor(mark.kind));
            break;
        }
        }
        if (mark.shape != DifferenceMark::Shape::Page)
            addRectangle(root, window, QRectF(pageRect.left() + barWidth, r.top(), barWidth, r.height()),
                         differenceColor(mark.kind));
        // The frame stands 4 units clear of the mark so as not to hide it; for a whole-page mark
        // it runs along the inside of the page's edge.
        if (mark.current && mark.shape != DifferenceMark::Shape::Page)
            addFrame(root, window, r.adjusted(-4, -4, 4, 4), 2, kCurrentFrameColor);
        else if (mark.current)
            addFrame(root, window, pageRect, 3, kCurrentFrameColor);
    }
}

// Keeps the last label drawn. Returning the same image also keeps its cacheKey(), so the scene
// graph goes on using the texture it has instead of uploading a new one each frame.
QImage DocumentViewer::BandLabels::image(const QString &text, QSizeF size, double dpr) {
    const QString key = QStringLiteral("%1|%2|%3").arg(text).arg(size.width()).arg(dpr);
    if (m_key == key)
        return m_image;
    // At least one pixel each way, since a QPainter cannot paint on an empty image.
    QImage image((size * dpr).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, the painter works in logical units, so the font size and margins below
    // hold on every display.
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QFont font = QGuiApplication::font();
    font.setPixelSize(13);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // 16 units free on the left and 8 on the right: a band 400 wide leaves 376 for the text, which
    // is cut with an ellipsis beyond that.
    const QRectF area(QPointF(16, 0), QSizeF(size.width() - 24, size.height()));
    painter.drawText(area, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font).elidedText(text, Qt::ElideRight, int(area.width())));
    // Ended before the image is shared with m_image: copying a QImage that is still being painted
    // on makes a deep copy.
    painter.end();
    m_key = key;
    m_image = image;
    return image;
}

void DocumentViewer::addSelectionNodes(QSGNode *root, QQuickWindow *window) {
    if (!hasDocument())
        return;
    const QMap<int, QList<QPolygonF>> selection = m_controller->selectionQuadsByPage();
    for (auto it = selection.cbegin(); it != selection.cend(); ++it)
        for (const QPolygonF &quad : it.value())
            addRectangle(root, window, m_controller->toViewport(it.key(), quad.boundingRect()), kSelectionColor);
    // The cast gives null when no annotation is selected, and then no frame is drawn.
    if (auto *annotation = qobject_cast<DocumentAnnotation *>(m_controller->selectedAnnotation())) {
        QRectF bounds;
        // Markup over several lines has one quad or more per line; the frame goes around them
        // together.
        for (const QPolygonF &quad : annotation->quads())
            bounds = bounds.united(quad.boundingRect());
        // An annotation without quads is framed by its own rectangle.
        if (bounds.isEmpty())
            bounds = annotation->rect();
        const QRectF r = m_controller->toViewport(annotation->pageNumber(), bounds).adjusted(-3, -3, 3, 3);
        const double w = kFrameWidth;
        addRectangle(root, window, QRectF(r.left(), r.top(), r.width(), w), kAnnotationFrameColor);
        addRectangle(root, window, QRectF(r.left(), r.bottom() - w, r.width(), w), kAnnotationFrameColor);
        addRectangle(root, window, QRectF(r.left(), r.top(), w, r.height()), kAnnotationFrameColor);
        addRectangle(root, window, QRectF(r.right() - w, r.top(), w, r.height()), kAnnotationFrameColor);
    }
}

void DocumentViewer::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A mere move of the item leaves the viewport as it is.
    if (m_controller && newGeometry.size() != oldGeometry.size())
        m_controller->setViewportSize(newGeometry.size());
    update();
}

void DocumentViewer::itemChange(ItemChange change, const ItemChangeData &value) {
    QQuickItem::itemChange(change, value);
    // Each of these can change what has to be rendered: without a window or while hidden the
    // requests are dropped, and another pixel ratio changes the scale in the keys.
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged || change == ItemVisibleHasChanged) {
        m_complete = false;
        scheduleRenders();
        update();
    }
}

void DocumentViewer::wheelEvent(QWheelEvent *event) {
    if (!hasDocument()) {
        // Left to the items beneath, which may want to scroll.
        event->ignore();
        return;
    }
    event->accept();
    if (event->modifiers() & Qt::ControlModifier) {
        // Qt reports 120 units per notch; finer wheels give fractions, which the power below turns
        // into smaller steps.
        const double notches = event->angleDelta().y() / 120.0;
        if (notches == 0)
            return;
        // Wheel zoom stays within its range but never jumps back into it from a zoom that a
        // button set outside it.
        const double zoom = m_controller->zoom();
        // The range is widened to include the present zoom. If the maximum were 5 and a button had
        // set 8, turning up stays at 8 and turning down continues from 8 instead of dropping to 5.
        const double target = std::clamp(zoom * std::pow(kWheelZoomStep, notches), std::min(UserZoom::min, zoom),
                                         std::max(UserZoom::max, zoom));
        m_controller->zoomAt(target, event->position());
        return;
    }
    // Touchpads give exact pixels, which take precedence; otherwise one notch moves by kLineStep.
    // The sign is turned because a positive delta means up while the scroll offset grows
    // downwards.
    QPointF delta = !event->pixelDelta().isNull() ? -QPointF(event->pixelDelta())
                                                  : -QPointF(event->angleDelta()) / 120.0 * kLineStep;
    // Shift makes a vertical wheel scroll sideways, unless the event carries a sideways delta
    // already.
    if ((event->modifiers() & Qt::ShiftModifier) && delta.x() == 0)
        delta = QPointF(delta.y(), 0);
    m_controller->scrollBy(delta);
}

void DocumentViewer::keyPressEvent(QKeyEvent *event) {
    if (!hasDocument()) {
        event->ignore();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        m_controller->copySelection();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        hideSelectionMenu();
        m_controller->clearSelection();
        event->accept();
        return;
    }
    // A pane 1000 high moves by 900; in a very low pane the step does not fall below one line.
    const double page = std::max(kLineStep, height() * 0.9);  // keeps a line of context
    const QPointF offset = m_controller->scrollOffset();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Up: m_controller->scrollBy({0, -kLineStep}); break;
    case Qt::Key_Down: m_controller->scrollBy({0, kLineStep}); break;
    case Qt::Key_Left: m_controller->scrollBy({-kLineStep, 0}); break;
    case Qt::Key_Right: m_controller->scrollBy({kLineStep, 0}); break;
    case Qt::Key_PageUp: m_controller->scrollBy({0, -page}); break;
    case Qt::Key_PageDown: m_controller->scrollBy({0, page}); break;
    case Qt::Key_Space: m_controller->scrollBy({0, shift ? -page : page}); break;
    case Qt::Key_Home: m_controller->scrollToOffset({offset.x(), 0}); break;
    case Qt::Key_End: m_controller->scrollToOffset({offset.x(), m_controller->maxScrollOffset().y()}); break;
    // Returns past the accept() below, so unused keys travel on to the parent items.
    default: event->ignore(); return;
    }
    event->accept();
}

void DocumentViewer::mousePressEvent(QMouseEvent *event) {
    // The scroll, copy and Escape keys reach the item only while it has the focus.
    forceActiveFocus(Qt::MouseFocusReason);
    event->accept();
    if (!hasDocument() || event->button() != Qt::LeftButton)
        return;
    hideSelectionMenu();
    // An annotation takes the press before the text beneath it, so no text selection starts there.
    if (DocumentAnnotation *annotation = m_controller->annotationAt(event->position())) {
        m_selecting = false;
        m_controller->selectAnnotation(annotation);
        return;
    }
    // A press elsewhere clears what was selected and may start a new text selection.
    m_controller->clearSelection();
    // False when no selection could begin at this point; moves and the release are then ignored.
    m_selecting = m_controller->beginTextSelection(event->position());
}

void DocumentViewer::mouseMoveEvent(QMouseEvent *event) {
    event->accept();
    if (!m_selecting || !m_controller)
        return;
    // Kept for the m_autoScroll timer, which uses it when no further move events come.
    m_dragPoint = event->position();
    m_controller->extendTextSelection(m_dragPoint);
    // Above or below the pane the view keeps scrolling while the button is held, even when the
    // pointer stands still there.
    const bool outside = m_dragPoint.y() < 0 || m_dragPoint.y() > height();
    if (outside && !m_autoScroll.isActive())
        m_autoScroll.start();
    else if (!outside)
        m_autoScroll.stop();
}

void DocumentViewer::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    // Stopped before the check below, so the timer ends with the button even when no selection was
    // under way.
    m_autoScroll.stop();
    if (!m_selecting || !m_controller)
        return;
    m_selecting = false;
    m_controller->extendTextSelection(event->position());
    // After a plain click no text is selected, and the call opens nothing.
    showSelectionMenu();
}

void DocumentViewer::mouseDoubleClickEvent(QMouseEvent *event) {
    event->accept();
    if (!hasDocument() || event->button() != Qt::LeftButton)
        return;
    // Qt delivers another release after the double click; with the flag cleared it does not extend
    // the word selected here.
    m_selecting = false;
    if (m_controller->annotationAt(event->position()))
        return;  // the press already selected it
    if (m_controller->selectWordAt(event->position()))
        showSelectionMenu();
}

}  // namespace kelvora::pdf
