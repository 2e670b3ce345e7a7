#include "pdf/engine/mupdfcontext.h"
#include "pdf/engine/pdfdocument.h"
#include "pdf/engine/pdfdocumentimpl.h"

#include <vector>

// Structured text of pages: characters, hit-testing and selections. Same fz_try rules as in
// pdfdocument.cpp.

namespace kelvora::pdf {
namespace {

using Kind = PdfError::Kind;

// Pages whose text is kept; selecting usually stays on one or two pages.
constexpr size_t kMaxCachedTexts = 8;
// More line pieces than any real selection on one page produces.
constexpr int kMaxSelectionQuads = 4096;

bool buildText(fz_context *ctx, pdf_document *doc, int index, fz_stext_page **result) {
    fz_page *page = nullptr;
    fz_stext_page *text = nullptr;
    bool failed = false;
    fz_var(page);
    fz_var(text);
    fz_try(ctx) {
        page = fz_load_page(ctx, &doc->super, index);
        text = fz_new_stext_page_from_page(ctx, page, nullptr);
    }
    fz_always(ctx) { fz_drop_page(ctx, page); }
    fz_catch(ctx) { failed = true; }
    *result = text;
    return !failed;
}

// The selection's text (UTF-8, owned by the caller, free with fz_free) and quads.
bool copySelection(fz_context *ctx, fz_stext_page *text, fz_point a, fz_point b, char **utf8, fz_quad *quads,
                   int *quadCount) {
    char *copied = nullptr;
    bool failed = false;
    fz_var(copied);
    fz_try(ctx) {
        copied = fz_copy_selection(ctx, text, a, b, 0);
        *quadCount = fz_highlight_selection(ctx, text, a, b, quads, kMaxSelectionQuads);
    }
    fz_catch(ctx) {
        fz_free(ctx, copied);
        copied = nullptr;
        failed = true;
    }
    *utf8 = copied;
    return !failed;
}

bool snapToWord(fz_context *ctx, fz_stext_page *text, fz_point *a, fz_point *b) {
    bool failed = false;
    fz_try(ctx) { fz_snap_selection(ctx, text, a, b, FZ_SELECT_WORDS); }
    fz_catch(ctx) { failed = true; }
    return !failed;
}

template <typename F>
void forEachCharacter(fz_stext_page *text, F &&visit) {
    for (fz_stext_block *block = text->first_block; block; block = block->next) {
        if (block->type != FZ_STEXT_BLOCK_TEXT)
            continue;
        for (fz_stext_line *line = block->u.t.first_line; line; line = line->next)
            for (fz_stext_char *ch = line->first_char; ch; ch = ch->next)
                visit(ch);
    }
}

bool isSpace(int code) { return code == ' ' || code == '\t' || code == 0xA0 || code == '\n' || code == '\r'; }

}  // namespace

fz_stext_page *PdfDocument::Impl::textPage(fz_context *ctx, int index) {
    if (!texts[size_t(index)]) {
        fz_stext_page *text = nullptr;
        if (!buildText(ctx, doc, index, &text))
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
    fz_context *ctx = engine::threadContext();
    std::lock_guard lock(d->mutex);
    QList<PageCharacter> characters;
    forEachCharacter(d->textPage(ctx, index), [&](fz_stext_char *ch) {
        characters.append(PageCharacter{char32_t(ch->c), d->fromFz(index, ch->quad)});
    });
    return characters;
}

int PdfDocument::characterAt(int index, QPointF point) const {
    d->checkIndex(index);
    fz_context *ctx = engine::threadContext();
    const fz_point p = d->toFz(index, point);
    std::lock_guard lock(d->mutex);
    int i = 0;
    int found = -1;
    forEachCharacter(d->textPage(ctx, index), [&](fz_stext_char *ch) {
        if (found < 0 && fz_is_point_inside_quad(p, ch->quad))
            found = i;
        ++i;
    });
    return found;
}

namespace {

TextSelection collect(fz_context *ctx, const PdfDocument::Impl &impl, int index, fz_stext_page *text, fz_point a,
                      fz_point b, std::vector<fz_quad> &quads) {
    char *utf8 = nullptr;
    int count = 0;
    if (!copySelection(ctx, text, a, b, &utf8, quads.data(), &count))
        throw engine::caughtError(ctx, Kind::Other);
    TextSelection selection;
    selection.text = QString::fromUtf8(utf8);
    fz_free(ctx, utf8);
    // MuPDF reports a selection between two points on the same character spot as that
    // character's neighbourhood; without text there is nothing to mark either.
    if (selection.text.trimmed().isEmpty())
        return {};
    for (int i = 0; i < count; ++i)
        selection.quads.append(impl.fromFz(index, quads[size_t(i)]));
    return selection;
}

}  // namespace

TextSelection PdfDocument::selectText(int index, QPointF from, QPointF to) const {
    d->checkIndex(index);
    fz_context *ctx = engine::threadContext();
    std::vector<fz_quad> quads(kMaxSelectionQuads);
    const fz_point a = d->toFz(index, from);
    const fz_point b = d->toFz(index, to);
    std::lock_guard lock(d->mutex);
    return collect(ctx, *d, index, d->textPage(ctx, index), a, b, quads);
}

TextSelection PdfDocument::wordAt(int index, QPointF point) const {
    d->checkIndex(index);
    const int hit = characterAt(index, point);
    if (hit < 0)
        return {};
    fz_context *ctx = engine::threadContext();
    std::vector<fz_quad> quads(kMaxSelectionQuads);
    fz_point a = d->toFz(index, point);
    fz_point b = a;
    std::lock_guard lock(d->mutex);
    fz_stext_page *text = d->textPage(ctx, index);
    int i = 0;
    bool onSpace = false;
    forEachCharacter(text, [&](fz_stext_char *ch) {
        if (i++ == hit)
            onSpace = isSpace(ch->c);
    });
    if (onSpace)
        return {};
    if (!snapToWord(ctx, text, &a, &b))
        throw engine::caughtError(ctx, Kind::Other);
    return collect(ctx, *d, index, text, a, b, quads);
}

}  // namespace kelvora::pdf
