#pragma once

#include "diff/vocabulary.h"
#include "pdf/engine/pdfdocument.h"

#include <QRectF>
#include <QSizeF>

#include <unordered_set>
#include <vector>

namespace kelvora::diff {

// A word as the comparison keeps it: two interned ids and its box, about two dozen bytes.
struct Word {
    quint32 text = 0;
    quint32 key = 0;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    quint16 line = 0;
    quint8 flags = 0;

    enum Flag : quint8 {
        SpaceBefore = 1,  // white space or a line break separates it from the word before
        Running = 2,  // part of a running header or footer (or a page number)
        Joined = 4,  // hyphenated at a line end: its second half is in PageText::secondHalves
    };
    QRectF box() const { return QRectF(QPointF(x0, y0), QPointF(x1, y1)); }
};

// A line in the top or bottom band of a page: a candidate running header or footer.
struct BandLine {
    quint64 signature = 0;  // its text with every run of digits read as one digit
    float y = 0;  // vertical centre
    int firstWord = 0;
    int endWord = 0;  // one past its last word
};

// The words of one page, read once and kept until the comparison is past the page.
struct PageText {
    QSizeF size;
    std::vector<Word> words;
    struct SecondHalf {
        int word;
        QRectF box;
        quint16 line;
    };
    std::vector<SecondHalf> secondHalves;
    std::vector<BandLine> bandLines;
    bool unreadable = false;

    // Set once running lines are known (markRunningLines).
    quint64 bodyHash = 0;  // the keys of the words that are not running lines
    quint64 fullHash = 0;  // all keys
    quint64 layoutHash = 0;  // the body words with where they stand, to the point
    int bodyWords = 0;

    bool isRunning(size_t i) const { return words[i].flags & Word::Running; }
};

// Turns the engine's words into a PageText: normalised, interned, hyphenated line ends joined
// (a hyphen ending a line, followed by a word starting with a lower-case letter), band lines
// found.
PageText readPage(const QList<pdf::PageWord> &raw, QSizeF size, Vocabulary &vocabulary);

// Signatures of the lines found running so far, in either document: a chapter title that runs
// over many pages of one document is running on the page of the other that shows it too, even
// when pages around it were removed there.
using RunningSignatures = std::unordered_set<quint64>;

// Marks the band lines of `page` that recur at about the same height on enough nearby pages as
// running (`neighbours` are the same document's other pages within reach, any of them may be
// null) and adds their signatures to `known`; then marks lines already known as running, and
// computes the page's hashes.
void markRunningLines(PageText &page, const std::vector<const PageText *> &neighbours, int documentPages,
                      RunningSignatures &known);
// Marks the band lines of `page` found running since it was prepared; true when any was.
bool applyRunningLines(PageText &page, const RunningSignatures &known);

// How far on each side markRunningLines looks for the same header or footer.
constexpr int kRunningLineReach = 8;

}  // namespace kelvora::diff
