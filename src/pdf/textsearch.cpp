/*
 * Searches a document page by page on a background thread and merges the matches into one list
 * sorted by page. find() gives the worker its own hold on the query and document; the worker
 * queues batches to receive(), which runs on this object's thread and alone adds to the list. A
 * search is ended in two ways at once: the flag in Run stops the worker before its next page, and
 * a raised generation number makes receive() drop batches already queued.
 */
#include "pdf/textsearch.h"

#include "pdf/engine/pdfdocument.h"
#include "platform/threadpriority.h"

#include <QLoggingCategory>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>

namespace kelvora::pdf {
namespace {

Q_LOGGING_CATEGORY(lcSearch, "kelvora.search")

// Two threads: both panes of a comparison search at the same time.
QThreadPool &searchPool() {
    static QThreadPool *pool = newBackgroundPool(2, QThread::LowPriority);
    return *pool;
}

// For lower_bound over matches, which must be sorted by page.
bool beforePage(const SearchMatch &match, int page) { return match.page < page; }

}  // namespace

// Shared by the object and its worker, so the flag still exists for the old worker after cancel()
// lets go of it.
struct TextSearch::Run {
    std::atomic<bool> cancelled{false};
};

TextSearch::TextSearch(QObject *parent) : QObject(parent) {}

TextSearch::~TextSearch() {
    cancel();
    m_worker.waitForFinished();
}

void TextSearch::setDocument(std::shared_ptr<PdfDocument> document) {
    clear();
    m_document = std::move(document);
}

void TextSearch::cancel() {
    if (m_run)
        m_run->cancelled = true;
    m_run.reset();
    ++m_generation;  // whatever the old worker still posts is dropped
    if (m_searching) {
        m_searching = false;
        Q_EMIT searchingChanged();
    }
}

void TextSearch::clear() {
    cancel();
    // Noted before clearing, so that only properties that really change are signalled.
    const bool hadQuery = !m_query.isEmpty();
    const bool hadMatches = !m_matches.isEmpty();
    m_query.clear();
    m_matches.clear();
    if (hadQuery)
        Q_EMIT queryChanged();
    if (hadMatches)
        Q_EMIT matchesChanged();
    setCurrent(-1, false);
}

void TextSearch::find(const QString &query, int fromPage) {
    if (query == m_query && m_searching)
        return;  // the same search is under way
    clear();
    // Trimming serves this test only; the search itself keeps the spaces of the query.
    if (query.trimmed().isEmpty() || !m_document)
        return;
    m_query = query;
    Q_EMIT queryChanged();
    m_searching = true;
    Q_EMIT searchingChanged();

    auto run = std::make_shared<Run>();
    m_run = run;
    // Read after clear() has raised it, so batches of this search are accepted until the next
    // cancel().
    const quint64 generation = m_generation;
    const std::shared_ptr<PdfDocument> document = m_document;
    const int pages = document->pageCount();
    if (fromPage <= 0)
        fromPage = m_startPage ? m_startPage() : 1;
    // The upper bound is at least 1 because clamp needs a valid range even for a document without
    // pages. Page 9 of 5 becomes index 4.
    const int start = std::clamp(fromPage, 1, std::max(1, pages)) - 1;
    m_worker = QtConcurrent::run(&searchPool(), [this, run, document, query, pages, start, generation] {
        lowerCurrentThreadPriority(kRenderNiceness);
        QList<SearchMatch> batch;
        QElapsedTimer sinceBatch;
        sinceBatch.start();
        int pagesInBatch = 0;
        // The last post goes out even when empty, since receive() ends the search on it.
        auto post = [&](bool last) {
            // The destructor waits for this worker, so `this` outlives every post.
            if (!batch.isEmpty() || last)
                QMetaObject::invokeMethod(
                    this, [this, generation, batch, last] { receive(generation, batch, last); }, Qt::QueuedConnection);
            batch.clear();
            pagesInBatch = 0;
            sinceBatch.restart();
        };
        for (int i = 0; i < pages; ++i) {
            if (run->cancelled)
                return;
            // With 5 pages and start 3 the order is 3, 4, 0, 1, 2.
            const int index = (start + i) % pages;
            try {
                for (TextMatch &match : document->findText(index, query))
                    batch.append(SearchMatch{index + 1, std::move(match.quads)});
            } catch (const std::exception &error) {
                qCWarning(lcSearch) << "page" << index + 1 << "cannot be searched:" << error.what();
            }
            // Wrapping round to the first page starts a new run of pages in document order.
            const bool wraps = index == pages - 1 && i != pages - 1;
            // Without the post at the wrap, a batch could hold pages 4, 5 and then 1, which cannot
            // go in as one block.
            if (++pagesInBatch >= batchPages || sinceBatch.elapsed() >= batchMs || wraps)
                post(false);
        }
        if (!run->cancelled)
            post(true);
    });
}

void TextSearch::receive(quint64 generation, const QList<SearchMatch> &batch, bool last) {
    if (generation != m_generation)
        return;  // from a search that was cancelled
    if (!batch.isEmpty()) {
        // A batch covers consecutive pages in order, so it goes in as one block.
        const auto at = std::lower_bound(m_matches.begin(), m_matches.end(), batch.first().page, beforePage);
        // Kept as an index, because the insert may invalidate the iterator.
        const int position = int(at - m_matches.begin());
        m_matches.insert(position, batch.size(), SearchMatch{});
        std::copy(batch.begin(), batch.end(), m_matches.begin() + position);
        Q_EMIT matchesChanged();
        // Matches inserted at or before the current one push it back: with index 2 and a batch of
        // 3 at position 0 it becomes 5. It is still the same match, so moved() is not emitted.
        if (m_current < 0)
            setCurrent(position, true);  // the first match found: the nearest one after the start
        else if (position <= m_current)
            setCurrent(m_current + int(batch.size()), false);
    }
    if (last) {
        m_searching = false;
        m_run.reset();
        Q_EMIT searchingChanged();
        Q_EMIT finished();
    }
}

// With `move` set, moved() is emitted even for an unchanged index: next() on a single match brings
// the view back to it.
void TextSearch::setCurrent(int index, bool move) {
    if (index == m_current && !move)
        return;
    const bool changed = index != m_current;
    m_current = index;
    if (changed)
        Q_EMIT currentChanged();
    if (move && index >= 0)
        Q_EMIT moved();
}

void TextSearch::next() {
    if (m_matches.isEmpty())
        return;
    setCurrent(m_current < 0 ? 0 : (m_current + 1) % int(m_matches.size()), true);
}

void TextSearch::previous() {
    if (m_matches.isEmpty())
        return;
    const int n = int(m_matches.size());
    // Both the first match and no match (-1) lead to the last one.
    setCurrent(m_current <= 0 ? n - 1 : m_current - 1, true);
}

std::optional<SearchMatch> TextSearch::currentMatch() const {
    // The index can be past the end for a moment: clear() emits matchesChanged before it resets
    // the index.
    if (m_current < 0 || m_current >= m_matches.size())
        return std::nullopt;
    return m_matches.at(m_current);
}

// The range is half-open. With matches on pages 2, 2 and 5, page 2 gives {0, 2} and page 3 the
// empty {2, 2}.
std::pair<int, int> TextSearch::matchRangeOnPage(int page) const {
    const auto from = std::lower_bound(m_matches.begin(), m_matches.end(), page, beforePage);
    const auto to = std::lower_bound(from, m_matches.end(), page + 1, beforePage);
    return {int(from - m_matches.begin()), int(to - m_matches.begin())};
}

}  // namespace kelvora::pdf
