#include "diff/editscript.h"

#include <algorithm>

namespace kelvora::diff {
namespace {

void append(EditScript &script, Edit kind, int length) {
    if (length <= 0)
        return;
    if (!script.empty() && script.back().kind == kind)
        script.back().length += length;
    else
        script.push_back({kind, length});
}

void appendScript(EditScript &script, const EditScript &part) {
    for (const EditRun &run : part)
        append(script, run.kind, run.length);
}

// Linear-space Myers: finds the middle snake of a and b, recurses on both sides of it.
class Myers {
public:
    Myers(Sequence a, Sequence b, int maxCost) : m_a(a), m_b(b), m_maxCost(maxCost) {
        const size_t reach = size_t(std::min<long long>((long long)a.size() + (long long)b.size(), maxCost)) + 2;
        m_forward.assign(2 * reach + 1, 0);
        m_backward.assign(2 * reach + 1, 0);
        m_offset = int(reach);
    }

    EditScript run() {
        EditScript script;
        solve(0, int(m_a.size()), 0, int(m_b.size()), script);
        return script;
    }

private:
    struct Snake {
        int x0, y0, x1, y1;  // the snake's first and last point, forward coordinates
    };

    void solve(int a0, int a1, int b0, int b1, EditScript &out) {
        int prefix = 0;
        while (a0 + prefix < a1 && b0 + prefix < b1 && m_a[size_t(a0 + prefix)] == m_b[size_t(b0 + prefix)])
            ++prefix;
        append(out, Edit::Equal, prefix);
        a0 += prefix;
        b0 += prefix;
        int suffix = 0;
        while (a1 - suffix > a0 && b1 - suffix > b0 && m_a[size_t(a1 - suffix - 1)] == m_b[size_t(b1 - suffix - 1)])
            ++suffix;
        a1 -= suffix;
        b1 -= suffix;

        if (a0 == a1 || b0 == b1) {
            append(out, Edit::Delete, a1 - a0);
            append(out, Edit::Insert, b1 - b0);
        } else if (Snake s; middleSnake(a0, a1, b0, b1, s)) {
            solve(a0, a0 + s.x0, b0, b0 + s.y0, out);
            append(out, Edit::Equal, s.x1 - s.x0);
            solve(a0 + s.x1, a1, b0 + s.y1, b1, out);
        } else {
            append(out, Edit::Delete, a1 - a0);
            append(out, Edit::Insert, b1 - b0);
        }
        append(out, Edit::Equal, suffix);
    }

    // The overlap of a forward and a backward search of furthest-reaching paths. Both ends
    // differ (the caller stripped equal ends), so the cost is at least 2 and the snake found
    // never lies at a corner: both halves around it are smaller than the whole.
    bool middleSnake(int a0, int a1, int b0, int b1, Snake &snake) {
        const int n = a1 - a0, m = b1 - b0;
        const int delta = n - m;
        const bool odd = delta & 1;
        const int limit = std::min((n + m + 1) / 2, m_maxCost / 2 + 1);
        int *vf = m_forward.data() + m_offset;
        int *vb = m_backward.data() + m_offset;
        vf[1] = 0;
        vb[1] = 0;
        const quint32 *a = m_a.data() + a0;
        const quint32 *b = m_b.data() + b0;
        for (int d = 0; d <= limit; ++d) {
            for (int k = -d; k <= d; k += 2) {
                int x = (k == -d || (k != d && vf[k - 1] < vf[k + 1])) ? vf[k + 1] : vf[k - 1] + 1;
                int y = x - k;
                const int sx = x, sy = y;
                while (x < n && y < m && a[x] == b[y])
                    ++x, ++y;
                vf[k] = x;
                const int kr = delta - k;
                if (odd && kr >= -(d - 1) && kr <= d - 1 && vf[k] + vb[kr] >= n) {
                    snake = {sx, sy, x, y};
                    return true;
                }
            }
            for (int kr = -d; kr <= d; kr += 2) {
                int x = (kr == -d || (kr != d && vb[kr - 1] < vb[kr + 1])) ? vb[kr + 1] : vb[kr - 1] + 1;
                int y = x - kr;
                const int sx = x, sy = y;
                while (x < n && y < m && a[n - 1 - x] == b[m - 1 - y])
                    ++x, ++y;
                vb[kr] = x;
                const int k = delta - kr;
                if (!odd && k >= -d && k <= d && vf[k] + vb[kr] >= n) {
                    snake = {n - x, m - y, n - sx, m - sy};
                    return true;
                }
            }
        }
        return false;
    }

