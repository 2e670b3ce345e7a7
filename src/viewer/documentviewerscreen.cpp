/*
 * Drives one document's viewer through its controller. Both ways of construction meet in start(),
 * which creates the controller, subscribes to it and loads the file. Page and load reports come
 * back from the controller and update the cached page numbers, whose signals refresh the bindings;
 * navigation and zoom calls go the other way and leave those cached numbers alone. Saving runs
 * through saveDocuments() with this screen as its SavingScreen. Leaving is guarded by m_leaving
 * from the moment the question is made until it is answered and a save it asked for has ended.
 */
#include "documentviewerscreen.h"

#include "l10n/appstrings.h"
#include "platform/serviceregistry.h"
#include "platform/snackbarhost.h"
#include "platform/statuscolors.h"

#include <QTimer>

namespace kelvora {

DocumentViewerScreen::DocumentViewerScreen(QObject *parent) : QObject(parent) {
    // The page texts are looked up on each read, so a change of strings only has to be announced
    // for the bindings to read them again.
    connect(&StringsModel::instance(), &StringsModel::changed, this, &DocumentViewerScreen::textsChanged);
}

DocumentViewerScreen::DocumentViewerScreen(const QString &filePath, const QString &fileName, const QString &label,
                                           const pdf::ViewerControllerFactory &factory, SnackBarHost *snackBars,
                                           QObject *parent)
    : DocumentViewerScreen(parent) {
    m_filePath = filePath;
    m_fileName = fileName;
    m_label = label;
    m_snackBars = snackBars;
    start(factory);
}

void DocumentViewerScreen::componentComplete() {
    // A screen built with a factory has already started; a second start() would overwrite
    // m_controller and lose the first one unreleased.
    if (m_controller)
        return;
    auto &registry = ServiceRegistry::instance();
    if (!registry.isRegistered<pdf::ViewerControllerFactory>())
        qFatal("DocumentViewerScreen: no viewer controller factory registered");
    start(*registry.get<pdf::ViewerControllerFactory>());
}

void DocumentViewerScreen::start(const pdf::ViewerControllerFactory &factory) {
    m_controller = factory.make ? factory.make(this) : nullptr;
    if (!m_controller)
        qFatal("DocumentViewerScreen: no viewer controller factory installed");
    if (m_controller->parent() != this)
        m_controller->setParent(this);
    // Taken before the listener is added, so the first change is compared with the viewer's real
    // zoom and not with the fitZoom default.
    m_lastZoom = m_controller->zoom();

    connect(m_controller, &pdf::ViewerController::documentLoaded, this, &DocumentViewerScreen::onDocumentLoaded);
    connect(m_controller, &pdf::ViewerController::pageChanged, this, &DocumentViewerScreen::onPageChanged);
    connect(m_controller, &pdf::ViewerController::loadFailed, this, &DocumentViewerScreen::onLoadFailed);
    // The callback is not told what changed, so it compares the zoom itself: a change from 1.0 to
    // 1.5 emits, while a later call with the zoom still at 1.5 does not.
    m_listenerId = m_controller->addChangeListener([this] {
        const double now = m_controller->zoom();
        if (now != m_lastZoom) {
            m_lastZoom = now;
            Q_EMIT zoomChanged();
        }
    });

    // Loading comes after the connections, so even a result reported during load() is heard.
    m_controller->load(m_filePath);

    // The timer has the screen as context, so a screen closed within the delay drops it.
    QTimer::singleShot(zoomResetDelayMs, this, [this] { m_controller->setZoom(fitZoom); });
    Q_EMIT viewerControllerChanged();
}

DocumentViewerScreen::~DocumentViewerScreen() {
    if (!m_controller)
        return;
    // The listener and the connections go before release(), so nothing the controller reports
    // while shutting down reaches a half-destroyed screen.
    m_controller->removeChangeListener(m_listenerId);
    m_controller->disconnect(this);
    m_controller->release();
}

void DocumentViewerScreen::setFilePath(const QString &path) {
    if (path == m_filePath)
        return;
    m_filePath = path;
    Q_EMIT inputsChanged();
}

void DocumentViewerScreen::setFileName(const QString &name) {
    if (name == m_fileName)
        return;
    m_fileName = name;
    Q_EMIT inputsChanged();
}

void DocumentViewerScreen::setLabel(const QString &label) {
    if (label == m_label)
        return;
    m_label = label;
    Q_EMIT inputsChanged();
}

void DocumentViewerScreen::setSnackBars(SnackBarHost *host) {
    if (host == m_snackBars)
        return;
    m_snackBars = host;
    Q_EMIT snackBarsChanged();
}

double DocumentViewerScreen::zoom() const { return m_controller ? m_controller->zoom() : fitZoom; }

QString DocumentViewerScreen::pageCounterText() const {
    return AppStrings::text("pageOfTotal", {{"current", m_currentPage}, {"total", m_pageCount}});
}

QString DocumentViewerScreen::pageIndicatorText() const {
    return AppStrings::text("pageIndicator", {{"current", m_currentPage}, {"total", m_pageCount}});
}

// Before a document is loaded m_pageCount is 0, so no page passes both bounds. With 12 pages, 0
// and 13 are ignored without a message.
void DocumentViewerScreen::showPageInRange(int page) {
    if (m_controller && page >= 1 && page <= m_pageCount)
        m_controller->goToPage(page);
}

void DocumentViewerScreen::showFirstPage() { showPageInRange(1); }

void DocumentViewerScreen::showPreviousPage() {
    if (m_controller && previousPageEnabled())
        m_controller->showPreviousPage();
}

void DocumentViewerScreen::showNextPage() {
    if (m_controller && nextPageEnabled())
        m_controller->showNextPage();
}

void DocumentViewerScreen::showLastPage() { showPageInRange(m_pageCount); }

void DocumentViewerScreen::zoomIn() {
    if (!m_controller)
        return;
    const double next = m_controller->zoom() + pdf::UserZoom::step;
    // A step that would pass the limit is dropped whole, not shortened to it, so the zoom can come
    // to rest a little below the maximum. zoomOut() does the same at the minimum.
    if (next <= pdf::UserZoom::max)
        m_controller->setZoom(next);
}

void DocumentViewerScreen::zoomOut() {
    if (!m_controller)
        return;
    const double next = m_controller->zoom() - pdf::UserZoom::step;
    if (next >= pdf::UserZoom::min)
        m_controller->setZoom(next);
}

void DocumentViewerScreen::fitToScreen() {
    if (m_controller)
        m_controller->setZoom(fitZoom);
}

void DocumentViewerScreen::openJumpDialog() {
    if (!isLoaded())
        return;
    Q_EMIT jumpDialogRequested(AppStrings::text("pageNumberLabel", {{"total", m_pageCount}}));
}

bool DocumentViewerScreen::jump(const QString &text) {
    const std::optional<int> page = parsePageNumber(text);
    // The range is checked here as well because showPageInRange() ignores a bad page silently,
    // while the dialog needs a false to know that the input was refused.
    if (!page || *page < 1 || *page > m_pageCount)
        return false;
    showPageInRange(*page);
    return true;
}

void DocumentViewerScreen::save() { save({}); }

void DocumentViewerScreen::save(std::function<void(bool)> finished) {
    if (m_controller)
        saveDocuments(this, this, {{m_fileName, m_controller}}, std::move(finished));
}

void DocumentViewerScreen::showMessage(const SnackBarHost::Message &message) {
    if (m_snackBars)
        m_snackBars->show(message);
}

void DocumentViewerScreen::requestLeave() {
    // A second request is ignored while the question is open or its save is running, so there is
    // one question at a time.
    if (m_leaving)
        return;
    if (!hasUnsavedChanges())
        return Q_EMIT leaveApproved();
    m_leaving = true;
    m_leaveQuestion = UnsavedWorkQuestion::make(
        {m_fileName},
        [this](UnsavedWorkQuestion::Answer answer) {
            // Cleared before anything else, so that the end of the save started below does not
            // make saveRunEnded() update a question already answered.
            m_leaveQuestion = nullptr;
            if (answer != UnsavedWorkQuestion::Answer::Save) {
                m_leaving = false;
                if (answer == UnsavedWorkQuestion::Answer::Leave)
                    Q_EMIT leaveApproved();
                return;
            }
            // A failed save stays here, its error shown.
            save([this](bool ok) {
                // Reset after a failed save too; otherwise every later request to leave would be
                // ignored.
                m_leaving = false;
                if (ok)
                    Q_EMIT leaveApproved();
            });
        },
        this);
    showQuestion(m_leaveQuestion);
}

void DocumentViewerScreen::saveRunEnded() {
    --m_savesRunning;
    // A save that was under way when the question came may have saved everything.
    if (m_leaveQuestion)
        UnsavedWorkQuestion::follow(m_leaveQuestion, hasUnsavedChanges() ? QStringList{m_fileName} : QStringList{});
}

void DocumentViewerScreen::onDocumentLoaded(int pageCount) {
    if (pageCount == m_pageCount)
        return;
    m_pageCount = pageCount;
    Q_EMIT pageStateChanged();
    Q_EMIT textsChanged();
}

void DocumentViewerScreen::onPageChanged(int page) {
    // Apart from its initial 1, the current page is set only here, so the counter and the buttons
    // follow what the viewer reports and not what was requested.
    if (page == m_currentPage)
        return;
    m_currentPage = page;
    Q_EMIT pageStateChanged();
    Q_EMIT textsChanged();
}

void DocumentViewerScreen::onLoadFailed(const QString &error) {
    if (m_snackBars)
        m_snackBars->show({AppStrings::text("errorLoadingPdf", {{"error", error}}), StatusColors::error(), errorSnackBarMs});
}

}  // namespace kelvora
