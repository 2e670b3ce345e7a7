#include "panesync.h"

#include "pagemapping.h"

#include <algorithm>
#include <cmath>

namespace kelvora {

namespace {

// Values read back from a viewer carry rounding noise: 1.01 - 1.0 is a hair above 0.01 in binary,
// yet a difference of exactly the tolerance must count as equal.
constexpr double kNoise = 1e-9;

double clampZoom(double z) {
    return std::clamp(z, pdf::UserZoom::min, pdf::UserZoom::max);
}

}  // namespace

PaneSync::PaneSync(pdf::ViewerController *first, pdf::ViewerController *second, QObject *parent)
    : QObject(parent), m_first(first), m_second(second) {
    m_guardTimer.setSingleShot(true);
    m_guardTimer.setInterval(guardWindowMs);
    connect(&m_guardTimer, &QTimer::timeout, this, &PaneSync::onGuardWindowEnded);
    using C = pdf::ViewerController;
    for (const bool isFirst : {true, false}) {
        connect(pane(isFirst), &C::documentLoaded, this, [this, isFirst](int count) { onDocumentLoaded(isFirst, count); });
        connect(pane(isFirst), &C::pageChanged, this, [this, isFirst](int page) { onPageChanged(isFirst, page); });
    }
}

PaneSync::~PaneSync() = default;

void PaneSync::attach() {
    if (m_attached)
        return;
    m_attached = true;
    m_firstListenerId = m_first->addChangeListener([this] { paneChanged(true); });
    m_secondListenerId = m_second->addChangeListener([this] { paneChanged(false); });
}

void PaneSync::detach() {
    if (!m_attached)
        return;
    m_attached = false;
    m_guardTimer.stop();
    m_first->removeChangeListener(m_firstListenerId);
    m_second->removeChangeListener(m_secondListenerId);
}

// ---- what the panes report ----

void PaneSync::onDocumentLoaded(bool first, int count) {
    (first ? m_firstPageCount : m_secondPageCount) = count;
    Q_EMIT pagesChanged();
}

void PaneSync::onPageChanged(bool first, int page) {
    (first ? m_firstPage : m_secondPage) = page;
    Q_EMIT pagesChanged();
    if (m_syncInProgress)
        noteFencedMove(first);
    syncPage(page, first);
}

void PaneSync::resetPane(bool first) {
    (first ? m_firstPageCount : m_secondPageCount) = 0;
    (first ? m_firstPage : m_secondPage) = 1;
    Q_EMIT pagesChanged();
}

int PaneSync::commonPageCount() const {
    return std::min(m_firstPageCount, m_secondPageCount);
}

bool PaneSync::canGoNext() const {
    return m_firstPage < (mapping() ? m_firstPageCount : commonPageCount());
}

// ---- switches and widths ----

void PaneSync::setScrollSyncEnabled(bool on) {
    if (m_scrollSyncEnabled == on)
        return;
    m_scrollSyncEnabled = on;
    Q_EMIT couplingChanged();
}

void PaneSync::setZoomSyncEnabled(bool on) {
    if (m_zoomSyncEnabled == on)
        return;
    m_zoomSyncEnabled = on;
    // The first pane's zoom wins, whichever pane is active; copied without the guard.
    if (on)
        m_second->setZoom(m_first->zoom());
    Q_EMIT couplingChanged();
}

void PaneSync::setPaneShares(double first, double second) {
    m_firstShare = first;
    m_secondShare = second;
}

// ---- the guard ----

void PaneSync::setSyncInProgress(bool on) {
    if (m_syncInProgress == on)
        return;
    m_syncInProgress = on;
    Q_EMIT syncInProgressChanged();
}

bool PaneSync::takeGuard(bool fromFirst) {
    if (m_syncInProgress)
        return false;
    setSyncInProgress(true);
    m_leader = fromFirst ? Leader::First : Leader::Second;
    m_leaderMovedOn = false;
    m_guardTimer.start();
    return true;
}

void PaneSync::forceGuard() {
    setSyncInProgress(true);
    // Both panes were moved on purpose: neither one's earlier position is to be caught up with.
    m_leader = Leader::None;
    m_leaderMovedOn = false;
    m_guardTimer.start();
}

void PaneSync::noteFencedMove(bool first) {
    if (m_leader == (first ? Leader::First : Leader::Second))
        m_leaderMovedOn = true;
}

// The echo of the last copy has had its time. If the leading pane moved on meanwhile (a fast
// scroll), nothing else would bring the other pane along once it stops: copy its last position.
void PaneSync::onGuardWindowEnded() {
    const bool catchUp = m_leaderMovedOn && m_attached;
    const bool fromFirst = m_leader == Leader::First;
    m_leader = Leader::None;
    m_leaderMovedOn = false;
    setSyncInProgress(false);
    if (catchUp)
        paneChanged(fromFirst);
}

void PaneSync::runGuarded(const std::function<void()> &step) {
    forceGuard();
    step();
}

// ---- copying one pane to the other ----

bool PaneSync::syncAligned(bool fromFirst) {
    const PageMapping *map = mapping();
    const auto here = map ? pane(fromFirst)->viewPosition() : std::nullopt;
    const auto target = here ? map->aligned(fromFirst, *here) : std::nullopt;
    if (!target)
        return false;
    const auto there = other(fromFirst)->viewPosition();
    // Already there: fractions of a page within the scroll tolerance of a tall page.
    if (there && there->page == target->page && std::abs(there->fraction - target->fraction) < 0.004)
        return true;
    if (takeGuard(fromFirst))
        other(fromFirst)->scrollToViewPosition(*target);
    return true;
}

// A pane reported a change of its view. Every sync step takes the guard, so within one call only
// the first step that acts has an effect: a zoom fix suppresses the page and scroll steps, a page
// fix the scroll step; the moved pane's echo arrives while the guard is still set.
void PaneSync::paneChanged(bool first) {
    if (m_suspended)
        return;
    if (m_syncInProgress) {
        // The other pane's notifications now are the echo of the copy, the leading pane's a
        // move that is caught up with once the guard clears.
        noteFencedMove(first);
        return;
    }
    pdf::ViewerController *self = pane(first);
    pdf::ViewerController *peer = other(first);
    if (m_zoomSyncEnabled) {
        const double z = self->zoom();
        if (std::abs(z - peer->zoom()) > zoomTolerance + kNoise)
            syncZoom(z, first);
    }
    if (!m_scrollSyncEnabled)
        return;
    // With the page map known, the panes keep to corresponding pages.
    if (syncAligned(first))
        return;
    const int here = page(first);
    if (here != page(!first))
        syncPage(here, first);
    // Raw offsets are compared, not the scaled ones.
    const QPointF o1 = self->scrollOffset();
    const QPointF o2 = peer->scrollOffset();
    if (std::abs(o1.x() - o2.x()) > scrollTolerance + kNoise || std::abs(o1.y() - o2.y()) > scrollTolerance + kNoise)
        syncScroll(o1, first);
}

void PaneSync::syncZoom(double zoom, bool fromFirst) {
    if (!m_zoomSyncEnabled || !takeGuard(fromFirst))
        return;
    other(fromFirst)->setZoom(zoom);
}

void PaneSync::syncPage(int page, bool fromFirst) {
    if (!m_scrollSyncEnabled || mapping() || !takeGuard(fromFirst))
        return;
    // A page beyond the other document's end moves nothing, but the guard still holds.
    if (page <= pageCount(!fromFirst))
        other(fromFirst)->goToPage(page);
}

void PaneSync::syncScroll(QPointF offset, bool fromFirst) {
    if (!m_scrollSyncEnabled || !takeGuard(fromFirst))
        return;
    // Zoom 1.0 fits a pane's width, so the same spot lies further down in a wider pane.
    const double r = fromFirst ? m_secondShare / m_firstShare : m_firstShare / m_secondShare;
    other(fromFirst)->scrollToOffset(QPointF(offset.x() * r, offset.y() * r));
}

// ---- page steps ----

void PaneSync::stepPage(int to) {
    forceGuard();  // taken without looking: the step moves both panes itself
    m_first->goToPage(to);
    if (!m_scrollSyncEnabled)
        return;
    // The other pane goes to the corresponding page when the map knows it.
    const PageMapping *map = mapping();
    const auto target = map ? map->aligned(true, pdf::ViewPosition{to, 0}) : std::nullopt;
    if (target)
        m_second->scrollToViewPosition(*target);
    else if (to <= m_secondPageCount)
        m_second->goToPage(to);
}

void PaneSync::nextPage() {
    if (canGoNext())
        stepPage(m_firstPage + 1);
}

void PaneSync::previousPage() {
    if (canGoPrevious())
        stepPage(m_firstPage - 1);
}

void PaneSync::goToPage(int page) {
    if (page >= 1 && page <= m_firstPageCount)
        stepPage(page);
}

// ---- zoom steps ----

void PaneSync::stepZoom(double delta, bool firstActive) {
    if (m_zoomSyncEnabled) {
        // Always derived from the first pane.
        const double z = clampZoom(m_first->zoom() + delta);
        m_first->setZoom(z);
        m_second->setZoom(z);
    } else {
        pdf::ViewerController *active = pane(firstActive);
        active->setZoom(clampZoom(active->zoom() + delta));
    }
}

void PaneSync::zoomIn(bool firstActive) {
    stepZoom(pdf::UserZoom::step, firstActive);
}

void PaneSync::zoomOut(bool firstActive) {
    stepZoom(-pdf::UserZoom::step, firstActive);
}

void PaneSync::fitToScreen(bool firstActive) {
    if (m_zoomSyncEnabled) {
        m_first->setZoom(1.0);
        m_second->setZoom(1.0);
    } else {
        pane(firstActive)->setZoom(1.0);
    }
}

}  // namespace kelvora
