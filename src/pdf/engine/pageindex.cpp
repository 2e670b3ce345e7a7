/*
 * Finds page objects by a walk of the page tree that stops at the page asked for and later resumes
 * from its stack of open nodes. page() starts the walk, carries it on, fills in a node passed over
 * earlier if the page lies there, and otherwise asks MuPDF. Trouble is reported through m_plain;
 * giving up drops all that was found and leaves lookups to MuPDF until clear() or a repair. The
 * objects are kept references, so clear() must run while the context lives.
 */
#include "pdf/engine/pageindex.h"

#include <algorithm>

namespace kelvora::pdf::engine {

void PageIndex::clear(fz_context *ctx) {
    for (pdf_obj *page : m_pages)
        pdf_drop_obj(ctx, page);
    for (const Level &level : m_walk.stack)
        pdf_drop_obj(ctx, level.node);
    for (const Skipped &skipped : m_skipped)
        pdf_drop_obj(ctx, skipped.node);
    m_pages.clear();
    m_walk = Walk{};
    m_skipped.clear();
    m_visited.clear();
    m_started = false;
    m_plain = true;
}

void PageIndex::giveUp(fz_context *ctx) {
    clear(ctx);
    // Started but not plain: page() neither walks again nor looks at m_pages, and goes straight to
    // pdf_lookup_page_obj.
    m_started = true;
    m_plain = false;
}

pdf_obj *PageIndex::page(fz_context *ctx, pdf_document *doc, int index) {
    // A repair rebuilds the cross-reference table, and may rebuild the tree: walk it again.
    if (m_started && m_repaired != (pdf_was_repaired(ctx, doc) != 0))
        clear(ctx);
    if (!m_started)
        start(ctx, doc);
    // Each stage may give up and empty m_pages, so the tests look at m_plain and the size afresh.
    // A negative index, or one past the last page, falls through to MuPDF, which throws.
    if (m_plain && index >= 0 && size_t(index) >= m_pages.size())
        walkTo(ctx, index);
    if (m_plain && index >= 0 && size_t(index) < m_pages.size() && !m_pages[size_t(index)])
        walkSkipped(ctx, size_t(index));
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
        m_walk.end = size_t(std::max(m_expected, 0));
        enter(ctx, m_walk, pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages"));
    }
    fz_catch(ctx) { failed = true; }
    if (failed)
        giveUp(ctx);
}

void PageIndex::walkTo(fz_context *ctx, int index) {
    bool failed = false;
    fz_try(ctx) {
        while (m_plain && size_t(index) >= m_pages.size() && !m_walk.stack.empty())
            step(ctx, m_walk, size_t(index));
    }
    fz_catch(ctx) { failed = true; }
    // A walk that has run out must have found as many pages as the document counts; otherwise its
    // positions cannot be relied on.
    if (failed || (m_walk.stack.empty() && m_pages.size() != size_t(m_expected)))
        m_plain = false;
    if (!m_plain)
        giveUp(ctx);
}

void PageIndex::walkSkipped(fz_context *ctx, size_t index) {
    const auto holder = std::find_if(m_skipped.begin(), m_skipped.end(), [index](const Skipped &s) {
        return index >= s.first && index < s.first + size_t(s.count);
    });
    if (holder == m_skipped.end()) {
        giveUp(ctx);
        return;
    }
    const Skipped skipped = *holder;
    // The copy now owns the node: with the entry gone, clear() does not drop it a second time.
    m_skipped.erase(holder);
    Walk walk;
    walk.at = skipped.first;
    walk.end = skipped.first + size_t(skipped.count);
    bool failed = false;
    fz_try(ctx) {
        enter(ctx, walk, skipped.node);
        // Target 0 turns skipping off in step(), so the pages under the node all get their
        // objects.
        while (m_plain && !walk.stack.empty())
            step(ctx, walk, 0);
    }
    fz_catch(ctx) { failed = true; }
    for (const Level &level : walk.stack)
        pdf_drop_obj(ctx, level.node);
    pdf_drop_obj(ctx, skipped.node);
    // The node holds as many pages as it counts, each found where the count put it.
    if (failed || walk.at != walk.end)
        m_plain = false;
    if (!m_plain)
        giveUp(ctx);
}

void PageIndex::enter(fz_context *ctx, Walk &walk, pdf_obj *node) {
    pdf_obj *kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
    const bool fresh = !pdf_is_indirect(ctx, node) || m_visited.insert(pdf_to_num(ctx, node)).second;
    if (!fresh || !pdf_name_eq(ctx, pdf_dict_get(ctx, node, PDF_NAME(Type)), PDF_NAME(Pages)) || !pdf_is_array(ctx, kids)) {
        m_plain = false;
        return;
    }
    walk.stack.push_back(Level{pdf_keep_obj(ctx, node), 0, pdf_dict_get_int(ctx, node, PDF_NAME(Count)), walk.at});
}

void PageIndex::step(fz_context *ctx, Walk &walk, size_t target) {
    Level &level = walk.stack.back();
    pdf_obj *kids = pdf_dict_get(ctx, level.node, PDF_NAME(Kids));
    if (level.next >= pdf_array_len(ctx, kids)) {
        // A node entered at page 30 with a Count of 12 must end at 42.
        m_plain = walk.at - level.first == size_t(level.count);
        pdf_drop_obj(ctx, level.node);
        walk.stack.pop_back();
        return;
    }
    pdf_obj *kid = pdf_array_get(ctx, kids, level.next++);
    pdf_obj *type = pdf_dict_get(ctx, kid, PDF_NAME(Type));
    if (pdf_name_eq(ctx, type, PDF_NAME(Page))) {
        // More pages than the document, or the skipped node, counts: not the tree MuPDF reads.
        m_plain = walk.at < walk.end && (walk.at >= m_pages.size() || !m_pages[walk.at]);
        if (!m_plain)
            return;
        // The main walk appends; a walk of a skipped node fills the null slots that were reserved
        // for it.
        if (walk.at == m_pages.size())
            m_pages.push_back(pdf_keep_obj(ctx, kid));
        else
            m_pages[walk.at] = pdf_keep_obj(ctx, kid);
        ++walk.at;
        return;
    }
    const int count = pdf_name_eq(ctx, type, PDF_NAME(Pages)) ? pdf_dict_get_int(ctx, kid, PDF_NAME(Count)) : 0;
    // With target 250 and 100 pages found, a node of 150 pages (100 to 249) is skipped, but one of
    // 151 holds page 250 and is entered. The min keeps the unsigned difference from wrapping when
    // the walk is past the target.
    if (count > 0 && walk.at == m_pages.size() && size_t(count) <= target - std::min(target, walk.at)) {
        m_skipped.push_back(Skipped{pdf_keep_obj(ctx, kid), walk.at, count});
        m_pages.resize(walk.at + size_t(count), nullptr);
        walk.at += size_t(count);
        return;
    }
    enter(ctx, walk, kid);  // may move the stack: `level` is not used after this
}

}  // namespace kelvora::pdf::engine
