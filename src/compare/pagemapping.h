#pragma once

#include "diff/changes.h"
#include "pdf/viewercontroller.h"

#include <optional>
#include <vector>

namespace kelvora {

// The comparison's page map as the panes follow it: which page of the other document
// corresponds to a page of one, filled as the map grows.
class PageMapping {
public:
    void clear();
    void append(const std::vector<diff::PagePair> &pairs);
    bool isEmpty() const { return m_pairs.empty(); }

    // Where the other pane should stand when this one stands at `position` (pages 1-based):
    // on the corresponding page at the same relative place. On a page that exists in this
    // document only, the other pane holds at the boundary: at the end of the last page before
    // that has a counterpart (or the start of the first after). Nothing when the page is not in
    // the map yet.
    std::optional<pdf::ViewPosition> aligned(bool fromFirst, const pdf::ViewPosition &position) const;

private:
    std::vector<diff::PagePair> m_pairs;
    std::vector<int> m_entryOf[2];  // page (0-based) → index into m_pairs
};

}  // namespace kelvora
