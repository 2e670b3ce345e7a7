#pragma once

#include "pdf/viewercontroller.h"

#include <QObject>
#include <QPointF>
#include <QTimer>

#include <functional>

namespace kelvora {

class PageMapping;

// Keeps the two panes of a comparison together: copies one pane's zoom, page and scroll to the
// other (along the page map once the comparison knows it), steps pages and zoom on both, and
// fences its own moves with a guard so that the moved pane's echo does not move the first one
// back. Knows the panes only through their ViewerController.
class PaneSync : public QObject {
    Q_OBJECT
public:
    static constexpr int guardWindowMs = 50;
    static constexpr double zoomTolerance = 0.01;
    static constexpr double scrollTolerance = 5.0;
    // The page map the panes follow; null while there is none (equal page numbers then).
    using MappingSource = std::function<const PageMapping *()>;

    PaneSync(pdf::ViewerController *first, pdf::ViewerController *second, QObject *parent = nullptr);
    ~PaneSync() override;

    void setMappingSource(MappingSource source) { m_mapping = std::move(source); }
    // Subscribes to / unsubscribes from both panes' change listeners, the first pane first.
    void attach();
    void detach();

    // What the panes reported: their current page and page count.
    int page(bool first) const { return first ? m_firstPage : m_secondPage; }
    int pageCount(bool first) const { return first ? m_firstPageCount : m_secondPageCount; }
    // A pane shows another document: page 1 of none until it reports.
    void resetPane(bool first);
    int commonPageCount() const;
    bool canGoPrevious() const { return m_firstPage >= 2; }
    // With the page map known, every page of the first document has a place to go to.
    bool canGoNext() const;

    bool scrollSyncEnabled() const { return m_scrollSyncEnabled; }
    bool zoomSyncEnabled() const { return m_zoomSyncEnabled; }
    // Turning scroll sync on aligns nothing until a pane notifies; turning zoom sync on copies
    // the first pane's zoom to the second at once.
    void setScrollSyncEnabled(bool on);
    void setZoomSyncEnabled(bool on);
    bool syncInProgress() const { return m_syncInProgress; }

    // The panes' widths relative to each other: zoom 1.0 fits a pane's width, so scroll offsets
    // are scaled by their ratio.
    void setPaneShares(double first, double second);
    // While suspended (the divider is dragged) the panes' notifications copy nothing.
    void setSuspended(bool on) { m_suspended = on; }

    // A pane's change listener: copies what differs to the other pane.
    void paneChanged(bool first);
    void syncZoom(double zoom, bool fromFirst);
    void syncPage(int page, bool fromFirst);
    void syncScroll(QPointF offset, bool fromFirst);
    // Runs a step that moves both panes itself: the guard keeps their echoes from moving them.
    void runGuarded(const std::function<void()> &step);

    // Page steps from the first pane's page; the second follows while scroll sync is on.
    void nextPage();
    void previousPage();
    // Brings the first pane to a page (1-based, within its document), the second along.
    void goToPage(int page);
    // Zoom steps: on both panes (from the first pane's zoom) while zoom sync is on, otherwise on
    // the active pane only.
    void zoomIn(bool firstActive);
    void zoomOut(bool firstActive);
    void fitToScreen(bool firstActive);

Q_SIGNALS:
    void pagesChanged();
    void couplingChanged();
    // Its own signal: the guard flips many times a second.
    void syncInProgressChanged();

private:
    enum class Leader { None, First, Second };

    void onPageChanged(bool first, int page);
    void onDocumentLoaded(bool first, int count);
    // Takes the guard for a move copied from one pane; false while it is held.
    bool takeGuard(bool fromFirst);
    // Takes the guard for a move of both panes, whether held or not.
    void forceGuard();
    // A pane moved while the guard held.
    void noteFencedMove(bool first);
    void onGuardWindowEnded();
    void setSyncInProgress(bool on);
    // With the page map known, moves the other pane to the page that corresponds; false when
    // the map does not cover the page yet (the plain rules apply then).
    bool syncAligned(bool fromFirst);
    void stepPage(int to);
    void stepZoom(double delta, bool firstActive);
    const PageMapping *mapping() const { return m_mapping ? m_mapping() : nullptr; }
    pdf::ViewerController *pane(bool first) const { return first ? m_first : m_second; }
    pdf::ViewerController *other(bool fromFirst) const { return fromFirst ? m_second : m_first; }

    pdf::ViewerController *m_first;
    pdf::ViewerController *m_second;
    MappingSource m_mapping;
    int m_firstPage = 1;
    int m_firstPageCount = 0;
    int m_secondPage = 1;
    int m_secondPageCount = 0;
    bool m_scrollSyncEnabled = true;
    bool m_zoomSyncEnabled = true;
    bool m_syncInProgress = false;
    bool m_suspended = false;
    double m_firstShare = 1.0;
    double m_secondShare = 1.0;
    // Clears the guard guardWindowMs after the last move that took it.
    QTimer m_guardTimer;
    // The pane whose move the guard's holder copied, and whether it moved on while the guard
    // held: then the other pane catches up when the guard clears.
    Leader m_leader = Leader::None;
    bool m_leaderMovedOn = false;
    int m_firstListenerId = 0;
    int m_secondListenerId = 0;
    bool m_attached = false;
};

}  // namespace kelvora
