#include "compare/differences.h"

#include "diff/keptpages.h"
#include "diff/report.h"
#include "l10n/appstrings.h"
#include "pdf/engine/pdfdocument.h"
#include "platform/futures.h"
#include "platform/memoryrelease.h"
#include "platform/preferencestore.h"
#include "platform/snackbarhost.h"
#include "platform/statuscolors.h"
#include "platform/threadpriority.h"

#include <QtConcurrent>

#include <cmath>

namespace kelvora {
namespace {


// Preference keys of the switches, "true" or "false".
const QString kShownKey = QStringLiteral("diff_show_differences");
const QString kIgnoreCaseKey = QStringLiteral("diff_ignore_case");
const QString kIncludeHeadersKey = QStringLiteral("diff_include_headers");

// Markup colours of "Mark as annotations": the marks' colours, as light as a highlighter.
const QColor kDeletedMarkup = QColor(0xD5, 0x5E, 0x00);
const QColor kInsertedMarkup = QColor(0x56, 0xB4, 0xE9);
const QColor kReplacedMarkup = QColor(0xF0, 0xE4, 0x42);
const QColor kMovedMarkup = QColor(0xCC, 0x79, 0xA7);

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

pdf::DifferenceMark::Kind markKind(diff::ChangeKind kind) {
    switch (kind) {
    case diff::ChangeKind::Inserted:
    case diff::ChangeKind::PageInserted: return pdf::DifferenceMark::Kind::Inserted;
    case diff::ChangeKind::Deleted:
    case diff::ChangeKind::PageRemoved: return pdf::DifferenceMark::Kind::Deleted;
    case diff::ChangeKind::Moved: return pdf::DifferenceMark::Kind::Moved;
    case diff::ChangeKind::Visual: return pdf::DifferenceMark::Kind::Visual;
    case diff::ChangeKind::Replaced: break;
    }
    return pdf::DifferenceMark::Kind::Replaced;
}

bool isPageChange(diff::ChangeKind kind) {
    return kind == diff::ChangeKind::PageInserted || kind == diff::ChangeKind::PageRemoved;
}

// Where a change sits on one side, as a rectangle to centre: its text, or its caret.
std::optional<std::pair<int, pdf::DisplayedRect>> placeOf(const diff::ChangeSide &side) {
    if (side.page < 0 || side.rects.isEmpty())
        return std::nullopt;
    pdf::DisplayedRect bounds;
    for (const pdf::DisplayedRect &r : side.rects)
        bounds = bounds.isNull() ? r : pdf::DisplayedRect(bounds.united(r));
    return std::pair(side.page + 1, bounds);
}

std::shared_ptr<const diff::PageSource> openPdf(const QString &path) {
    return std::make_shared<diff::PdfPageSource>(pdf::PdfDocument::open(path));
}

}  // namespace

// ---- the list ----

int ChangeListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows; }

QHash<int, QByteArray> ChangeListModel::roleNames() const {
    return {{KindRole, "kind"}, {KindLabelRole, "kindLabel"}, {PagesRole, "pages"},
            {BeforeRole, "before"}, {AfterRole, "after"}, {CurrentRole, "current"}};
}

QVariant ChangeListModel::data(const QModelIndex &index, int role) const {
    if (!m_changes || !index.isValid() || index.row() >= m_rows)
        return {};
    const diff::Change &c = (*m_changes)[size_t(index.row())];
    switch (role) {
    case KindRole: return QString::fromLatin1(diff::kindName(c.kind));
    case KindLabelRole: return kindLabel(c.kind);
    case PagesRole: {
        auto page = [](const diff::ChangeSide &s) { return s.present ? QString::number(s.page + 1) : QStringLiteral("–"); };
        return AppStrings::text("changePages", {{QStringLiteral("first"), page(c.first)},
                                               {QStringLiteral("second"), page(c.second)}});
    }
    case BeforeRole: return c.first.present && !isPageChange(c.kind) ? diff::shortened(c.first.text, 80) : QString();
    case AfterRole: return c.second.present && !isPageChange(c.kind) ? diff::shortened(c.second.text, 80) : QString();
    case CurrentRole: return index.row() == m_current;
    default: return {};
    }
}

void ChangeListModel::reset() {
    beginResetModel();
    m_rows = m_changes ? int(m_changes->size()) : 0;
    m_current = -1;
    endResetModel();
}

void ChangeListModel::appended(int from, int to) {
    if (to <= from)
        return;
    beginInsertRows({}, from, to - 1);
    m_rows = to;
    endInsertRows();
}

void ChangeListModel::rowChanged(int row) {
    if (row >= 0 && row < m_rows)
        Q_EMIT dataChanged(index(row), index(row));
}

