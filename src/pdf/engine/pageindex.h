#pragma once

#include <mupdf/pdf.h>

#include <vector>

namespace kelvora::pdf::engine {

// Each page's object, found by one walk of the page tree. MuPDF looks a page up from the tree's
// root every time; in a flat tree (one Kids array of thousands of pages, as page tools write it)
// that scans half the array per page, and reading every page costs time quadratic in the pages.
// Used only under the document's lock; the walk runs on the first lookup.
class PageIndex {
public:
    PageIndex() = default;
    PageIndex(const PageIndex &) = delete;
    PageIndex &operator=(const PageIndex &) = delete;

    // The page's object (borrowed, as pdf_lookup_page_obj returns it). Throws as MuPDF does for
    // a page it cannot find; call inside fz_try.
    pdf_obj *page(fz_context *ctx, pdf_document *doc, int index);
    // Forgets the walk and lets go of the objects: call before `doc` is dropped or replaced.
    void clear(fz_context *ctx);

private:
    void build(fz_context *ctx, pdf_document *doc);

    bool m_built = false;
    bool m_repaired = false;  // whether the document had been repaired when the walk ran
    std::vector<pdf_obj *> m_pages;  // kept references; empty when MuPDF's own lookup is used
};

}  // namespace kelvora::pdf::engine
