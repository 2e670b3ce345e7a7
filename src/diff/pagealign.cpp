#include "diff/pagealign.h"

#include <algorithm>

namespace kelvora::diff {
namespace {

// Pages less alike than this are not paired; unrelated pages of one language share a few word
// pairs ("of the"), an edited page keeps most of them.
constexpr double kPairThreshold = 0.12;

}  // namespace

Shingles shinglesOf(const PageText &page, bool includeRunning) {
    Shingles shingles;
    shingles.reserve(page.words.size());
    quint64 previous = 0x51ed270b27a3ba1dull;  // stands before the first word, so one word makes a pair
    for (size_t i = 0; i < page.words.size(); ++i) {
        if (!includeRunning && page.isRunning(i))
            continue;
        const quint64 key = page.words[i].key;
        shingles.push_back((previous * 0x9e3779b97f4a7c15ull) ^ (key + 0x632be59bd9b4e019ull));
        previous = key;
    }
    std::sort(shingles.begin(), shingles.end());
    shingles.erase(std::unique(shingles.begin(), shingles.end()), shingles.end());
    return shingles;
}

double similarity(const Shingles &a, const Shingles &b) {
    if (a.empty() && b.empty())
        return 1;
    size_t common = 0;
    for (size_t i = 0, j = 0; i < a.size() && j < b.size();) {
        if (a[i] < b[j])
            ++i;
        else if (b[j] < a[i])
            ++j;
        else
            ++common, ++i, ++j;
    }
    return double(common) / double(a.size() + b.size() - common);
}

std::vector<AlignStep> alignPages(const std::vector<Shingles> &first, const std::vector<Shingles> &second) {
    const int n = int(first.size()), m = int(second.size());
    if (n == 1 && m == 1)
        return {{0, 0}};
    // score[i][j]: best total for the first i and j pages; a pair adds its similarity above the
    // threshold, a lone page adds nothing.
    std::vector<double> score(size_t(n + 1) * size_t(m + 1), 0);
    auto at = [&](int i, int j) -> double & { return score[size_t(i) * size_t(m + 1) + size_t(j)]; };
    std::vector<double> gain(size_t(n) * size_t(m), -1);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= m; ++j) {
            const double s = similarity(first[size_t(i - 1)], second[size_t(j - 1)]);
            gain[size_t(i - 1) * size_t(m) + size_t(j - 1)] = s >= kPairThreshold ? s - kPairThreshold : -1;
            double best = std::max(at(i - 1, j), at(i, j - 1));
            const double g = gain[size_t(i - 1) * size_t(m) + size_t(j - 1)];
            if (g >= 0)
                best = std::max(best, at(i - 1, j - 1) + g);
            at(i, j) = best;
        }
    std::vector<AlignStep> steps;
    int i = n, j = m;
    while (i > 0 || j > 0) {
        const double g = (i > 0 && j > 0) ? gain[size_t(i - 1) * size_t(m) + size_t(j - 1)] : -1;
        if (g >= 0 && at(i, j) == at(i - 1, j - 1) + g) {
            steps.push_back({i - 1, j - 1});
            --i, --j;
            continue;
        }
        // Between lone pages of both sides, keep the two runs' positions in step, so that a
        // prefix of the steps covers about the same share of each run.
        const bool firstGap = j == 0 || (i > 0 && at(i, j) == at(i - 1, j) &&
                                         (at(i, j) != at(i, j - 1) || double(i) / n >= double(j) / m));
        if (firstGap) {
            steps.push_back({i - 1, -1});
            --i;
        } else {
            steps.push_back({-1, j - 1});
            --j;
        }
    }
    std::reverse(steps.begin(), steps.end());
    return steps;
}

}  // namespace kelvora::diff
