#pragma once

#include "diff/pagetext.h"

#include <vector>

namespace kelvora::diff {

// A page's fingerprint for telling similar pages: its word pairs, hashed, sorted, unique.
using Shingles = std::vector<quint64>;
Shingles shinglesOf(const PageText &page, bool includeRunning);
// Jaccard similarity of two fingerprints; two empty pages are alike.
double similarity(const Shingles &a, const Shingles &b);

// One step of a page alignment: a pair, or a page of one side alone (the other is -1).
struct AlignStep {
    int first = -1;
    int second = -1;
    bool operator==(const AlignStep &) const = default;
};

// Aligns two runs of pages that contain no identical pair: pairs pages in order so that the sum
// of their similarities is greatest, leaving a page alone rather than pairing it with one it
// barely resembles. Indices are positions in the runs. A run of one page against one page is
// always paired: between two identical neighbours they are the same page, however edited.
std::vector<AlignStep> alignPages(const std::vector<Shingles> &first, const std::vector<Shingles> &second);

}  // namespace kelvora::diff
