#pragma once

#include "compare/changemap.h"
#include "compare/pagemapping.h"
#include "compare/reportexport.h"
#include "diff/changes.h"
#include "diff/comparison.h"
#include "pdf/viewercontroller.h"

#include <QAbstractListModel>
#include <QColor>
#include <QObject>
#include <QPointer>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace kelvora {

class PreferenceStore;
class SnackBarHost;

// The changes as the list panel shows them: one row per change of a kind that is shown, in
// document order. Reads the changes and the rows from their owner.
class ChangeListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { KindRole = Qt::UserRole + 1, KindLabelRole, PagesRole, BeforeRole, AfterRole, CurrentRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The changes, and which of them the rows show (indices into the changes).
    void setSource(const std::vector<diff::Change> *changes, const std::vector<int> *rows) {
        m_changes = changes;
        m_rows = rows;
    }
    // The owner changed its rows: all of them, rows [from, to) appended, one inserted or removed.
    void reset();
    void appended(int from, int to);
    void inserting(int row);
    void inserted();
    void removing(int row);
    void removed();
    void rowChanged(int row);
    void setCurrent(int change) { m_current = change; }

private:
    const diff::Change *changeAt(int row) const;
    const std::vector<diff::Change> *m_changes = nullptr;
    const std::vector<int> *m_rows = nullptr;
    int m_current = -1;  // index into the changes
    int m_count = 0;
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
    // The changes shown (of the kinds the filter lets through), and the current one's row.
    Q_PROPERTY(int shownCount READ shownCount NOTIFY changesChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentChanged)
    // "Change 3 of 14", or "14 changes" before the first step; empty while nothing is compared.
    Q_PROPERTY(QString positionText READ positionText NOTIFY positionChanged)
    Q_PROPERTY(QAbstractItemModel *changes READ changesModel CONSTANT)
    Q_PROPERTY(kelvora::ReportExport *report READ reportExport CONSTANT)
    // Of the changes shown, how many "Mark as annotations" can turn into markup, and how many of
    // those the documents do not hold yet (marked ones are not marked again).
    Q_PROPERTY(int markableCount READ markableCount NOTIFY markingChanged)
    Q_PROPERTY(int unmarkedCount READ unmarkedCount NOTIFY markingChanged)
    Q_PROPERTY(kelvora::ChangeMap *firstMap READ firstMap CONSTANT)
    Q_PROPERTY(kelvora::ChangeMap *secondMap READ secondMap CONSTANT)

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
    int shownCount() const { return int(m_rows.size()); }
    // The current change's row, -1 while there is none.
    int currentIndex() const;
    QString positionText() const;
    QAbstractItemModel *changesModel() const { return m_model; }
    int markableCount() const { return m_markable; }
    int unmarkedCount() const { return m_unmarked; }
    ChangeMap *firstMap() const { return m_maps[0]; }
    ChangeMap *secondMap() const { return m_maps[1]; }
    const diff::ChangeList &result() const { return m_list; }
    // The page map, once the comparison has got that far and while differences are shown.
    const PageMapping *activeMapping() const { return m_shown && !m_mapping.isEmpty() ? &m_mapping : nullptr; }

