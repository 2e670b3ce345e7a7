/*
 * Restores the pane shares and the open state of two side panels from a WindowMemory and writes
 * them back to it. Setting a memory applies the stored values to the screen first; later saves go
 * through rememberLayout, which reads the current values and does nothing while no memory is set.
 */
#include "comparisonscreen.h"
#include "differences.h"

#include "platform/windowmemory.h"

#include <algorithm>

// The divider and the side panels as the user left them, kept from one comparison to the next.

namespace kelvora {

namespace {
const QString kAnnotationPanel = QStringLiteral("annotations");
const QString kChangesPanel = QStringLiteral("changes");
}

void ComparisonScreen::setWindowMemory(WindowMemory *memory) {
    if (m_windowMemory == memory)
        return;
    m_windowMemory = memory;
    if (memory) {
        if (const auto shares = memory->paneShares()) {
            // A hand-edited file may hold anything: the usual limits apply.
            m_firstPaneShare = std::clamp(shares->first, minShare, maxShare);
            m_secondPaneShare = std::clamp(shares->second, minShare, maxShare);
            Q_EMIT sharesChanged();
        }
        if (memory->isPanelOpen(kAnnotationPanel) != m_annotationPanelVisible) {
            m_annotationPanelVisible = !m_annotationPanelVisible;
            Q_EMIT annotationPanelVisibleChanged();
        }
        if (memory->isPanelOpen(kChangesPanel) != m_differences->panelVisible())
            m_differences->togglePanel();
        // Connected after the restore, so the toggle of a first restore is not written back. The
        // unique connection keeps a second memory from doubling the saves.
        connect(m_differences, &ComparisonDifferences::panelVisibleChanged, this, &ComparisonScreen::rememberLayout,
                Qt::UniqueConnection);
    }
    Q_EMIT inputsChanged();
}

void ComparisonScreen::rememberLayout() {
    // The panel connection stays when the memory is set to null.
    if (!m_windowMemory)
        return;
    m_windowMemory->setPaneShares(m_firstPaneShare, m_secondPaneShare);
    m_windowMemory->setPanelOpen(kAnnotationPanel, m_annotationPanelVisible);
    m_windowMemory->setPanelOpen(kChangesPanel, m_differences->panelVisible());
}

}  // namespace kelvora
