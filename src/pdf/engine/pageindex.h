#pragma once

#include <mupdf/pdf.h>

#include <unordered_set>
#include <vector>

namespace kelvora::pdf::engine {

// Each page's object, found by walking the page tree once, as far as pages are asked for. MuPDF
// looks a page up from the tree's root every time; in a flat tree (one Kids array of thousands
// of pages, as page tools write it) that scans the array up to the page, and reading every page
// costs time quadratic in the pages. The walk goes on only as far as the pages asked for, so a
// long document opens as fast as before. Used only under the document's lock.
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
    void start(fz_context *ctx, pdf_document *doc);
    // Walks on until page `index` is found or the walk ends; any trouble ends the index.
    void walkTo(fz_context *ctx, int index);
    // Takes the next step of the walk: one kid, or the end of a node.
    void step(fz_context *ctx);
    void enter(fz_context *ctx, pdf_obj *node);
    void giveUp(fz_context *ctx);

    struct Level {
        pdf_obj *node;  // kept
        int next;  // the kid to look at next
        int count;  // the node's Count
        size_t first;  // pages found before the node
    };
    bool m_started = false;
    // Only a plain tree is indexed: every node a /Pages with Kids and a Count that adds up, every
    // leaf a /Page. Anything else leaves the lookups to MuPDF, whose rules for odd trees then
    // stay in force.
    bool m_plain = true;
    bool m_repaired = false;  // whether the document had been repaired when the walk began
    int m_expected = 0;  // the document's page count
    std::vector<pdf_obj *> m_pages;  // kept
    std::vector<Level> m_stack;
    std::unordered_set<int> m_visited;  // object numbers of the nodes entered: a cycle is no plain tree
};

}  // namespace kelvora::pdf::engine
