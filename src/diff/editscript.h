#pragma once

#include <QtGlobal>

#include <climits>
#include <span>
#include <vector>

namespace kelvora::diff {

enum class Edit : quint8 { Equal, Delete, Insert };

// A run of equal, deleted or inserted elements; a script turns its first sequence into its second.
struct EditRun {
    Edit kind;
    int length;
    bool operator==(const EditRun &) const = default;
};
using EditScript = std::vector<EditRun>;

using Sequence = std::span<const quint32>;

// A shortest edit script (Myers' O(ND) algorithm in linear space). A part that needs more than
// `maxCost` edits is given up on and becomes one deletion and one insertion, so a hopeless
// stretch costs time linear in its length instead of quadratic.
EditScript shortestEdit(Sequence a, Sequence b, int maxCost = INT_MAX);

// The script for two documents' words: cut into parts at the common prefix and suffix and at
// words that occur exactly once in each (in an order both keep), each part solved by
// shortestEdit with a cost limit.
EditScript diffWords(Sequence a, Sequence b);

// Number of deletions plus insertions.
int editCost(const EditScript &script);

}  // namespace kelvora::diff
