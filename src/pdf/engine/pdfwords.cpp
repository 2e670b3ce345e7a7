#include "pdf/engine/mupdfcontext.h"
#include "pdf/engine/pdfdocument.h"
#include "pdf/engine/pdfdocumentimpl.h"

#include <algorithm>
#include <chrono>
#include <thread>

// Words of a page for comparing documents. Same fz_try rules as in pdfdocument.cpp: the only
// MuPDF call that can throw is buildText; walking the structured text cannot.

namespace kelvora::pdf {
namespace {

bool isSpace(int code) {
    return code == ' ' || code == '\t' || code == '\n' || code == '\r' || code == 0xA0 || code == 0x2002 ||
           code == 0x2003 || code == 0x2009 || code == 0x200B || code == 0x3000;
}

bool isPunctuation(int code) {
    if (code > 0xFFFF)
        return false;
    const QChar c(static_cast<char16_t>(code));
    return c.isPunct() || c.category() == QChar::Symbol_Math || c.category() == QChar::Symbol_Other;
}

struct Glyph {
    int code;
    QRectF box;
    float size;
};

// Glyphs whose sizes differ by more than this factor belong to different words: a footnote mark
// set small right after a word ("word¹") is a word of its own.
constexpr float kSizeJump = 1.25f;

class WordCutter {
public:
    WordCutter(const PdfDocument::Impl &impl, int index) : m_impl(impl), m_index(index) {}

    // Room for the page's characters, so the block's text grows once.
    void reserve(int characters) {
        m_block.text.reserve(characters);
        m_block.words.reserve(size_t(characters / 4));
    }

    void add(int code, const fz_quad &quad, float size, int line) {
        if (line != m_line) {
            flush();
            m_line = line;
            m_spaceBefore = false;
        }
        if (isSpace(code)) {
            flush();
            m_spaceBefore = true;
            return;
        }
        if (!m_glyphs.empty() && size > 0 && m_glyphs.back().size > 0 &&
            (size > m_glyphs.back().size * kSizeJump || size * kSizeJump < m_glyphs.back().size))
            flush();
        m_glyphs.push_back(Glyph{code, bounds(quad), size});
    }

    PageWordBlock take() {
        flush();
        return std::move(m_block);
    }

private:
    // The glyph's box in page points: the quad's corners mapped as Impl::fromFz does, without
    // making a polygon for every glyph.
    QRectF bounds(const fz_quad &quad) const {
        const QPointF corners[4] = {m_impl.fromFz(m_index, quad.ul), m_impl.fromFz(m_index, quad.ur),
                                    m_impl.fromFz(m_index, quad.ll), m_impl.fromFz(m_index, quad.lr)};
        double x0 = corners[0].x(), x1 = x0, y0 = corners[0].y(), y1 = y0;
        for (const QPointF &c : corners) {
            x0 = std::min(x0, c.x()), x1 = std::max(x1, c.x());
            y0 = std::min(y0, c.y()), y1 = std::max(y1, c.y());
        }
        return QRectF(QPointF(x0, y0), QPointF(x1, y1));
    }

    // Cuts the glyphs since the last space into words: leading and trailing punctuation one
    // character each, the rest (with inner punctuation such as "3.14" or "don't") one word.
    void flush() {
        if (m_glyphs.empty())
            return;
        size_t from = 0, to = m_glyphs.size();
        bool allPunctuation = true;
        for (const Glyph &g : m_glyphs)
            allPunctuation = allPunctuation && isPunctuation(g.code);
        if (allPunctuation) {
            cut(0, to);
        } else {
            while (isPunctuation(m_glyphs[from].code))
                cut(from, from + 1), ++from;
            size_t end = to;
            while (isPunctuation(m_glyphs[end - 1].code))
                --end;
            cut(from, end);
            for (size_t i = end; i < to; ++i)
                cut(i, i + 1);
        }
        m_glyphs.clear();
    }

    void cut(size_t from, size_t to) {
        PageWordBlock::Word word;
        word.line = m_line;
        word.spaceBefore = m_spaceBefore;
        word.start = int(m_block.text.size());
        m_spaceBefore = false;
        m_chars.clear();
        for (size_t i = from; i < to; ++i) {
            const int raw = m_glyphs[i].code;
            // What QString::fromUcs4 makes of it, without a string for every character.
            const char32_t code = raw < 0 || raw > 0x10FFFF || (raw >= 0xD800 && raw <= 0xDFFF) ? 0xFFFD : char32_t(raw);
            if (QChar::requiresSurrogates(code)) {
                m_chars.push_back(QChar(QChar::highSurrogate(code)));
                m_chars.push_back(QChar(QChar::lowSurrogate(code)));
            } else {
                m_chars.push_back(QChar(char16_t(code)));
            }
            word.box = word.box.isNull() ? m_glyphs[i].box : word.box.united(m_glyphs[i].box);
            word.size = std::max(word.size, m_glyphs[i].size);
        }
        m_block.text.append(m_chars.data(), qsizetype(m_chars.size()));
        word.length = int(m_chars.size());
        m_block.words.push_back(word);
    }