    Sequence m_a, m_b;
    int m_maxCost;
    std::vector<int> m_forward, m_backward;
    int m_offset = 0;
};

// Words of `a` and `b` that occur exactly once in each, as index pairs, in the longest order
// both keep (patience sorting).
std::vector<std::pair<int, int>> uniqueAnchors(Sequence a, Sequence b) {
    // How often each key of `a` occurs in `a` and in `b` (counted up to 2), with its last index
    // in each, in one open-addressing table: the parts hold thousands of words, and a table
    // node per distinct word cost more than the rest of the diff.
    struct Slot {
        quint32 key;
        int countA;  // 0: the slot is empty
        int indexA;
        int countB;
        int indexB;
    };
    int bits = 4;
    while ((size_t(1) << bits) < 2 * a.size())
        ++bits;
    std::vector<Slot> table(size_t(1) << bits);
    const size_t mask = table.size() - 1;
    auto slotOf = [&](quint32 key) -> Slot & {
        for (size_t i = quint32(key * 0x9E3779B1u) >> (32 - bits);; i = (i + 1) & mask)
            if (table[i].countA == 0 || table[i].key == key)
                return table[i];
    };
    for (size_t i = 0; i < a.size(); ++i) {
        Slot &slot = slotOf(a[i]);
        slot.key = a[i];
        slot.countA = std::min(slot.countA + 1, 2);
        slot.indexA = int(i);
    }
    for (size_t j = 0; j < b.size(); ++j) {
        Slot &slot = slotOf(b[j]);
        if (slot.countA != 1)
            continue;
        slot.countB = std::min(slot.countB + 1, 2);
        slot.indexB = int(j);
    }
    std::vector<std::pair<int, int>> pairs;  // (index in a, index in b), in a's order
    for (size_t i = 0; i < a.size(); ++i) {
        const Slot &slot = slotOf(a[i]);
        if (slot.countA == 1 && slot.countB == 1)
            pairs.emplace_back(int(i), slot.indexB);
    }
    // Longest increasing subsequence of the b indices.
    std::vector<int> tails, tailIndex, previous(pairs.size(), -1);
    for (size_t p = 0; p < pairs.size(); ++p) {
        const int j = pairs[p].second;
        const auto pos = size_t(std::lower_bound(tails.begin(), tails.end(), j) - tails.begin());
        if (pos == tails.size()) {
            tails.push_back(j);
            tailIndex.push_back(int(p));
        } else {
            tails[pos] = j;
            tailIndex[pos] = int(p);
        }
        previous[p] = pos > 0 ? tailIndex[pos - 1] : -1;
    }
    std::vector<std::pair<int, int>> chain;
    for (int p = tailIndex.empty() ? -1 : tailIndex.back(); p >= 0; p = previous[size_t(p)])
        chain.push_back(pairs[size_t(p)]);
    std::reverse(chain.begin(), chain.end());
    return chain;
}

// Edits a part may cost before it is reported as replaced as a whole.
constexpr int kPartCostLimit = 4000;

}  // namespace

EditScript shortestEdit(Sequence a, Sequence b, int maxCost) { return Myers(a, b, maxCost).run(); }

EditScript diffWords(Sequence a, Sequence b) {
    EditScript script;
    int i = 0, j = 0;
    for (const auto &[ai, bj] : uniqueAnchors(a, b)) {
        appendScript(script, shortestEdit(a.subspan(size_t(i), size_t(ai - i)), b.subspan(size_t(j), size_t(bj - j)),
                                          kPartCostLimit));
        append(script, Edit::Equal, 1);
        i = ai + 1;
        j = bj + 1;
    }
    appendScript(script, shortestEdit(a.subspan(size_t(i)), b.subspan(size_t(j)), kPartCostLimit));
    return script;
}

int editCost(const EditScript &script) {
    int cost = 0;
    for (const EditRun &run : script)
        cost += run.kind == Edit::Equal ? 0 : run.length;
    return cost;
}

}  // namespace kelvora::diff
