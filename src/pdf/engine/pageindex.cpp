#include "pdf/engine/pageindex.h"

namespace kelvora::pdf::engine {

void PageIndex::clear(fz_context *ctx) {
    for (pdf_obj *page : m_pages)
        pdf_drop_obj(ctx, page);
    m_pages.clear();
    m_built = false;
}

pdf_obj *PageIndex::page(fz_context *ctx, pdf_document *doc, int index) {
    // A repair rebuilds the cross-reference table, and may rebuild the tree: walk it again.
    if (m_built && m_repaired != (pdf_was_repaired(ctx, doc) != 0))
        clear(ctx);
    if (!m_built)
        build(ctx, doc);
    if (index >= 0 && size_t(index) < m_pages.size())
        return pdf_resolve_indirect_chain(ctx, m_pages[size_t(index)]);
    return pdf_lookup_page_obj(ctx, doc, index);
}

void PageIndex::build(fz_context *ctx, pdf_document *doc) {
    m_built = true;
    std::vector<pdf_obj *> pages;
    std::vector<pdf_obj *> marked;
    bool plain = true;
    // Only a plain tree is indexed: every node a /Pages with Kids and a Count that adds up, every
    // leaf a /Page. Anything else (and any error) leaves the lookups to MuPDF, whose rules for
    // odd trees then stay in force.
    struct Level {
        pdf_obj *kids;
        int next;
        int count;  // the node's Count
        size_t first;  // pages found before the node
    };
    std::vector<Level> stack;
    fz_var(plain);
    fz_try(ctx) {
        const int expected = pdf_count_pages(ctx, doc);
        pdf_obj *root = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages");
        auto enter = [&](pdf_obj *node) {
            pdf_obj *kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
            if (!pdf_name_eq(ctx, pdf_dict_get(ctx, node, PDF_NAME(Type)), PDF_NAME(Pages)) || !pdf_is_array(ctx, kids) ||
                pdf_mark_obj(ctx, node)) {
                plain = false;
                return;
            }
            marked.push_back(node);
            stack.push_back(Level{kids, 0, pdf_dict_get_int(ctx, node, PDF_NAME(Count)), pages.size()});
        };
        enter(root);
        while (plain && !stack.empty()) {
            Level &level = stack.back();
            if (level.next == pdf_array_len(ctx, level.kids)) {
                plain = pages.size() - level.first == size_t(level.count);
                stack.pop_back();
                continue;
            }
            pdf_obj *kid = pdf_array_get(ctx, level.kids, level.next++);
            pdf_obj *type = pdf_dict_get(ctx, kid, PDF_NAME(Type));
            if (pdf_name_eq(ctx, type, PDF_NAME(Page)))
                pages.push_back(kid);
            else
                enter(kid);
            // A Count claiming more pages than the file could hold ends the walk early.
            plain = plain && pages.size() <= size_t(expected);
        }
        plain = plain && pages.size() == size_t(expected);
    }
    fz_always(ctx) {
        for (pdf_obj *node : marked)
            pdf_unmark_obj(ctx, node);
    }
    fz_catch(ctx) { plain = false; }
    if (plain) {
        m_pages.reserve(pages.size());
        for (pdf_obj *page : pages)
            m_pages.push_back(pdf_keep_obj(ctx, page));
    }
    m_repaired = pdf_was_repaired(ctx, doc) != 0;
}

}  // namespace kelvora::pdf::engine
