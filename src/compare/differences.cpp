/*
 * Compares the documents of two viewer panes and keeps the result in step with the panes' marks,
 * the change maps, the list model and the report export. restart() opens both sources on a worker
 * and starts a comparison, whose updates are queued back to this object's thread and merged by
 * apply(). m_list holds the changes, while m_rows holds the indexes of those the kind filter lets
 * through, in ascending order; rows, selection and marking all work through it. m_generation ties
 * results to the run that asked for them, so late ones are dropped. m_anchor remembers the place
 * of the last selected change across a new comparison.
 */
#include "compare/differences.h"

#include "diff/keptpages.h"
#include "diff/report.h"
#include "diffreport/pagemarks.h"
#include "l10n/appstrings.h"
#include "pdf/engine/pdfdocument.h"
#include "pdf/palette.h"
#include "platform/futures.h"
#include "platform/memoryrelease.h"
#include "platform/preferencestore.h"
#include "platform/snackbarhost.h"
#include "platform/statuscolors.h"
#include "platform/threadpriority.h"

#include <QtConcurrent>

#include <algorithm>
#include <cmath>

namespace kelvora {
namespace {

using diffreport::markKind;

// Preference keys of the switches, "true" or "false".
const QString kShownKey = QStringLiteral("diff_show_differences");
const QString kIgnoreCaseKey = QStringLiteral("diff_ignore_case");
const QString kIncludeHeadersKey = QStringLiteral("diff_include_headers");
// The kinds the filter hides, by their names in reports.
const QString kHiddenKindsKey = QStringLiteral("diff_hidden_kinds");

// The switch has no default, so a compiler can warn when a kind is added without a label; a value
// outside the enum gives an empty string.
QString kindLabel(diff::ChangeKind kind) {
    switch (kind) {
    case diff::ChangeKind::Inserted: return AppStrings::changeInserted();
    case diff::ChangeKind::Deleted: return AppStrings::changeDeleted();
    case diff::ChangeKind::Replaced: return AppStrings::changeReplaced();
    case diff::ChangeKind::Moved: return AppStrings::changeMoved();
    case diff::ChangeKind::PageInserted: return AppStrings::changePageInserted();
    case diff::ChangeKind::PageRemoved: return AppStrings::changePageRemoved();
    case diff::ChangeKind::Visual: return AppStrings::changeVisual();
    }
    return {};
}

// The most of a change's text a row holds: more than two lines show, a tooltip's worth.
constexpr int kRowTextLength = 600;

// Whole-page changes take their own path in several methods: one mark for the page instead of one
// per rectangle, a place at the top of the page, and a boundary in the other document's map.
bool isPageChange(diff::ChangeKind kind) {
    return kind == diff::ChangeKind::PageInserted || kind == diff::ChangeKind::PageRemoved;
}

// Where a change sits on one side, as a rectangle to centre: its text, or its caret.
std::optional<std::pair<int, pdf::DisplayedRect>> placeOf(const diff::ChangeSide &side) {
    // A negative page means that this side has no place at all; a caret has a page and a rectangle
    // although the side's text is absent.
    if (side.page < 0 || side.rects.isEmpty())
        return std::nullopt;
    pdf::DisplayedRect bounds;
    for (const pdf::DisplayedRect &r : side.rects)
        bounds = bounds.isNull() ? r : pdf::DisplayedRect(bounds.united(r));
    // The comparison counts pages from 0 and the viewers from 1, so index 4 becomes page 5.
    return std::pair(side.page + 1, bounds);
}

}  // namespace

// ---- the list ----

int ChangeListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_count; }

// Views look the values up by these names, so renaming one means changing the delegates that use
// it.
QHash<int, QByteArray> ChangeListModel::roleNames() const {
    return {{KindRole, "kind"}, {KindLabelRole, "kindLabel"}, {PagesRole, "pages"},
            {BeforeRole, "before"}, {AfterRole, "after"}, {CurrentRole, "current"}};
}

// Goes from row to change by way of m_rows: with rows {0, 2, 5}, row 1 is change 2. Both m_count
// and the size of m_rows are checked because they differ for a moment during an update: apply()
// fills m_rows before it calls appended(), and erases a row before it calls removed().
const diff::Change *ChangeListModel::changeAt(int row) const {
    if (!m_changes || !m_rows || row < 0 || row >= m_count || row >= int(m_rows->size()))
        return nullptr;
    return &(*m_changes)[size_t((*m_rows)[size_t(row)])];
}

QVariant ChangeListModel::data(const QModelIndex &index, int role) const {
    const diff::Change *change = index.isValid() ? changeAt(index.row()) : nullptr;
    // An invalid index or a row past the end gives an empty QVariant.
    if (!change)
        return {};
    const diff::Change &c = *change;
    switch (role) {
    case KindRole: return QString::fromLatin1(diff::kindName(c.kind));
    case KindLabelRole: return kindLabel(c.kind);
    case PagesRole: {
        // A side the change is absent from shows a dash, even where it has a caret position; the
        // others count pages from 1.
        auto page = [](const diff::ChangeSide &s) { return s.present ? QString::number(s.page + 1) : QStringLiteral("–"); };
        return AppStrings::text("changePages", {{QStringLiteral("first"), page(c.first)},
                                               {QStringLiteral("second"), page(c.second)}});
    }
    // The row shows as much as fits and the rest in a tooltip; a page in one document only
    // shows how its text begins.
    case BeforeRole: return c.first.present ? diff::shortened(c.first.text, kRowTextLength) : QString();
    case AfterRole: return c.second.present ? diff::shortened(c.second.text, kRowTextLength) : QString();
    // m_current is an index into the changes, not a row, so it is compared with what m_rows holds
    // for this row.
    case CurrentRole: return (*m_rows)[size_t(index.row())] == m_current;
    default: return {};
    }
}

// The caller changes m_rows first and then calls this. rowCount() keeps giving the old count until
// m_count is read anew between the two reset calls, as views expect.
void ChangeListModel::reset() {
    beginResetModel();
    m_count = m_rows ? int(m_rows->size()) : 0;
    endResetModel();
}

