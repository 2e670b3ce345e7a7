/*
 * Folds a comparison's published updates into one result, and counts, finds and names the changes
 * in it. Changes are overwritten in place or appended, which keeps them in the id order that the
 * lookup's binary search needs.
 */
#include "diff/changes.h"

#include <algorithm>
#include <numeric>

namespace kelvora::diff {

const char *kindName(ChangeKind kind) {
    switch (kind) {
    case ChangeKind::Inserted: return "inserted";
    case ChangeKind::Deleted: return "deleted";
    case ChangeKind::Replaced: return "replaced";
    case ChangeKind::Moved: return "moved";
    case ChangeKind::PageInserted: return "pageInserted";
    case ChangeKind::PageRemoved: return "pageRemoved";
    case ChangeKind::Visual: return "visual";
    }
    // Reached only by a value outside the enum.
    return "";
}

int ChangeCounts::total() const { return std::accumulate(byKind.begin(), byKind.end(), 0); }

void ChangeList::apply(const Update &update) {
    for (const Change &change : update.updated)
        if (const int i = indexOf(change.id); i >= 0)
            m_changes[size_t(i)] = change;
    // Added ids must ascend and exceed those already listed, or indexOf() misses changes.
    m_changes.insert(m_changes.end(), update.added.begin(), update.added.end());
    m_pages.insert(m_pages.end(), update.pages.begin(), update.pages.end());
    m_warnings += update.warnings;
    m_progress = update.progress;
    // Stays true once set, whereas progress takes the latest update's value.
    m_finished = m_finished || update.finished;
}

ChangeCounts ChangeList::counts() const {
    ChangeCounts counts;
    // The enum value is the slot: Visual, the seventh kind, counts in byKind[6].
    for (const Change &change : m_changes)
        ++counts.byKind[size_t(change.kind)];
    return counts;
}

int ChangeList::indexOf(quint32 id) const {
    // Ids grow with the position in the list (an update keeps its place), so search by id.
    const auto it = std::lower_bound(m_changes.begin(), m_changes.end(), id,
                                     [](const Change &c, quint32 value) { return c.id < value; });
    // With ids 1, 2, 4, a search for 3 stops at 4 and gives -1.
    return it != m_changes.end() && it->id == id ? int(it - m_changes.begin()) : -1;
}

}  // namespace kelvora::diff
