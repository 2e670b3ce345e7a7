#pragma once

#include "diff/changes.h"
#include "diff/pagetext.h"

#include <deque>
#include <functional>
#include <set>
#include <vector>

namespace kelvora::diff {

// Where a word of a document's compared text stands.
struct StreamWord {
    int page;
    int index;
};

// A document's compared text: the flows of its pages, one after the other, as keys and places.
// A word hyphenated at a line end is joined with the next word of the text, which may stand on
// the next page; the few joined words are listed apart, so every other word costs 12 bytes.
struct FlowStream {
    struct Join {
        int position;  // the hyphenated word's
        StreamWord rest;
    };
    std::vector<quint32> keys;
    std::vector<StreamWord> words;
    std::vector<Join> joins;  // in the order of their positions

    // The rest of the word at `position`, when it is joined with one; else null.
    const StreamWord *restOf(int position) const;
};

// Words [aFrom, aTo) of the first text and [bFrom, bTo) of the second that differ, between equal
// runs (a gap of a word or two inside is part of it). `order` and `orderEnd` are its place in the
// aligned text: every equal pair, deleted and inserted word counts one.
struct Hunk {
    int aFrom = 0, aTo = 0, bFrom = 0, bTo = 0;
    qint64 order = 0, orderEnd = 0;
};

// Turns hunks and pages of one document alone into changes, in the order of the aligned text, and
// publishes them into `out`. Text that only went a short way (a float or a footnote that reflow put
// elsewhere) is no change; a long run deleted in one place and inserted nearly alike far away is
// one moved change.
class ChangeBuilder {
public:
    using PageOf = std::function<const PageText &(int side, int page)>;
    using IsAlone = std::function<bool(int side, int page)>;

    ChangeBuilder(const Vocabulary &vocabulary, const FlowStream &first, const FlowStream &second, PageOf page,
                  bool includeRunning, Update &out);

    void addHunk(const Hunk &hunk);
    void addPageChange(int side, int page, qint64 order);
    // Publishes what lies before `frontier` (pages up to there are in the page map), with `aligned`
    // the place the alignment has got to and `reach` how far text may go and still be no change.
    void flush(qint64 frontier, qint64 aligned, qint64 reach, const IsAlone &alone);
    // A change found otherwise (a drawing), published at once.
    void addChange(Change change);

private:
    struct Item {
        qint64 order = 0;
        Hunk hunk;
        int side = -1, page = -1;  // a page change when page >= 0
        bool dropped = false;
    };
    struct OpenRun {
        Change change;
        std::vector<quint32> keys;
    };

    std::vector<quint32> keysOf(int side, int from, int to) const;
    bool resolved(const Item &item, qint64 aligned, qint64 reach) const;
    void pairNear(qint64 reach);
    void emitHunk(const Hunk &hunk, const IsAlone &alone);
    ChangeSide sideOf(int side, const std::vector<int> &positions) const;
    QString textOf(int side, int position) const;
    ChangeSide caretOf(int side, int at) const;
    Change pageChange(int side, int page) const;
    void emit(Change change, std::vector<quint32> keys);

    const Vocabulary &m_vocabulary;
    const FlowStream *m_streams[2];
    PageOf m_page;
    bool m_includeRunning;
    Update &m_out;
    std::deque<Item> m_items;
    std::deque<OpenRun> m_openRuns;
    // Pages of one document alone whose text is part of a longer change: not reported on their own.
    std::set<std::pair<int, int>> m_absorbed;
    quint32 m_nextId = 1;
};

}  // namespace kelvora::diff