// Announces rows that already stand at the end of m_rows. The end is exclusive while Qt's is
// inclusive: from 3 to 5 announces rows 3 and 4. An empty range must return early, as
// beginInsertRows() needs a last row that is not before the first.
void ChangeListModel::appended(int from, int to) {
    if (to <= from)
        return;
    beginInsertRows({}, from, to - 1);
    m_count = to;
    endInsertRows();
}

// Half of a pair: the caller calls this, changes m_rows, then calls inserted(). A call left out
// leaves m_count and the views out of step with m_rows. removing() and removed() work the same
// way.
void ChangeListModel::inserting(int row) { beginInsertRows({}, row, row); }

void ChangeListModel::inserted() {
    ++m_count;
    endInsertRows();
}

void ChangeListModel::removing(int row) { beginRemoveRows({}, row, row); }

void ChangeListModel::removed() {
    --m_count;
    endRemoveRows();
}

// Callers may pass the -1 that currentIndex() gives when nothing is selected; it is ignored here.
void ChangeListModel::rowChanged(int row) {
    if (row >= 0 && row < m_count)
        Q_EMIT dataChanged(index(row), index(row));
}

// ---- the comparison ----

ComparisonDifferences::ComparisonDifferences(pdf::ViewerController *first, pdf::ViewerController *second,
                                             SnackBarHost *snackBars, GuardedMove guardedMove, QObject *parent)
    : QObject(parent), m_first(first), m_second(second), m_snackBars(snackBars), m_guardedMove(std::move(guardedMove)),
      m_opener(&diff::PdfPageSource::open), m_model(new ChangeListModel(this)),
      m_report(new ReportExport([this](const QString &text, const QColor &colour) { showMessage(text, colour, 4000); }, this)) {
    // The model reads the changes and the rows through these pointers and holds no copy. Both are
    // therefore changed in place, and each change must be followed by the matching call on the
    // model.
    m_model->setSource(&m_list.changes(), &m_rows);
    m_maps[0] = new ChangeMap(first, this);
    m_maps[1] = new ChangeMap(second, this);
    // The position text depends on the selection, on the rows and on whether a comparison runs, so
    // each of these signals passes on as positionChanged.
    for (auto changed : {&ComparisonDifferences::currentChanged, &ComparisonDifferences::changesChanged,
                         &ComparisonDifferences::progressChanged})
        connect(this, changed, this, &ComparisonDifferences::positionChanged);
    for (pdf::ViewerController *pane : {first, second}) {
        // Either pane may be null, here and in the methods below.
        if (!pane)
            continue;
        connect(pane, &pdf::ViewerController::annotationAdded, this, &ComparisonDifferences::annotationsChanged);
        connect(pane, &pdf::ViewerController::annotationsChanged, this, &ComparisonDifferences::annotationsChanged);
    }
}

ComparisonDifferences::~ComparisonDifferences() {
    // Joins the comparison's threads before anything they report to is gone.
    m_comparison.reset();
    m_kept.reset();
    // Comes last, when the comparison and the kept pages have let go of their memory.
    releaseFreedMemorySoon();
}

// Reads the stored switches and applies the kind filter at once. The two comparison options only
// set m_options, which the next restart() hands to its comparison. Without a store the current
// values stay.
void ComparisonDifferences::setPreferences(std::shared_ptr<PreferenceStore> store) {
    m_preferences = std::move(store);
    if (!m_preferences)
        return;
    // The fallback counts only when the key is absent or has another type. A string other than
    // "true" reads as false, even for the shown switch, whose fallback is true.
    auto read = [&](const QString &key, bool fallback) {
        try {
            if (const auto value = m_preferences->getString(key))
                return *value == QLatin1String("true");
        } catch (...) {
            // A value of another type reads as absent.
        }
        return fallback;
    };
    m_shown = read(kShownKey, true);
    m_options.ignoreCase = read(kIgnoreCaseKey, false);
    m_options.includeRunningLines = read(kIncludeHeadersKey, false);
    std::optional<QStringList> hidden;
    try {
        hidden = m_preferences->getStringList(kHiddenKindsKey);
    } catch (...) {
        // A value of another type reads as absent.
    }
    // Without a stored list every kind is shown, and names in it that match no kind have no
    // effect.
    for (int k = 0; k < diff::kChangeKindCount; ++k)
        m_hidden[size_t(k)] = hidden && hidden->contains(QString::fromLatin1(diff::kindName(diff::ChangeKind(k))));
    refilter();
    Q_EMIT optionsChanged();
}

void ComparisonDifferences::saveOption(const QString &key, bool on) {
    if (m_preferences)
        m_preferences->setString(key, on ? QStringLiteral("true") : QStringLiteral("false"));
}

void ComparisonDifferences::setComparing(bool on) {
    if (on == m_comparing)
        return;
    m_comparing = on;
    // Switching off goes through restart() too: it empties the list and the marks, then returns
    // before opening anything because m_comparing is false.
    restart();
}

// The kept pages belong to the documents compared before, so they are dropped here. A restart()
// for changed options keeps them and hands them to the next comparison of the same documents.
void ComparisonDifferences::start(const QString &firstPath, const QString &secondPath) {
    m_firstPath = firstPath;
    m_secondPath = secondPath;
    m_kept.reset();
    restart();
}

// Ends the run and takes all marks off the panes and maps. The list and its rows stay until the
// next restart(); only the page index is emptied, which is why touchChange() checks its range.
void ComparisonDifferences::stop() {
    m_anchor.reset();  // another document comes: the place means nothing there
    // Raised before the comparison is destroyed, so that updates it queued up to its end carry an
    // old generation and apply() ignores them.
    ++m_generation;
    m_comparison.reset();
    m_kept.reset();
    if (m_running) {
        m_running = false;
        Q_EMIT progressChanged();
    }
    if (m_first)
        m_first->clearDifferenceMarks();
    if (m_second)
        m_second->clearDifferenceMarks();
    for (const int side : {0, 1}) {
        m_paneMarks[side].clear();
        m_changesOnPage[side].clear();
    }
    m_pagesOfChange.clear();
    for (ChangeMap *map : m_maps)
        map->setMarks({});
}