    Q_INVOKABLE void toggleShown();
    Q_INVOKABLE void setIgnoreCase(bool on);
    Q_INVOKABLE void setIncludeHeaders(bool on);
    Q_INVOKABLE void togglePanel();
    Q_INVOKABLE void next();
    Q_INVOKABLE void previous();
    // The kind filter: which kinds ("inserted", "pageRemoved", … as in counts) are shown in the
    // list, the marks, the maps and the walk. Remembered.
    Q_INVOKABLE bool kindShown(const QString &kind) const;
    // A kind's colour as the pages and the change maps draw it.
    Q_INVOKABLE QColor kindColor(const QString &kind) const;
    Q_INVOKABLE void setKindShown(const QString &kind, bool on);
    bool kindShown(diff::ChangeKind kind) const { return !m_hidden[size_t(kind)]; }
    // Brings both panes to the change of a row, centred; it becomes the current change.
    Q_INVOKABLE void select(int row);
    // Marks the changes shown as ordinary markup in the documents: deleted text struck out in the
    // first, inserted text highlighted in the second, replaced and moved text highlighted in both.
    // Markup the documents hold already (made before, maybe saved and opened again) is not made
    // twice.
    Q_INVOKABLE void markAsAnnotations();
    // Writes the report of the finished comparison to `file` in the background, PDF or HTML by
    // its extension (`defaultSuffix` when it has none known); reads the compared documents only.
    Q_INVOKABLE void exportReport(const QUrl &file, const QString &defaultSuffix);
    ReportExport *reportExport() const { return m_report; }
    // The panes' annotations changed: which changes are marked is looked at again, once, soon.
    void annotationsChanged();

Q_SIGNALS:
    void optionsChanged();
    void panelVisibleChanged();
    void progressChanged();
    void changesChanged();
    void currentChanged();
    void markingChanged();
    // positionText may read otherwise: the current change, the changes or the progress changed.
    void positionChanged();

private:
    // One piece of markup that marking a change makes.
    struct Markup {
        bool first;
        int page;  // 1-based
        QList<pdf::DisplayedRect> rects;
        pdf::MarkupKind kind;
        QColor colour;
    };
    static QList<Markup> markupsOf(const diff::Change &change);
    // Whether the pane holds markup of that kind over those rectangles.
    static bool holds(const QList<pdf::ViewerController::TextMarkup> &held, const Markup &markup);
    void countMarking();

    // Where a change stands in each document (page 0-based and the top of its text in points;
    // page -1 where it has no place): next and previous continue from there after the changes
    // were compared anew.
    struct Place {
        int page[2] = {-1, -1};
        double y[2] = {0, 0};
        diff::ChangeKind kind = diff::ChangeKind::Replaced;
    };
    static Place placeOfChange(const diff::Change &change);
    // Before (< 0), at (0) or after (> 0) the other place: in the first document where both
    // have a place there, otherwise in the second.
    static int comparePlaces(const Place &a, const Place &b);

    void apply(quint64 generation, const diff::Update &update);
    void selectChange(int change);
    // Lists the changes of the kinds shown anew, after the filter changed.
    void refilter();
    // The row showing a change, or where it would be inserted.
    int rowOf(int change) const;
    // Steps from the place of the change that was current before the changes were compared anew.
    void stepFromAnchor(bool forward);
    void restart();
    // Marks. The panes are given only the pages whose marks changed: a batch of changes touches
    // the pages of the new changes, a step the pages of the changes made current and no longer
    // current; the changes on a page are looked up by the page.
    using PageSets = std::array<std::set<int>, 2>;  // pages (1-based) of the first and the second document
    static QList<pdf::DifferenceMark> marksOf(const diff::Change &change, bool first, bool current);
    QList<pdf::DifferenceMark> marksOnPage(bool first, int page) const;
    // Enters a change into the pages it marks (again, after it was updated); adds them to `touched`.
    void indexChange(int change, PageSets &touched);
    void touchChange(int change, PageSets &touched) const;
    // Every page anew: after the filter, the switch or the changes as a whole changed.
    void updateMarks();
    void updateMarks(const PageSets &touched);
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
    std::array<bool, diff::kChangeKindCount> m_hidden{};
    std::vector<int> m_rows;  // the changes shown, as indices into m_list.changes()
    int m_current = -1;  // index into m_list.changes()
    // The place of the last change made current; kept while the changes are compared anew.
    std::optional<Place> m_anchor;
    ChangeListModel *m_model = nullptr;
    std::shared_ptr<const diff::PageSource> m_sources[2];  // what the last comparison read
    ReportExport *m_report = nullptr;
    ChangeMap *m_maps[2] = {nullptr, nullptr};
    pdf::PageMarks m_paneMarks[2];  // as the panes were last given them
    std::map<int, std::vector<int>> m_changesOnPage[2];  // page → the changes marking it, ascending
    std::vector<std::array<QList<int>, 2>> m_pagesOfChange;  // the pages each change marks, per document
    int m_markable = 0;
    int m_unmarked = 0;
    bool m_markingQueued = false;
};

}  // namespace kelvora