// ---- the comparison ----

ComparisonDifferences::ComparisonDifferences(pdf::ViewerController *first, pdf::ViewerController *second,
                                             SnackBarHost *snackBars, GuardedMove guardedMove, QObject *parent)
    : QObject(parent), m_first(first), m_second(second), m_snackBars(snackBars), m_guardedMove(std::move(guardedMove)),
      m_opener(openPdf), m_model(new ChangeListModel(this)),
      m_report(new ReportExport([this](const QString &text, const QColor &colour) { showMessage(text, colour, 4000); }, this)) {
    m_model->setChanges(&m_list.changes());
}

ComparisonDifferences::~ComparisonDifferences() {
    // Joins the comparison's threads before anything they report to is gone.
    m_comparison.reset();
    m_kept.reset();
    releaseFreedMemorySoon();
}

void ComparisonDifferences::setPreferences(std::shared_ptr<PreferenceStore> store) {
    m_preferences = std::move(store);
    if (!m_preferences)
        return;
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
    restart();
}

void ComparisonDifferences::start(const QString &firstPath, const QString &secondPath) {
    m_firstPath = firstPath;
    m_secondPath = secondPath;
    m_kept.reset();
    restart();
}

void ComparisonDifferences::stop() {
    ++m_generation;
    m_comparison.reset();
    m_kept.reset();
    if (m_running) {
        m_running = false;
        Q_EMIT progressChanged();
    }
    if (m_first)
        m_first->setDifferenceMarks({});
    if (m_second)
        m_second->setDifferenceMarks({});
}

void ComparisonDifferences::restart() {
    const quint64 generation = ++m_generation;
    m_comparison.reset();
    m_list = diff::ChangeList();
    m_mapping.clear();
    m_current = -1;
    m_model->reset();
    m_error.clear();
    m_running = m_comparing && !m_firstPath.isEmpty() && !m_secondPath.isEmpty();
    updateMarks();
    Q_EMIT changesChanged();
    Q_EMIT currentChanged();
    Q_EMIT progressChanged();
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
    QFuture<Opened> opening = QtConcurrent::run(&fileWorkPool(), [opener = m_opener, a = m_firstPath, b = m_secondPath,
                                                 first = sourceOf(m_first), second = sourceOf(m_second)] {
        Opened opened;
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
        if (generation != m_generation)
            return;
        const Opened opened = future.result();
        if (!opened.error.isEmpty()) {
            m_running = false;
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
                QMetaObject::invokeMethod(
                    this, [this, generation, update = std::move(update)] { apply(generation, update); },
                    Qt::QueuedConnection);
            }, m_kept);
        m_comparison->start();
    });
}

void ComparisonDifferences::apply(quint64 generation, const diff::Update &update) {
    if (generation != m_generation)
        return;
    const int before = int(m_list.changes().size());
    m_list.apply(update);
    m_mapping.append(update.pages);
    m_model->appended(before, int(m_list.changes().size()));
    for (const diff::Change &c : update.updated)
        m_model->rowChanged(m_list.indexOf(c.id));
    if (update.finished) {
        m_running = false;
        // Joining its threads and freeing the documents it read takes longer than a frame, so
        // that happens on a worker; a finished comparison calls nothing back any more.
        // The worker holds the only reference, so the comparison is destroyed there.
        std::shared_ptr<diff::Comparison> finished = std::move(m_comparison);
        fileWorkPool().start([finished = std::move(finished)]() mutable {
            finished.reset();
            releaseFreedMemorySoon();
        });
    }
    if (!update.added.empty() || !update.updated.empty()) {
        updateMarks();
        Q_EMIT changesChanged();
    }
    Q_EMIT progressChanged();
}

QString ComparisonDifferences::statusText() const {
    if (!m_error.isEmpty())
        return AppStrings::text("comparisonFailed", {{QStringLiteral("error"), m_error}});
    if (m_running)
        return AppStrings::text("comparingProgress", {{QStringLiteral("percent"), int(std::floor(progress() * 100))}});
    if (!m_list.isFinished())
        return {};
    return total() == 0 ? AppStrings::noDifferences()
                        : AppStrings::text("differencesFound", {{QStringLiteral("count"), total()}});
}

QVariantList ComparisonDifferences::countsValue() const {
    const diff::ChangeCounts counts = m_list.counts();
    QVariantList out;
    for (int k = 0; k < diff::kChangeKindCount; ++k) {
        const auto kind = diff::ChangeKind(k);
        out.append(QVariantMap{{QStringLiteral("kind"), QString::fromLatin1(diff::kindName(kind))},
                               {QStringLiteral("label"), kindLabel(kind)},
                               {QStringLiteral("count"), counts[kind]}});
    }
    return out;
}

