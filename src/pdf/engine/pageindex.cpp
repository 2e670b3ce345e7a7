#include "pdf/engine/pageindex.h"

namespace kelvora::pdf::engine {

void PageIndex::clear(fz_context *ctx) {
    for (pdf_obj *page : m_pages)
        pdf_drop_obj(ctx, page);
    for (const Level &level : m_stack)
        pdf_drop_obj(ctx, level.node);
    m_pages.clear();
    m_stack.clear();
    m_visited.clear();
    m_started = false;
    m_plain = true;
}

void PageIndex::giveUp(fz_context *ctx) {
    clear(ctx);
    m_started = true;
    m_plain = false;
}

pdf_obj *PageIndex::page(fz_context *ctx, pdf_document *doc, int index) {
    // A repair rebuilds the cross-reference table, and may rebuild the tree: walk it again.
    if (m_started && m_repaired != (pdf_was_repaired(ctx, doc) != 0))
        clear(ctx);
    if (!m_started)
        start(ctx, doc);
    if (m_plain && index >= 0 && size_t(index) >= m_pages.size())
        walkTo(ctx, index);
    if (m_plain && index >= 0 && size_t(index) < m_pages.size())
        return pdf_resolve_indirect_chain(ctx, m_pages[size_t(index)]);
    return pdf_lookup_page_obj(ctx, doc, index);
}

void PageIndex::start(fz_context *ctx, pdf_document *doc) {
    m_started = true;
    m_repaired = pdf_was_repaired(ctx, doc) != 0;
    bool failed = false;
    fz_try(ctx) {
        m_expected = pdf_count_pages(ctx, doc);
        enter(ctx, pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages"));
    }
    fz_catch(ctx) { failed = true; }
    if (failed)
        giveUp(ctx);
}

void PageIndex::walkTo(fz_context *ctx, int index) {
    bool failed = false;
    fz_try(ctx) {
        while (m_plain && size_t(index) >= m_pages.size() && !m_stack.empty())
            step(ctx);
    }
    fz_catch(ctx) { failed = true; }
    if (failed || (m_stack.empty() && m_pages.size() != size_t(m_expected)))
        m_plain = false;
    if (!m_plain)
        giveUp(ctx);
}

void PageIndex::enter(fz_context *ctx, pdf_obj *node) {
    pdf_obj *kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
    const bool fresh = !pdf_is_indirect(ctx, node) || m_visited.insert(pdf_to_num(ctx, node)).second;
    if (!fresh || !pdf_name_eq(ctx, pdf_dict_get(ctx, node, PDF_NAME(Type)), PDF_NAME(Pages)) || !pdf_is_array(ctx, kids)) {
        m_plain = false;
        return;
    }
    m_stack.push_back(Level{pdf_keep_obj(ctx, node), 0, pdf_dict_get_int(ctx, node, PDF_NAME(Count)), m_pages.size()});
}

void PageIndex::step(fz_context *ctx) {
    Level &level = m_stack.back();
    pdf_obj *kids = pdf_dict_get(ctx, level.node, PDF_NAME(Kids));
    if (level.next >= pdf_array_len(ctx, kids)) {
        m_plain = m_pages.size() - level.first == size_t(level.count);
        pdf_drop_obj(ctx, level.node);
        m_stack.pop_back();
        return;
    }
    pdf_obj *kid = pdf_array_get(ctx, kids, level.next++);
    if (pdf_name_eq(ctx, pdf_dict_get(ctx, kid, PDF_NAME(Type)), PDF_NAME(Page))) {
        m_pages.push_back(pdf_keep_obj(ctx, kid));
        // More pages than the document counts: not the tree MuPDF reads.
        m_plain = m_pages.size() <= size_t(m_expected);
    } else {
        enter(ctx, kid);  // may move the stack: `level` is not used after this
    }
}

}  // namespace kelvora::pdf::engine