// Throws the result away and compares anew with the current paths and options. m_anchor is
// deliberately left alone: apply() uses it to find the selected change again, and next() and
// previous() continue from it when that change is gone.
void ComparisonDifferences::restart() {
    const quint64 generation = ++m_generation;
    m_comparison.reset();
    m_list = diff::ChangeList();
    // The page map grows by appending with each update, so a new run has to begin with an empty
    // one.
    m_mapping.clear();
    // Cleared together with the list, since the rows are indexes into it; the model is told right
    // after, before any signal lets a view read it.
    m_rows.clear();
    m_current = -1;
    m_model->setCurrent(-1);
    m_model->reset();
    m_error.clear();
    countMarking();
    m_running = m_comparing && !m_firstPath.isEmpty() && !m_secondPath.isEmpty();
    // With the list empty, this takes the former run's marks off the pages that still carry them.
    updateMarks();
    Q_EMIT changesChanged();
    Q_EMIT currentChanged();
    Q_EMIT progressChanged();
    // Reached also with comparing switched off or a path missing: by now everything is cleared and
    // the views have been told.
    if (!m_running)
        return;

    struct Opened {
        std::shared_ptr<const diff::PageSource> first, second;
        QString error;
    };
    // The comparison reads the documents the panes show; opening the files once more would
    // double what both documents take in memory. A pane's document can be drawn while the
    // comparison reads it: its reads give way to renders waiting for the document. Viewers
    // without a PDF document (tests) let the opener open the files.
    auto sourceOf = [](const pdf::ViewerController *pane) -> std::shared_ptr<const diff::PageSource> {
        if (const auto document = pane ? pane->document() : nullptr)
            return std::make_shared<diff::PdfPageSource>(document);
        return {};
    };
    // The job gets copies of the opener, the paths and the sources, and touches no member. The
    // sources are taken from the panes while the captures are built, on the calling thread and not
    // on the worker.
    QFuture<Opened> opening = QtConcurrent::run(&fileWorkPool(), [opener = m_opener, a = m_firstPath, b = m_secondPath,
                                                 first = sourceOf(m_first), second = sourceOf(m_second)] {
        Opened opened;
        // Errors travel back as text in the result, so the handler below can end the run and show
        // them. PdfError is caught first for its shorter text.
        try {
            opened.first = first ? first : opener(a);
            opened.second = second ? second : opener(b);
        } catch (const pdf::PdfError &e) {
            opened.error = e.shortText();
        } catch (const std::exception &e) {
            opened.error = QString::fromUtf8(e.what());
        }
        return opened;
    });
    whenFinished<Opened>(this, opening, [this, generation](QFuture<Opened> future) {
        // restart() or stop() was called while the documents were opening: the result belongs to a
        // run that no longer counts.
        if (generation != m_generation)
            return;
        const Opened opened = future.result();
        if (!opened.error.isEmpty()) {
            m_running = false;
            // Kept besides the passing message: statusText() shows it until the next restart()
            // clears it.
            m_error = opened.error;
            Q_EMIT progressChanged();
            showMessage(AppStrings::text("comparisonFailed", {{QStringLiteral("error"), opened.error}}), StatusColors::error(), 4000);
            return;
        }
        // Updates come from the comparison's thread and are handed to this object's thread;
        // a stale generation (the options changed meanwhile) is dropped there.
        m_sources[0] = opened.first;
        m_sources[1] = opened.second;
        if (!m_kept)
            m_kept = std::make_shared<diff::KeptPages>();
        m_comparison = std::make_unique<diff::Comparison>(
            opened.first, opened.second, m_options, [this, generation](diff::Update update) {
                // Queued with this object as context, so apply() runs on its thread, and an update
                // still waiting when the object is destroyed is discarded by Qt.
                QMetaObject::invokeMethod(
                    this, [this, generation, update = std::move(update)] { apply(generation, update); },
                    Qt::QueuedConnection);
            }, m_kept);
        m_comparison->start();
    });
}

// Merges one update in a fixed order: the list first, then the page index, the rows with the
// model, and at last the marks and signals, each step reading what the one before it stored.
void ComparisonDifferences::apply(quint64 generation, const diff::Update &update) {
    if (generation != m_generation)
        return;
    // Taken before the update is merged: the changes from this index on are the new ones, and the
    // rows from rowsBefore on are those to announce.
    const int before = int(m_list.changes().size());
    const int rowsBefore = int(m_rows.size());
    m_list.apply(update);
    m_mapping.append(update.pages);
    const auto &changes = m_list.changes();
    // Only the pages of the new and the updated changes are marked anew.
    PageSets touched;
    // The size of m_pagesOfChange tells how many changes are indexed so far; indexChange() makes
    // it grow by one with each new one.
    for (int i = int(m_pagesOfChange.size()); i < int(changes.size()); ++i)
        indexChange(i, touched);
    for (const diff::Change &c : update.updated)
        indexChange(m_list.indexOf(c.id), touched);
    bool currentFound = false;
    for (int i = before; i < int(changes.size()); ++i) {
        if (!kindShown(changes[size_t(i)].kind))
            continue;
        // New indexes are greater than all earlier ones, so appending keeps m_rows ascending,
        // which the binary search in rowOf() relies on.
        m_rows.push_back(i);
        // The change that was current before comparing anew, found again: current once more,
        // without moving the panes.
        if (m_current < 0 && m_anchor && comparePlaces(placeOfChange(changes[size_t(i)]), *m_anchor) == 0 &&
            changes[size_t(i)].kind == m_anchor->kind) {
            m_current = i;
            m_model->setCurrent(i);
            currentFound = true;
        }
    }
    m_model->appended(rowsBefore, int(m_rows.size()));
    for (const diff::Change &c : update.updated) {
        // A deletion or insertion that turned out to be moved text: another kind, maybe filtered.
        const int index = m_list.indexOf(c.id);
        // rowOf() gives the change's row if it is listed, and otherwise the row where it belongs.
        // Only the comparison on the next line tells the two apart, and the insertion below uses
        // the same number.
        const int row = rowOf(index);
        const bool listed = row < int(m_rows.size()) && m_rows[size_t(row)] == index;
        const bool shown = kindShown(changes[size_t(index)].kind);
        if (listed && !shown) {
            // The row is erased between the two calls, as the model must announce a removal before
            // the data changes.
            m_model->removing(row);
            m_rows.erase(m_rows.begin() + row);
            m_model->removed();
            // The selected change fell out of the filter. m_anchor keeps its place, so next() and
            // previous() go on from there.
            if (m_current == index) {
                m_current = -1;
                m_model->setCurrent(-1);
                currentFound = true;
            }
        } else if (!listed && shown) {
            m_model->inserting(row);
            m_rows.insert(m_rows.begin() + row, index);
            m_model->inserted();
        } else if (listed) {
            m_model->rowChanged(row);
        }
    }
    if (update.finished) {
        m_running = false;
        // Joining its threads and freeing the documents it read takes longer than a frame, so
        // that happens on a worker; a finished comparison calls nothing back any more.
        // The worker holds the only reference, so the comparison is destroyed there.
        std::shared_ptr<diff::Comparison> finished = std::move(m_comparison);
        fileWorkPool().start([finished = std::move(finished)]() mutable {
            // Reset explicitly, before the memory is released: left to the end of the closure, the
            // documents would be freed only afterwards.
            finished.reset();
            releaseFreedMemorySoon();
        });
    }
    // What is marked already is looked at once the changes are complete: marking waits for that.
    if (update.finished)
        countMarking();
    // Updates that bring only progress or pages skip the marks and the list signals.
    if (!update.added.empty() || !update.updated.empty()) {
        updateMarks(touched);
        Q_EMIT changesChanged();
        Q_EMIT currentChanged();
    }
    if (currentFound)
        Q_EMIT currentChanged();
    Q_EMIT progressChanged();
}

