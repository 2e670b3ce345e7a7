#include "pdf/engine/mupdfcontext.h"
#include "pdf/engine/pdfdocument.h"
#include "pdf/engine/pdfdocumentimpl.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Structured text of pages: characters, hit-testing and selections. Same fz_try rules as in
// pdfdocument.cpp; selection itself works on plain copies of the characters.

namespace kelvora::pdf {
namespace {

using Kind = PdfError::Kind;

// Pages whose text is kept; selecting usually stays on one or two pages.
constexpr size_t kMaxCachedTexts = 8;

}  // namespace

bool engine::buildText(fz_context *ctx, PdfDocument::Impl &impl, int index, fz_stext_page **result) {
    fz_page *page = nullptr;
    fz_stext_page *text = nullptr;
    fz_device *device = nullptr;
    pdf_processor *processor = nullptr;
    bool failed = false;
    fz_var(page);
    fz_var(text);
    fz_var(device);
    fz_var(processor);
    fz_try(ctx) {
        pdf_obj *object = impl.pageObject(ctx, index);
        if (pdf_is_dict(ctx, object)) {
            // The page's contents run straight from its object, as loading the page would run
            // them, without loading what text does not need (links, annotations) and without
            // looking the page up in the tree once more.
            fz_rect box;
            fz_matrix ctm;
            pdf_page_obj_transform(ctx, object, &box, &ctm);
            text = fz_new_stext_page(ctx, fz_transform_rect(box, ctm));
            device = fz_new_stext_device(ctx, text, nullptr);
            processor = pdf_new_run_processor(ctx, device, ctm, "View", nullptr, nullptr, nullptr);
            pdf_process_contents(ctx, processor, impl.doc, pdf_dict_get_inheritable(ctx, object, PDF_NAME(Resources)),
                                 pdf_dict_get(ctx, object, PDF_NAME(Contents)), nullptr);
            pdf_close_processor(ctx, processor);
            fz_close_device(ctx, device);
        } else {
            // A page that is no dictionary: MuPDF's own rules for what it holds.
            page = fz_load_page(ctx, &impl.doc->super, index);
            text = fz_new_stext_page_from_page(ctx, page, nullptr);
        }
    }
    fz_always(ctx) {
        pdf_drop_processor(ctx, processor);
        fz_drop_device(ctx, device);
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx) {
        fz_drop_stext_page(ctx, text);
        text = nullptr;
        failed = true;
    }
    *result = text;
    return !failed;
}

namespace {

bool isSpace(int code) { return code == ' ' || code == '\t' || code == 0xA0 || code == '\n' || code == '\r'; }

}  // namespace

fz_stext_page *PdfDocument::Impl::textPage(fz_context *ctx, int index) {
    if (!texts[size_t(index)]) {
        fz_stext_page *text = nullptr;
        if (!engine::buildText(ctx, *this, index, &text))
            throw engine::caughtError(ctx, Kind::Other);
        texts[size_t(index)] = text;
        ++textCount;
        while (textCount > kMaxCachedTexts) {
            size_t oldest = texts.size();
            for (size_t i = 0; i < texts.size(); ++i)
                if (texts[i] && int(i) != index && (oldest == texts.size() || textUse[i] < textUse[oldest]))
                    oldest = i;
            fz_drop_stext_page(ctx, texts[oldest]);
            texts[oldest] = nullptr;
            --textCount;
        }
    }
    textUse[size_t(index)] = ++useClock;
    return texts[size_t(index)];
}

QList<PageCharacter> PdfDocument::pageCharacters(int index) const {
    d->checkIndex(index);
    fz_context *ctx = d->context();
    std::lock_guard lock(d->mutex);
    QList<PageCharacter> characters;
    engine::forEachCharacter(d->textPage(ctx, index), [&](const fz_stext_char &ch, int) {
        characters.append(PageCharacter{char32_t(ch.c), d->fromFz(index, ch.quad)});
    });
    return characters;
}

int PdfDocument::characterAt(int index, QPointF point) const {
    d->checkIndex(index);
    fz_context *ctx = d->context();
    const fz_point p = d->toFz(index, point);
    std::lock_guard lock(d->mutex);
    int i = 0;
    int found = -1;
    engine::forEachCharacter(d->textPage(ctx, index), [&](const fz_stext_char &ch, int) {
        if (found < 0 && fz_is_point_inside_quad(p, ch.quad))
            found = i;
        ++i;
    });
    return found;
}

namespace {

// A page's characters as selection works on them; `line` numbers the text lines in reading order.
struct Glyph {
    int code;
    int line;
    fz_quad quad;
};

std::vector<Glyph> glyphsOf(fz_stext_page *text) {
    std::vector<Glyph> glyphs;
    engine::forEachCharacter(text, [&](const fz_stext_char &ch, int line) { glyphs.push_back(Glyph{ch.c, line, ch.quad}); });
    return glyphs;
}

float distanceToQuad(fz_point p, const fz_quad &q) {
    if (fz_is_point_inside_quad(p, q))
        return 0;
    const fz_rect r = fz_rect_from_quad(q);
    const float dx = std::max({r.x0 - p.x, 0.0f, p.x - r.x1});
    const float dy = std::max({r.y0 - p.y, 0.0f, p.y - r.y1});
    return std::sqrt(dx * dx + dy * dy);
}

// The caret position (0 … glyph count) nearest to a point: before or after the nearest
// character, by which half of it along its own writing direction the point lies in. MuPDF's
// own selection gets this wrong for text running upwards, so it is done here for every
// direction alike.
size_t caretAt(const std::vector<Glyph> &glyphs, fz_point p) {
    size_t nearest = 0;
    float best = -1;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const float d = distanceToQuad(p, glyphs[i].quad);
        if (best < 0 || d < best) {
            best = d;
            nearest = i;
        }
    }
    const fz_quad &q = glyphs[nearest].quad;
    const fz_point mid{(q.ul.x + q.ur.x + q.ll.x + q.lr.x) / 4, (q.ul.y + q.ur.y + q.ll.y + q.lr.y) / 4};
    const fz_point dir{(q.ur.x + q.lr.x - q.ul.x - q.ll.x) / 2, (q.ur.y + q.lr.y - q.ul.y - q.ll.y) / 2};
    const float along = (p.x - mid.x) * dir.x + (p.y - mid.y) * dir.y;
    return along < 0 ? nearest : nearest + 1;
}

// Characters [from, to) as text (a line break between lines) and one quad per line piece.
TextSelection selectionOf(const PdfDocument::Impl &impl, int index, const std::vector<Glyph> &glyphs, size_t from,
                          size_t to) {
    TextSelection selection;
    for (size_t i = from; i < to; ++i) {
        const Glyph &g = glyphs[i];
        const bool startsLine = i == from || glyphs[i - 1].line != g.line;
        if (startsLine && i != from)
            selection.text += QLatin1Char('\n');
        selection.text += QString::fromUcs4(reinterpret_cast<const char32_t *>(&g.code), 1);
        if (startsLine) {
            selection.quads.append(impl.fromFz(index, g.quad));
        } else {
            // Extend the line's quad to this character's end.
            QPolygonF &quad = selection.quads.last();
            quad[1] = impl.fromFz(index, g.quad.ur);
            quad[2] = impl.fromFz(index, g.quad.lr);
        }
    }
    if (selection.text.trimmed().isEmpty())
        return {};
    return selection;
}

}  // namespace

