#pragma once

#include "diff/changes.h"

#include <QList>

#include <optional>
#include <vector>

namespace kelvora::diffreport {

// How a change is drawn on one page: its words, the caret where text missing on this side would
// stand, or the whole page (a page present in this document only).
enum class MarkShape { Text, Caret, Page };

// One change's mark on one page; `number` is the change's place in the list, counted from 1.
struct PageMark {
    int number = 0;
    diff::ChangeKind kind = diff::ChangeKind::Replaced;
    MarkShape shape = MarkShape::Text;
    QList<pdf::DisplayedRect> rects;  // Page: none
};

// A pair of the page map (0-based pages; a side may be absent) with the marks of both pages.
struct ChangedPagePair {
    std::optional<int> first;
    std::optional<int> second;
    std::vector<PageMark> firstMarks;
    std::vector<PageMark> secondMarks;
    std::vector<int> numbers;  // the changes shown on either page, ascending
};

// The pairs of the page map that carry a mark, in the map's order. A change whose halves stand
// on pages of different pairs (moved text) is marked in both.
std::vector<ChangedPagePair> changedPagePairs(const diff::ChangeList &result);

}  // namespace kelvora::diffreport