// An error goes before progress, and progress before the result. With no run going and none
// finished the text is empty.
QString ComparisonDifferences::statusText() const {
    if (!m_error.isEmpty())
        return AppStrings::text("comparisonFailed", {{QStringLiteral("error"), m_error}});
    // Rounded down, so that 0.996 shows as 99 and 100 does not appear early.
    if (m_running)
        return AppStrings::text("comparingProgress", {{QStringLiteral("percent"), int(std::floor(progress() * 100))}});
    if (!m_list.isFinished())
        return {};
    return total() == 0 ? AppStrings::noDifferences()
                        : AppStrings::text("differencesFound", {{QStringLiteral("count"), total()}});
}

// Gives one entry for each kind, also those with no changes or hidden ones. The counts come from
// the whole list, not from the filtered rows, so a filter can show how many changes a hidden kind
// has.
QVariantList ComparisonDifferences::countsValue() const {
    const diff::ChangeCounts counts = m_list.counts();
    QVariantList out;
    for (int k = 0; k < diff::kChangeKindCount; ++k) {
        const auto kind = diff::ChangeKind(k);
        out.append(QVariantMap{{QStringLiteral("kind"), QString::fromLatin1(diff::kindName(kind))},
                               {QStringLiteral("label"), kindLabel(kind)},
                               {QStringLiteral("count"), counts[kind]},
                               {QStringLiteral("shown"), kindShown(kind)}});
    }
    return out;
}

// Turns one change into marks for one document, with pages counted from 1. Text that is present
// gets a mark for each rectangle, also on the pages it continues on; text that is absent gets a
// single caret where it would stand. indexChange() calls this just to learn the pages, so the
// current flag does not matter there.
QList<pdf::DifferenceMark> ComparisonDifferences::marksOf(const diff::Change &c, bool first, bool current) {
    QList<pdf::DifferenceMark> marks;
    const diff::ChangeSide &side = first ? c.first : c.second;
    const pdf::DifferenceMark::Kind kind = markKind(c.kind);
    if (isPageChange(c.kind)) {
        // Only the document that has the page gets a mark; the other one gets a boundary in its
        // map from updateMarks(). value(0) gives an empty rectangle when the page has none.
        if (side.present)
            marks.append({side.page + 1, side.rects.value(0), kind, pdf::DifferenceMark::Shape::Page, current,
                          first ? AppStrings::onlyInFirstDocument() : AppStrings::onlyInSecondDocument()});
    } else if (side.present) {
        for (const pdf::DisplayedRect &r : side.rects)
            marks.append({side.page + 1, r, kind, pdf::DifferenceMark::Shape::Text, current, {}});
        for (const diff::PagePart &part : side.continued)
            for (const pdf::DisplayedRect &r : part.rects)
                marks.append({part.page + 1, r, kind, pdf::DifferenceMark::Shape::Text, current, {}});
    } else if (side.page >= 0 && !side.rects.isEmpty()) {
        marks.append({side.page + 1, side.rects.first(), kind, pdf::DifferenceMark::Shape::Caret, current, {}});
    }
    return marks;
}

// Collects the marks a page should show now, in the order of the list. The index also holds
// changes of hidden kinds, so the filter is applied here.
QList<pdf::DifferenceMark> ComparisonDifferences::marksOnPage(bool first, int page) const {
    QList<pdf::DifferenceMark> marks;
    // Looked up with find() because operator[] would add an entry for each page asked about, and
    // cannot be used in a const method.
    const auto on = m_changesOnPage[first ? 0 : 1].find(page);
    if (!m_shown || on == m_changesOnPage[first ? 0 : 1].end())
        return marks;
    const auto &changes = m_list.changes();
    for (const int i : on->second) {
        const diff::Change &c = changes[size_t(i)];
        if (!kindShown(c.kind))
            continue;
        // A change can run over several pages and marksOf() returns the marks for all of them, so
        // those of other pages are left out.
        for (const pdf::DifferenceMark &mark : marksOf(c, first, i == m_current))
            if (mark.page == page)
                marks.append(mark);
    }
    return marks;
}

