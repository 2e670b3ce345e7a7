#pragma once

#include "diff/vocabulary.h"
#include "pdf/engine/pdfdocument.h"

#include <QRectF>
#include <QSizeF>

#include <unordered_map>
#include <vector>

namespace kelvora::diff {

// A word as the comparison keeps it: two interned ids, its box and its size, 28 bytes.
struct Word {
    quint32 text = 0;
    quint32 key = 0;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    quint16 line = 0;
    quint8 flags = 0;
    quint8 size = 0;  // font size in quarter points (0: not known)

    enum Flag : quint8 {
        SpaceBefore = 1,  // white space or a line break separates it from the word before
        Running = 2,  // part of a running header or footer (or a page number)
        Symbol = 4,  // no letter or digit in it: punctuation, a dot of a leader
        Note = 8,  // footnote text
        Marker = 16,  // a footnote mark ("word¹", and the "¹" opening the note): not compared
        HyphenEnd = 32,  // a hyphen ended its line: the word goes on in the next word of the text
    };
    // The flags readPage sets; the others are found once the pages around are known.
    static constexpr quint8 kReadFlags = SpaceBefore | Symbol | HyphenEnd;
    QRectF box() const { return QRectF(QPointF(x0, y0), QPointF(x1, y1)); }
    float height() const { return y1 - y0; }
};

// A line at a page's top or bottom edge: a candidate running header or footer.
struct EdgeLine {
    quint64 signature = 0;  // its text with every number read as one digit
    float y = 0;  // vertical centre
    int firstWord = 0;
    int endWord = 0;  // one past its last word
    bool pageNumber = false;  // a page number alone: "4", "iv", "Page 4 of 36", "– 4 –"
    bool top = false;  // at the page's top, not its foot
    int row = 0;  // lines of one row (a title and its page number far apart) run together
    bool lettered = false;  // has a letter: a line of numbers alone recurs by its number only
    int leading = -1, trailing = -1;  // a number opening or ending the line ("7 Chapter", "Title 7")
};

// The words of one page, read once and kept while the comparison runs.
struct PageText {
    QSizeF size;
    std::vector<Word> words;
    std::vector<EdgeLine> edgeLines;
    bool unreadable = false;
    quint64 drawingHash = 0;  // what the page draws, as stored (0: not known)

    // Set by finishPage, once running lines are known.
    // The words in the order the text flows: the body in reading order, each footnote right
    // after its mark (a note that moves to another page after reflow then stays in place), notes
    // without a mark at the end. Markers are left out.
    std::vector<int> flow;
    quint64 bodyHash = 0;  // the keys of the flow's words that are not running lines
    quint64 layoutHash = 0;  // the same words with where they stand, to the point
    int bodyWords = 0;

    bool isRunning(size_t i) const { return words[i].flags & Word::Running; }
};

// Turns the engine's words into a PageText: normalised, interned, a hyphen ending a line folded
// into the word before it (which is joined with the next word of the text once running lines and
// footnotes are known), edge lines found.
PageText readPage(const pdf::PageWordBlock &raw, QSizeF size, Vocabulary &vocabulary);

// Signatures of the lines found running, in either document, with the first page they were
// found on: a chapter title that runs over many pages of one document is running on the page of
// the other that shows it too, even when pages around it were removed there.
using RunningSignatures = std::unordered_map<quint64, int>;

// Marks the edge lines of page `index` that recur at about the same height on a nearby page of
// the same document (`neighbours`, `offsets[n]` pages away, any of them may be null), those whose
// page number counts along on a nearby page, and page numbers alone, as running; records their
// signatures in `known`.
void markRunningLines(PageText &page, int index, const std::vector<const PageText *> &neighbours,
                      const std::vector<int> &offsets, RunningSignatures &known);
// Marks the lines found running on either document's pages up to `upTo`, finds the footnotes and
// computes the page's flow and hashes. Called once, when the page joins the comparison; `upTo`
// bounds what is known then, so the result never depends on how far the readers have got.
void finishPage(PageText &page, const RunningSignatures &known, int upTo, const Vocabulary &vocabulary);

// Undoes what markRunningLines and finishPage found, leaving the page as readPage made it (its
// flow's memory freed), so that another comparison can take it up.
void clearFindings(PageText &page);

// How far on each side markRunningLines looks for the same header or footer: far enough to see
// the same odd or even page's header a few times.
constexpr int kRunningLineReach = 8;

}  // namespace kelvora::diff
