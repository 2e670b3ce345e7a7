// Coupling of the two panes, page steps and zoom steps of the comparison screen.
#include "comparisonscreen.h"
#include "differences.h"

#include "l10n/appstrings.h"
#include "platform/icons.h"
#include "platform/statuscolors.h"

#include <QTimer>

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

void ComparisonScreen::setSyncInProgress(bool on) {
    if (m_syncInProgress == on)
        return;
    m_syncInProgress = on;
    Q_EMIT syncInProgressChanged();
}

// Each clearing is independent: it drops the guard when its time comes, whoever set it since.
// The screen is the timer's context, so a closed screen drops pending clearings.
void ComparisonScreen::scheduleGuardClear() {
    QTimer::singleShot(guardWindowMs, this, [this] { setSyncInProgress(false); });
}

void ComparisonScreen::runGuarded(const std::function<void()> &step) {
    setSyncInProgress(true);
    step();
    scheduleGuardClear();
}

bool ComparisonScreen::syncAligned(bool fromFirst) {
    const PageMapping *mapping = m_differences->activeMapping();
    pdf::ViewerController *self = fromFirst ? m_first : m_second;
    const auto here = mapping ? self->viewPosition() : std::nullopt;
    const auto target = here ? mapping->aligned(fromFirst, *here) : std::nullopt;
    if (!target)
        return false;
    const auto there = other(fromFirst)->viewPosition();
    // Already there: fractions of a page within the scroll tolerance of a tall page.
    if (there && there->page == target->page && std::abs(there->fraction - target->fraction) < 0.004)
        return true;
    if (takeGuard()) {
        other(fromFirst)->scrollToViewPosition(*target);
        scheduleGuardClear();
    }
    return true;
}

bool ComparisonScreen::takeGuard() {
    if (m_syncInProgress)
        return false;
    setSyncInProgress(true);
    return true;
}

void ComparisonScreen::firstPaneListener() {
    paneListener(true);
}

void ComparisonScreen::secondPaneListener() {
    paneListener(false);
}

// A pane reported a change of its view. Every sync step takes the guard, so within one call only
// the first step that acts has an effect: a zoom fix suppresses the page and scroll steps, a page
// fix the scroll step; the moved pane's echo arrives while the guard is still set.
void ComparisonScreen::paneListener(bool first) {
    if (m_syncInProgress || m_dividerDragging)
        return;
    pdf::ViewerController *self = first ? m_first : m_second;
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
    const int page = first ? m_firstPage : m_secondPage;
    const int peerPage = first ? m_secondPage : m_firstPage;
    if (page != peerPage)
        syncPage(page, first);
    // Raw offsets are compared, not the scaled ones.
    const QPointF o1 = self->scrollOffset();
    const QPointF o2 = peer->scrollOffset();
    if (std::abs(o1.x() - o2.x()) > scrollTolerance + kNoise || std::abs(o1.y() - o2.y()) > scrollTolerance + kNoise)
        syncScroll(o1, first);
}

void ComparisonScreen::syncZoom(double zoom, bool fromFirst) {
    if (!m_zoomSyncEnabled || !takeGuard())
        return;
    other(fromFirst)->setZoom(zoom);
    scheduleGuardClear();
}

void ComparisonScreen::syncPage(int page, bool fromFirst) {
    if (!m_scrollSyncEnabled || m_differences->activeMapping() || !takeGuard())
        return;
    // A page beyond the other document's end moves nothing, but the guard still holds.
    if (page <= (fromFirst ? m_secondPageCount : m_firstPageCount))
        other(fromFirst)->goToPage(page);
    scheduleGuardClear();
}

void ComparisonScreen::syncScroll(QPointF offset, bool fromFirst) {
    if (!m_scrollSyncEnabled || !takeGuard())
        return;
    // Zoom 1.0 fits a pane's width, so the same spot lies further down in a wider pane.
    const double r = fromFirst ? m_secondPaneShare / m_firstPaneShare : m_firstPaneShare / m_secondPaneShare;
    other(fromFirst)->scrollToOffset(QPointF(offset.x() * r, offset.y() * r));
    scheduleGuardClear();
}

void ComparisonScreen::showToggleMessage(bool on, const QString &onText, const QString &offText,
                                         const QColor &onColour) {
    showMessage({on ? onText : offText, on ? onColour : StatusColors::warning(), 2000, on ? IconTable::checkCircle() : IconTable::cancel()});
}

void ComparisonScreen::toggleScrollSync() {
    // Nothing is aligned now; the next notification of either pane does it.
    m_scrollSyncEnabled = !m_scrollSyncEnabled;
    Q_EMIT changed();
    showToggleMessage(m_scrollSyncEnabled, AppStrings::scrollSyncOnMessage(), AppStrings::scrollSyncOffMessage(),
                      StatusColors::success());
}

void ComparisonScreen::toggleZoomSync() {
    m_zoomSyncEnabled = !m_zoomSyncEnabled;
    // The left pane's zoom wins, whichever pane is active; copied without the guard.
    if (m_zoomSyncEnabled)
        m_second->setZoom(m_first->zoom());
    Q_EMIT changed();
    showToggleMessage(m_zoomSyncEnabled, AppStrings::zoomSyncOnMessage(), AppStrings::zoomSyncOffMessage(), StatusColors::info());
}

// ---- page steps ----

void ComparisonScreen::stepPage(int to) {
    setSyncInProgress(true);  // taken without looking: the step moves both panes itself
    m_first->goToPage(to);
    if (m_scrollSyncEnabled) {
        // The other pane goes to the corresponding page when the map knows it.
        const PageMapping *mapping = m_differences->activeMapping();
        const auto target = mapping ? mapping->aligned(true, pdf::ViewPosition{to, 0}) : std::nullopt;
        if (target)
            m_second->scrollToViewPosition(*target);
        else if (to <= m_secondPageCount)
            m_second->goToPage(to);
    }
    scheduleGuardClear();
}

void ComparisonScreen::nextPage() {
    if (canGoNext())
        stepPage(m_firstPage + 1);
}

void ComparisonScreen::previousPage() {
    if (canGoPrevious())
        stepPage(m_firstPage - 1);
}

// ---- zoom steps ----

void ComparisonScreen::setZoomOn(pdf::ViewerController *controller, double delta) {
    controller->setZoom(clampZoom(controller->zoom() + delta));
}

void ComparisonScreen::zoomIn() {
    if (m_zoomSyncEnabled) {
        // Always derived from the left pane.
        const double z = clampZoom(m_first->zoom() + pdf::UserZoom::step);
        m_first->setZoom(z);
        m_second->setZoom(z);
    } else {
        setZoomOn(m_firstPaneActive ? m_first : m_second, pdf::UserZoom::step);
    }
    Q_EMIT changed();
}

void ComparisonScreen::zoomOut() {
    if (m_zoomSyncEnabled) {
        const double z = clampZoom(m_first->zoom() - pdf::UserZoom::step);
        m_first->setZoom(z);
        m_second->setZoom(z);
    } else {
        setZoomOn(m_firstPaneActive ? m_first : m_second, -pdf::UserZoom::step);
    }
    Q_EMIT changed();
}

void ComparisonScreen::fitToScreen() {
    if (m_zoomSyncEnabled) {
        m_first->setZoom(1.0);
        m_second->setZoom(1.0);
    } else {
        (m_firstPaneActive ? m_first : m_second)->setZoom(1.0);
    }
    Q_EMIT changed();
}

}  // namespace kelvora