// Enters a change in the index of pages, or moves it there after an update, and adds the pages
// concerned to touched. The old pages are touched as well as the new: if change 4 goes from page 2
// to page 3, page 2 has to lose its mark.
void ComparisonDifferences::indexChange(int index, PageSets &touched) {
    if (index >= int(m_pagesOfChange.size()))
        m_pagesOfChange.resize(size_t(index) + 1);
    for (const int side : {0, 1}) {
        QList<int> &pages = m_pagesOfChange[size_t(index)][size_t(side)];
        for (const int page : std::as_const(pages)) {
            auto &on = m_changesOnPage[side][page];
            // The old entries go first; without this a page would list an updated change twice or
            // keep one that has left it.
            on.erase(std::remove(on.begin(), on.end(), index), on.end());
            touched[size_t(side)].insert(page);
        }
        pages.clear();
        for (const pdf::DifferenceMark &mark : marksOf(m_list.changes()[size_t(index)], side == 0, false))
            if (!pages.contains(mark.page))
                pages.append(mark.page);
        for (const int page : std::as_const(pages)) {
            auto &on = m_changesOnPage[side][page];
            // Inserted in order, {1, 6} with 4 becoming {1, 4, 6}. A page's marks thus come out in
            // the same order each time, and updateMarks() can compare them with those shown.
            on.insert(std::lower_bound(on.begin(), on.end(), index), index);
            touched[size_t(side)].insert(page);
        }
    }
}

void ComparisonDifferences::touchChange(int index, PageSets &touched) const {
    // The index may be -1, for no selection, or lie past an index of pages that stop() has
    // emptied.
    if (index < 0 || index >= int(m_pagesOfChange.size()))
        return;
    for (const int side : {0, 1})
        for (const int page : m_pagesOfChange[size_t(index)][size_t(side)])
            touched[size_t(side)].insert(page);
}

// Rebuilds the index of pages from the whole list, for when the list, the filter or the switch
// changed as a whole. The narrower overload does for single changes.
void ComparisonDifferences::updateMarks() {
    PageSets touched;
    for (const int side : {0, 1}) {
        // Pages that carry marks now are touched too, as some of them may have no change left;
        // otherwise their old marks would stay.
        for (auto it = m_paneMarks[side].cbegin(); it != m_paneMarks[side].cend(); ++it)
            touched[size_t(side)].insert(it.key());
        m_changesOnPage[side].clear();
    }
    m_pagesOfChange.clear();
    for (int i = 0; i < int(m_list.changes().size()); ++i)
        indexChange(i, touched);
    updateMarks(touched);
}

// Works out the marks of the touched pages anew and passes only those that differ to the panes.
// The boundaries are collected from all rows each time, because the map takes them as a whole.
void ComparisonDifferences::updateMarks(const PageSets &touched) {
    // A page of one document alone stands out in the other's map too, where the page map puts it.
    QList<ChangeMap::Boundary> boundaries[2];
    if (m_shown) {
        for (const int i : m_rows) {
            const diff::Change &c = m_list.changes()[size_t(i)];
            if (!isPageChange(c.kind))
                continue;
            // A removed page exists only in the first document, so its boundary goes to the second
            // one's map, and the other way round for an inserted page. If the first document's
            // page 3 was removed, aligned() is asked where the top of page 3 falls in the second,
            // and the answer goes to boundaries[1].
            const bool inFirst = c.kind == diff::ChangeKind::PageRemoved;
            const int page = (inFirst ? c.first.page : c.second.page) + 1;
            if (const auto at = m_mapping.aligned(inFirst, {page, 0}))
                boundaries[inFirst ? 1 : 0].append({*at, markKind(c.kind)});
        }
    }
    for (const int side : {0, 1}) {
        const bool first = side == 0;
        pdf::PageMarks changed;
        for (const int page : touched[size_t(side)]) {
            QList<pdf::DifferenceMark> marks = marksOnPage(first, page);
            // m_paneMarks holds what was last sent to the pane; a page with equal marks is skipped
            // and causes no update there.
            if (marks == m_paneMarks[side].value(page))
                continue;
            if (marks.isEmpty())
                m_paneMarks[side].remove(page);
            else
                m_paneMarks[side].insert(page, marks);
            // A page that lost its marks is passed on too, with an empty list, so the pane hears
            // of it although m_paneMarks no longer has the page.
            changed.insert(page, std::move(marks));
        }
        if (pdf::ViewerController *pane = first ? m_first : m_second; pane && !changed.isEmpty())
            pane->updateDifferenceMarks(changed);
        // The map merges every mark into its rows in one pass.
        QList<pdf::DifferenceMark> all;
        for (const QList<pdf::DifferenceMark> &marks : std::as_const(m_paneMarks[side]))
            all += marks;
        // Set even if no mark changed, since the boundaries may have changed alone.
        m_maps[side]->setMarks(all, boundaries[side]);
    }
}

// Without a snack bar host the message is dropped.
void ComparisonDifferences::showMessage(const QString &text, const QColor &colour, int ms) const {
    if (m_snackBars)
        m_snackBars->show({text, colour, ms});
}

// Hides or shows the marks only: the list, its rows and the selection stay, and so one can still
// step through the changes.
void ComparisonDifferences::toggleShown() {
    m_shown = !m_shown;
    saveOption(kShownKey, m_shown);
    updateMarks();
    Q_EMIT optionsChanged();
    showMessage(m_shown ? AppStrings::differencesShownMessage() : AppStrings::differencesHiddenMessage(),
                m_shown ? StatusColors::success() : StatusColors::warning(), 1500);
}

// The comparison takes its options when it is constructed, so a new value needs a new run, unlike
// the kind filter, which only sorts out finished changes. Setting the same value must return
// early, or it would throw a finished result away.
void ComparisonDifferences::setIgnoreCase(bool on) {
    if (on == m_options.ignoreCase)
        return;
    m_options.ignoreCase = on;
    saveOption(kIgnoreCaseKey, on);
    Q_EMIT optionsChanged();
    restart();
}

void ComparisonDifferences::setIncludeHeaders(bool on) {
    if (on == m_options.includeRunningLines)
        return;
    m_options.includeRunningLines = on;
    saveOption(kIncludeHeadersKey, on);
    Q_EMIT optionsChanged();
    restart();
}

void ComparisonDifferences::togglePanel() {
    m_panelVisible = !m_panelVisible;
    Q_EMIT panelVisibleChanged();
}

