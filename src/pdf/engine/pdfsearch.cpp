#include "pdf/engine/mupdfcontext.h"
#include "pdf/engine/pdfdocument.h"
#include "pdf/engine/pdfdocumentimpl.h"

#include <chrono>
#include <thread>
#include <vector>

// Finding text on a page. Same fz_try rules as in pdfdocument.cpp: the only MuPDF call that can
// throw is buildText; walking the structured text cannot.

namespace kelvora::pdf {
namespace {

bool isSpace(char32_t code) {
    return code == ' ' || code == '\t' || code == '\n' || code == '\r' || code == 0xA0 || code == 0x2002 ||
           code == 0x2003 || code == 0x2009 || code == 0x200B || code == 0x3000;
}

bool isHyphen(char32_t code) { return code == '-' || code == 0xAD || code == 0x2010 || code == 0x2011; }

// Case-insensitive comparison of single characters; characters outside the BMP compare as they are.
char32_t folded(char32_t code) {
    if (code > 0xFFFF)
        return code;
    return QChar(static_cast<char16_t>(code)).toCaseFolded().unicode();
}

// The page's text as search reads it: runs of white space and line breaks are one space, and a
// hyphen that ends a line is optional, so "hyphen-" + "ation" is found as "hyphenation" as well
// as "hyphen-ation".
struct Haystack {
    struct Char {
        char32_t code;       // case-folded; ' ' for any white space
        int line;            // text line in reading order; -1 for a space standing for a line break
        bool optional;       // a hyphen at the end of a line
        fz_quad quad;
    };
    std::vector<Char> chars;

    void add(char32_t code, int line, const fz_quad &quad) {
        if (isSpace(code)) {
            if (!chars.empty() && chars.back().code != ' ')
                chars.push_back(Char{' ', line, false, quad});
            return;
        }
        chars.push_back(Char{folded(code), line, false, quad});
    }
    void endLine() {
        while (!chars.empty() && chars.back().code == ' ')
            chars.pop_back();
        if (chars.empty())
            return;
        if (isHyphen(chars.back().code)) {
            chars.back().optional = true;  // the next line continues the word
            return;
        }
        chars.push_back(Char{' ', -1, false, fz_quad{}});
    }
};

std::u32string normalisedQuery(const QString &query) {
    std::u32string result;
    for (char32_t code : query.toUcs4()) {
        if (isSpace(code)) {
            if (!result.empty() && result.back() != ' ')
                result.push_back(' ');
        } else {
            result.push_back(folded(code));
        }
    }
    while (!result.empty() && result.back() == ' ')
        result.pop_back();
    return result;
}

// The end (one past the last character) of a match of `query` starting at `start`, or 0.
size_t matchAt(const Haystack &text, size_t start, const std::u32string &query) {
    size_t k = start;
    for (size_t j = 0; j < query.size();) {
        if (k >= text.chars.size())
            return 0;
        const Haystack::Char &c = text.chars[k];
        if (c.code == query[j]) {
            ++j, ++k;
        } else if (c.optional) {
            ++k;  // a line-end hyphen the query does not have
        } else {
            return 0;
        }
    }
    return k;
}

}  // namespace

QList<TextMatch> PdfDocument::findText(int index, const QString &query) const {
    d->checkIndex(index);
    const std::u32string needle = normalisedQuery(query);
    if (needle.empty())
        return {};
    fz_context *ctx = d->context();
    // Searching reads page after page in the background: renders waiting for the page go first.
    while (d->rendersWaiting.load() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::lock_guard lock(d->mutex);
    // A page cached for selection is used as it is; any other is built and dropped at once.
    fz_stext_page *text = d->texts[size_t(index)];
    const bool cached = text != nullptr;
    if (!cached && !engine::buildText(ctx, *d, index, &text))
        throw engine::caughtError(ctx, PdfError::Kind::Other);
    Haystack haystack;
    int line = 0;
    for (fz_stext_block *block = text->first_block; block; block = block->next) {
        if (block->type != FZ_STEXT_BLOCK_TEXT)
            continue;
        for (fz_stext_line *l = block->u.t.first_line; l; l = l->next, ++line) {
            for (fz_stext_char *ch = l->first_char; ch; ch = ch->next)
                haystack.add(char32_t(ch->c), line, ch->quad);
            haystack.endLine();
        }
    }
    if (!cached)
        fz_drop_stext_page(ctx, text);

    QList<TextMatch> matches;
    for (size_t start = 0; start < haystack.chars.size();) {
        const size_t end = haystack.chars[start].code == needle.front() ? matchAt(haystack, start, needle) : 0;
        if (end == 0) {
            ++start;
            continue;
        }
        // One quad per line piece, from the first character's left to the last one's right.
        TextMatch match;
        int quadLine = -2;
        for (size_t k = start; k < end; ++k) {
            const Haystack::Char &c = haystack.chars[k];
            if (c.line < 0)
                continue;  // a line break has no place on the page
            if (c.line != quadLine) {
                match.quads.append(d->fromFz(index, c.quad));
                quadLine = c.line;
            } else {
                QPolygonF &quad = match.quads.last();
                quad[1] = d->fromFz(index, c.quad.ur);
                quad[2] = d->fromFz(index, c.quad.lr);
            }
        }
        matches.append(std::move(match));
        start = end;  // matches do not overlap
    }
    return matches;
}

}  // namespace kelvora::pdf
