#include "diff/pagetext.h"

#include <algorithm>

namespace kelvora::diff {
namespace {

// Top and bottom bands where running headers, footers and page numbers stand.
constexpr double kBand = 0.1;
// Two band lines are "at the same height" within this share of the page height.
constexpr double kSameHeight = 0.015;

quint64 mix(quint64 h, quint64 value) {
    h ^= value + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h * 0xff51afd7ed558ccdull;
}

bool isHyphen(const QString &text) { return text == QLatin1String("-"); }

bool startsLowerCase(const QString &text) { return !text.isEmpty() && text.front().isLower(); }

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

}  // namespace

PageText readPage(const QList<pdf::PageWord> &raw, QSizeF size, Vocabulary &vocabulary) {
    PageText page;
    page.size = size;
    page.words.reserve(size_t(raw.size()));
    QList<QString> texts;
    texts.reserve(raw.size());
    for (const pdf::PageWord &w : raw)
        texts.append(normalizeWord(w.text));

    for (qsizetype i = 0; i < raw.size(); ++i) {
        const pdf::PageWord &w = raw[i];
        QString text = texts[i];
        const bool newLine = i == 0 || raw[i - 1].line != w.line;
        // "com-" at a line end and "parison" starting the next line are one word.
        const bool joins = i + 2 < raw.size() && !raw[i + 1].spaceBefore && isHyphen(texts[i + 1]) &&
                           raw[i + 1].line == w.line && raw[i + 2].line != w.line &&
                           startsLowerCase(texts[i + 2]) && !isHyphen(text);
        Word word;
        word.line = quint16(std::min(w.line, 0xFFFF));
        word.flags = (w.spaceBefore || newLine) ? Word::SpaceBefore : 0;
        QRectF box = w.box;
        if (joins) {
            text += texts[i + 2];
            box = box.united(raw[i + 1].box);
            word.flags |= Word::Joined;
            page.secondHalves.push_back(
                {int(page.words.size()), raw[i + 2].box, quint16(std::min(raw[i + 2].line, 0xFFFF))});
        }
        const Vocabulary::Ids ids = vocabulary.intern(text);
        word.text = ids.text;
        word.key = ids.key;
        word.x0 = float(box.left());
        word.y0 = float(box.top());
        word.x1 = float(box.right());
        word.y1 = float(box.bottom());
        page.words.push_back(word);
        if (joins)
            i += 2;
    }

    // Band lines: whole lines lying in the top or bottom band.
    const double h = size.height() > 0 ? size.height() : 1;
    for (size_t i = 0; i < page.words.size();) {
        size_t end = i + 1;
        while (end < page.words.size() && page.words[end].line == page.words[i].line &&
               !(page.words[end - 1].flags & Word::Joined))
            ++end;
        float top = page.words[i].y0, bottom = page.words[i].y1;
        QString lineText;
        for (size_t k = i; k < end; ++k) {
            top = std::min(top, page.words[k].y0);
            bottom = std::max(bottom, page.words[k].y1);
            if (k > i && (page.words[k].flags & Word::SpaceBefore))
                lineText += u' ';
            lineText += vocabulary.text(page.words[k].key);
        }
        if (bottom <= h * kBand || top >= h * (1 - kBand))
            page.bandLines.push_back(BandLine{signatureOf(lineText), (top + bottom) / 2, int(i), int(end)});
        i = end;
    }
    return page;
}

namespace {

void computeHashes(PageText &page) {
    quint64 body = 0x84222325cbf29ce4ull, full = body, layout = body;
    page.bodyWords = 0;
    for (const Word &w : page.words) {
        full = mix(full, w.key);
        if (!(w.flags & Word::Running)) {
            body = mix(body, w.key);
            layout = mix(mix(mix(layout, w.key), quint64(qint64(std::lround(w.x0)))), quint64(qint64(std::lround(w.y0))));
            ++page.bodyWords;
        }
    }
    page.bodyHash = body;
    page.fullHash = full;
    page.layoutHash = layout;
}

bool markLine(PageText &page, const BandLine &line) {
    bool changed = false;
    for (int k = line.firstWord; k < line.endWord; ++k) {
        Word &w = page.words[size_t(k)];
        changed = changed || !(w.flags & Word::Running);
        w.flags |= Word::Running;
    }
    return changed;
}

}  // namespace

void markRunningLines(PageText &page, const std::vector<const PageText *> &neighbours, int documentPages,
                      RunningSignatures &known) {
    // A line is running when it recurs on enough nearby pages; in a two-page document one
    // other page is enough, a lone page has none.
    const int needed = std::max(2, std::min(3, documentPages));
    const double tolerance = std::max(1.0, page.size.height()) * kSameHeight;
    for (const BandLine &line : page.bandLines) {
        int seen = 1;
        for (const PageText *other : neighbours) {
            if (!other)
                continue;
            const bool recurs = std::any_of(other->bandLines.begin(), other->bandLines.end(), [&](const BandLine &o) {
                return o.signature == line.signature && std::abs(o.y - line.y) <= tolerance;
            });
            seen += recurs ? 1 : 0;
        }
        if (seen >= needed) {
            markLine(page, line);
            known.insert(line.signature);
        }
    }
    applyRunningLines(page, known);
    computeHashes(page);
}

bool applyRunningLines(PageText &page, const RunningSignatures &known) {
    bool changed = false;
    for (const BandLine &line : page.bandLines)
        if (known.count(line.signature) && markLine(page, line))
            changed = true;
    if (changed)
        computeHashes(page);
    return changed;
}

}  // namespace kelvora::diff
