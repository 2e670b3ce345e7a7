#pragma once

#include "diff/pagetext.h"
#include "diff/vocabulary.h"

#include <QList>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace kelvora::diff {

// What the comparisons of two documents have read, kept for the next comparison of the same two
// (an option switched): its readers take the pages from here instead of reading the files again,
// and page pairs whose drawings were compared are not compared again. A page is kept as read
// (its words' ids, boxes and flags, its edge lines: about 30 bytes a word); running lines,
// footnotes and the flow are found again by the comparison that takes it, so its result is the
// one reading the files would give. At most `maxWords` words are kept. Thread-safe.
class KeptPages {
public:
    // About 240 MB of words; two documents of the R reference manual's size take a quarter.
    static constexpr qint64 kDefaultMaxWords = 8'000'000;

    explicit KeptPages(qint64 maxWords = kDefaultMaxWords);

    // The vocabulary the kept words' ids belong to; a comparison taking pages must intern into
    // it (in either mode: see Vocabulary's sharing constructor).
    const Vocabulary &vocabulary() const { return m_vocabulary; }

    // Forgets everything kept unless it is of documents of these page counts.
    void expect(int firstPages, int secondPages);
    // Takes page `index` of the first (side 0) or second document out, its keys in the mode of
    // `vocabulary`; null when it is not kept.
    std::unique_ptr<PageText> take(int side, int index, Vocabulary &vocabulary);
    // Keeps a page a comparison read or took, as read; dropped when the bound is reached or the
    // page could not be read.
    void keep(int side, int index, std::unique_ptr<PageText> page);

    // The regions where the drawings of two pages with equal text differ, once compared.
    std::optional<QList<pdf::DisplayedRect>> drawingDifferences(int first, int second) const;
    void keepDrawingDifferences(int first, int second, const QList<pdf::DisplayedRect> &regions);

    qint64 words() const;
    int pages() const;  // kept pages of both documents

private:
    const Vocabulary m_vocabulary{false};
    const qint64 m_maxWords;
    mutable std::mutex m_mutex;
    qint64 m_words = 0;
    int m_counts[2] = {-1, -1};
    std::vector<std::unique_ptr<PageText>> m_pages[2];
    std::map<std::pair<int, int>, QList<pdf::DisplayedRect>> m_drawings;
};

}  // namespace kelvora::diff
