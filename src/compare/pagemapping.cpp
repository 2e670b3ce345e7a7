/*
 * Stores page pairs in the order they arrive and keeps one index per side from page to pair, so
 * that a position in either document can be translated to the other. The indices hold entry
 * numbers of the pair list, so all three are filled and cleared together.
 */
#include "compare/pagemapping.h"

namespace kelvora {

void PageMapping::clear() {
    m_pairs.clear();
    m_entryOf[0].clear();
    m_entryOf[1].clear();
}

void PageMapping::append(const std::vector<diff::PagePair> &pairs) {
    for (const diff::PagePair &pair : pairs) {
        const int entry = int(m_pairs.size());
        m_pairs.push_back(pair);
        for (int side = 0; side < 2; ++side) {
            const std::optional<int> &page = side == 0 ? pair.first : pair.second;
            if (!page)
                continue;
            auto &index = m_entryOf[side];
            // Gaps get -1: page 4 on an empty index makes it five long, with 0 to 3 unmapped.
            if (int(index.size()) <= *page)
                index.resize(size_t(*page) + 1, -1);
            index[size_t(*page)] = entry;
        }
    }
}

std::optional<pdf::ViewPosition> PageMapping::aligned(bool fromFirst, const pdf::ViewPosition &position) const {
    const auto &index = m_entryOf[fromFirst ? 0 : 1];
    const int page = position.page - 1;
    if (page < 0 || page >= int(index.size()) || index[size_t(page)] < 0)
        return std::nullopt;
    auto counterpart = [&](int entry) { return fromFirst ? m_pairs[size_t(entry)].second : m_pairs[size_t(entry)].first; };
    const int entry = index[size_t(page)];
    if (const auto other = counterpart(entry))
        return pdf::ViewPosition{*other + 1, position.fraction};
    // With pairs (0,0), (1,none), (2,1), page 2 of the first document lands at the end of page 1.
    for (int e = entry - 1; e >= 0; --e)
        if (const auto other = counterpart(e))
            return pdf::ViewPosition{*other + 1, 1.0};
    for (int e = entry + 1; e < int(m_pairs.size()); ++e)
        if (const auto other = counterpart(e))
            return pdf::ViewPosition{*other + 1, 0.0};
    return std::nullopt;
}

}  // namespace kelvora
