#pragma once

// Engine-internal: the state behind PdfDocument, shared by the files that implement it
// (pdfdocument.cpp: opening, rendering, saving; pdftext.cpp: structured text;
// pdfannotations.cpp: annotations).
#include "pdf/engine/mupdfcontext.h"
#include "pdf/engine/pageindex.h"
#include "pdf/engine/pdfdocument.h"

#include <mupdf/pdf.h>

#include <QRectF>
#include <QTransform>

#include <atomic>
#include <mutex>
#include <vector>

namespace kelvora::pdf {

struct PdfDocument::Impl {
    // First, so that it goes last: everything below is dropped with its contexts.
    std::shared_ptr<engine::ContextFamily> family = engine::ContextFamily::create();
    // The calling thread's MuPDF context for this document.
    fz_context *context() const { return family->threadContext(); }

    QByteArray bytes;  // MuPDF reads the document lazily from these bytes
    QByteArray password;  // of a protected document: a reopened save must be unlocked again
    pdf_document *doc = nullptr;
    engine::PageIndex pageIndex;  // cleared whenever `doc` goes
    QList<QSizeF> sizes;
    std::vector<QRectF> bounds;  // page bounds in MuPDF's page space (rotation applied)
    // Page points per MuPDF unit: 1, except on pages too large to lay out, which are shrunk.
    std::vector<double> scales;
    // Page points (displayed, from the top-left corner) to the unrotated PDF user space, y up,
    // relative to the lower-left corner of the page box.
    std::vector<QTransform> toUserSpace;
    // Whose entries in the three tables above are read (pdfpagesizes.cpp); an entry is written
    // under `mutex` before its flag is set, and read without the lock after the flag was seen.
    std::unique_ptr<std::atomic<bool>[]> known;
    std::atomic<int> unknownCount{0};
    std::atomic<bool> repaired{false};

    std::mutex mutex;  // serialises every use of `doc` and of the caches below
    std::atomic<int> rendersWaiting{0};  // renders waiting for `mutex` to build a display list
    std::vector<fz_display_list *> lists;
    std::vector<quint64> lastUse;
    quint64 useClock = 0;
    size_t listCount = 0;

    // Structured text of the pages used recently; text does not change when annotations do,
    // but it is dropped with the display list anyway so both always describe the same page.
    std::vector<fz_stext_page *> texts;
    std::vector<quint64> textUse;
    size_t textCount = 0;

    ~Impl();

    // Page `index`'s object (borrowed). Call with `mutex` held, inside fz_try.
    pdf_obj *pageObject(fz_context *ctx, int index) { return pageIndex.page(ctx, doc, index); }

    void evictDisplayLists(fz_context *ctx);
    // A new reference to the page's display list, built under the document lock on first use.
    fz_display_list *keepDisplayList(fz_context *ctx, int index);
    // The page's structured text, built on first use. Call with `mutex` held; the pointer stays
    // valid until the lock is released.
    fz_stext_page *textPage(fz_context *ctx, int index);
    // Drops the page's cached display list and text. Call with `mutex` held.
    void dropPageCaches(fz_context *ctx, int index);

    // Page points (from the displayed top-left corner) to MuPDF's page space and back.
    fz_point toFz(int index, QPointF point) const {
        const QPointF origin = bounds[size_t(index)].topLeft();
        const double scale = scales[size_t(index)];
        return fz_point{float(point.x() / scale + origin.x()), float(point.y() / scale + origin.y())};
    }
    QPointF fromFz(int index, fz_point point) const {
        return (QPointF(point.x, point.y) - bounds[size_t(index)].topLeft()) * scales[size_t(index)];
    }
    QPolygonF fromFz(int index, const fz_quad &quad) const {
        return QPolygonF({fromFz(index, quad.ul), fromFz(index, quad.ur), fromFz(index, quad.lr), fromFz(index, quad.ll)});
    }
    fz_quad toFz(int index, const QPolygonF &quad) const {
        // Accepts the corner order fromFz produces: upper-left, upper-right, lower-right, lower-left.
        return fz_quad{toFz(index, quad.value(0)), toFz(index, quad.value(1)), toFz(index, quad.value(3)),
                       toFz(index, quad.value(2))};
    }

    // Throws for an index out of range; reads the page's geometry when it is not read yet, so
    // call it without `mutex` held.
    void checkIndex(int index);
    // Reads page `index`'s geometry into the tables unless it is read; false for a page whose
    // size cannot be read (it gets the fallback size). Call with `mutex` held.
    bool readGeometry(fz_context *ctx, int index);
    // The same, taking `mutex` only when the page is not read yet.
    void ensureGeometry(int index);
    void ensureAllGeometry();
    // Makes an incrementally saved output the document's new original. Call with `mutex` held.
    void continueFrom(fz_context *ctx, const QByteArray &saved);
};

namespace engine {
PdfError caughtError(fz_context *ctx, PdfError::Kind kind);
// Drops a page that may never have loaded. A pdf_page begins with its fz_page, so the cast
// needs no member access (which a null page would not allow).
inline void dropPage(fz_context *ctx, pdf_page *page) { fz_drop_page(ctx, reinterpret_cast<fz_page *>(page)); }
// Builds the structured text of a page; false (with MuPDF's error caught) on failure. Call
// with the document's `mutex` held.
bool buildText(fz_context *ctx, PdfDocument::Impl &impl, int index, fz_stext_page **result);
// Calls visit(character, line) for each character of the text's blocks, lines numbered over the
// page.
template <typename F>
void forEachCharacter(const fz_stext_page *text, F &&visit) {
    int line = 0;
    for (const fz_stext_block *block = text->first_block; block; block = block->next) {
        if (block->type != FZ_STEXT_BLOCK_TEXT)
            continue;
        for (const fz_stext_line *l = block->u.t.first_line; l; l = l->next, ++line)
            for (const fz_stext_char *ch = l->first_char; ch; ch = ch->next)
                visit(*ch, line);
    }
}
}  // namespace engine

}  // namespace kelvora::pdf
