/*
 * Keeps the state of two viewer panes and passes the work on: page, scroll and zoom calls go to
 * PaneSync, and comparing goes to ComparisonDifferences. Viewer signals arrive through
 * connectPane, update the state here and leave as one change signal per concern. Life runs one
 * way: construct, set the files, attach to load them, detach to stop and release. A comparison
 * starts from onDocumentLoaded once both panes have pages, and replacePane stops it before a
 * document is exchanged. A pane is named by a bool, true for the first, which is index 0 in the
 * selection array.
 */
#include "comparisonscreen.h"

#include "annotationlistpanel.h"
#include "differences.h"
#include "panesync.h"

#include "l10n/appstrings.h"
#include "platform/filepicker.h"
#include "platform/distinctnames.h"
#include "platform/filereplace.h"
#include "platform/icons.h"
#include "platform/pagenumber.h"
#include "platform/preferencestore.h"
#include "platform/serviceregistry.h"
#include "platform/snackbarhost.h"
#include "platform/statuscolors.h"

#include <algorithm>

#include <cmath>

namespace kelvora {

namespace {

// Missing registration ends the process through qFatal, so the dereference below is reached only
// with a factory registered. The factory is returned by value.
pdf::ViewerControllerFactory registeredFactory() {
    auto &registry = ServiceRegistry::instance();
    if (!registry.isRegistered<pdf::ViewerControllerFactory>())
        qFatal("ComparisonScreen: no viewer controller factory registered");
    return *registry.get<pdf::ViewerControllerFactory>();
}

}  // namespace

// QML makes the screen without arguments: what start-up registered is read here, once.
ComparisonScreen::ComparisonScreen(QObject *parent) : ComparisonScreen(nullptr, registeredFactory(), parent) {
    // Preferences are optional, unlike the factory. The other constructor never looks in the
    // registry, so a screen made through it gets no store here.
    if (ServiceRegistry::instance().isRegistered<PreferenceStore>())
        m_differences->setPreferences(ServiceRegistry::instance().get<PreferenceStore>());
}

ComparisonScreen::ComparisonScreen(SnackBarHost *snackBars, const pdf::ViewerControllerFactory &factory, QObject *parent)
    : QObject(parent), m_snackBars(snackBars) {
    if (!factory.make)
        qFatal("ComparisonScreen: no viewer controller factory");
    m_first = factory.make(this);
    m_second = factory.make(this);
    // Ends the process rather than going on with a null pane: everything after this uses both
    // controllers without checking them.
    if (!m_first || !m_second)
        qFatal("ComparisonScreen: the viewer controller factory made no controller");
    // The factory was given this parent already; setting it again makes the screen the owner
    // whatever the factory did with the argument.
    m_first->setParent(this);
    m_second->setParent(this);
    // Made before the screen's own connections: a reported page is known to it first.
    m_sync = new PaneSync(m_first, m_second, this);
    connect(m_sync, &PaneSync::pagesChanged, this, &ComparisonScreen::pagesChanged);
    connect(m_sync, &PaneSync::couplingChanged, this, &ComparisonScreen::couplingChanged);
    connect(m_sync, &PaneSync::syncInProgressChanged, this, &ComparisonScreen::syncInProgressChanged);
    connectPane(m_first, true);
    connectPane(m_second, false);
    m_panel = new AnnotationListPanel(this);
    m_differences = new ComparisonDifferences(
        m_first, m_second, m_snackBars, [sync = m_sync](const std::function<void()> &step) { sync->runGuarded(step); },
        this);
    // The two objects need each other: the differences run their steps through the sync's guard,
    // and the sync asks the differences for the page mapping. The sync is made first, so its
    // mapping source can only be set here.
    m_sync->setMappingSource([differences = m_differences] { return differences->activeMapping(); });
    // Annotations deleted or cleared through the screen may unmark changes.
    connect(this, &ComparisonScreen::annotationsChanged, m_differences, &ComparisonDifferences::annotationsChanged);
    // Which page steps are possible depends on whether the page map is known.
    connect(m_differences, &ComparisonDifferences::progressChanged, this, &ComparisonScreen::pagesChanged);
    connect(m_differences, &ComparisonDifferences::optionsChanged, this, &ComparisonScreen::pagesChanged);
    // Only set up here, not started. Single shot, so one start leads to at most one call of
    // endSaveWait.
    m_leaveWait.setSingleShot(true);
    m_leaveWait.setInterval(leaveWaitMs);
    connect(&m_leaveWait, &QTimer::timeout, this, &ComparisonScreen::endSaveWait);
    // Code that changes the shares only emits sharesChanged; this connection carries the new
    // values to the sync.
    connect(this, &ComparisonScreen::sharesChanged, m_sync,
            [this] { m_sync->setPaneShares(m_firstPaneShare, m_secondPaneShare); });
}

// Runs while the controllers and helpers still exist, since child objects are deleted later, by
// the QObject base. After an earlier detach() it does nothing.
ComparisonScreen::~ComparisonScreen() {
    detach();
}

// Before attach() the path is only stored, and attach() loads it. An unchanged path returns early
// without loading, which is why replacePane calls load itself when the same file is to be opened
// again.
void ComparisonScreen::setFirstFile(const QString &path) {
    if (path == m_firstFile)
        return;
    m_firstFile = path;
    if (isShown())
        m_first->load(path);
    Q_EMIT inputsChanged();
}

void ComparisonScreen::setSecondFile(const QString &path) {
    if (path == m_secondFile)
        return;
    m_secondFile = path;
    if (isShown())
        m_second->load(path);
    Q_EMIT inputsChanged();
}

void ComparisonScreen::dropFiles(bool onFirstPane, const QList<QUrl> &urls) {
    if (urls.isEmpty() || m_leaving || m_detached)
        return;
    struct Replacement {
        bool first;
        PickedFile file;
    };
    QList<Replacement> replacements;
    QStringList problems;
    // Added before the files are looked at, so with three or more files this is the problem shown,
    // even if one of them is no PDF either.
    if (urls.size() > 2)
        problems << AppStrings::text("tooManyFiles", {{QStringLiteral("count"), int(urls.size())}});
    for (const QUrl &url : urls.mid(0, 2)) {
        QString shownName;
        // One file goes to the pane it was dropped on. With two, the first accepted goes to the
        // first pane and the next to the second, wherever they were dropped.
        if (std::optional<PickedFile> file = droppedPdf(url, &shownName))
            replacements.append({replacements.isEmpty() ? (urls.size() == 1 ? onFirstPane : true) : false, *file});
        else
            problems << AppStrings::text("notAPdfFile", {{QStringLiteral("name"), shownName}});
    }
    if (!problems.isEmpty()) {
        // Half of a pair is no comparison the reader asked for: nothing changes.
        showMessage({problems.first(), StatusColors::error(), 4000});
        return;
    }
    // Unsaved markup stays in a document the other pane keeps showing; elsewhere it would go.
    auto unsaved = [this, replacements] {
        // Works out the names afresh at each call, because the question can outlive a save that
        // changes the answer. The replacements are captured by value, as the call may come after
        // dropFiles has returned.
        QStringList names;
        for (const Replacement &r : replacements) {
            if (!(r.first ? m_first : m_second)->hasUnsavedChanges())
                continue;
            // One file in both panes is one document: kept by the pane not replaced, or listed once.
            if (showsOneFile() && (replacements.size() == 1 || !r.first))
                continue;
            names << (r.first ? m_firstName : m_secondName);
        }
        return names;
    };
    leaveAfterAsking(unsaved, [this, replacements] {
        for (const Replacement &r : replacements)
            replacePane(r.first, r.file.path, r.file.name);
    });
}

void ComparisonScreen::replacePane(bool first, const QString &path, const QString &name) {
    // What belongs to the old document goes before the new one is loaded: the running comparison,
    // the pane's sync state, its load failure and its selections. onDocumentLoaded starts
    // comparing again when both panes have pages.
    m_differences->stop();
    m_sync->resetPane(first);
    (first ? m_firstLoadFailure : m_secondLoadFailure).clear();
    // A selected annotation in the other pane stays selected, as its document is not touched.
    if (m_selectedAnnotationController == (first ? m_first : m_second)) {
        m_selectedAnnotation = nullptr;
        m_selectedAnnotationController = nullptr;
    }
    forgetSelection(first);
    // A new file opens as it is set; the same file is asked for again.
    const bool opens = isShown() && path != (first ? m_firstFile : m_secondFile);
    // The path was compared above, before these setters overwrite the stored one; afterwards old
    // and new would always look equal.
    if (first) {
        setFirstName(name);
        setFirstFile(path);
    } else {
        setSecondName(name);
        setSecondFile(path);
    }
    if (!opens)
        (first ? m_first : m_second)->load(path);
    Q_EMIT loadFailuresChanged();
    Q_EMIT selectionChanged();
    Q_EMIT annotationsChanged();
}

bool ComparisonScreen::showsOneFile() const {
    // The check for an empty path keeps two panes without files from counting as one shared file.
    return !m_firstFile.isEmpty() && replacementTarget(m_firstFile) == replacementTarget(m_secondFile);
}

QuestionDialogState *ComparisonScreen::askQuestion(const QString &title, const QString &text,
                                                  const QList<Answer> &answers, const QString &cancelKey,
                                                  std::function<void(const QString &)> answered) {
    // The state is a child of the screen, so it lives no longer than the screen does. The returned
    // pointer lets the caller follow the open question.
    auto *state = new QuestionDialogState(title, text, answers, cancelKey, std::move(answered), this);
    showQuestion(state);
    return state;
}

QString ComparisonScreen::firstTitle() const {
    // Both files go in together because each title depends on the other file too. A changed name
    // or path in one pane can therefore alter both titles, and all four setters emit the same
    // inputsChanged.
    return distinctNames({m_firstFile, m_secondFile}, {m_firstName, m_secondName}).value(0);
}

QString ComparisonScreen::secondTitle() const {
    return distinctNames({m_firstFile, m_secondFile}, {m_firstName, m_secondName}).value(1);
}

void ComparisonScreen::setFirstName(const QString &name) {
    if (name == m_firstName)
        return;
    m_firstName = name;
    Q_EMIT inputsChanged();
}

void ComparisonScreen::setSecondName(const QString &name) {
    if (name == m_secondName)
        return;
    m_secondName = name;
    Q_EMIT inputsChanged();
}

void ComparisonScreen::connectPane(pdf::ViewerController *controller, bool first) {
    using C = pdf::ViewerController;
    // The lambdas bind which pane a signal came from, so one set of handlers serves both
    // controllers.
    connect(controller, &C::documentLoaded, this, [this, first] { onDocumentLoaded(first); });
    connect(controller, &C::textSelectionChanged, this,
            [this, first](const QString &text) { onTextSelectionChanged(first, text); });
    connect(controller, &C::annotationSelected, this,
            [this, first](pdf::ViewerAnnotation *a) { onAnnotationSelected(first, a); });
    connect(controller, &C::annotationAdded, this,
            [this, first](pdf::ViewerAnnotation *a) { onAnnotationAdded(first, a); });
    connect(controller, &C::annotationsChanged, this, &ComparisonScreen::annotationsChanged);
    connect(controller, &C::loadFailed, this,
            [this, first](const QString &, pdf::LoadFailure reason) { onLoadFailed(first, reason); });
}

void ComparisonScreen::attach() {
    if (m_attached || m_detached)
        return;
    // Set before the loads, so that isShown() already holds if a viewer reports back during load.
    // The sync is attached first for the same reason. After a detach() the screen cannot be
    // attached again.
    m_attached = true;
    m_sync->attach();
    m_first->load(m_firstFile);
    m_second->load(m_secondFile);
}

void ComparisonScreen::detach() {
    if (m_detached)
        return;
    // Set first, so that a document reported as loaded during the teardown starts no new
    // comparison. The comparison is stopped and the sync detached before the controllers they use
    // are released.
    m_detached = true;
    m_differences->stop();
    m_sync->detach();
    m_first->release();
    m_second->release();
}

// ---- viewer events ----

void ComparisonScreen::onDocumentLoaded(bool first) {
    Q_UNUSED(first);
    // While only one pane has pages the other count is 0 and nothing starts, so whichever document
    // loads second starts the comparison.
    Q_EMIT annotationsChanged();
    // Comparing starts by itself once both documents show.
    if (firstPageCount() > 0 && secondPageCount() > 0 && !m_detached)
        m_differences->start(m_firstFile, m_secondFile);
}

void ComparisonScreen::onTextSelectionChanged(bool first, const QString &text) {
    // A selection cleared, or used for markup, is pending no more; only spaces still count.
    if (text.isEmpty())
        return forgetSelection(first);
    // Name and page are copied now, so scrolling on or renaming the pane does not change where the
    // text is said to come from.
    m_selectedText[first ? 0 : 1] = SelectedText{text, first ? m_firstName : m_secondName, m_sync->page(first)};
    m_pendingPane = first ? 0 : 1;
    Q_EMIT selectionChanged();
}

void ComparisonScreen::forgetSelection(bool first) {
    const int pane = first ? 0 : 1;
    if (!m_selectedText[pane])
        return;
    m_selectedText[pane].reset();
    // Falls back to the other pane's selection. With text in both panes and 1 pending, forgetting
    // 1 makes 0 pending; forgetting 0 as well gives -1. Forgetting a pane that is not pending
    // leaves m_pendingPane alone.
    if (m_pendingPane == pane)
        m_pendingPane = m_selectedText[1 - pane] ? 1 - pane : -1;
    Q_EMIT selectionChanged();
}

std::optional<QString> ComparisonScreen::pendingSelectionText() const {
    // Relies on a rule kept by onTextSelectionChanged and forgetSelection: when m_pendingPane is 0
    // or 1, that entry of m_selectedText holds a value. The two getters below dereference it on
    // the same ground.
    return m_pendingPane < 0 ? std::nullopt : std::optional(m_selectedText[m_pendingPane]->text);
}

std::optional<QString> ComparisonScreen::pendingSelectionSource() const {
    return m_pendingPane < 0 ? std::nullopt : std::optional(m_selectedText[m_pendingPane]->source);
}

std::optional<int> ComparisonScreen::pendingSelectionPage() const {
    return m_pendingPane < 0 ? std::nullopt : std::optional(m_selectedText[m_pendingPane]->page);
}

void ComparisonScreen::onAnnotationSelected(bool first, pdf::ViewerAnnotation *annotation) {
    m_selectedAnnotation = annotation;
    // Kept with the annotation so that replacePane can tell whether the selection belongs to the
    // document being replaced.
    m_selectedAnnotationController = first ? m_first : m_second;
    Q_EMIT selectionChanged();
}

void ComparisonScreen::onAnnotationAdded(bool first, pdf::ViewerAnnotation *annotation) {
    // Markup the viewer made from its selection names the text it marks on its own page; one
    // that does not is taken to mark that pane's pending text.
    if (annotation && !annotation->selectionText() && m_pendingPane == (first ? 0 : 1))
        annotation->setSelectionText(pendingSelectionText());
    // Emitted after the text is set, so that listeners reading the annotation find it there.
    Q_EMIT annotationsChanged();
}

QString ComparisonScreen::loadFailureKey(pdf::LoadFailure reason) {
    using R = pdf::LoadFailure;
    // There is no default label: Other and any value not listed reach the return after the switch,
    // so a key always comes back.
    switch (reason) {
    case R::FileNotFound: return QStringLiteral("loadFailedMissing");
    case R::FileUnreadable: return QStringLiteral("loadFailedUnreadable");
    case R::NotPdf: return QStringLiteral("loadFailedNotPdf");
    case R::Damaged: return QStringLiteral("loadFailedDamaged");
    case R::PasswordProtected: return QStringLiteral("loadFailedPassword");
    case R::Other: break;
    }
    return QStringLiteral("loadFailedOther");
}

void ComparisonScreen::onLoadFailed(bool first, pdf::LoadFailure reason) {
    // The pane itself says which file failed and why; the other pane keeps working.
    const QString key = loadFailureKey(reason);
    (first ? m_firstLoadFailure : m_secondLoadFailure) = key;
    Q_EMIT loadFailuresChanged();
    // The message goes after 4000 ms, while the key stored above stays until replacePane clears it
    // for that pane.
    showMessage({AppStrings::text("errorLoadingPdf", {{QStringLiteral("error"), AppStrings::text(key.toLatin1().constData())}}),
                 StatusColors::error(), 4000});
}

void ComparisonScreen::setSnackBars(SnackBarHost *host) {
    if (host == m_snackBars)
        return;
    m_snackBars = host;
    // The differences were given the host when they were made, so a later host has to be handed on
    // to them.
    m_differences->setSnackBars(host);
    Q_EMIT inputsChanged();
}

void ComparisonScreen::showMessage(const SnackBarHost::Message &message) {
    if (m_snackBars)
        m_snackBars->show(message);
}

// ---- pointer input and layout ----

void ComparisonScreen::primaryClick(bool firstPane) {
    if (m_firstPaneActive == firstPane)
        return;
    m_firstPaneActive = firstPane;
    Q_EMIT activePaneChanged();
}

void ComparisonScreen::secondaryClick(bool firstPane, QPointF panePosition, QPointF windowPosition) {
    m_contextMenuInFirstPane = firstPane;
    // A right click also makes its pane the active one, so zooming afterwards applies there. All
    // state is set before the first signal, and the menu request comes last.
    m_firstPaneActive = firstPane;
    m_contextMenuPosition = panePosition;
    Q_EMIT activePaneChanged();
    Q_EMIT contextMenuChanged();
    Q_EMIT openPaneContextMenu(firstPane ? m_first : m_second, m_sync->page(firstPane),
                               firstPane ? m_firstName : m_secondName, windowPosition);
}

void ComparisonScreen::setDividerDragging(bool dragging) {
    if (m_dividerDragging == dragging)
        return;
    m_dividerDragging = dragging;
    // Coupling pauses while the divider moves and resumes when the drag ends. The check above
    // keeps a repeated call from reaching the sync.
    m_sync->setSuspended(dragging);
    Q_EMIT dividerDraggingChanged();
}

// From 1.0 and 1.0, a drag of 200 gives 2.0 and 0.3, the second raised from 0.0 to minShare.
// Dragging back by 200 then gives 1.0 and 1.3, not the starting shares.
void ComparisonScreen::resizePanes(double dx) {
    const double d = dx * 0.005;  // 200 pixels of drag move one whole unit of share
    // Each share is clamped on its own; the sum is deliberately not restored.
    m_firstPaneShare = std::clamp(m_firstPaneShare + d, minShare, maxShare);
    m_secondPaneShare = std::clamp(m_secondPaneShare - d, minShare, maxShare);
    Q_EMIT sharesChanged();
    rememberLayout();
}

void ComparisonScreen::equalizePanels() {
    m_firstPaneShare = 1.0;
    m_secondPaneShare = 1.0;
    Q_EMIT sharesChanged();
    rememberLayout();
    showMessage({AppStrings::panelsEqualized(), StatusColors::success(), 1000});
}

int ComparisonScreen::firstPaneWeight() const {
    // Rounded, not cut off: 1.15 * 100 falls just below 115 in floating point and would otherwise
    // become 114. Shares of 1.2 and 0.8 give weights 120 and 80.
    return int(std::lround(m_firstPaneShare * 100));
}

int ComparisonScreen::secondPaneWeight() const {
    return int(std::lround(m_secondPaneShare * 100));
}

// ---- coupling, page steps and zoom (PaneSync does them) ----

void ComparisonScreen::showToggleMessage(bool on, const QString &onText, const QString &offText,
                                         const QColor &onColour) {
    showMessage({on ? onText : offText, on ? onColour : StatusColors::warning(), 2000,
                 on ? IconTable::checkCircle() : IconTable::cancel()});
}

void ComparisonScreen::toggleScrollSync() {
    // Nothing is aligned now; the next notification of either pane does it.
    m_sync->setScrollSyncEnabled(!m_sync->scrollSyncEnabled());
    // The switch is read back from the sync, so the message tells the state it is really in.
    showToggleMessage(m_sync->scrollSyncEnabled(), AppStrings::scrollSyncOnMessage(),
                      AppStrings::scrollSyncOffMessage(), StatusColors::success());
}

void ComparisonScreen::toggleZoomSync() {
    m_sync->setZoomSyncEnabled(!m_sync->zoomSyncEnabled());
    showToggleMessage(m_sync->zoomSyncEnabled(), AppStrings::zoomSyncOnMessage(), AppStrings::zoomSyncOffMessage(),
                      StatusColors::info());
}

void ComparisonScreen::nextPage() { m_sync->nextPage(); }
void ComparisonScreen::previousPage() { m_sync->previousPage(); }

bool ComparisonScreen::jumpToPage(const QString &text) {
    const std::optional<int> page = parsePageNumber(text);
    // The limit is the first document's page count: with 10 pages, 1 and 10 are accepted while 0
    // and 11 return false. With no pages every number is refused.
    if (!page || *page < 1 || *page > firstPageCount())
        return false;
    m_sync->goToPage(*page);
    return true;
}
// Zoom calls pass the active pane, the one last clicked; page steps pass none, as they concern
// both panes.
void ComparisonScreen::zoomIn() { m_sync->zoomIn(m_firstPaneActive); }
void ComparisonScreen::zoomOut() { m_sync->zoomOut(m_firstPaneActive); }
void ComparisonScreen::fitToScreen() { m_sync->fitToScreen(m_firstPaneActive); }

int ComparisonScreen::firstPage() const { return m_sync->page(true); }
int ComparisonScreen::firstPageCount() const { return m_sync->pageCount(true); }
int ComparisonScreen::secondPage() const { return m_sync->page(false); }
int ComparisonScreen::secondPageCount() const { return m_sync->pageCount(false); }
bool ComparisonScreen::scrollSyncEnabled() const { return m_sync->scrollSyncEnabled(); }
bool ComparisonScreen::zoomSyncEnabled() const { return m_sync->zoomSyncEnabled(); }
bool ComparisonScreen::syncInProgress() const { return m_sync->syncInProgress(); }
int ComparisonScreen::commonPageCount() const { return m_sync->commonPageCount(); }
bool ComparisonScreen::canGoPrevious() const { return m_sync->canGoPrevious(); }
bool ComparisonScreen::canGoNext() const { return m_sync->canGoNext(); }

QString ComparisonScreen::floatingAction() const {
    // A selected annotation wins over pending text. The pointer turns null by itself when the
    // annotation is destroyed, and the pending text then decides.
    if (m_selectedAnnotation)
        return QStringLiteral("edit_annotation");
    if (m_pendingPane >= 0)
        return QStringLiteral("save_text_annotation");
    return {};
}

void ComparisonScreen::toggleAnnotationPanel() {
    m_annotationPanelVisible = !m_annotationPanelVisible;
    Q_EMIT annotationPanelVisibleChanged();
    rememberLayout();
}

void ComparisonScreen::rebuild() {
    // No annotation list is cached here, so the signal is the whole job. The differences listen to
    // it as well, through the constructor's connection.
    Q_EMIT annotationsChanged();
}

void ComparisonScreen::clearSelectedAnnotation() {
    // Pending text is left alone, so floatingAction changes to "save_text_annotation" if a pane
    // still has a selection.
    m_selectedAnnotation.clear();
    m_selectedAnnotationController.clear();
    Q_EMIT selectionChanged();
}

}  // namespace kelvora
