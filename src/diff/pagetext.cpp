#include "diff/pagetext.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace kelvora::diff {
namespace {

// Edge lines of one page have the same height as another page's within this share of the page
// height.
constexpr double kSameHeight = 0.015;
// Lines looked at from each edge for headers and footers: a title line and a rule, or a page
// number under a footer.
constexpr size_t kEdgeLines = 2;
// ... that stand at least this many line pitches from the row next to them.
constexpr float kApart = 1.4f;
// Headers stand in the top share of the page, footers in the bottom share.
constexpr double kEdgeZone = 0.3;
// Headings are set at least this much larger than the body.
constexpr double kHeadingSize = 1.1;
// Lines of text stand at most this many times their type size apart.
constexpr double kLeading = 1.3;
// Lines whose centres are this close (points) stand in one row.
constexpr float kSameRow = 2.0f;
// Footnotes are set this much smaller than the body, or smaller still.
constexpr double kNoteSize = 0.88;
// A footnote mark is set at most this size of the word it follows.
constexpr double kMarkerSize = 0.82;
// All page-number lines share one signature, whatever the number.
constexpr quint64 kPageNumberSignature = 0x5a6e7b9c1d2e3f40ull;

quint64 mix(quint64 h, quint64 value) {
    h ^= value + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h * 0xff51afd7ed558ccdull;
}

bool isHyphen(QStringView text) { return text == u"-"; }

bool endsWithLetterOrDigit(QStringView text) { return !text.isEmpty() && text.back().isLetterOrNumber(); }

quint64 signatureOf(const QString &lineText) {
    quint64 h = 1469598103934665603ull;
    bool inDigits = false;
    for (QChar c : lineText) {
        if (c.isDigit()) {
            if (inDigits)
                continue;
            inDigits = true;
            c = u'0';
        } else {
            inDigits = false;
        }
        h = mix(h, c.unicode());
    }
    return h;
}

// "4", "iv", "Page 4 of 36", "– 4 –", "- 12 -", "Seite 3 von 9", "Sayfa 3 / 9"; not "[3]." (a
// citation that a page break put on a line of its own).
bool isPageNumberLine(const QString &lineText) {
    static const QRegularExpression pattern(
        QStringLiteral("^[\\s\\-\\x{2013}\\x{2014}|·•]*"
                       "(?:(?:page|seite|sayfa|p\\.|s\\.|pg\\.)\\s*)?"
                       "(?:\\d{1,5}|[ivxlcdm]{1,7})"
                       "(?:\\s*(?:of|von|/|de|sur)\\s*(?:\\d{1,5}|[ivxlcdm]{1,7}))?"
                       "[\\s\\-\\x{2013}\\x{2014}|·•]*$"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(lineText).hasMatch();
}

bool isMarkerText(const QString &text) {
    if (text.isEmpty() || text.size() > 3)
        return false;
    for (QChar c : text)
        if (!c.isDigit() && c != u'*' && c != QChar(0x2020) && c != QChar(0x2021) && c != QChar(0x00A7) &&
            c != QChar(0x00B6))
            return false;
    return true;
}

// A word's size in points: the font's where the engine knows it, else its box's height.
double sizeOf(const Word &w) { return w.size > 0 ? w.size / 4.0 : double(w.height()); }

struct Line {
    int firstWord = 0;
    int endWord = 0;
    float top = 0, bottom = 0;
};

// The page's lines in reading order.
std::vector<Line> linesOf(const PageText &page) {
    std::vector<Line> lines;
    for (size_t i = 0; i < page.words.size();) {
        size_t end = i + 1;
        while (end < page.words.size() && page.words[end].line == page.words[i].line)
            ++end;
        Line line{int(i), int(end), page.words[i].y0, page.words[i].y1};
        for (size_t k = i; k < end; ++k) {
            line.top = std::min(line.top, page.words[k].y0);
            line.bottom = std::max(line.bottom, page.words[k].y1);
        }
        lines.push_back(line);
        i = end;
    }
    return lines;
}

double medianSize(const PageText &page, int from, int to, bool skipRunning) {
    // Asked for every line of every page: one buffer per thread rather than one per call.
    thread_local std::vector<double> sizes;
    sizes.clear();
    for (int k = from; k < to; ++k)
        if (!(skipRunning && page.isRunning(size_t(k))) && !(page.words[size_t(k)].flags & Word::Marker))
            sizes.push_back(sizeOf(page.words[size_t(k)]));
    if (sizes.empty())
        return 0;
    std::nth_element(sizes.begin(), sizes.begin() + long(sizes.size() / 2), sizes.end());
    return sizes[sizes.size() / 2];
}

void markLine(PageText &page, const EdgeLine &line) {
    for (int k = line.firstWord; k < line.endWord; ++k)
        page.words[size_t(k)].flags |= Word::Running;
}

// Footnote marks in the body: a number or symbol set small right against the word before it.
void markBodyMarkers(PageText &page, const Vocabulary &vocabulary) {
    for (size_t i = 1; i < page.words.size(); ++i) {
        Word &w = page.words[i];
        const Word &before = page.words[i - 1];
        if (page.isRunning(i) || (before.flags & Word::Marker) || std::abs(w.x0 - before.x1) > 1.5f ||
            sizeOf(w) > kMarkerSize * sizeOf(before) || w.y1 <= before.y0 || w.y0 >= before.y1)
            continue;
        if (isMarkerText(vocabulary.text(w.text)))
            w.flags |= Word::Marker;
    }
}

struct FootNote {
    int marker = -1;  // the word opening it, or -1
    std::vector<int> words;
    bool placed = false;
};

// Footnotes: lines in the page's lower half, set smaller than the body, the first opening with a
// mark set smaller still; a note goes on over the small lines after it, in reading order (so a
// note at the foot of a column is found as well as one at the page's foot).
std::vector<FootNote> findNotes(PageText &page, const Vocabulary &vocabulary) {
    const double body = medianSize(page, 0, int(page.words.size()), true);
    if (body <= 0)
        return {};
    const double half = page.size.height() / 2;
    std::vector<FootNote> notes;
    bool inNote = false;
    for (const Line &l : linesOf(page)) {
        const Word &first = page.words[size_t(l.firstWord)];
        if (page.isRunning(size_t(l.firstWord)) || l.top < half) {
            inNote = false;
            continue;
        }
        const double size = medianSize(page, l.firstWord, l.endWord, true);
        if (size <= 0 || size > kNoteSize * body) {
            inNote = false;
            continue;
        }
        const double rest = medianSize(page, l.firstWord + 1, l.endWord, true);
        const bool opens = l.endWord - l.firstWord > 1 && isMarkerText(vocabulary.text(first.text)) &&
                           sizeOf(first) <= kMarkerSize * rest;
        if (opens) {
            notes.emplace_back();
            notes.back().marker = l.firstWord;
            inNote = true;
        }
        if (!inNote)
            continue;
        for (int k = l.firstWord; k < l.endWord; ++k) {
            page.words[size_t(k)].flags |= Word::Note;
            if (k != notes.back().marker)
                notes.back().words.push_back(k);
        }
    }
    for (FootNote &n : notes)
        page.words[size_t(n.marker)].flags |= Word::Marker;
    return notes;
}

void computeFlow(PageText &page, const Vocabulary &vocabulary) {
    markBodyMarkers(page, vocabulary);
    std::vector<FootNote> notes = findNotes(page, vocabulary);
    page.flow.clear();
    page.flow.reserve(page.words.size());
    for (size_t i = 0; i < page.words.size(); ++i) {
        const Word &w = page.words[i];
        if (w.flags & Word::Note)
            continue;
        if (!(w.flags & Word::Marker)) {
            page.flow.push_back(int(i));
            continue;
        }
        for (FootNote &n : notes)
            if (!n.placed && n.marker >= 0 && page.words[size_t(n.marker)].text == w.text) {
                page.flow.insert(page.flow.end(), n.words.begin(), n.words.end());
                n.placed = true;
                break;
            }
    }
    for (const FootNote &n : notes)
        if (!n.placed)
            page.flow.insert(page.flow.end(), n.words.begin(), n.words.end());

    quint64 body = 0x84222325cbf29ce4ull, layout = body;
    page.bodyWords = 0;
    for (int i : page.flow) {
        const Word &w = page.words[size_t(i)];
        if (w.flags & Word::Running)
            continue;
        body = mix(body, w.key);
        layout = mix(mix(mix(layout, w.key), quint64(qint64(std::lround(w.x0)))), quint64(qint64(std::lround(w.y0))));
        ++page.bodyWords;
    }
    page.bodyHash = body;
    page.layoutHash = layout;
}

}  // namespace

PageText readPage(const pdf::PageWordBlock &block, QSizeF size, Vocabulary &vocabulary) {
    PageText page;
    page.size = size;
    const std::vector<pdf::PageWordBlock::Word> &raw = block.words;
    const size_t count = raw.size();
    page.words.reserve(count);
    // Views of the block's text, or of `changed` where normalising changed a word.
    std::vector<QStringView> texts(count);
    std::vector<QString> changed(count);
    for (size_t i = 0; i < count; ++i)
        texts[i] = normalizeWord(block.textOf(raw[i]), changed[i]);
    std::vector<Vocabulary::Ids> ids(count);
    vocabulary.intern(texts.data(), count, ids.data());

    for (size_t i = 0; i < count; ++i) {
        const pdf::PageWordBlock::Word &w = raw[i];
        const QStringView text = texts[i];
        const bool newLine = i == 0 || raw[i - 1].line != w.line;
        // A hyphen right after the word, ending its line.
        const bool hyphenEnds = i + 1 < count && !raw[i + 1].spaceBefore && isHyphen(texts[i + 1]) &&
                                raw[i + 1].line == w.line && (i + 2 == count || raw[i + 2].line != w.line) &&
                                endsWithLetterOrDigit(text);
        Word word;
        word.line = quint16(std::min(w.line, 0xFFFF));
        word.flags = (w.spaceBefore || newLine) ? Word::SpaceBefore : 0;
        word.size = quint8(std::clamp(std::lround(w.size * 4), 0L, 255L));
        if (std::none_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); }))
            word.flags |= Word::Symbol;
        QRectF box = w.box;
        if (hyphenEnds) {
            // "com-" at a line end and "parison" where the text goes on are one word, "PERMIT-"
            // and "TED" too. The next word in reading order may be a footer or a footnote, so
            // the two are joined in the document's flow.
            box = box.united(raw[i + 1].box);
            word.flags |= Word::HyphenEnd;
        }
        word.text = ids[i].text;
        word.key = ids[i].key;
        word.x0 = float(box.left());
        word.y0 = float(box.top());
        word.x1 = float(box.right());
        word.y1 = float(box.bottom());
        page.words.push_back(word);
        if (hyphenEnds)
            i += 1;
    }

    // Edge lines: the top- and bottom-most rows of the page, wherever they stand. A row is the
    // lines at one height: a header's title and its page number far apart are two lines.
    std::vector<Line> lines = linesOf(page);
    std::vector<size_t> byTop(lines.size());
    for (size_t k = 0; k < lines.size(); ++k)
        byTop[k] = k;
    auto centre = [&](size_t k) { return (lines[k].top + lines[k].bottom) / 2; };
    std::stable_sort(byTop.begin(), byTop.end(), [&](size_t a, size_t b) { return centre(a) < centre(b); });
    std::vector<std::vector<size_t>> rows;
    for (size_t k : byTop) {
        if (rows.empty() || centre(k) - centre(rows.back().front()) > kSameRow)
            rows.emplace_back();
        rows.back().push_back(k);
    }
    // Headers and footers stand apart from the body: further from the next row than rows of
    // text are from each other. The body's pitch: a low quantile of the rows' distances (a short
    // page has big gaps), at most what its type size sets (a list spaces its items wider).
    const double body = medianSize(page, 0, int(page.words.size()), false);
    std::vector<float> pitches;
    for (size_t r = 1; r < rows.size(); ++r)
        pitches.push_back(centre(rows[r].front()) - centre(rows[r - 1].front()));
    float pitch = 0;
    if (!pitches.empty()) {
        std::nth_element(pitches.begin(), pitches.begin() + long(pitches.size() / 4), pitches.end());
        pitch = std::min(pitches[pitches.size() / 4], float(kLeading * body));
    }
    auto apart = [&](size_t r, size_t neighbour) {
        return neighbour >= rows.size() ||
               std::abs(centre(rows[neighbour].front()) - centre(rows[r].front())) >= kApart * pitch;
    };
    // ... and in the page's outer part: a page of a few lines is all body.
    const double height = size.height() > 0 ? size.height() : 1;
    auto outer = [&](size_t r, bool top) {
        const double y = centre(rows[r].front()) / height;
        return top ? y < kEdgeZone : y > 1 - kEdgeZone;
    };
    std::vector<std::pair<size_t, bool>> picked;  // row, at the top
    for (size_t r = 0; r < std::min(kEdgeLines, rows.size()); ++r)
        if (outer(r, true) && apart(r, r + 1))
            picked.emplace_back(r, true);
    for (size_t r = rows.size() - std::min(kEdgeLines, rows.size()); r < rows.size(); ++r)
        if (outer(r, false) && (r == 0 || apart(r, r - 1)))
            picked.emplace_back(r, false);
    auto textOf = [&](const Line &l) {
        QString lineText;
        for (int w = l.firstWord; w < l.endWord; ++w) {
            if (w > l.firstWord && (page.words[size_t(w)].flags & Word::SpaceBefore))
                lineText += u' ';
            lineText += vocabulary.text(page.words[size_t(w)].text);
        }
        return lineText;
    };
    // A footnote at the page's foot is no footer, even when its mark counts along like a page
    // number: it is set small and opens with its mark.
    auto footnote = [&](const Line &l) {
        return !page.words.empty() && isMarkerText(vocabulary.text(page.words[size_t(l.firstWord)].text)) &&
               l.endWord - l.firstWord > 1 && medianSize(page, l.firstWord, l.endWord, false) <= kNoteSize * body;
    };
    for (const auto &[r, top] : picked) {
        // A page number alone stands in the outermost row, with nothing beside it.
        const bool outermost = r == 0 || r + 1 == rows.size();
        for (size_t k : rows[r]) {
            const Line &l = lines[k];
            if (!top && footnote(l))
                continue;
            const QString lineText = textOf(l);
            const bool number = outermost && rows[r].size() == 1 && isPageNumberLine(lineText);
            EdgeLine edge{number ? kPageNumberSignature : signatureOf(lineText), centre(k), l.firstWord, l.endWord,
                          number, top, int(r), std::any_of(lineText.begin(), lineText.end(), [](QChar c) { return c.isLetter(); }),
                          -1, -1};
            // A page number is set in the body's size or smaller; a heading's number is larger.
            auto numberOf = [&](int w) {
                bool ok = false;
                const int n = vocabulary.text(page.words[size_t(w)].text).toInt(&ok);
                return ok && n >= 0 && sizeOf(page.words[size_t(w)]) <= kHeadingSize * body ? n : -1;
            };
            edge.leading = numberOf(l.firstWord);
            edge.trailing = numberOf(l.endWord - 1);
            page.edgeLines.push_back(edge);
        }
    }
    return page;
}

