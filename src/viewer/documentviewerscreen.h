#pragma once

#include "pdf/ui/documentsaving.h"
#include "pdf/ui/questiondialog.h"
#include "pdf/viewercontroller.h"
#include "platform/pagenumber.h"
#include "platform/snackbarhost.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>

#include <functional>
#include <optional>

namespace kelvora {

// State of the screen that shows one document alone: page counter, zoom buttons, navigation bar,
// jump dialog, and saving the markup made in it. The embedded viewer is driven only through its
// ViewerController.
class DocumentViewerScreen : public QObject, public QQmlParserStatus, public SavingScreen {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString filePath READ filePath WRITE setFilePath NOTIFY inputsChanged)
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName NOTIFY inputsChanged)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY inputsChanged)
    Q_PROPERTY(kelvora::SnackBarHost *snackBars READ snackBars WRITE setSnackBars NOTIFY snackBarsChanged)
    Q_PROPERTY(kelvora::pdf::ViewerController *viewerController READ viewerController NOTIFY viewerControllerChanged)
    Q_PROPERTY(int currentPage READ currentPage NOTIFY pageStateChanged)
    Q_PROPERTY(int pageCount READ pageCount NOTIFY pageStateChanged)
    Q_PROPERTY(bool loaded READ isLoaded NOTIFY pageStateChanged)
    Q_PROPERTY(bool firstPageEnabled READ firstPageEnabled NOTIFY pageStateChanged)
    Q_PROPERTY(bool previousPageEnabled READ previousPageEnabled NOTIFY pageStateChanged)
    Q_PROPERTY(bool nextPageEnabled READ nextPageEnabled NOTIFY pageStateChanged)
    Q_PROPERTY(bool lastPageEnabled READ lastPageEnabled NOTIFY pageStateChanged)
    Q_PROPERTY(double zoom READ zoom NOTIFY zoomChanged)
    Q_PROPERTY(QString pageCounterText READ pageCounterText NOTIFY textsChanged)
    Q_PROPERTY(QString pageIndicatorText READ pageIndicatorText NOTIFY textsChanged)
public:
    static constexpr double fitZoom = 1.0;
    static constexpr int zoomResetDelayMs = 500;
    static constexpr int errorSnackBarMs = 4000;

    // For QML: the inputs arrive as properties, and the screen starts once they are all set,
    // with a viewer from the pdf::ViewerControllerFactory registered in the ServiceRegistry.
    explicit DocumentViewerScreen(QObject *parent = nullptr);
    // Starts at once: makes the viewer's controller, owns it and opens the file in it.
    DocumentViewerScreen(const QString &filePath, const QString &fileName, const QString &label,
                         const pdf::ViewerControllerFactory &factory, SnackBarHost *snackBars,
                         QObject *parent = nullptr);
    ~DocumentViewerScreen() override;

    void classBegin() override {}
    void componentComplete() override;

    QString filePath() const { return m_filePath; }
    void setFilePath(const QString &path);
    QString fileName() const { return m_fileName; }
    void setFileName(const QString &name);
    QString label() const { return m_label; }
    void setLabel(const QString &label);
    SnackBarHost *snackBars() const { return m_snackBars; }
    void setSnackBars(SnackBarHost *host);

    pdf::ViewerController *viewerController() const { return m_controller; }
    int currentPage() const { return m_currentPage; }
    int pageCount() const { return m_pageCount; }
    bool isLoaded() const { return m_pageCount >= 1; }
    bool isStarted() const { return m_controller != nullptr; }
    bool firstPageEnabled() const { return m_currentPage >= 2; }
    bool previousPageEnabled() const { return m_currentPage >= 2; }
    bool nextPageEnabled() const { return m_currentPage < m_pageCount; }
    bool lastPageEnabled() const { return m_currentPage < m_pageCount; }
    double zoom() const;

    QString pageCounterText() const;    // title bar: "3 / 12"
    QString pageIndicatorText() const;  // page chip: "Page 3 of 12"

    Q_INVOKABLE void showPageInRange(int page);
    Q_INVOKABLE void showFirstPage();
    Q_INVOKABLE void showPreviousPage();
    Q_INVOKABLE void showNextPage();
    Q_INVOKABLE void showLastPage();

    Q_INVOKABLE void zoomIn();
    Q_INVOKABLE void zoomOut();
    Q_INVOKABLE void fitToScreen();

    // Asks the view to open the jump dialog (jumpDialogRequested); only while a document is shown.
    Q_INVOKABLE void openJumpDialog();
    // The dialog's jump button: true when the input named a page and the dialog closes.
    Q_INVOKABLE bool jump(const QString &text);

    // Writes the document with its markup back over its file; `finished` hears whether it was
    // written, while the screen is still there.
    Q_INVOKABLE void save();
    void save(std::function<void(bool ok)> finished);
    // The document holds markup its file does not.
    bool hasUnsavedChanges() const { return m_controller && m_controller->hasUnsavedChanges(); }
    // Leaving the screen (back, closing the window): at once when nothing is unsaved, otherwise
    // after asking Save / Discard / Cancel. leaveApproved() says the screen may go; Save leaves
    // only once the file is written. An open question follows saves that end meanwhile.
    Q_INVOKABLE void requestLeave();
    int savesRunning() const { return m_savesRunning; }

    // How a save reaches the user: through this screen's dialogs and snack bars.
    void showQuestion(QuestionDialogState *question) override { Q_EMIT questionDialogRequested(question); }
    void showMessage(const SnackBarHost::Message &message) override;
    bool isShown() const override { return true; }
    void saveRunStarted() override { ++m_savesRunning; }
    void saveRunEnded() override;

Q_SIGNALS:
    void inputsChanged();
    void viewerControllerChanged();
    void snackBarsChanged();
    void pageStateChanged();
    void zoomChanged();
    void textsChanged();
    // The field label carries the page count at the moment the dialog opens.
    void jumpDialogRequested(const QString &fieldLabel);
    // A question (QuestionDialogState) for the view's question dialog.
    void questionDialogRequested(QObject *state);
    void leaveApproved();

private:
    void start(const pdf::ViewerControllerFactory &factory);
    void onDocumentLoaded(int pageCount);
    void onPageChanged(int page);
    void onLoadFailed(const QString &error);

    QString m_filePath;
    QString m_fileName;
    QString m_label;
    QPointer<SnackBarHost> m_snackBars;
    pdf::ViewerController *m_controller = nullptr;
    int m_listenerId = 0;
    int m_currentPage = 1;
    int m_pageCount = 0;
    double m_lastZoom = fitZoom;
    int m_savesRunning = 0;
    bool m_leaving = false;
    QPointer<QuestionDialogState> m_leaveQuestion;  // the open question about unsaved changes
};

// Makes DocumentViewerScreen known to QML under `import Kelvora`.
void registerViewerQmlTypes();

}  // namespace kelvora