// Finds the first row whose change index is not below the given one. With rows {0, 2, 5}, change 2
// gives row 1, and the unlisted change 3 gives row 2, where it would be inserted; a change after
// the last gives the row count. The caller has to check which case it got.
int ComparisonDifferences::rowOf(int change) const {
    return int(std::lower_bound(m_rows.begin(), m_rows.end(), change) - m_rows.begin());
}

int ComparisonDifferences::currentIndex() const {
    if (m_current < 0)
        return -1;
    const int row = rowOf(m_current);
    // The bounds check comes first because rowOf() may return the row count, where there is
    // nothing to read.
    return row < shownCount() && m_rows[size_t(row)] == m_current ? row : -1;
}

QString ComparisonDifferences::positionText() const {
    if (!m_running && !m_list.isFinished())
        return {};  // nothing compared (yet)
    const int n = shownCount();
    // No listed change can mean that the documents are alike or that the filter hides all
    // differences; total() tells these apart, so that hidden ones are not reported as none.
    if (n == 0 && m_list.isFinished() && !m_running)
        return total() == 0 ? AppStrings::noDifferences() : AppStrings::text("changeCount", {{QStringLiteral("count"), 0}});
    // Rows count from 0 and the text from 1: row 2 of 7 reads as 3 of 7. With nothing selected the
    // number of changes is shown instead.
    if (const int row = currentIndex(); row >= 0)
        return AppStrings::text("changePosition", {{QStringLiteral("current"), row + 1}, {QStringLiteral("total"), n}});
    return n == 1 ? AppStrings::changeCountOne() : AppStrings::text("changeCount", {{QStringLiteral("count"), n}});
}

// Reduces a change to its kind and, for each document, a page and a height on it, which can be
// compared with a change from another run, where indexes may differ. A side without a place keeps
// the defaults of Place.
ComparisonDifferences::Place ComparisonDifferences::placeOfChange(const diff::Change &change) {
    Place place;
    place.kind = change.kind;
    for (const int side : {0, 1}) {
        const diff::ChangeSide &s = side == 0 ? change.first : change.second;
        if (s.page < 0 || s.rects.isEmpty())
            continue;
        double top = s.rects.first().top();
        // The first rectangle need not be the highest, so the smallest top is taken.
        for (const pdf::DisplayedRect &r : s.rects)
            top = std::min(top, r.top());
        place.page[side] = s.page;
        // A whole page counts from its top, wherever its rectangles lie.
        place.y[side] = isPageChange(change.kind) ? 0 : top;
    }
    return place;
}

// Returns -1, 0 or 1 for a before, at or after b. The first document in which both have a place
// decides alone; the second is looked at only if one of them has none in the first. On one page,
// tops of 100.2 and 100.6 count as equal, while 100 comes before 101. Without a common document
// the result is 0.
int ComparisonDifferences::comparePlaces(const Place &a, const Place &b) {
    for (const int side : {0, 1}) {
        if (a.page[side] < 0 || b.page[side] < 0)
            continue;
        if (a.page[side] != b.page[side])
            return a.page[side] < b.page[side] ? -1 : 1;
        // Text on one line counts as one place: the tops of its words differ by a hair.
        if (std::abs(a.y[side] - b.y[side]) > 0.5)
            return a.y[side] < b.y[side] ? -1 : 1;
        return 0;
    }
    return 0;
}

// Needs m_anchor set and at least one listed change; next() and previous() check both before
// calling.
void ComparisonDifferences::stepFromAnchor(bool forward) {
    // The change current before comparing anew is gone or hidden: the next change after its place
    // (the previous one before it), not the first (last) of all.
    const auto &changes = m_list.changes();
    int target = -1;
    if (forward) {
        // The loop ends at the first hit, so it finds the nearest change only as far as the rows
        // follow the order of the places.
        for (int row = 0; row < shownCount() && target < 0; ++row)
            if (comparePlaces(placeOfChange(changes[size_t(m_rows[size_t(row)])]), *m_anchor) > 0)
                target = row;
    } else {
        for (int row = shownCount() - 1; row >= 0 && target < 0; --row)
            if (comparePlaces(placeOfChange(changes[size_t(m_rows[size_t(row)])]), *m_anchor) < 0)
                target = row;
    }
    if (target < 0 && m_running) {
        // What lies beyond has not been compared yet.
        showMessage(AppStrings::stillComparing(), StatusColors::info(), 1500);
        return;
    }
    if (target < 0) {
        // Nothing lies beyond the place and the comparison is over, so it wraps round; with a
        // single change there is nothing to wrap past, and the message is left out.
        target = forward ? 0 : shownCount() - 1;
        if (shownCount() > 1)
            showMessage(forward ? AppStrings::wrappedToFirstChange() : AppStrings::wrappedToLastChange(),
                        StatusColors::info(), 1500);
    }
    select(target);
}

// Steps to the following row and from the last one to the first: with 7 rows, row 6 leads to row
// 0. With nothing selected and no anchor, currentIndex() gives -1 and row + 1 is the first change.
// While the comparison runs, an empty list gives no message, since changes may still come.
void ComparisonDifferences::next() {
    if (shownCount() == 0) {
        if (!m_running)
            showMessage(AppStrings::noDifferences(), StatusColors::info());
        return;
    }
    const int row = currentIndex();
    if (row < 0 && m_anchor)
        return stepFromAnchor(true);
    const bool wraps = row + 1 >= shownCount();
    select(wraps ? 0 : row + 1);
    if (wraps && shownCount() > 1 && row >= 0)
        showMessage(AppStrings::wrappedToFirstChange(), StatusColors::info(), 1500);
}

void ComparisonDifferences::previous() {
    if (shownCount() == 0) {
        if (!m_running)
            showMessage(AppStrings::noDifferences(), StatusColors::info());
        return;
    }
    const int row = currentIndex();
    if (row < 0 && m_anchor)
        return stepFromAnchor(false);
    // Covers row 0 and the -1 for no selection: both lead to the last change, but only a step from
    // row 0 is reported as wrapping below.
    const bool wraps = row <= 0;
    select(wraps ? shownCount() - 1 : row - 1);
    if (wraps && shownCount() > 1 && row == 0)
        showMessage(AppStrings::wrappedToLastChange(), StatusColors::info(), 1500);
}

