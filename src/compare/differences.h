#pragma once

#include "compare/pagemapping.h"
#include "compare/reportexport.h"
#include "diff/changes.h"
#include "diff/comparison.h"
#include "pdf/viewercontroller.h"

#include <QAbstractListModel>
#include <QColor>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace kelvora {

class PreferenceStore;
class SnackBarHost;

// The changes as the list panel shows them, one row each, in document order.
class ChangeListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { KindRole = Qt::UserRole + 1, KindLabelRole, PagesRole, BeforeRole, AfterRole, CurrentRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setChanges(const std::vector<diff::Change> *changes) { m_changes = changes; }
    void reset();
    void appended(int from, int to);  // rows [from, to) were added
    void rowChanged(int row);

private:
    const std::vector<diff::Change> *m_changes = nullptr;
    int m_current = -1;
    int m_rows = 0;
    friend class ComparisonDifferences;
};

// Finding and showing what changed between the two documents: runs the comparison in the
// background once both documents are open, marks the changes in both panes, lists them, walks
// from one to the next, keeps the panes on corresponding pages, and turns changes into markup
// on request. Talks to the panes only through their ViewerController.
class ComparisonDifferences : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown NOTIFY optionsChanged)
    Q_PROPERTY(bool ignoreCase READ ignoreCase NOTIFY optionsChanged)
    Q_PROPERTY(bool includeHeaders READ includeHeaders NOTIFY optionsChanged)
    Q_PROPERTY(bool panelVisible READ panelVisible NOTIFY panelVisibleChanged)
    Q_PROPERTY(bool running READ running NOTIFY progressChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY progressChanged)
    Q_PROPERTY(QVariantList counts READ countsValue NOTIFY changesChanged)
    Q_PROPERTY(int total READ total NOTIFY changesChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentChanged)
    Q_PROPERTY(QAbstractItemModel *changes READ changesModel CONSTANT)
    Q_PROPERTY(kelvora::ReportExport *report READ reportExport CONSTANT)

public:
    // Opens a file as pages for the comparison when its pane has no PDF document to read (the
    // panes' documents are read where there are); runs off the UI thread, may throw pdf::PdfError.
    using SourceOpener = std::function<std::shared_ptr<const diff::PageSource>(const QString &path)>;
    // Runs a step that moves both panes, fenced so that neither pane's echo moves the other back.
    using GuardedMove = std::function<void(const std::function<void()> &)>;

    ComparisonDifferences(pdf::ViewerController *first, pdf::ViewerController *second, SnackBarHost *snackBars,
                          GuardedMove guardedMove, QObject *parent = nullptr);
    ~ComparisonDifferences() override;

    // Where messages are shown; without one they are dropped.
    void setSnackBars(SnackBarHost *host) { m_snackBars = host; }
    // Tests with fake panes open described documents instead of files.
    void setSourceOpener(SourceOpener opener) { m_opener = std::move(opener); }
    // Where the switches are remembered; without one they keep their defaults.
    void setPreferences(std::shared_ptr<PreferenceStore> store);
    // Off: start() only notes the files and nothing is compared. Not offered in the interface:
    // the benchmark measures the panes with and without a comparison running beside them.
    void setComparing(bool on);

    // Starts (or restarts) comparing the two files; the changes arrive as they are found.
    void start(const QString &firstPath, const QString &secondPath);
    // Cancels the comparison and removes the marks; nothing arrives afterwards.
    void stop();

    bool shown() const { return m_shown; }
    bool ignoreCase() const { return m_options.ignoreCase; }
    bool includeHeaders() const { return m_options.includeRunningLines; }
    bool panelVisible() const { return m_panelVisible; }
    bool running() const { return m_running; }
    double progress() const { return m_list.progress(); }
    QString statusText() const;
    int total() const { return int(m_list.changes().size()); }
    int currentIndex() const { return m_current; }
    QAbstractItemModel *changesModel() const { return m_model; }
    const diff::ChangeList &result() const { return m_list; }
    // The page map, once the comparison has got that far and while differences are shown.
    const PageMapping *activeMapping() const { return m_shown && !m_mapping.isEmpty() ? &m_mapping : nullptr; }

    Q_INVOKABLE void toggleShown();
    Q_INVOKABLE void setIgnoreCase(bool on);
    Q_INVOKABLE void setIncludeHeaders(bool on);
    Q_INVOKABLE void togglePanel();
    Q_INVOKABLE void next();
    Q_INVOKABLE void previous();
    Q_INVOKABLE void select(int row);  // brings both panes to the change, centred
    // Marks every change as ordinary markup in the documents: deleted text struck out in the
    // first, inserted text highlighted in the second, replaced and moved text highlighted in both.
    Q_INVOKABLE void markAsAnnotations();
    // Writes the report of the finished comparison to `file` in the background, PDF or HTML by
    // its extension (`defaultSuffix` when it has none known); reads the compared documents only.
    Q_INVOKABLE void exportReport(const QUrl &file, const QString &defaultSuffix);
    ReportExport *reportExport() const { return m_report; }

    // The marks each pane shows now (also for tests).
    QList<pdf::DifferenceMark> marksFor(bool first) const;

Q_SIGNALS:
    void optionsChanged();
    void panelVisibleChanged();
    void progressChanged();
    void changesChanged();
    void currentChanged();

private:
    void apply(quint64 generation, const diff::Update &update);
    void restart();
    void updateMarks();
    void showMessage(const QString &text, const QColor &colour, int ms = 2000) const;
    void saveOption(const QString &key, bool on);
    QVariantList countsValue() const;

    QPointer<pdf::ViewerController> m_first, m_second;
    SnackBarHost *m_snackBars = nullptr;
    GuardedMove m_guardedMove;
    SourceOpener m_opener;
    std::shared_ptr<PreferenceStore> m_preferences;
    diff::Options m_options;
    bool m_shown = true;
    bool m_panelVisible = false;
    bool m_running = false;
    bool m_comparing = true;
    QString m_error;
    QString m_firstPath, m_secondPath;
    quint64 m_generation = 0;
    std::unique_ptr<diff::Comparison> m_comparison;
    // The words read from the two documents shown: an option switched compares them again
    // without reading the files. Dropped when other documents are compared or comparing stops.
    std::shared_ptr<diff::KeptPages> m_kept;
    diff::ChangeList m_list;
    PageMapping m_mapping;
    int m_current = -1;
    ChangeListModel *m_model = nullptr;
    std::shared_ptr<const diff::PageSource> m_sources[2];  // what the last comparison read
    ReportExport *m_report = nullptr;
};

}  // namespace kelvora
