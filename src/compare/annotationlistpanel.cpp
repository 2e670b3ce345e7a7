/*
 * Feeds the side panel with the annotations of both viewers and carries out its commands. Each
 * reload() copies the viewers' lists into entries with guarded pointers, and the panel addresses
 * them by index. Jumping to an annotation acts at once, while deleting takes two steps:
 * requestDelete() sets the entry aside and asks, then confirmDelete() or cancelDelete() settles
 * it. Changes to the annotations come back through the screen's signals, which trigger the next
 * reload.
 */
#include "annotationlistpanel.h"

#include "comparisonscreen.h"

#include "annotations/markupkinds.h"
#include "l10n/appstrings.h"
#include "platform/statuscolors.h"

namespace kelvora {

namespace {


QString pageLabel(int page) {
    return AppStrings::text("pageLabel", {{QStringLiteral("page"), page}});
}

}  // namespace

// The screen is also the parent, so the plain m_screen pointer stays valid for the panel's
// lifetime.
AnnotationListPanel::AnnotationListPanel(ComparisonScreen *screen) : QObject(screen), m_screen(screen) {
    // A selection ends with the edit dialogs, which change annotations in place.
    connect(screen, &ComparisonScreen::annotationsChanged, this, &AnnotationListPanel::reload);
    connect(screen, &ComparisonScreen::selectionChanged, this, &AnnotationListPanel::reload);
    // Fills the list with what the viewers already hold; the signals report only later changes.
    reload();
}

QString AnnotationListPanel::spacedKind(const QString &kindTypeName) {
    return shortAnnotationKind(kindTypeName).replace(QLatin1Char('_'), QLatin1Char(' '));
}

// Uses the marked text where there is some; an annotation with none, or with empty text, gets its
// page label and kind instead.
QString AnnotationListPanel::titleOf(const pdf::ViewerAnnotation &annotation) {
    const auto text = annotation.selectionText();
    if (text && !text->isEmpty())
        return *text;
    return pageLabel(annotation.pageNumber()) + QStringLiteral(" - ") + shortAnnotationKind(annotation.kindTypeName());
}

QString AnnotationListPanel::subtitleOf(const pdf::ViewerAnnotation &annotation, const QString &documentName) {
    return spacedKind(annotation.kindTypeName()) + QStringLiteral(" • ") + documentName + QStringLiteral(" - ") +
           pageLabel(annotation.pageNumber());
}

// Indexes run on across both documents: with three annotations in the first and two in the second,
// 3 and 4 belong to the second. An index is therefore good only until the next reload.
void AnnotationListPanel::reload() {
    m_entries.clear();
    for (bool first : {true, false}) {
        pdf::ViewerController *controller = first ? m_screen->firstController() : m_screen->secondController();
        const auto list = controller->annotationList();
        for (pdf::ViewerAnnotation *annotation : list)
            m_entries.append({annotation, controller, first});
    }
    Q_EMIT changed();
}

QVariantList AnnotationListPanel::entries() const {
    QVariantList out;
    // Built on each read from the live annotations, so titles and colours are current even though
    // the entries were collected earlier.
    for (const Entry &entry : m_entries) {
        if (!entry.annotation) {
            out.append(QVariantMap{});  // dropped by its viewer since the last read; keeps positions
            continue;
        }
        const QString name = entry.first ? m_screen->firstName() : m_screen->secondName();
        out.append(QVariantMap{{QStringLiteral("title"), titleOf(*entry.annotation)},
                               {QStringLiteral("subtitle"), subtitleOf(*entry.annotation, name)},
                               {QStringLiteral("color"), entry.annotation->color()},
                               {QStringLiteral("pageNumber"), entry.annotation->pageNumber()},
                               {QStringLiteral("firstDocument"), entry.first}});
    }
    return out;
}

void AnnotationListPanel::refresh() {
    m_screen->rebuild();
}

void AnnotationListPanel::goToAnnotation(int index) {
    if (index < 0 || index >= m_entries.size())
        return;
    const Entry &entry = m_entries[index];
    // The index can be valid while the annotation or its viewer is already gone, since the entries
    // do not own them.
    if (!entry.annotation || !entry.controller)
        return;
    const int page = entry.annotation->pageNumber();
    entry.controller->goToPage(page);
    m_screen->showMessage({AppStrings::text("navigatedToPage", {{QStringLiteral("page"), page}}), StatusColors::info(), 1000});
}

void AnnotationListPanel::requestDelete(int index) {
    if (index < 0 || index >= m_entries.size() || !m_entries[index].annotation)
        return;
    // A copy, because a reload while the question is open rebuilds m_entries and may shift the
    // positions.
    m_pendingDelete = m_entries[index];
    Q_EMIT deletePendingChanged();
    Q_EMIT deleteConfirmationRequested(
        AppStrings::deleteAnnotationTitle(),
        AppStrings::text("deleteAnnotationQuestion",
                         {{QStringLiteral("type"), m_pendingDelete.annotation->kindTypeName()}}));
}

void AnnotationListPanel::confirmDelete() {
    // Taken out and cleared before anything is deleted, so that code reacting to the deletion
    // finds nothing pending and a second confirmation stops at the missing controller.
    const Entry entry = m_pendingDelete;
    m_pendingDelete = {};
    Q_EMIT deletePendingChanged();
    if (!entry.controller)
        return;
    // The viewer ignores an annotation it no longer holds; the message follows the confirmation.
    if (entry.annotation)
        entry.controller->deleteAnnotation(entry.annotation);
    m_screen->rebuild();
    m_screen->showMessage({AppStrings::annotationDeleted(), StatusColors::success(), 2000});
}

void AnnotationListPanel::cancelDelete() {
    // Without a live pending annotation there is nothing to cancel, and no signal is sent.
    if (!deletePending())
        return;
    m_pendingDelete = {};
    Q_EMIT deletePendingChanged();
}

}  // namespace kelvora
