/*
 * Turns the differences between two word streams, and pages that one document has alone, into
 * numbered changes. Hunks and page changes wait in one queue sorted by order; flush drops nearby
 * pairs that cancel out and then emits from the front up to the first item that cannot be decided
 * yet. Emitting a hunk may absorb a page whose own change comes later in the queue. The last step
 * joins a long deletion and a similar insertion, however far apart, into one moved change.
 */
#include "diff/changebuilder.h"

#include "diff/editscript.h"

#include <algorithm>

namespace kelvora::diff {

// A binary search, so joins must be sorted by position. Null means that the word is not continued
// elsewhere.
const StreamWord *FlowStream::restOf(int position) const {
    const auto it = std::lower_bound(joins.begin(), joins.end(), position,
                                     [](const Join &join, int p) { return join.position < p; });
    return it != joins.end() && it->position == position ? &it->rest : nullptr;
}
namespace {

// Runs of at least this many words, deleted in one place and inserted nearly alike in another,
// are moved text; shorter ones that went a short way alike (a table's cells) are reflow.
constexpr int kMovedMinWords = 8;
// One-sided runs shorter than this are neither held back nor paired by pairNear.
constexpr int kShortMoveMinWords = 3;
constexpr double kMovedSimilarity = 0.85;
constexpr size_t kMaxOpenRuns = 2000;

// If the shorter run has fewer than kMovedMinWords words, the two must be equal; longer ones may
// differ a little. The length test comes first because it is cheap: 16 words against 20 fail at
// once, as 16 is below 17.
bool alike(const std::vector<quint32> &a, const std::vector<quint32> &b) {
    if (a.empty() || b.empty())
        return false;
    if (int(std::min(a.size(), b.size())) < kMovedMinWords)
        return a == b;
    const double la = double(a.size()), lb = double(b.size());
    if (std::min(la, lb) < std::max(la, lb) * kMovedSimilarity)
        return false;
    // Bounds the edit search: two runs of 20 words give a limit of 6, and a cost of 4 gives 1 -
    // 4/40 = 0.9, which is alike.
    const int limit = int((la + lb) * (1 - kMovedSimilarity));
    const int cost = editCost(shortestEdit(a, b, limit));
    return 1 - cost / (la + lb) >= kMovedSimilarity;
}

}  // namespace

ChangeBuilder::ChangeBuilder(const Vocabulary &vocabulary, const FlowStream &first, const FlowStream &second,
                             PageOf page, bool includeRunning, Update &out)
    : m_vocabulary(vocabulary), m_streams{&first, &second}, m_page(std::move(page)), m_includeRunning(includeRunning), m_out(out) {}

// Appended without a search, so hunks must arrive in ascending order; the lookups in this queue
// rely on it. A page of -1 marks the item as a hunk.
void ChangeBuilder::addHunk(const Hunk &hunk) { m_items.push_back(Item{hunk.order, hunk, -1, -1, false}); }

void ChangeBuilder::addPageChange(int side, int page, qint64 order) {
    // Page changes are decided after the hunks around them: keep the items in order.
    auto it = std::upper_bound(m_items.begin(), m_items.end(), order,
                               [](qint64 o, const Item &item) { return o < item.order; });
    // Goes behind items of equal order, so a hunk already queued there is emitted first and can
    // still absorb the page.
    m_items.insert(it, Item{order, {}, side, page, false});
}

std::vector<quint32> ChangeBuilder::keysOf(int side, int from, int to) const {
    const auto &keys = m_streams[side]->keys;
    return std::vector<quint32>(keys.begin() + from, keys.begin() + to);
}

// Tells whether later input can no longer change what becomes of an item. With orderEnd 100 and
// reach 50, a deletion of five words waits until aligned is above 150; a replacement does not
// wait.
bool ChangeBuilder::resolved(const Item &item, qint64 aligned, qint64 reach) const {
    if (item.page >= 0 || item.dropped)
        return true;
    const Hunk &h = item.hunk;
    const bool oneSided = (h.aFrom == h.aTo) != (h.bFrom == h.bTo);
    const int words = std::max(h.aTo - h.aFrom, h.bTo - h.bFrom);
    // A one-sided run waits until its other half could no longer be within reach.
    return !oneSided || words < kShortMoveMinWords || aligned > h.orderEnd + reach;
}

// Looks ahead from each one-sided hunk for the first one of the opposite kind that is alike and
// within reach, and drops both, so that neither is published. Replacements and page changes take
// no part.
void ChangeBuilder::pairNear(qint64 reach) {
    for (size_t x = 0; x < m_items.size(); ++x) {
        Item &first = m_items[x];
        const Hunk &h = first.hunk;
        if (first.page >= 0 || first.dropped || (h.aFrom == h.aTo) == (h.bFrom == h.bTo))
            continue;
        const bool deletion = h.aTo > h.aFrom;
        if ((deletion ? h.aTo - h.aFrom : h.bTo - h.bFrom) < kShortMoveMinWords)
            continue;
        const std::vector<quint32> keys = deletion ? keysOf(0, h.aFrom, h.aTo) : keysOf(1, h.bFrom, h.bTo);
        // The queue is sorted by order, so the search can end at the first item out of reach.
        for (size_t y = x + 1; y < m_items.size() && m_items[y].order <= h.orderEnd + reach; ++y) {
            Item &second = m_items[y];
            const Hunk &o = second.hunk;
            if (second.page >= 0 || second.dropped || (o.aFrom == o.aTo) == (o.bFrom == o.bTo) ||
                (o.aTo > o.aFrom) == deletion)
                continue;
            if (alike(keys, deletion ? keysOf(1, o.bFrom, o.bTo) : keysOf(0, o.aFrom, o.aTo))) {
                first.dropped = second.dropped = true;
                break;
            }
        }
    }
}

// Emits strictly from the front: an undecided hunk, or one that ends beyond the frontier, also
// holds back the decided items behind it. What stays in the queue is looked at again on the next
// call.
void ChangeBuilder::flush(qint64 frontier, qint64 aligned, qint64 reach, const IsAlone &alone) {
    pairNear(reach);
    while (!m_items.empty()) {
        Item &item = m_items.front();
        if (item.page >= 0) {
            // An absorbed page is already told by the hunk that ran across it.
            if (!m_absorbed.count({item.side, item.page}))
                emit(pageChange(item.side, item.page), {});
        } else if (!item.dropped) {
            if (!resolved(item, aligned, reach) || item.hunk.orderEnd > frontier)
                return;
            emitHunk(item.hunk, alone);
        }
        m_items.pop_front();
    }
}

// Passed on without keys, so it is never matched as moved text.
void ChangeBuilder::addChange(Change change) { emit(std::move(change), {}); }

void ChangeBuilder::emitHunk(const Hunk &h, const IsAlone &alone) {
    // Words on pages of one document alone are told by those pages' changes. Only text inserted
    // or deleted in one run keeps them, when it runs on beyond them: a page's worth of text added
    // mid-paragraph is one change, not three.
    const bool oneSided = (h.aFrom == h.aTo) != (h.bFrom == h.bTo);
    // Example: an insertion covers positions 10 to 14, and 11 to 13 are on a page of its own.
    // Words 10 and 14 are kept, so all five are returned and the page is absorbed. Were all five
    // on such pages, nothing would be kept and the page changes would tell them. A replacement
    // returns only the kept words.
    auto sideWords = [&](int side, int from, int to) {
        std::vector<int> positions, kept;
        for (int k = from; k < to; ++k) {
            positions.push_back(k);
            if (!alone(side, m_streams[side]->words[size_t(k)].page))
                kept.push_back(k);
        }
        if (!oneSided || kept.empty())
            return kept;
        for (int k : positions)
            if (const int page = m_streams[side]->words[size_t(k)].page; alone(side, page))
                m_absorbed.emplace(side, page);
        return positions;
    };
    const std::vector<int> a = sideWords(0, h.aFrom, h.aTo), b = sideWords(1, h.bFrom, h.bTo);
    if (a.empty() && b.empty())
        return;
    Change change;
    // Decided by the words left on each side, not by the hunk: a replacement whose new words all
    // stand on inserted pages becomes a deletion.
    change.kind = !a.empty() && !b.empty() ? ChangeKind::Replaced : !a.empty() ? ChangeKind::Deleted : ChangeKind::Inserted;
    change.first = a.empty() ? caretOf(0, h.aFrom) : sideOf(0, a);
    change.second = b.empty() ? caretOf(1, h.bFrom) : sideOf(1, b);
    std::vector<quint32> keys;
    if (a.empty() != b.empty())  // one-sided: it may be half of moved text
        keys = a.empty() ? keysOf(1, h.bFrom, h.bTo) : keysOf(0, h.aFrom, h.aTo);
    emit(std::move(change), std::move(keys));
}

QString ChangeBuilder::textOf(int side, int position) const {
    const FlowStream &stream = *m_streams[side];
    const StreamWord &word = stream.words[size_t(position)];
    QString text = m_vocabulary.text(m_page(side, word.page).words[size_t(word.index)].text);
    if (const StreamWord *joined = stream.restOf(position)) {
        // A hyphen between letters was the line end's; between numbers ("2022-01-06") it stays.
        const QString rest = m_vocabulary.text(m_page(side, joined->page).words[size_t(joined->index)].text);
        // One digit at either side of the join is enough: "2022-01" and "06" give "2022-01-06",
        // while "com" and "pare" give "compare".
        if (!text.isEmpty() && !rest.isEmpty() && (text.back().isDigit() || rest.front().isDigit()))
            text += u'-';
        text += rest;
    }
    return text;
}

// The positions must not be empty, as the first one decides the page of the result. Words on other
// pages go to the continued parts.
ChangeSide ChangeBuilder::sideOf(int side, const std::vector<int> &positions) const {
    // The text of all the words; rectangles one per line piece, on each page the text runs over.
    ChangeSide result;
    result.present = true;
    const auto &words = m_streams[side]->words;
    result.page = words[size_t(positions.front())].page;
    int line = -1, page = result.page;
    auto addPiece = [&](int piecePage, const QRectF &box, int pieceLine) {
        QList<pdf::DisplayedRect> *rects = &result.rects;
        if (piecePage != result.page) {
            // A new part begins when the page differs from that of the last part: words on pages
            // 3, 3, 4, 4 give page 3 and a single part for page 4.
            if (result.continued.isEmpty() || result.continued.last().page != piecePage)
                result.continued.append(PagePart{piecePage, {}});
            rects = &result.continued.last().rects;
        }
        // A piece on the same page and line as the one before widens its rectangle; otherwise it
        // starts a new one.
        if (piecePage == page && pieceLine == line && !rects->isEmpty())
            rects->last() = pdf::DisplayedRect(rects->last().united(box));
        else
            rects->append(pdf::DisplayedRect(box));
        line = pieceLine;
        page = piecePage;
    };
    for (size_t n = 0; n < positions.size(); ++n) {
        const StreamWord &ref = words[size_t(positions[n])];
        const Word &w = m_page(side, ref.page).words[size_t(ref.index)];
        // A page change separates words even when the flag is not set; within a page, words
        // without the flag stay together.
        if (n > 0 && (w.flags & Word::SpaceBefore || ref.page != words[size_t(positions[n - 1])].page))
            result.text += u' ';
        result.text += textOf(side, positions[n]);
        addPiece(ref.page, w.box(), w.line);
        // The rest of a joined word may stand on another line or page, so it gets its own piece,
        // and the words after it continue from there.
        if (const StreamWord *joined = m_streams[side]->restOf(positions[n])) {
            const Word &second = m_page(side, joined->page).words[size_t(joined->index)];
            addPiece(joined->page, second.box(), second.line);
        }
    }
    return result;
}

// Gives a rectangle of no width and leaves the text empty and present unset, unlike sideOf. An
// empty stream gives no rectangle at all.
ChangeSide ChangeBuilder::caretOf(int side, int at) const {
    // Where the missing text would stand: after the word before it, or before the word after it.
    ChangeSide result;
    const auto &words = m_streams[side]->words;
    if (words.empty())
        return result;
    const bool after = at > 0;
    // The position may be one past the end: in a stream of five words, 5 gives the right edge of
    // the last word and 0 the left edge of the first.
    const StreamWord &ref = words[size_t(after ? std::min<int>(at, int(words.size())) - 1 : 0)];
    const QRectF box = m_page(side, ref.page).words[size_t(ref.index)].box();
    result.page = ref.page;
    result.rects.append(pdf::DisplayedRect(after ? box.right() : box.left(), box.top(), 0, box.height()));
    return result;
}

// The rectangle covers the whole page. Running words are left out of the text unless asked for, so
// a page holding nothing else is reported with empty text.
Change ChangeBuilder::pageChange(int side, int index) const {
    Change change;
    change.kind = side == 0 ? ChangeKind::PageRemoved : ChangeKind::PageInserted;
    ChangeSide &s = side == 0 ? change.first : change.second;
    const PageText &t = m_page(side, index);
    s.present = true;
    s.page = index;
    for (int w : t.flow) {
        if (t.isRunning(size_t(w)) && !m_includeRunning)
            continue;
        if (!s.text.isEmpty())
            s.text += u' ';
        s.text += m_vocabulary.text(t.words[size_t(w)].text);
    }
    s.rects.append(pdf::DisplayedRect(QRectF(QPointF(0, 0), t.size)));
    return change;
}

// Publishes a change, or joins it to an open run of the opposite kind. Only deletions and
// insertions with at least kMovedMinWords keys are tried, and the oldest run that is alike wins.
void ChangeBuilder::emit(Change change, std::vector<quint32> keys) {
    const bool candidate = (change.kind == ChangeKind::Deleted || change.kind == ChangeKind::Inserted) &&
                           int(keys.size()) >= kMovedMinWords;
    if (candidate) {
        for (auto it = m_openRuns.begin(); it != m_openRuns.end(); ++it) {
            if (it->change.kind == change.kind || !alike(it->keys, keys))
                continue;
            // The earlier half becomes the moved change; this half is never published on its own.
            Change moved = it->change;
            moved.kind = ChangeKind::Moved;
            (change.kind == ChangeKind::Deleted ? moved.first : moved.second) =
                change.kind == ChangeKind::Deleted ? change.first : change.second;
            // Removed so that it cannot be paired a second time.
            m_openRuns.erase(it);
            auto inPending = std::find_if(m_out.added.begin(), m_out.added.end(),
                                          [&](const Change &c) { return c.id == moved.id; });
            // If the earlier half is still among the added changes of this update, it is replaced
            // in place. Otherwise it is sent as an update under the id it already has.
            if (inPending != m_out.added.end())
                *inPending = moved;
            else
                m_out.updated.push_back(moved);
            return;
        }
    }
    // Numbered only here, so a half that was joined uses up no id. The id must be set before the
    // copy goes into the open runs, because a later match finds the published change by it.
    change.id = m_nextId++;
    if (candidate) {
        m_openRuns.push_back(OpenRun{change, std::move(keys)});
        // Keeps the search short: the oldest run gives way and stays a plain deletion or
        // insertion.
        if (m_openRuns.size() > kMaxOpenRuns)
            m_openRuns.pop_front();
    }
    m_out.added.push_back(std::move(change));
}

}  // namespace kelvora::diff
