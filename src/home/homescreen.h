#pragma once

#include "historystore.h"

#include "app/commandline.h"

#include "platform/filepicker.h"
#include "platform/snackbarhost.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <memory>

namespace kelvora {

// State of the home screen: the two chosen PDFs, the recent comparisons, and the operations of the
// page. Navigation and messages leave as signals and snack-bar requests, so tests need no window.
class HomeScreen : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString firstFile READ firstFile NOTIFY selectionChanged)
    Q_PROPERTY(QString secondFile READ secondFile NOTIFY selectionChanged)
    Q_PROPERTY(QString firstName READ firstName NOTIFY selectionChanged)
    Q_PROPERTY(QString secondName READ secondName NOTIFY selectionChanged)
    Q_PROPERTY(bool bothChosen READ bothChosen NOTIFY selectionChanged)
    // Rows for the recent list: maps with name1, name2, title1, title2 (the names, told apart where
    // they are alike), path1, path2, timestamp and date.
    Q_PROPERTY(QVariantList historyRows READ historyRows NOTIFY historyChanged)
    Q_PROPERTY(bool hasHistory READ hasHistory NOTIFY historyChanged)
    Q_PROPERTY(kelvora::SnackBarHost *snackBars READ snackBars WRITE setSnackBars NOTIFY dependenciesChanged)
    Q_PROPERTY(kelvora::FilePicker *filePicker READ filePicker WRITE setFilePicker NOTIFY dependenciesChanged)
public:
    enum Slot { First = 0, Second = 1, Anywhere = 2 };
    Q_ENUM(Slot)

    // Works on the app's shared history (what QML creates).
    explicit HomeScreen(QObject *parent = nullptr);
    explicit HomeScreen(std::shared_ptr<ComparisonHistoryStore> history, QObject *parent = nullptr);

    QString firstFile() const { return m_firstFile; }
    QString secondFile() const { return m_secondFile; }
    QString firstName() const { return m_firstName; }
    QString secondName() const { return m_secondName; }
    bool bothChosen() const { return !m_firstFile.isEmpty() && !m_secondFile.isEmpty(); }
    const QList<ComparisonHistoryEntry> &history() const { return m_history; }
    QVariantList historyRows() const;
    bool hasHistory() const { return !m_history.isEmpty(); }

    SnackBarHost *snackBars() const { return m_snackBars; }
    void setSnackBars(SnackBarHost *host);
    FilePicker *filePicker() const { return m_filePicker; }
    void setFilePicker(FilePicker *picker);

    Q_INVOKABLE void pickFirstPdf() { pickPdf(First); }
    Q_INVOKABLE void pickSecondPdf() { pickPdf(Second); }
    Q_INVOKABLE void clearSelectedPdfs();
    Q_INVOKABLE void startComparison();
    Q_INVOKABLE void openSingleViewer(const QString &filePath, const QString &fileName, const QString &label);
    Q_INVOKABLE void viewFirst();
    Q_INVOKABLE void viewSecond();

    Q_INVOKABLE void reloadHistory();
    Q_INVOKABLE void reopenComparison(int index);
    Q_INVOKABLE void clearHistory();
    // The view reports that a comparison screen opened from here was closed again.
    Q_INVOKABLE void comparisonClosed() { reloadHistory(); }

    // A file dropped on a selection card fills that slot as the dialog would (Anywhere: the first
    // empty one); others are refused. Two files fill both slots in their order. Nothing starts.
    Q_INVOKABLE void dropFiles(int slot, const QList<QUrl> &urls);

    // Files named on the command line: one opens the viewer, two the comparison (recorded like
    // the compare button). Anything wrong leaves the home screen shown with a red message, and
    // the usable files in the cards.
    void openCommandLine(const CommandLine &commandLine);
    // The command line of this run, handed over by main() and opened once by the first home screen.
    static void setStartupCommandLine(const CommandLine &commandLine);
    Q_INVOKABLE void openStartupCommandLine();

Q_SIGNALS:
    void selectionChanged();
    void historyChanged();
    void dependenciesChanged();
    // Navigation: the view pushes the comparison screen or the single-document viewer.
    void comparisonRequested(const QString &path1, const QString &path2, const QString &name1, const QString &name2);
    void singleViewerRequested(const QString &filePath, const QString &fileName, const QString &label);

private:
    void pickPdf(Slot slot);
    void choose(Slot slot, const PickedFile &file);
    void showError(const QString &error);
    void setSlot(Slot slot, const PickedFile &file);
    void showMessage(const QString &text, const QColor &background, int durationMs);

    std::shared_ptr<ComparisonHistoryStore> m_store;
    QPointer<SnackBarHost> m_snackBars;
    QPointer<FilePicker> m_filePicker;
    QString m_firstFile;
    QString m_secondFile;
    QString m_firstName;
    QString m_secondName;
    QList<ComparisonHistoryEntry> m_history;
};

}  // namespace kelvora
