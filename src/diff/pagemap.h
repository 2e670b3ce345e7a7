#pragma once

#include "diff/changes.h"

#include <functional>
#include <vector>

namespace kelvora::diff {

// Pairs the pages of two documents from where their words went in the aligned text: a page pairs
// with the page of the other document that received most of its words; it is a page of one
// document only when (nearly) all its words are unmatched. Pages whose words went partly to a
// neighbour (a revision with another layout breaks pages elsewhere) pair with their counterpart
// or stand alone in the map without being a change, so the panes keep following.
class PageMapper {
public:
    PageMapper(int firstPages, int secondPages);

    // A page's words in the compared text: counted when the page joins the comparison.
    void setWords(int side, int page, int words);
    // One matched word of page `firstPage` with a word of page `secondPage`.
    void match(int firstPage, int secondPage);

    struct Decision {
        PagePair pair;
        bool pageChange = false;  // a page of one document alone that is reported as such
    };
    // Decides the pages as far as they are complete (`complete(side, page)`: all its words have
    // been aligned; pages past the end count as complete) and returns the map's next entries.
    std::vector<Decision> decide(const std::function<bool(int side, int page)> &complete);

    // The first page of a side not yet in the map.
    int next(int side) const { return m_next[side]; }
    bool done() const { return m_next[0] == m_count[0] && m_next[1] == m_count[1]; }
    // True for a page of one document alone: it has words and (nearly) none of them matched.
    bool isAlone(int side, int page) const;

private:
    int shared(int firstPage, int secondPage) const;

    struct Page {
        int words = 0;
        int matched = 0;
    };
    int m_count[2];
    int m_next[2] = {0, 0};
    std::vector<Page> m_pages[2];
    // For each page of the first document: (page of the second, matched words), in page order.
    std::vector<std::vector<std::pair<int, int>>> m_shared;
};

}  // namespace kelvora::diff