// Rows outside the list are ignored, so callers need not check them.
void ComparisonDifferences::select(int row) {
    if (row >= 0 && row < shownCount())
        selectChange(m_rows[size_t(row)]);
}

// Takes an index into the changes, not a row, and the index must be valid. Selecting sets the
// anchor, scrolls both panes and redraws only the pages of the old and the new change.
void ComparisonDifferences::selectChange(int index) {
    // Read before m_current changes, as the old row could not be found afterwards and would go on
    // showing as current.
    const int oldRow = currentIndex();
    // The marks of the change current before and of the one current now are drawn anew.
    PageSets touched;
    touchChange(m_current, touched);
    touchChange(index, touched);
    m_current = index;
    m_model->setCurrent(index);
    m_model->rowChanged(oldRow);
    m_model->rowChanged(currentIndex());
    const diff::Change &c = m_list.changes()[size_t(index)];
    m_anchor = placeOfChange(c);
    const auto first = placeOf(c.first), second = placeOf(c.second);
    // Captures locals by reference, so it can be called only while this method runs; m_guardedMove
    // has to call it before it returns.
    auto move = [&] {
        if (isPageChange(c.kind)) {
            // The page from its top, where its band says which document has it; the other pane
            // at the boundary where it would stand.
            const bool inFirst = c.kind == diff::ChangeKind::PageRemoved;
            pdf::ViewerController *here = inFirst ? m_first : m_second;
            pdf::ViewerController *there = inFirst ? m_second : m_first;
            const int page = (inFirst ? c.first.page : c.second.page) + 1;
            if (here)
                here->goToPage(page);
            // The other document has no such page, so the page map gives the position that
            // corresponds to its top. Without an answer that pane stays where it is.
            if (const auto target = m_mapping.aligned(inFirst, {page, 0}); target && there)
                there->scrollToViewPosition(*target);
            return;
        }
        if (first && m_first)
            m_first->showPageRect(first->first, first->second);
        if (second && m_second)
            m_second->showPageRect(second->first, second->second);
    };
    if (m_guardedMove)
        m_guardedMove(move);
    else
        move();
    updateMarks(touched);
    Q_EMIT currentChanged();
}

// Looks the kind up by its name in reports; an unknown name gives an invalid colour.
QColor ComparisonDifferences::kindColor(const QString &kind) const {
    for (int k = 0; k < diff::kChangeKindCount; ++k)
        if (kind == QLatin1String(diff::kindName(diff::ChangeKind(k))))
            return pdf::differenceColor(markKind(diff::ChangeKind(k)));
    return {};
}

// The same lookup by name for callers that have no enum value; an unknown name counts as not
// shown.
bool ComparisonDifferences::kindShown(const QString &kind) const {
    for (int k = 0; k < diff::kChangeKindCount; ++k)
        if (kind == QLatin1String(diff::kindName(diff::ChangeKind(k))))
            return kindShown(diff::ChangeKind(k));
    return false;
}

void ComparisonDifferences::setKindShown(const QString &kind, bool on) {
    for (int k = 0; k < diff::kChangeKindCount; ++k) {
        // m_hidden holds the opposite of on, so equality with !on means that the kind is in the
        // wanted state already. Such a call, like one with an unknown name, then saves and signals
        // nothing.
        if (kind != QLatin1String(diff::kindName(diff::ChangeKind(k))) || m_hidden[size_t(k)] == !on)
            continue;
        m_hidden[size_t(k)] = !on;
        if (m_preferences) {
            // The whole list of hidden kinds is written each time, as the preference holds one
            // list for all of them.
            QStringList hidden;
            for (int h = 0; h < diff::kChangeKindCount; ++h)
                if (m_hidden[size_t(h)])
                    hidden << QString::fromLatin1(diff::kindName(diff::ChangeKind(h)));
            m_preferences->setStringList(kHiddenKindsKey, hidden);
        }
        refilter();
        Q_EMIT optionsChanged();
        return;
    }
}

// Builds the rows again from the list after the filter changed, without comparing anew. The rows
// come first because the model, the counts for marking and the map's boundaries all read them.
void ComparisonDifferences::refilter() {
    m_rows.clear();
    const auto &changes = m_list.changes();
    for (int i = 0; i < int(changes.size()); ++i)
        if (kindShown(changes[size_t(i)].kind))
            m_rows.push_back(i);
    // A current change that is hidden now is current no more; its place stays the anchor.
    if (m_current >= 0 && !kindShown(changes[size_t(m_current)].kind)) {
        m_current = -1;
        m_model->setCurrent(-1);
    }
    // A full reset, since a filter change can add or remove rows anywhere in the list.
    m_model->reset();
    countMarking();
    updateMarks();
    Q_EMIT changesChanged();
    Q_EMIT currentChanged();
}

// Gives the annotations that would record a change: a strikethrough in the first document for
// deleted text, a highlight in the second for inserted text, and a highlight in both for replaced
// or moved text. countMarking() and markAsAnnotations() both use it, so what is counted is also
// what is added.
QList<ComparisonDifferences::Markup> ComparisonDifferences::markupsOf(const diff::Change &c) {
    QList<Markup> out;
    const QColor colour = pdf::differenceMarkupColor(markKind(c.kind));
    auto add = [&](bool first, pdf::MarkupKind kind) {
        const diff::ChangeSide &side = first ? c.first : c.second;
        // A side with only a caret position has no text to annotate, so nothing is added for it.
        if (side.present && side.page >= 0 && !side.rects.isEmpty())
            out.append({first, side.page + 1, side.rects, kind, colour});
    };
    switch (c.kind) {
    case diff::ChangeKind::Deleted: add(true, pdf::MarkupKind::Strikethrough); break;
    case diff::ChangeKind::Inserted: add(false, pdf::MarkupKind::Highlight); break;
    case diff::ChangeKind::Replaced:
    case diff::ChangeKind::Moved:
        add(true, pdf::MarkupKind::Highlight);
        add(false, pdf::MarkupKind::Highlight);
        break;
    case diff::ChangeKind::PageInserted:
    case diff::ChangeKind::PageRemoved:
    case diff::ChangeKind::Visual:
        break;  // no text to mark: the page map and the drawing show these
    }
    return out;
}

