#pragma once

#include <mupdf/pdf.h>

#include <unordered_set>
#include <vector>

namespace kelvora::pdf::engine {

// Each page's object, found by walking the page tree once, as far as pages are asked for. MuPDF
// looks a page up from the tree's root every time; in a flat tree (one Kids array of thousands
// of pages, as page tools write it) that scans the array up to the page, and reading every page
// costs time quadratic in the pages. The walk goes on only as far as the pages asked for, so a
// long document opens as fast as before; a node whose pages all lie before the page asked for
// is counted, as MuPDF counts it, and walked only when one of its pages is asked for (a jump
// far into a long document then loads only the nodes on the way). Used only under the
// document's lock.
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
    struct Level {
        pdf_obj *node;  // kept
        int next;  // the kid to look at next
        int count;  // the node's Count
        size_t first;  // pages found before the node
    };
    // A walk of the tree, or of a node skipped before: the nodes entered and where the next page
    // found goes.
    struct Walk {
        std::vector<Level> stack;
        size_t at = 0;
        size_t end = 0;  // where the pages it may find end
    };
    struct Skipped {
        pdf_obj *node;  // kept
        size_t first;
        int count;
    };

    void start(fz_context *ctx, pdf_document *doc);
    // Walks on until page `index` is found or the walk ends; any trouble ends the index.
    void walkTo(fz_context *ctx, int index);
    // Walks the skipped node that holds page `index`.
    void walkSkipped(fz_context *ctx, size_t index);
    // Takes the next step of a walk: one kid, or the end of a node. A node whose pages all lie
    // before `target` is skipped.
    void step(fz_context *ctx, Walk &walk, size_t target);
    void enter(fz_context *ctx, Walk &walk, pdf_obj *node);
    void giveUp(fz_context *ctx);

    bool m_started = false;
    // Only a plain tree is indexed: every node a /Pages with Kids and a Count that adds up, every
    // leaf a /Page. Anything else leaves the lookups to MuPDF, whose rules for odd trees then
    // stay in force.
    bool m_plain = true;
    bool m_repaired = false;  // whether the document had been repaired when the walk began
    int m_expected = 0;  // the document's page count
    std::vector<pdf_obj *> m_pages;  // kept; null for the pages of skipped nodes
    Walk m_walk;
    std::vector<Skipped> m_skipped;
    std::unordered_set<int> m_visited;  // object numbers of the nodes entered: a cycle is no plain tree
};

}  // namespace kelvora::pdf::engine
