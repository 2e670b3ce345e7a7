/*
 * Matched words are tallied per page and per page pair, then decide() walks both documents with
 * one cursor each and emits pairs or lone pages. The cursors persist between calls, so each call
 * resumes where the last one stopped for want of complete pages.
 */
#include "diff/pagemap.h"

namespace kelvora::diff {
namespace {

// A page is alone when at most this share of its words found a counterpart.
constexpr double kAloneMatched = 0.1;

}  // namespace

PageMapper::PageMapper(int firstPages, int secondPages) : m_count{firstPages, secondPages} {
    m_pages[0].resize(size_t(firstPages));
    m_pages[1].resize(size_t(secondPages));
    m_shared.resize(size_t(firstPages));
}

void PageMapper::setWords(int side, int page, int words) { m_pages[side][size_t(page)].words = words; }

void PageMapper::match(int firstPage, int secondPage) {
    ++m_pages[0][size_t(firstPage)].matched;
    ++m_pages[1][size_t(secondPage)].matched;
    auto &list = m_shared[size_t(firstPage)];
    // Only the last entry is checked, so matches of one first page must arrive grouped by second
    // page; a page that came back later would get a second entry, which shared() never reaches.
    if (!list.empty() && list.back().first == secondPage)
        ++list.back().second;
    else
        list.emplace_back(secondPage, 1);
}

int PageMapper::shared(int firstPage, int secondPage) const {
    // Below any real count, so a missing next page never beats the current pair, even one sharing
    // 0 words.
    if (firstPage >= m_count[0] || secondPage >= m_count[1])
        return -1;
    for (const auto &[page, count] : m_shared[size_t(firstPage)])
        if (page == secondPage)
            return count;
    return 0;
}

bool PageMapper::isAlone(int side, int page) const {
    const Page &p = m_pages[side][size_t(page)];
    // With 20 words, up to 2 matched still count as alone; an empty page never does.
    return p.words > 0 && p.matched <= p.words * kAloneMatched;
}

std::vector<PageMapper::Decision> PageMapper::decide(const std::function<bool(int, int)> &complete) {
    std::vector<Decision> out;
    auto ready = [&](int side, int page) { return page >= m_count[side] || complete(side, page); };
    while (!done()) {
        int &i = m_next[0], &j = m_next[1];
        // The following pages must be complete too, because their tallies are weighed below.
        if (!ready(0, i) || !ready(1, j) || !ready(0, i + 1) || !ready(1, j + 1))
            break;
        if (j == m_count[1] || (i < m_count[0] && isAlone(0, i))) {
            // A page left over after the other side ran out is flagged as a change only if its
            // words are unmatched.
            out.push_back({PagePair{i, std::nullopt}, isAlone(0, i)});
            ++i;
            continue;
        }
        if (i == m_count[0] || isAlone(1, j)) {
            out.push_back({PagePair{std::nullopt, j}, isAlone(1, j)});
            ++j;
            continue;
        }
        // Pair the two pages unless one of them shares more with the other's next page.
        const int here = shared(i, j), nextSecond = shared(i, j + 1), nextFirst = shared(i + 1, j);
        // Ties pair. With here 40, nextSecond 55 and nextFirst 10, page j goes out alone and i
        // meets j + 1 in the next round.
        if (here >= nextSecond && here >= nextFirst) {
            out.push_back({PagePair{i, j}, false});
            ++i;
            ++j;
        } else if (nextSecond > nextFirst) {
            out.push_back({PagePair{std::nullopt, j}, false});
            ++j;
        } else {
            out.push_back({PagePair{i, std::nullopt}, false});
            ++i;
        }
    }
    return out;
}

}  // namespace kelvora::diff