// Tells whether an annotation like the wanted one exists: same page, kind and number of
// rectangles, and for each wanted rectangle one whose four edges lie within the tolerance. A left
// edge of 100.0 matches 100.6 but not 101.0. The colour is not compared, so an annotation that was
// recoloured still counts.
bool ComparisonDifferences::holds(const QList<pdf::ViewerController::TextMarkup> &held, const Markup &markup) {
    // Read back from a saved file, the rectangles come through the file's numbers: a hair apart.
    auto near = [](const QRectF &a, const QRectF &b) {
        constexpr double kTolerance = 0.75;
        return std::abs(a.left() - b.left()) <= kTolerance && std::abs(a.top() - b.top()) <= kTolerance &&
               std::abs(a.right() - b.right()) <= kTolerance && std::abs(a.bottom() - b.bottom()) <= kTolerance;
    };
    for (const pdf::ViewerController::TextMarkup &m : held) {
        if (m.page != markup.page || m.kind != markup.kind || m.rects.size() != markup.rects.size())
            continue;
        const bool same = std::all_of(markup.rects.begin(), markup.rects.end(), [&](const pdf::DisplayedRect &r) {
            return std::any_of(m.rects.begin(), m.rects.end(), [&](const pdf::DisplayedRect &h) { return near(r, h); });
        });
        if (same)
            return true;
    }
    return false;
}

// Gathers bursts: the first signal queues one count and later ones are ignored until it runs.
// Adding many annotations in one go thus causes a single queued count and not one for each.
void ComparisonDifferences::annotationsChanged() {
    if (m_markingQueued)
        return;
    m_markingQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before counting, so that a signal from here on queues a new count.
        m_markingQueued = false;
        countMarking();
    }, Qt::QueuedConnection);
}

// Counts the listed changes that can be annotated and those of them not fully annotated yet. A
// replaced text marked in only one document is still unmarked. Without both panes both numbers are
// 0.
void ComparisonDifferences::countMarking() {
    int markable = 0, unmarked = 0;
    if (m_first && m_second) {
        const QList<pdf::ViewerController::TextMarkup> held[2] = {m_first->textMarkups(), m_second->textMarkups()};
        for (const int i : m_rows) {
            const QList<Markup> wanted = markupsOf(m_list.changes()[size_t(i)]);
            if (wanted.isEmpty())
                continue;
            ++markable;
            const bool done = std::all_of(wanted.begin(), wanted.end(),
                                          [&](const Markup &m) { return holds(held[m.first ? 0 : 1], m); });
            unmarked += done ? 0 : 1;
        }
    }
    // The signal goes out only for new numbers, so calling this often costs the views nothing.
    if (markable == m_markable && unmarked == m_unmarked)
        return;
    m_markable = markable;
    m_unmarked = unmarked;
    Q_EMIT markingChanged();
}

// Adds the missing annotations for all listed changes, so hidden kinds are left out. What exists
// already is skipped, and running it twice does not double them.
void ComparisonDifferences::markAsAnnotations() {
    if (!m_first || !m_second)
        return;
    // Read once, before anything is added: each change is judged by the annotations that were
    // there at the start.
    const QList<pdf::ViewerController::TextMarkup> held[2] = {m_first->textMarkups(), m_second->textMarkups()};
    int marked = 0, already = 0;
    for (const int i : m_rows) {
        const QList<Markup> wanted = markupsOf(m_list.changes()[size_t(i)]);
        if (wanted.isEmpty())
            continue;
        bool made = false, missing = false;
        for (const Markup &m : wanted) {
            if (holds(held[m.first ? 0 : 1], m))
                continue;
            missing = true;
            // The call stands before "|| made" on purpose: the other way round, a success in the
            // first document would skip the call for the second.
            made = (m.first ? m_first : m_second)->addTextMarkup(m.page, m.rects, m.kind, m.colour) || made;
        }
        // A change counts as marked if at least one annotation was added, and as already marked
        // only if none was missing. If every attempt failed, it counts as neither.
        marked += made ? 1 : 0;
        already += missing ? 0 : 1;
    }
    // Counts directly, so the numbers are up to date before the message shows and do not wait for
    // the queued count.
    countMarking();
    if (marked == 0 && already > 0)
        return showMessage(AppStrings::text("differencesMarkedAlready", {{QStringLiteral("count"), already}}),
                           StatusColors::info(), 2500);
    if (already > 0)
        return showMessage(AppStrings::text("differencesMarkedSomeAlready",
                                            {{QStringLiteral("count"), marked}, {QStringLiteral("already"), already}}),
                           StatusColors::success(), 3000);
    showMessage(AppStrings::text("differencesMarkedMessage", {{QStringLiteral("count"), marked}}), StatusColors::success(), 2500);
}

// Starts a report only for a finished comparison with both sources at hand, and only one at a
// time; otherwise the call does nothing.
void ComparisonDifferences::exportReport(const QUrl &file, const QString &defaultSuffix) {
    if (m_running || !m_list.isFinished() || !m_sources[0] || !m_sources[1] || m_report->running())
        return;
    QString path = file.toLocalFile();
    // The suffix is added only if the path names no known report format: "out" with the suffix
    // "pdf" becomes "out.pdf", while a path with a recognised format stays as chosen.
    if (!diffreport::reportFormatOf(path) && !defaultSuffix.isEmpty())
        path += u'.' + defaultSuffix;
    diffreport::ReportInput input;
    input.first = {m_firstPath, m_sources[0]->pageCount(), m_sources[0]};
    input.second = {m_secondPath, m_sources[1]->pageCount(), m_sources[1]};
    input.options = m_options;
    input.result = m_list;
    input.created = QDateTime::currentDateTime();
    input.texts = diffreport::ReportTexts::fromAppStrings();
    m_report->start(std::move(input), path);
}

}  // namespace kelvora
