/*
 * Pages sit in one slot per side and index, and ownership moves with them: take() empties a slot
 * and keep() fills it again. expect() has to size the slots first, since an index outside them is
 * refused. m_words follows the filled slots, and one mutex guards slots, counts and drawing
 * results.
 */
#include "diff/keptpages.h"

namespace kelvora::diff {

KeptPages::KeptPages(qint64 maxWords) : m_maxWords(maxWords) {}

void KeptPages::expect(int firstPages, int secondPages) {
    std::lock_guard lock(m_mutex);
    if (m_counts[0] == firstPages && m_counts[1] == secondPages)
        return;
    m_counts[0] = firstPages;
    m_counts[1] = secondPages;
    for (int side = 0; side < 2; ++side) {
        // Clearing first matters: resize() alone would leave old pages in the slots that remain.
        m_pages[side].clear();
        m_pages[side].resize(size_t(m_counts[side]));
    }
    m_drawings.clear();
    m_words = 0;
}

std::unique_ptr<PageText> KeptPages::take(int side, int index, Vocabulary &vocabulary) {
    std::unique_ptr<PageText> page;
    {
        std::lock_guard lock(m_mutex);
        auto &pages = m_pages[side];
        if (index < 0 || size_t(index) >= pages.size() || !pages[size_t(index)])
            return nullptr;
        page = std::move(pages[size_t(index)]);
        // The page leaves the budget with its slot, so keep() can put it back later.
        m_words -= qint64(page->words.size());
    }
    // The keys of the mode the taking comparison compares in (with or without case).
    for (Word &w : page->words)
        w.key = vocabulary.key(w.text);
    return page;
}

void KeptPages::keep(int side, int index, std::unique_ptr<PageText> page) {
    if (!page || page->unreadable)
        return;  // read again next time, so its warning is given again
    // The caller's page is not shared yet, so this runs before the lock.
    clearFindings(*page);
    std::lock_guard lock(m_mutex);
    auto &pages = m_pages[side];
    // A filled slot wins over a newcomer. The bound is inclusive: with a maximum of 100 and 90
    // words kept, a page of 10 fits and one of 11 is dropped.
    if (index < 0 || size_t(index) >= pages.size() || pages[size_t(index)] ||
        m_words + qint64(page->words.size()) > m_maxWords)
        return;
    m_words += qint64(page->words.size());
    pages[size_t(index)] = std::move(page);
}

std::optional<QList<pdf::DisplayedRect>> KeptPages::drawingDifferences(int first, int second) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_drawings.find({first, second});
    if (it == m_drawings.end())
        return std::nullopt;
    return it->second;
}

void KeptPages::keepDrawingDifferences(int first, int second, const QList<pdf::DisplayedRect> &regions) {
    std::lock_guard lock(m_mutex);
    m_drawings[{first, second}] = regions;
}

qint64 KeptPages::words() const {
    std::lock_guard lock(m_mutex);
    return m_words;
}

int KeptPages::pages() const {
    std::lock_guard lock(m_mutex);
    int count = 0;
    for (const auto &pages : m_pages)
        for (const auto &page : pages)
            count += page ? 1 : 0;
    return count;
}

}  // namespace kelvora::diff
