#include "diff/flowalign.h"

#include <algorithm>

namespace kelvora::diff {
namespace {

// A cut needs an equal run this long, of this many different words: a few common words in a
// row, or a row of dot leaders, can be a chance match.
constexpr int kCutRun = 8;
constexpr int kCutDistinct = 4;

bool varied(Sequence run) {
    quint32 seen[kCutDistinct];
    int distinct = 0;
    for (size_t i = 0; i < std::min<size_t>(run.size(), 32) && distinct < kCutDistinct; ++i)
        if (std::find(seen, seen + distinct, run[i]) == seen + distinct)
            seen[distinct++] = run[i];
    return distinct >= kCutDistinct;
}
// Words each side of a cut keeps of its equal run, so no change is joined across it.
constexpr int kCutKeep = 3;

}  // namespace

std::optional<FlowAligner::Commit> FlowAligner::step(Sequence a, bool aDone, Sequence b, bool bDone) {
    while (!m_finished) {
        const int restA = int(a.size()) - m_a, restB = int(b.size()) - m_b;
        // One stream is used up: what is left of the other has no counterpart.
        if ((restA == 0 && aDone) || (restB == 0 && bDone)) {
            if (restA == 0 && restB == 0 && aDone && bDone) {
                m_finished = true;
                return std::nullopt;
            }
            Commit commit{m_a, m_b, {}};
            if (restA > 0)
                commit.script.push_back({Edit::Delete, restA});
            if (restB > 0)
                commit.script.push_back({Edit::Insert, restB});
            m_a += restA;
            m_b += restB;
            m_finished = aDone && bDone;
            if (commit.script.empty())
                return std::nullopt;
            return commit;
        }
        const int wa = std::min(restA, m_window), wb = std::min(restB, m_window);
        const bool last = aDone && bDone && wa == restA && wb == restB;
        if (!last && ((wa < m_window && !aDone) || (wb < m_window && !bDone)))
            return std::nullopt;  // wait for a full window on each side
        const int limitA = wa - wa / 4, limitB = wb - wb / 4;
        if (!last) {
            // Most of two revisions is the same text. A window whose equal opening reaches past
            // both limits is cut inside that run, as its full script would be (the script opens
            // with exactly that run, and nothing after it is looked at), without diffing it.
            const int most = std::min(wa, wb);
            int prefix = 0;
            while (prefix < most && a[size_t(m_a + prefix)] == b[size_t(m_b + prefix)])
                ++prefix;
            const int at = std::min(prefix / 2, std::min(limitA, limitB));
            if (prefix > limitA && prefix > limitB && prefix >= kCutRun && at >= kCutKeep && prefix - at >= kCutKeep &&
                varied(a.subspan(size_t(m_a), size_t(prefix)))) {
                Commit commit{m_a, m_b, {{Edit::Equal, at}}};
                m_a += at;
                m_b += at;
                m_window = kWindow;
                return commit;
            }
        }
        EditScript script = diffWords(a.subspan(size_t(m_a), size_t(wa)), b.subspan(size_t(m_b), size_t(wb)));
        if (last) {
            Commit commit{m_a, m_b, std::move(script)};
            m_a += wa;
            m_b += wb;
            m_finished = true;
            return commit;
        }
        // The last long equal run that can be cut before the last quarter of both windows.
        int ia = 0, ib = 0;
        size_t cutRun = script.size();
        int cutAt = 0;
        for (size_t r = 0; r < script.size(); ++r) {
            const EditRun &run = script[r];
            if (run.kind == Edit::Equal && run.length >= kCutRun &&
                varied(a.subspan(size_t(m_a + ia), size_t(run.length)))) {
                const int room = std::min(limitA - ia, limitB - ib);
                const int at = std::min(run.length / 2, room);
                if (at >= kCutKeep && run.length - at >= kCutKeep) {
                    cutRun = r;
                    cutAt = at;
                }
            }
            if (run.kind != Edit::Insert)
                ia += run.length;
            if (run.kind != Edit::Delete)
                ib += run.length;
            if (ia > limitA && ib > limitB)
                break;
        }
        if (cutRun == script.size()) {
            m_window *= 2;  // a long one-sided stretch: look further
            continue;
        }
        Commit commit{m_a, m_b, {}};
        int da = 0, db = 0;
        for (size_t r = 0; r < cutRun; ++r) {
            commit.script.push_back(script[r]);
            if (script[r].kind != Edit::Insert)
                da += script[r].length;
            if (script[r].kind != Edit::Delete)
                db += script[r].length;
        }
        commit.script.push_back({Edit::Equal, cutAt});
        m_a += da + cutAt;
        m_b += db + cutAt;
        m_window = kWindow;
        return commit;
    }
    return std::nullopt;
}

void slideToBoundaries(EditScript &script, Sequence a, Sequence b, int aFrom, int bFrom,
                       const std::function<bool(int, int)> &boundary) {
    int ia = aFrom, ib = bFrom;
    for (size_t r = 0; r < script.size(); ++r) {
        EditRun &run = script[r];
        const bool slidable = run.kind != Edit::Equal && r > 0 && r + 1 < script.size() &&
                              script[r - 1].kind == Edit::Equal && script[r + 1].kind == Edit::Equal;
        if (slidable) {
            const int side = run.kind == Edit::Delete ? 0 : 1;
            const Sequence s = side == 0 ? a : b;
            const int at = side == 0 ? ia : ib, length = run.length;
            int back = 0, forward = 0;
            while (back < script[r - 1].length && s[size_t(at - 1 - back)] == s[size_t(at + length - 1 - back)])
                ++back;
            while (forward < script[r + 1].length - 1 && s[size_t(at + forward)] == s[size_t(at + length + forward)])
                ++forward;
            int best = 0;
            bool found = boundary(side, at);
            for (int pass = 0; pass < 2 && !found; ++pass)
                for (int offset = -back; offset <= forward && !found; ++offset)
                    if (pass == 0 ? boundary(side, at + offset) : boundary(side, at + offset + length)) {
                        best = offset;
                        found = true;
                    }
            if (best != 0) {
                // The equal run before it grows or shrinks on both sides alike.
                script[r - 1].length += best;
                script[r + 1].length -= best;
                ia += best;
                ib += best;
            }
        }
        if (run.kind != Edit::Insert)
            ia += run.length;
        if (run.kind != Edit::Delete)
            ib += run.length;
    }
    std::erase_if(script, [](const EditRun &run) { return run.length == 0; });
}

}  // namespace kelvora::diff
