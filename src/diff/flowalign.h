#pragma once

#include "diff/editscript.h"

#include <functional>
#include <optional>

namespace kelvora::diff {

// Aligns two word streams while they are still being read, as big-file diff tools do: diffs a
// window of what is not committed yet, commits the script up to a cut in a long equal run that
// lies well before the window's end on both sides, and carries the rest over. Text near the end
// of what has been read may still match text not read yet, so it is never committed early; a
// window without a safe cut grows until one is found or the streams end. No cut ever falls on a
// page or window boundary, so text that only crossed one is no change.
class FlowAligner {
public:
    struct Commit {
        int aFrom = 0, bFrom = 0;  // where the committed script starts in each stream
        EditScript script;
    };

    // `a` and `b` are each stream's keys read so far (they only grow); `aDone`/`bDone` say that a
    // stream is complete. Returns the next committed stretch, or nullopt when more text is needed
    // or everything is committed.
    std::optional<Commit> step(Sequence a, bool aDone, Sequence b, bool bDone);

    int committedA() const { return m_a; }
    int committedB() const { return m_b; }
    bool finished() const { return m_finished; }

    // Words diffed at once; the window doubles while no safe cut is found in it.
    static constexpr int kWindow = 6000;

private:
    int m_a = 0, m_b = 0;
    int m_window = kWindow;
    bool m_finished = false;
};

// A run deleted or inserted between two equal runs can often stand a few words earlier or later
// with the same cost ("a b [c a b] c" is also "[a b c] a b c"). Moves each such run to where it
// starts (or else ends) at a boundary, `boundary(side, position)` telling whether a position of
// that side's stream starts a page: so a removed page is one run, not one spilling over its
// neighbours. `a` and `b` are the streams the script (starting at aFrom, bFrom) was made on.
void slideToBoundaries(EditScript &script, Sequence a, Sequence b, int aFrom, int bFrom,
                       const std::function<bool(int side, int position)> &boundary);

}  // namespace kelvora::diff
