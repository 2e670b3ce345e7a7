#pragma once

#include "diff/editscript.h"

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

}  // namespace kelvora::diff