QList<pdf::DifferenceMark> ComparisonDifferences::marksFor(bool first) const {
    QList<pdf::DifferenceMark> marks;
    if (!m_shown)
        return marks;
    const auto &changes = m_list.changes();
    for (size_t i = 0; i < changes.size(); ++i) {
        const diff::Change &c = changes[i];
        const diff::ChangeSide &side = first ? c.first : c.second;
        const bool current = int(i) == m_current;
        const pdf::DifferenceMark::Kind kind = markKind(c.kind);
        if (isPageChange(c.kind)) {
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
    }
    return marks;
}

void ComparisonDifferences::updateMarks() {
    if (m_first)
        m_first->setDifferenceMarks(marksFor(true));
    if (m_second)
        m_second->setDifferenceMarks(marksFor(false));
}

void ComparisonDifferences::showMessage(const QString &text, const QColor &colour, int ms) const {
    if (m_snackBars)
        m_snackBars->show({text, colour, ms});
}

void ComparisonDifferences::toggleShown() {
    m_shown = !m_shown;
    saveOption(kShownKey, m_shown);
    updateMarks();
    Q_EMIT optionsChanged();
    showMessage(m_shown ? AppStrings::differencesShownMessage() : AppStrings::differencesHiddenMessage(),
                m_shown ? StatusColors::success() : StatusColors::warning(), 1500);
}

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

void ComparisonDifferences::next() {
    if (total() == 0) {
        if (!m_running)
            showMessage(AppStrings::noDifferences(), StatusColors::info());
        return;
    }
    const bool wraps = m_current + 1 >= total();
    select(wraps ? 0 : m_current + 1);
    if (wraps && total() > 1 && m_current == 0)
        showMessage(AppStrings::wrappedToFirstChange(), StatusColors::info(), 1500);
}

void ComparisonDifferences::previous() {
    if (total() == 0) {
        if (!m_running)
            showMessage(AppStrings::noDifferences(), StatusColors::info());
        return;
    }
    const bool wraps = m_current <= 0;
    select(wraps ? total() - 1 : m_current - 1);
    if (wraps && total() > 1)
        showMessage(AppStrings::wrappedToLastChange(), StatusColors::info(), 1500);
}

void ComparisonDifferences::select(int row) {
    if (row < 0 || row >= total())
        return;
    const int old = m_current;
    m_current = row;
    m_model->m_current = row;
    m_model->rowChanged(old);
    m_model->rowChanged(row);
    const diff::Change &c = m_list.changes()[size_t(row)];
    const auto first = placeOf(c.first), second = placeOf(c.second);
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
    updateMarks();
    Q_EMIT currentChanged();
}

void ComparisonDifferences::markAsAnnotations() {
    if (!m_first || !m_second)
        return;
    int marked = 0;
    for (const diff::Change &c : m_list.changes()) {
        bool any = false;
        switch (c.kind) {
        case diff::ChangeKind::Deleted:
            any = m_first->addTextMarkup(c.first.page + 1, c.first.rects, pdf::MarkupKind::Strikethrough, kDeletedMarkup);
            break;
        case diff::ChangeKind::Inserted:
            any = m_second->addTextMarkup(c.second.page + 1, c.second.rects, pdf::MarkupKind::Highlight, kInsertedMarkup);
            break;
        case diff::ChangeKind::Replaced:
        case diff::ChangeKind::Moved: {
            const QColor colour = c.kind == diff::ChangeKind::Moved ? kMovedMarkup : kReplacedMarkup;
            const bool a = m_first->addTextMarkup(c.first.page + 1, c.first.rects, pdf::MarkupKind::Highlight, colour);
            const bool b = m_second->addTextMarkup(c.second.page + 1, c.second.rects, pdf::MarkupKind::Highlight, colour);
            any = a || b;
            break;
        }
        case diff::ChangeKind::PageInserted:
        case diff::ChangeKind::PageRemoved:
        case diff::ChangeKind::Visual:
            break;  // no text to mark: the page map and the drawing show these
        }
        marked += any ? 1 : 0;
    }
    showMessage(AppStrings::text("differencesMarkedMessage", {{QStringLiteral("count"), marked}}), StatusColors::success(), 2500);
}

void ComparisonDifferences::exportReport(const QUrl &file, const QString &defaultSuffix) {
    if (m_running || !m_list.isFinished() || !m_sources[0] || !m_sources[1] || m_report->running())
        return;
    QString path = file.toLocalFile();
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