    const PdfDocument::Impl &m_impl;
    const int m_index;
    int m_line = -1;
    bool m_spaceBefore = false;
    std::vector<Glyph> m_glyphs;
    std::vector<QChar> m_chars;  // the word being cut
    PageWordBlock m_block;
};

quint64 mixBytes(quint64 h, const unsigned char *data, size_t size) {
    for (size_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 0x100000001b3ull;
    return h;
}

// Adds the stored (still compressed) bytes of a stream to the hash; nothing for other objects.
bool hashRawStream(fz_context *ctx, pdf_obj *obj, quint64 *hash) {
    fz_buffer *buffer = nullptr;
    bool failed = false;
    fz_var(buffer);
    fz_try(ctx) {
        if (pdf_is_stream(ctx, obj)) {
            buffer = pdf_load_raw_stream(ctx, obj);
            unsigned char *data = nullptr;
            const size_t size = fz_buffer_storage(ctx, buffer, &data);
            *hash = mixBytes(*hash ^ size, data, size);
        }
    }
    fz_always(ctx) { fz_drop_buffer(ctx, buffer); }
    fz_catch(ctx) { failed = true; }
    return !failed;
}

// The page's content streams and the streams of its XObjects (images, forms), as stored.
bool hashDrawing(fz_context *ctx, PdfDocument::Impl &impl, int index, quint64 *hash) {
    bool failed = false;
    fz_try(ctx) {
        pdf_obj *page = impl.pageObject(ctx, index);
        pdf_obj *contents = pdf_dict_get(ctx, page, PDF_NAME(Contents));
        const int parts = pdf_is_array(ctx, contents) ? pdf_array_len(ctx, contents) : 1;
        for (int i = 0; i < parts; ++i)
            if (!hashRawStream(ctx, pdf_is_array(ctx, contents) ? pdf_array_get(ctx, contents, i) : contents, hash))
                fz_throw(ctx, FZ_ERROR_GENERIC, "cannot read the page's contents");
        pdf_obj *resources = pdf_dict_get_inheritable(ctx, page, PDF_NAME(Resources));
        pdf_obj *xobjects = pdf_dict_get(ctx, resources, PDF_NAME(XObject));
        for (int i = 0, n = pdf_dict_len(ctx, xobjects); i < n; ++i)
            if (!hashRawStream(ctx, pdf_dict_get_val(ctx, xobjects, i), hash))
                fz_throw(ctx, FZ_ERROR_GENERIC, "cannot read an image of the page");
    }
    fz_catch(ctx) { failed = true; }
    return !failed;
}

}  // namespace

quint64 PdfDocument::pageDrawingHash(int index) const {
    d->checkIndex(index);
    fz_context *ctx = d->context();
    while (d->rendersWaiting.load() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::lock_guard lock(d->mutex);
    quint64 hash = 0xcbf29ce484222325ull;
    if (!hashDrawing(ctx, *d, index, &hash))
        throw engine::caughtError(ctx, PdfError::Kind::Other);
    return hash;
}

QList<PageWord> PageWordBlock::toList() const {
    QList<PageWord> list;
    list.reserve(qsizetype(words.size()));
    for (const Word &w : words)
        list.append(PageWord{textOf(w).toString(), w.box, w.line, w.spaceBefore, w.size});
    return list;
}

PageWordBlock PageWordBlock::of(const QList<PageWord> &list) {
    PageWordBlock block;
    block.words.reserve(size_t(list.size()));
    for (const PageWord &w : list) {
        block.words.push_back(Word{w.box, int(block.text.size()), int(w.text.size()), w.line, w.spaceBefore, w.size});
        block.text += w.text;
    }
    return block;
}

QList<PageWord> PdfDocument::pageWords(int index) const { return pageWordBlock(index).toList(); }

PageWordBlock PdfDocument::pageWordBlock(int index) const {
    d->checkIndex(index);
    fz_context *ctx = d->context();
    while (d->rendersWaiting.load() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::lock_guard lock(d->mutex);
    // A page already cached for selection is used as it is; any other is built and dropped at
    // once, so reading a whole document never holds more than one page's structured text.
    fz_stext_page *text = d->texts[size_t(index)];
    const bool cached = text != nullptr;
    if (!cached && !engine::buildText(ctx, *d, index, &text))
        throw engine::caughtError(ctx, PdfError::Kind::Other);
    WordCutter cutter(*d, index);
    int characters = 0;
    engine::forEachCharacter(text, [&](const fz_stext_char &, int) { ++characters; });
    cutter.reserve(characters);
    engine::forEachCharacter(text, [&](const fz_stext_char &ch, int line) { cutter.add(ch.c, ch.quad, ch.size, line); });
    if (!cached)
        fz_drop_stext_page(ctx, text);
    return cutter.take();
}

}  // namespace kelvora::pdf