void markRunningLines(PageText &page, int index, const std::vector<const PageText *> &neighbours,
                      const std::vector<int> &offsets, RunningSignatures &known) {
    const double tolerance = std::max(1.0, page.size.height()) * kSameHeight;
    std::vector<int> runningRows;
    for (const EdgeLine &line : page.edgeLines) {
        bool running = line.pageNumber;
        // The same text at the same height on a nearby page, or a page number that counts along
        // with the pages at the same edge ("7 Chapter Two" and "9 Chapter Three") on two of them:
        // on one, section numbers heading consecutive pages would count along too.
        int counting = 0;
        for (size_t n = 0; n < neighbours.size() && !running; ++n) {
            const PageText *other = neighbours[n];
            if (!other)
                continue;
            const int distance = offsets[n];
            for (const EdgeLine &o : other->edgeLines) {
                if (line.lettered && o.signature == line.signature && std::abs(o.y - line.y) <= tolerance)
                    running = true;
                else if (o.top == line.top && ((line.leading >= 0 && o.leading == line.leading + distance) ||
                                               (line.trailing >= 0 && o.trailing == line.trailing + distance))) {
                    ++counting;
                    break;
                }
            }
        }
        running = running || counting >= 2;
        if (running)
            runningRows.push_back(line.row);
    }
    // A row runs as a whole: a section's title that heads one page only runs beside its number.
    for (const EdgeLine &line : page.edgeLines) {
        if (std::find(runningRows.begin(), runningRows.end(), line.row) == runningRows.end())
            continue;
        markLine(page, line);
        const auto [it, added] = known.try_emplace(line.signature, index);
        if (!added)
            it->second = std::min(it->second, index);
    }
}

void finishPage(PageText &page, const RunningSignatures &known, int upTo, const Vocabulary &vocabulary) {
    for (const EdgeLine &line : page.edgeLines)
        if (const auto it = known.find(line.signature); it != known.end() && it->second <= upTo && line.lettered)
            markLine(page, line);
    computeFlow(page, vocabulary);
}

void clearFindings(PageText &page) {
    for (Word &w : page.words)
        w.flags &= Word::kReadFlags;
    std::vector<int>().swap(page.flow);
    page.bodyHash = 0;
    page.layoutHash = 0;
    page.bodyWords = 0;
}

}  // namespace kelvora::diff
