/*
 * Turns the change list into marks grouped by page pair. Each page number is first indexed to its
 * pair, then each side of a change yields at most one mark, filed under the pair that holds its
 * page. Grouping in a std::map keyed by the pair's index gives the output its order without a
 * sort, whatever order the changes come in.
 */
#include "diffreport/reportpages.h"

#include <algorithm>
#include <map>

namespace kelvora::diffreport {

std::vector<ChangedPagePair> changedPagePairs(const diff::ChangeList &result) {
    const std::vector<diff::PagePair> &map = result.pageMap();
    std::map<int, size_t> pairOfFirst, pairOfSecond;
    for (size_t i = 0; i < map.size(); ++i) {
        if (map[i].first)
            pairOfFirst[*map[i].first] = i;
        if (map[i].second)
            pairOfSecond[*map[i].second] = i;
    }
    std::map<size_t, ChangedPagePair> marked;
    const auto &changes = result.changes();
    for (size_t c = 0; c < changes.size(); ++c) {
        const diff::Change &change = changes[c];
        const bool pageChange = change.kind == diff::ChangeKind::PageInserted || change.kind == diff::ChangeKind::PageRemoved;
        for (const bool first : {true, false}) {
            const diff::ChangeSide &side = first ? change.first : change.second;
            if (side.page < 0)
                continue;
            PageMark mark{int(c) + 1, change.kind, MarkShape::Text, side.rects};
            if (pageChange && side.present)
                mark = {int(c) + 1, change.kind, MarkShape::Page, {}};
            else if (!side.present && !side.rects.isEmpty())
                mark.shape = MarkShape::Caret, mark.rects = {side.rects.first()};
            else if (!side.present || side.rects.isEmpty())
                continue;  // nothing to point at on this page
            const auto &index = first ? pairOfFirst : pairOfSecond;
            const auto at = index.find(side.page);
            if (at == index.end())
                continue;  // a page the map does not list: the change stays in the list only
            // operator[] creates the pair at its first mark, so a pair that gets no mark stays out
            // of the result.
            ChangedPagePair &pair = marked[at->second];
            pair.first = map[at->second].first;
            pair.second = map[at->second].second;
            (first ? pair.firstMarks : pair.secondMarks).push_back(mark);
            // Both sides of a change are handled one after the other, so a look at the last number
            // is enough: change 3 marked on both pages of a pair adds 3 once.
            if (pair.numbers.empty() || pair.numbers.back() != mark.number)
                pair.numbers.push_back(mark.number);
        }
    }
    std::vector<ChangedPagePair> out;
    out.reserve(marked.size());
    for (auto &[index, pair] : marked)
        out.push_back(std::move(pair));
    return out;
}

}  // namespace kelvora::diffreport
