#pragma once

#include "annotations/annotationcontext.h"
#include "compare/differences.h"
#include "pdf/ui/documentsaving.h"
#include "pdf/ui/questiondialog.h"
#include "pdf/viewercontroller.h"
#include "platform/windowmemory.h"

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace kelvora {

class SnackBarHost;
class AnnotationListPanel;
class PaneSync;

// The side-by-side workspace: two viewer panes, their coupling, the page bar, the annotation
// panel and saving. QML lays it out and forwards input; every rule lives here.
class ComparisonScreen : public QObject, public AnnotationContext, public SavingScreen {
    Q_OBJECT
    // QML is given only what the page reads; tests read the rest through the getters below.
    // Inputs, set once when the page is created.
    Q_PROPERTY(QString firstFile READ firstFile WRITE setFirstFile NOTIFY inputsChanged)
    Q_PROPERTY(QString secondFile READ secondFile WRITE setSecondFile NOTIFY inputsChanged)
    Q_PROPERTY(QString firstName READ firstName WRITE setFirstName NOTIFY inputsChanged)
    Q_PROPERTY(QString secondName READ secondName WRITE setSecondName NOTIFY inputsChanged)
    // The names the pane headings show: two files of one name get the folder that tells them apart.
    Q_PROPERTY(QString firstTitle READ firstTitle NOTIFY inputsChanged)
    Q_PROPERTY(QString secondTitle READ secondTitle NOTIFY inputsChanged)

    Q_PROPERTY(kelvora::pdf::ViewerController *firstController READ firstController CONSTANT)
    Q_PROPERTY(kelvora::pdf::ViewerController *secondController READ secondController CONSTANT)
    Q_PROPERTY(int firstPage READ firstPage NOTIFY pagesChanged)
    Q_PROPERTY(int firstPageCount READ firstPageCount NOTIFY pagesChanged)
    Q_PROPERTY(int secondPage READ secondPage NOTIFY pagesChanged)
    Q_PROPERTY(int secondPageCount READ secondPageCount NOTIFY pagesChanged)
    Q_PROPERTY(bool scrollSyncEnabled READ scrollSyncEnabled NOTIFY couplingChanged)
    Q_PROPERTY(bool zoomSyncEnabled READ zoomSyncEnabled NOTIFY couplingChanged)
    Q_PROPERTY(bool firstPaneActive READ firstPaneActive NOTIFY activePaneChanged)
    Q_PROPERTY(bool annotationPanelVisible READ annotationPanelVisible NOTIFY annotationPanelVisibleChanged)

    // Derived values the view binds to.
    Q_PROPERTY(int firstPaneWeight READ firstPaneWeight NOTIFY sharesChanged)
    Q_PROPERTY(int secondPaneWeight READ secondPaneWeight NOTIFY sharesChanged)
    Q_PROPERTY(int commonPageCount READ commonPageCount NOTIFY pagesChanged)
    Q_PROPERTY(bool canGoPrevious READ canGoPrevious NOTIFY pagesChanged)
    Q_PROPERTY(bool canGoNext READ canGoNext NOTIFY pagesChanged)
    // "edit_annotation", "save_text_annotation" or empty: which floating button is shown.
    Q_PROPERTY(QString floatingAction READ floatingAction NOTIFY selectionChanged)
    Q_PROPERTY(kelvora::AnnotationListPanel *annotationPanel READ annotationPanel CONSTANT)
    Q_PROPERTY(kelvora::ComparisonDifferences *differences READ differences CONSTANT)
    // Where the divider and the open panels are kept for the next comparison (layoutmemory.cpp).
    Q_PROPERTY(kelvora::WindowMemory *windowMemory READ windowMemory WRITE setWindowMemory NOTIFY inputsChanged)
    // Where messages are shown; without one they are dropped.
    Q_PROPERTY(kelvora::SnackBarHost *snackBars READ snackBars WRITE setSnackBars NOTIFY inputsChanged)
    // Why a pane's file could not be opened: the message key of the reason; empty while none.
    Q_PROPERTY(QString firstLoadFailure READ firstLoadFailure NOTIFY loadFailuresChanged)
    Q_PROPERTY(QString secondLoadFailure READ secondLoadFailure NOTIFY loadFailuresChanged)
    // Leaving waits for a save under way: the page says it is finishing and takes no input.
    Q_PROPERTY(bool finishingSave READ finishingSave NOTIFY finishingSaveChanged)

public:
    static constexpr double minShare = 0.3;
    static constexpr double maxShare = 2.5;
    // How long leaving waits for a save under way before it asks anyway: a write that hangs must
    // not hold the screen for ever. The question then follows the save as it ends.
    static constexpr int leaveWaitMs = 60000;

    // For QML: the panes come from the pdf::ViewerControllerFactory in the ServiceRegistry, the
    // snack-bar host through its property.
    explicit ComparisonScreen(QObject *parent = nullptr);
    // The screen owns the two controllers the factory makes, and opens the files in them when
    // it is attached and when a pane's file is replaced.
    ComparisonScreen(SnackBarHost *snackBars, const pdf::ViewerControllerFactory &factory, QObject *parent = nullptr);
    ~ComparisonScreen() override;

    QString firstFile() const { return m_firstFile; }
    QString secondFile() const { return m_secondFile; }
    QString firstName() const { return m_firstName; }
    QString secondName() const { return m_secondName; }
    QString firstTitle() const;
    QString secondTitle() const;
    // Set while the screen is shown, the pane opens the file.
    void setFirstFile(const QString &path);
    void setSecondFile(const QString &path);
    void setFirstName(const QString &name);
    void setSecondName(const QString &name);

    pdf::ViewerController *firstController() const { return m_first; }
    pdf::ViewerController *secondController() const { return m_second; }
    int firstPage() const;
    int firstPageCount() const;
    int secondPage() const;
    int secondPageCount() const;
    bool scrollSyncEnabled() const;
    bool zoomSyncEnabled() const;
    bool syncInProgress() const;
    bool firstPaneActive() const { return m_firstPaneActive; }
    // Text selected in a pane and not yet marked up: the latest such selection of either pane,
    // with that pane's name and its current page when the text was selected.
    std::optional<QString> pendingSelectionText() const;
    std::optional<QString> pendingSelectionSource() const;
    std::optional<int> pendingSelectionPage() const;
    // Null also when the viewer has dropped the annotation meanwhile.
    pdf::ViewerAnnotation *selectedAnnotation() const { return m_selectedAnnotation.data(); }
    pdf::ViewerController *selectedAnnotationController() const { return m_selectedAnnotationController; }
    bool annotationPanelVisible() const { return m_annotationPanelVisible; }
    bool contextMenuInFirstPane() const { return m_contextMenuInFirstPane; }
    std::optional<QPointF> contextMenuPosition() const { return m_contextMenuPosition; }
    double firstPaneShare() const { return m_firstPaneShare; }
    double secondPaneShare() const { return m_secondPaneShare; }
    bool dividerDragging() const { return m_dividerDragging; }

    int firstPaneWeight() const;
    int secondPaneWeight() const;
    int commonPageCount() const;
    bool canGoPrevious() const;
    bool canGoNext() const;
    QString floatingAction() const;
    AnnotationListPanel *annotationPanel() const { return m_panel; }
    ComparisonDifferences *differences() const { return m_differences; }
    // The coupling of the two panes (panesync.h).
    PaneSync *paneSync() const { return m_sync; }
    WindowMemory *windowMemory() const { return m_windowMemory; }
    // Takes the remembered divider and panels at once; later changes are remembered there.
    void setWindowMemory(WindowMemory *memory);
    QString firstLoadFailure() const { return m_firstLoadFailure; }
    QString secondLoadFailure() const { return m_secondLoadFailure; }
    static QString loadFailureKey(pdf::LoadFailure reason);

    // Inserted into / removed from the interface: subscribe the pane listeners and open the files,
    // and on removal unsubscribe both and release both controllers. Each runs once.
    Q_INVOKABLE void attach();
    Q_INVOKABLE void detach();
    bool isAttached() const { return m_attached; }

    // Coupling of the panes; the message says which way it went.
    Q_INVOKABLE void toggleScrollSync();
    Q_INVOKABLE void toggleZoomSync();

    // Page steps and zoom.
    Q_INVOKABLE void nextPage();
    Q_INVOKABLE void previousPage();
    // The page field: the first document's page the user typed, the second following; false
    // (nothing moves) when the text names no page of it.
    Q_INVOKABLE bool jumpToPage(const QString &text);
    Q_INVOKABLE void zoomIn();
    Q_INVOKABLE void zoomOut();
    Q_INVOKABLE void fitToScreen();

    // Pointer input on a pane; positions in the pane's own and in window coordinates.
    Q_INVOKABLE void primaryClick(bool firstPane);
    Q_INVOKABLE void secondaryClick(bool firstPane, QPointF panePosition, QPointF windowPosition);

    // The divider.
    Q_INVOKABLE void setDividerDragging(bool dragging);
    Q_INVOKABLE void resizePanes(double dx);
    Q_INVOKABLE void equalizePanels();

    Q_INVOKABLE void toggleAnnotationPanel();
    // Re-reads everything derived from the viewers (the panel's Refresh).
    Q_INVOKABLE void rebuild();

    // Floating buttons and toolbar actions that open dialogs of the annotation features.
    Q_INVOKABLE void openSaveAnnotationDialog();
    Q_INVOKABLE void openEditAnnotationDialog();
    Q_INVOKABLE void openClearAnnotationsDialog();
    Q_INVOKABLE void openAnnotationColorDialog();
    // For those dialogs: marking up the pending selection, and forgetting the selected annotation.
    bool markPendingSelection(pdf::MarkupKind kind) override;
    Q_INVOKABLE void clearSelectedAnnotation() override;

    // Either document holds annotation changes its file does not.
    bool hasUnsavedChanges() const;
    // Leaving the screen (back, closing the window): at once when nothing is unsaved, otherwise
    // after asking Save / Discard / Cancel. leaveApproved() says the screen may go; Save leaves
    // only once every file is written. A save under way is waited for first (finishingSave), so
    // that the question names only what is still unsaved then; an open question follows every
    // save that ends, and goes when nothing is left unsaved.
    Q_INVOKABLE void requestLeave();
    bool finishingSave() const { return m_finishingSave; }
    // Saves of this screen under way (SaveRun counts itself in and out).
    int savesRunning() const { return m_savesRunning; }
    void saveRunStarted() override { ++m_savesRunning; }
    void saveRunEnded() override;
    // For tests: how long leaving waits for a save (leaveWaitMs by default).
    void setLeaveWaitLimit(int ms) { m_leaveWait.setInterval(ms); }
    // PDFs dropped onto a pane: one replaces that pane's document, two fill both panes in the
    // order dropped. A document with unsaved annotations asks Save / Discard / Cancel first;
    // anything that is not a PDF changes nothing and says so.
    Q_INVOKABLE void dropFiles(bool onFirstPane, const QList<QUrl> &urls);

    // Writes both documents with their annotations back over their files; `finished` hears
    // whether every file was written, while the screen is still there.
    Q_INVOKABLE void saveAnnotatedDocuments();
    void saveAnnotatedDocuments(std::function<void(bool ok)> finished);
    // Both panes show one file (also when reached through different names or a symlink).
    bool showsOneFile() const;
    // Shows `path` in the first or second pane in place of what it showed.
    void replacePane(bool first, const QString &path, const QString &name);
    // Shown: inserted into the interface and not yet removed.
    bool isShown() const override { return m_attached && !m_detached; }
    // Asks the user through a QuestionDialogState; `answered` gets the chosen answer's key.
    using Answer = QuestionDialogState::Answer;
    QuestionDialogState *askQuestion(const QString &title, const QString &text, const QList<Answer> &answers,
                     const QString &cancelKey, std::function<void(const QString &)> answered);

    // Comments: the menu entry starts the comment dialog 100 ms later; on Save the pane adds the
    // note to its document and writes it into its file.
    Q_INVOKABLE void chooseAddComment(kelvora::pdf::ViewerController *controller, int page, const QString &name);
    void startAddComment(pdf::ViewerController *controller, int page, const QString &name,
                         std::optional<QPointF> position);
    void addCommentToDocument(const QColor &colour, pdf::ViewerController *controller, int page,
                              std::optional<QPointF> position, const QString &text);
    Q_INVOKABLE void dismissDialog(QObject *state);

    SnackBarHost *snackBars() const { return m_snackBars; }
    void setSnackBars(SnackBarHost *host);

    // AnnotationContext: what the annotation dialogs read and clear.
    pdf::ViewerController &firstViewer() override { return *m_first; }
    pdf::ViewerController &secondViewer() override { return *m_second; }
    QString firstDocumentName() const override { return m_firstName; }
    QString secondDocumentName() const override { return m_secondName; }
    std::optional<QString> pendingText() const override { return pendingSelectionText(); }
    std::optional<QString> pendingSource() const override { return pendingSelectionSource(); }
    std::optional<int> pendingPage() const override { return pendingSelectionPage(); }
    QPointer<pdf::ViewerAnnotation> selectedViewerAnnotation() const override { return m_selectedAnnotation; }
    bool hasSelectedAnnotation() const override { return !m_selectedAnnotation.isNull(); }
    // The lists changed: the annotation panel reads them again.
    void annotationsCleared() override { rebuild(); }
    // Shows a message through the host, if the screen has one.
    void showMessage(const SnackBarHost::Message &message) override;
    void showQuestion(QuestionDialogState *question) override { Q_EMIT questionDialogRequested(question); }

Q_SIGNALS:
    void inputsChanged();
    // One signal per concern, so that a scroll does not make the view re-read the selection.
    void pagesChanged();  // page numbers and counts, and which page steps are possible
    void couplingChanged();  // the scroll and zoom switches
    void activePaneChanged();
    void selectionChanged();  // pending text selection, selected annotation, floating button
    void contextMenuChanged();
    void annotationPanelVisibleChanged();
    void loadFailuresChanged();
    // The annotation lists of the panes changed (or are to be read again): the panel rereads them.
    void annotationsChanged();
    void syncInProgressChanged();
    void dividerDraggingChanged();
    // Its own signal: pane widths follow the shares, and a resized viewer reports back through the
    // other signals while the widths are being laid out.
    void sharesChanged();

    // Requests that the annotation features answer with their menu and dialogs.
    void openPaneContextMenu(kelvora::pdf::ViewerController *controller, int page, const QString &name,
                             QPointF windowPosition);
    // Each carries the dialog's state; the view shows the dialog and hands the state back to
    // dismissDialog when it closes.
    void saveAnnotationDialogRequested(QObject *state);
    void editAnnotationDialogRequested(QObject *state);
    void clearAnnotationsDialogRequested(QObject *state);
    void annotationColorDialogRequested(QObject *state);
    void commentDialogRequested(QObject *state);
    void questionDialogRequested(QObject *state);
    void leaveApproved();
    void finishingSaveChanged();

private:
    void connectPane(pdf::ViewerController *controller, bool first);
    void rememberLayout();
    // Leaving documents: `unsaved` names those of them with unsaved changes, asked when the
    // question is shown and again whenever a save ends while it is open; `leave` goes.
    void leaveAfterAsking(std::function<QStringList()> unsaved, std::function<void()> leave);
    // Runs `then` once no save of this screen is under way, or once leaving has waited long enough.
    void whenSavesFinished(std::function<void()> then);
    void endSaveWait();
    void setFinishingSave(bool finishing);
    void onDocumentLoaded(bool first);
    void onTextSelectionChanged(bool first, const QString &text);
    void onAnnotationSelected(bool first, pdf::ViewerAnnotation *annotation);
    void onAnnotationAdded(bool first, pdf::ViewerAnnotation *annotation);
    // A pane's selection is gone (cleared, marked up, its document replaced): the other pane's
    // selection, if it still has one, becomes the pending one.
    void forgetSelection(bool first);
    void onLoadFailed(bool first, pdf::LoadFailure reason);
    void showToggleMessage(bool on, const QString &onText, const QString &offText, const QColor &onColour);

    SnackBarHost *m_snackBars = nullptr;
    QString m_firstFile, m_secondFile, m_firstName, m_secondName;

    pdf::ViewerController *m_first = nullptr;
    pdf::ViewerController *m_second = nullptr;
    PaneSync *m_sync = nullptr;
    bool m_firstPaneActive = true;
    struct SelectedText {
        QString text;
        QString source;
        int page = 0;
    };
    std::optional<SelectedText> m_selectedText[2];  // what each pane has selected; [0] the first
    int m_pendingPane = -1;  // whose selection is pending: 0 first, 1 second, -1 none
    QPointer<pdf::ViewerAnnotation> m_selectedAnnotation;
    QPointer<pdf::ViewerController> m_selectedAnnotationController;
    bool m_annotationPanelVisible = false;
    bool m_contextMenuInFirstPane = true;
    std::optional<QPointF> m_contextMenuPosition;
    double m_firstPaneShare = 1.0;
    double m_secondPaneShare = 1.0;
    bool m_dividerDragging = false;

    AnnotationListPanel *m_panel = nullptr;
    ComparisonDifferences *m_differences = nullptr;
    QPointer<WindowMemory> m_windowMemory;
    QString m_firstLoadFailure;
    QString m_secondLoadFailure;
    bool m_attached = false;
    bool m_detached = false;
    bool m_leaving = false;  // a leave is being asked about or saved for
    int m_savesRunning = 0;
    bool m_finishingSave = false;
    QTimer m_leaveWait;  // the limit of waiting for saves
    QList<std::function<void()>> m_afterSaves;
    QPointer<QuestionDialogState> m_leaveQuestion;  // the open question about unsaved changes
    std::function<QStringList()> m_leaveUnsaved;  // what it asks about
};

}  // namespace kelvora