TextSelection PdfDocument::selectText(int index, QPointF from, QPointF to) const {
    d->checkIndex(index);
    fz_context *ctx = d->context();
    const fz_point a = d->toFz(index, from);
    const fz_point b = d->toFz(index, to);
    std::lock_guard lock(d->mutex);
    const std::vector<Glyph> glyphs = glyphsOf(d->textPage(ctx, index));
    if (glyphs.empty())
        return {};
    const size_t ca = caretAt(glyphs, a), cb = caretAt(glyphs, b);
    return selectionOf(*d, index, glyphs, std::min(ca, cb), std::max(ca, cb));
}

TextSelection PdfDocument::selectTextToEdge(int index, QPointF point, bool toEnd) const {
    d->checkIndex(index);
    fz_context *ctx = d->context();
    const fz_point p = d->toFz(index, point);
    std::lock_guard lock(d->mutex);
    const std::vector<Glyph> glyphs = glyphsOf(d->textPage(ctx, index));
    if (glyphs.empty())
        return {};
    const size_t caret = caretAt(glyphs, p);
    return toEnd ? selectionOf(*d, index, glyphs, caret, glyphs.size()) : selectionOf(*d, index, glyphs, 0, caret);
}

TextSelection PdfDocument::pageText(int index) const {
    d->checkIndex(index);
    fz_context *ctx = d->context();
    std::lock_guard lock(d->mutex);
    const std::vector<Glyph> glyphs = glyphsOf(d->textPage(ctx, index));
    return selectionOf(*d, index, glyphs, 0, glyphs.size());
}

TextSelection PdfDocument::wordAt(int index, QPointF point) const {
    d->checkIndex(index);
    fz_context *ctx = d->context();
    const fz_point p = d->toFz(index, point);
    std::lock_guard lock(d->mutex);
    const std::vector<Glyph> glyphs = glyphsOf(d->textPage(ctx, index));
    size_t hit = glyphs.size();
    for (size_t i = 0; i < glyphs.size() && hit == glyphs.size(); ++i)
        if (fz_is_point_inside_quad(p, glyphs[i].quad))
            hit = i;
    if (hit == glyphs.size() || isSpace(glyphs[hit].code))
        return {};
    // A word runs to the nearest space or line end on either side.
    size_t from = hit, to = hit + 1;
    while (from > 0 && glyphs[from - 1].line == glyphs[hit].line && !isSpace(glyphs[from - 1].code))
        --from;
    while (to < glyphs.size() && glyphs[to].line == glyphs[hit].line && !isSpace(glyphs[to].code))
        ++to;
    return selectionOf(*d, index, glyphs, from, to);
}

}  // namespace kelvora::pdf
