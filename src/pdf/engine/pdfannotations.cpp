/*
 * Lists a page's annotations, adds markup and notes, and recolours or deletes an annotation by its
 * id. The free functions keep MuPDF's calls inside fz_try and hand back flags; the PdfDocument
 * methods check the index, take the document's mutex, load the page where they need it and turn a
 * false flag into an error or an empty result. Listing and adding share readPage, so a new
 * annotation is returned as it reads back from the page. A successful change drops the page's
 * caches before the mutex is released. Ids come from object numbers or positions and must be
 * computed alike when listing and when searching.
 */
#include "pdf/engine/mupdfcontext.h"
#include "pdf/engine/pdfdocument.h"
#include "pdf/engine/pdfdocumentimpl.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// Listing, adding, recolouring and deleting annotations. Same fz_try rules as in
// pdfdocument.cpp. Positions cross this file's boundary in page points; MuPDF's annotation
// calls take and give page space and apply the page's rotation themselves.

namespace kelvora::pdf {
namespace {

using Kind = PdfError::Kind;

// More quads than any markup annotation in practice carries.
constexpr int kMaxQuads = 4096;

// Plain data that readAnnotation can fill inside fz_try, where a jump would skip destructors. The
// quads travel separately, in a buffer the caller reuses from one annotation to the next.
struct RawAnnotation {
    int number = 0;
    int type = 0;
    fz_rect rect{};
    int colorComponents = 0;
    float color[4] = {};
    int quadCount = 0;
    const char *contents = nullptr;  // owned by the annotation; valid while it is loaded
};

// On failure the result is left untouched, so a caller's null page stays null, and the context
// still holds the message for the error thrown later.
bool loadPdfPage(fz_context *ctx, pdf_document *doc, int index, pdf_page **result) {
    bool failed = false;
    fz_try(ctx) { *result = pdf_load_page(ctx, doc, index); }
    fz_catch(ctx) { failed = true; }
    return !failed;
}

// A page tree may list an object the file does not hold; MuPDF then loads an empty page and
// crashes when an annotation is added to it. Called inside fz_try.
void requirePageObject(fz_context *ctx, pdf_page *page) {
    // Throwing here takes the callers' usual failure path; it must come before pdf_create_annot.
    if (!pdf_is_dict(ctx, page->obj))
        fz_throw(ctx, FZ_ERROR_GENERIC, "the page's object is missing");
}

// A Note as plain data in the form MuPDF takes it, made before the fz_try block.
struct MupdfNote {
    // UTF-8 text, owned here so that the pointers createNote passes on stay valid throughout the
    // call.
    std::string contents, author, subject, icon, name;
    fz_rect rect;  // relative to the lower-left corner of the unrotated page box
    int64_t time = 0;
    float rgb[3] = {};
};

MupdfNote mupdfNote(const Note &note) {
    MupdfNote fields;
    fields.contents = note.contents.toStdString();
    fields.author = note.author.toStdString();
    fields.subject = note.subject.toStdString();
    fields.icon = note.iconName.toStdString();
    fields.name = note.name.toStdString();
    // The top of a QRectF is its smaller y, which is the lower edge when y points upwards: a
    // 24-point square at (100, 200) becomes 100, 200, 124, 224.
    fields.rect = {float(note.rect.left()), float(note.rect.top()), float(note.rect.right()), float(note.rect.bottom())};
    // A note without a valid date is stamped with the present time, and one without a valid colour
    // takes the default of a fresh Note.
    fields.time = note.modified.isValid() ? note.modified.toSecsSinceEpoch() : QDateTime::currentSecsSinceEpoch();
    const QColor rgb = note.color.isValid() ? note.color.toRgb() : Note().color;
    // MuPDF takes components from 0 to 1: 255 becomes 1 and 51 becomes 0.2.
    fields.rgb[0] = rgb.red() / 255.0f;
    fields.rgb[1] = rgb.green() / 255.0f;
    fields.rgb[2] = rgb.blue() / 255.0f;
    return fields;
}

// Adds the note to page `index`; `objectNumber` receives the new annotation's object number.
bool createNote(fz_context *ctx, pdf_document *doc, int index, const MupdfNote *fields, int *objectNumber) {
    pdf_page *page = nullptr;
    pdf_annot *annot = nullptr;
    bool failed = false;
    // Both pointers change inside the try block and are read after a possible jump; without fz_var
    // the cleanup could see old values.
    fz_var(page);
    fz_var(annot);
    fz_try(ctx) {
        page = pdf_load_page(ctx, doc, index);
        requirePageObject(ctx, page);
        fz_rect box;
        fz_matrix ctm;
        pdf_page_transform(ctx, page, &box, &ctm);
        const fz_rect rect = fields->rect;
        // Moves the note from the box's corner to PDF space: with a box starting at (10, 20), the
        // rectangle 100, 200, 124, 224 becomes 110, 220, 134, 244.
        const fz_rect pdfRect = {box.x0 + rect.x0, box.y0 + rect.y0, box.x0 + rect.x1, box.y0 + rect.y1};
        annot = pdf_create_annot(ctx, page, PDF_ANNOT_TEXT);
        pdf_obj *obj = pdf_annot_obj(ctx, annot);
        pdf_set_annot_contents(ctx, annot, fields->contents.c_str());
        pdf_set_annot_author(ctx, annot, fields->author.c_str());
        // The dictionary takes over the new string's reference, so nothing is left to drop here.
        pdf_dict_puts_drop(ctx, obj, "Subj", pdf_new_text_string(ctx, fields->subject.c_str()));
        pdf_set_annot_modification_date(ctx, annot, fields->time);
        pdf_set_annot_color(ctx, annot, 3, fields->rgb);
        pdf_set_annot_icon_name(ctx, annot, fields->icon.c_str());
        // An empty name leaves /NM out altogether.
        if (!fields->name.empty())
            pdf_dict_puts_drop(ctx, obj, "NM", pdf_new_text_string(ctx, fields->name.c_str()));
        pdf_update_annot(ctx, annot);
        // Building the appearance may change the rectangle; the note keeps the one it was given.
        pdf_dict_put_rect(ctx, obj, PDF_NAME(Rect), pdfRect);
        *objectNumber = pdf_to_num(ctx, obj);
    }
    fz_always(ctx) {
        // The annotation belongs to the page, so its reference goes first. Dropping both does not
        // remove the note: the document's own objects hold it.
        pdf_drop_annot(ctx, annot);
        engine::dropPage(ctx, page);
    }
    fz_catch(ctx) { failed = true; }
    return !failed;
}

// Reads the page dictionary's /Annots only, so that it also answers for pages not loaded.
bool findNamed(fz_context *ctx, PdfDocument::Impl &impl, int index, const char *name, bool *found) {
    bool failed = false;
    fz_try(ctx) {
        pdf_obj *annots = pdf_dict_get(ctx, impl.pageObject(ctx, index), PDF_NAME(Annots));
        *found = false;
        // A missing /Annots has length 0 and so ends with found still false. The loop stops at the
        // first match.
        const int count = pdf_array_len(ctx, annots);
        for (int i = 0; i < count && !*found; ++i) {
            // An NM entry that is not a string never matches; strings are compared whole and by
            // case, as UTF-8.
            pdf_obj *nm = pdf_dict_gets(ctx, pdf_array_get(ctx, annots, i), "NM");
            *found = pdf_is_string(ctx, nm) && strcmp(pdf_to_text_string(ctx, nm), name) == 0;
        }
    }
    fz_catch(ctx) { failed = true; }
    return !failed;
}

// Whether the page's dictionary lists an annotation this viewer shows: links and pop-ups are not
// listed. Reading the dictionary is cheap, loading the page is not; on long documents most pages
// have no annotations or only links, and opening reads every page's annotations.
bool pageListsAnnotations(fz_context *ctx, PdfDocument::Impl &impl, int index, bool *lists) {
    bool failed = false;
    fz_try(ctx) {
        pdf_obj *annots = pdf_dict_get(ctx, impl.pageObject(ctx, index), PDF_NAME(Annots));
        *lists = false;
        if (annots && !pdf_is_array(ctx, annots)) {
            *lists = true;  // malformed: let the page loader decide
        } else {
            // One entry of another kind is enough: Link, Popup, Highlight gives true at the third,
            // Link, Popup gives false. An entry without a Subtype counts as listed too, which
            // costs a page load but hides nothing.
            const int count = pdf_array_len(ctx, annots);
            for (int i = 0; i < count && !*lists; ++i) {
                pdf_obj *subtype = pdf_dict_get(ctx, pdf_array_get(ctx, annots, i), PDF_NAME(Subtype));
                *lists = !pdf_name_eq(ctx, subtype, PDF_NAME(Link)) && !pdf_name_eq(ctx, subtype, PDF_NAME(Popup));
            }
        }
    }
    fz_catch(ctx) { failed = true; }
    return !failed;
}

// The quads buffer must have room for kMaxQuads entries. After a failure raw may be half filled,
// so the caller must not use it.
bool readAnnotation(fz_context *ctx, pdf_annot *annot, RawAnnotation *raw, fz_quad *quads) {
    bool failed = false;
    fz_try(ctx) {
        raw->number = pdf_to_num(ctx, pdf_annot_obj(ctx, annot));
        raw->type = pdf_annot_type(ctx, annot);
        raw->rect = pdf_bound_annot(ctx, annot);
        pdf_annot_color(ctx, annot, &raw->colorComponents, raw->color);
        raw->contents = pdf_annot_contents(ctx, annot);
        raw->quadCount = 0;
        if (pdf_annot_has_quad_points(ctx, annot)) {
            // The loop and the stored count share one limit: of 5000 quads the first 4096 are read
            // and 4096 is reported, so readers stay within the buffer.
            const int count = pdf_annot_quad_point_count(ctx, annot);
            for (int i = 0; i < count && i < kMaxQuads; ++i)
                quads[i] = pdf_annot_quad_point(ctx, annot, i);
            raw->quadCount = count < kMaxQuads ? count : kMaxQuads;
        }
    }
    fz_catch(ctx) { failed = true; }
    return !failed;
}

// On success the caller receives a reference and must drop it; on failure the result is null. The
// contents must not be a null pointer, as its first character is read to tell whether there is any
// text.
bool createMarkup(fz_context *ctx, pdf_page *page, int type, const fz_quad *quads, int quadCount, const float *rgb,
                  float opacity, const char *contents, pdf_annot **result) {
    pdf_annot *annot = nullptr;
    bool failed = false;
    fz_var(annot);
    fz_try(ctx) {
        requirePageObject(ctx, page);
        annot = pdf_create_annot(ctx, page, static_cast<enum pdf_annot_type>(type));
        // Colour, opacity, quads and text are set before pdf_update_annot, which builds the
        // appearance from them.
        pdf_set_annot_color(ctx, annot, 3, rgb);
        // A new annotation is opaque by default, so full opacity needs no entry.
        if (opacity < 1)
            pdf_set_annot_opacity(ctx, annot, opacity);
        pdf_set_annot_quad_points(ctx, annot, quadCount, quads);
        if (*contents)
            pdf_set_annot_contents(ctx, annot, contents);
        pdf_update_annot(ctx, annot);  // writes the appearance stream other readers draw
    }
    fz_catch(ctx) {
        pdf_drop_annot(ctx, annot);
        annot = nullptr;
        failed = true;
    }
    *result = annot;
    return !failed;
}

bool recolour(fz_context *ctx, pdf_annot *annot, const float *rgb, float opacity) {
    bool failed = false;
    fz_try(ctx) {
        pdf_set_annot_color(ctx, annot, 3, rgb);
        // An old opacity below 1 has to be overwritten even when the new colour is opaque: going
        // from 0.4 to 1 writes 1, while going from 1 to 1 writes nothing.
        if (opacity < 1 || pdf_annot_opacity(ctx, annot) < 1)
            pdf_set_annot_opacity(ctx, annot, opacity);
        pdf_update_annot(ctx, annot);
    }
    fz_catch(ctx) { failed = true; }
    return !failed;
}

// The annotation must come from this very page's list, and its pointer must not be used after a
// successful call.
bool removeAnnotation(fz_context *ctx, pdf_page *page, pdf_annot *annot) {
    bool failed = false;
    fz_try(ctx) { pdf_delete_annot(ctx, page, annot); }
    fz_catch(ctx) { failed = true; }
    return !failed;
}

// The id of an annotation: its object number, or for the rare annotation written directly
// into /Annots, minus its position on the page.
int annotationId(fz_context *ctx, pdf_annot *annot, int position) {
    // An object written directly has number 0. The added 1 keeps the first position apart from 0:
    // position 0 gives -1, position 2 gives -3.
    const int number = pdf_to_num(ctx, pdf_annot_obj(ctx, annot));
    return number > 0 ? number : -(position + 1);
}

// The pointer is borrowed from the page and good only while the page stays loaded; null means that
// no annotation has the id.
pdf_annot *findAnnotation(fz_context *ctx, pdf_page *page, int id) {
    int position = 0;
    for (pdf_annot *annot = pdf_first_annot(ctx, page); annot; annot = pdf_next_annot(ctx, annot), ++position)
        if (annotationId(ctx, annot, position) == id)
            return annot;
    return nullptr;
}

// The number of components names the colour space: 1 is grey, 3 RGB, 4 CMYK. A single 0.5 gives
// the grey (0.5, 0.5, 0.5); no components give an invalid QColor, meaning no colour.
QColor toQColor(const RawAnnotation &raw) {
    const float *c = raw.color;
    switch (raw.colorComponents) {
    case 1: return QColor::fromRgbF(c[0], c[0], c[0]);
    case 3: return QColor::fromRgbF(c[0], c[1], c[2]);
    case 4: return QColor::fromCmykF(c[0], c[1], c[2], c[3]).toRgb();
    default: return {};
    }
}

int markupType(MarkupKind kind) {
    switch (kind) {
    case MarkupKind::Highlight: return PDF_ANNOT_HIGHLIGHT;
    case MarkupKind::Underline: return PDF_ANNOT_UNDERLINE;
    case MarkupKind::Strikethrough: return PDF_ANNOT_STRIKE_OUT;
    case MarkupKind::Squiggly: return PDF_ANNOT_SQUIGGLY;
    }
    // Reached only by a value outside the enumeration.
    return PDF_ANNOT_HIGHLIGHT;
}

// Releases a loaded page when the scope ends (outside any fz_try block).
struct PageHolder {
    // Declare it after the lock guard: locals are destroyed in reverse order, so the page is then
    // dropped while the mutex is still held, on early returns and exceptions too.
    fz_context *ctx;
    pdf_page *page = nullptr;
    ~PageHolder() { engine::dropPage(ctx, page); }
};

}  // namespace

namespace {

// The caller holds the document's mutex and keeps the page loaded during the call, since the texts
// and annotations read here are borrowed from it.
QList<PdfAnnotation> readPage(fz_context *ctx, const PdfDocument::Impl &impl, pdf_page *page, int index) {
    QList<PdfAnnotation> result;
    std::vector<fz_quad> quads(kMaxQuads);
    int position = 0;
    // The position advances past unreadable annotations as well, just as in findAnnotation;
    // otherwise the negative ids of the two would drift apart.
    for (pdf_annot *annot = pdf_first_annot(ctx, page); annot; annot = pdf_next_annot(ctx, annot), ++position) {
        RawAnnotation raw;
        if (!readAnnotation(ctx, annot, &raw, quads.data()))
            continue;  // one unreadable annotation does not hide the others
        PdfAnnotation a;
        // The same rule as annotationId, with the number already read.
        a.id = raw.number > 0 ? raw.number : -(position + 1);
        a.pageIndex = index;
        a.subtype = QString::fromLatin1(pdf_string_from_annot_type(ctx, static_cast<enum pdf_annot_type>(raw.type)));
        a.color = toQColor(raw);
        // MuPDF reports the bounds in its own page space, so both corners go through the page's
        // conversion, as the quads do below.
        a.rect = DisplayedRect(QRectF(impl.fromFz(index, fz_point{raw.rect.x0, raw.rect.y0}),
                                      impl.fromFz(index, fz_point{raw.rect.x1, raw.rect.y1})));
        for (int i = 0; i < raw.quadCount; ++i)
            a.quads.append(impl.fromFz(index, quads[size_t(i)]));
        // Copied now, because the text goes away with the annotation; without contents the string
        // stays empty.
        if (raw.contents)
            a.contents = QString::fromUtf8(raw.contents);
        result.append(a);
    }
    return result;
}

}  // namespace

QList<PdfAnnotation> PdfDocument::annotations(int index) const {
    d->checkIndex(index);
    fz_context *ctx = d->context();
    std::lock_guard lock(d->mutex);
    bool lists = true;  // when the page tree cannot tell, load the page and see
    // Only a dictionary that was read and lists nothing to show saves the page load. When reading
    // it fails, the first operand is false and the page is loaded after all.
    if (pageListsAnnotations(ctx, *d, index, &lists) && !lists)
        return {};
    PageHolder holder{ctx};
    if (!loadPdfPage(ctx, d->doc, index, &holder.page))
        return {};  // a broken page shows as empty and has no annotations to offer
    return readPage(ctx, *d, holder.page, index);
}

// Gives way to waiting renders by polling each millisecond. The count is looked at only before the
// mutex is taken, so a render that arrives later waits for this page to be read.
QList<PdfAnnotation> PdfDocument::annotationsInBackground(int index) const {
    while (d->rendersWaiting.load() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return annotations(index);
}

QList<PdfAnnotation> PdfDocument::allAnnotations() const {
    QList<PdfAnnotation> result;
    // The mutex is taken anew for each page, so other threads can get in between, and the list is
    // not one snapshot if they change annotations meanwhile.
    for (int i = 0; i < pageCount(); ++i)
        result.append(annotations(i));
    return result;
}

PdfAnnotation PdfDocument::addMarkup(int index, MarkupKind kind, const QList<QPolygonF> &quads, const QColor &color,
                                     const QString &contents) {
    d->checkIndex(index);
    if (quads.isEmpty())
        throw PdfError(Kind::Other, "markup needs at least one quad");
    std::vector<fz_quad> fzQuads;
    for (const QPolygonF &quad : quads)
        fzQuads.push_back(d->toFz(index, quad));
    // Converted to RGB first, so colours given in another model work too; the alpha becomes the
    // annotation's opacity, about 0.5 for an alpha of 128.
    const QColor rgb = color.toRgb();
    const float components[3] = {float(rgb.redF()), float(rgb.greenF()), float(rgb.blueF())};
    const std::string text = contents.toStdString();
    fz_context *ctx = d->context();
    std::lock_guard lock(d->mutex);
    PageHolder holder{ctx};
    if (!loadPdfPage(ctx, d->doc, index, &holder.page))
        throw engine::caughtError(ctx, Kind::Other);
    pdf_annot *annot = nullptr;
    if (!createMarkup(ctx, holder.page, markupType(kind), fzQuads.data(), int(fzQuads.size()), components,
                      float(rgb.alphaF()), text.c_str(), &annot))
        throw engine::caughtError(ctx, Kind::Other);
    // Taken before the reference is dropped; the number is what finds the annotation again below.
    const int number = pdf_to_num(ctx, pdf_annot_obj(ctx, annot));
    pdf_drop_annot(ctx, annot);
    // What was cached for the page no longer matches it, so this comes before anything is
    // returned.
    d->dropPageCaches(ctx, index);
    for (const PdfAnnotation &a : readPage(ctx, *d, holder.page, index))
        if (a.id == number)
            return a;
    throw PdfError(Kind::Other, "the new annotation cannot be read back");
}

PdfAnnotation PdfDocument::addNote(int index, const Note &note) {
    d->checkIndex(index);
    const MupdfNote fields = mupdfNote(note);
    fz_context *ctx = d->context();
    std::lock_guard lock(d->mutex);
    int number = 0;
    if (!createNote(ctx, d->doc, index, &fields, &number))
        throw engine::caughtError(ctx, Kind::Other);
    // createNote loaded and released a page of its own. The page is loaded again after the caches
    // are dropped, and the note is read back from that.
    d->dropPageCaches(ctx, index);
    PageHolder holder{ctx};
    if (!loadPdfPage(ctx, d->doc, index, &holder.page))
        throw engine::caughtError(ctx, Kind::Other);
    for (const PdfAnnotation &a : readPage(ctx, *d, holder.page, index))
        if (a.id == number)
            return a;
    throw PdfError(Kind::Other, "the new note cannot be read back");
}

bool PdfDocument::hasAnnotationNamed(int index, const QString &name) const {
    d->checkIndex(index);
    const std::string text = name.toStdString();
    fz_context *ctx = d->context();
    std::lock_guard lock(d->mutex);
    bool found = false;
    // This only reads, so a failure points to the file and is reported as Damaged, not Other.
    if (!findNamed(ctx, *d, index, text.c_str(), &found))
        throw engine::caughtError(ctx, Kind::Damaged);
    return found;
}

// Returns false when the page has no annotation with this id and throws when MuPDF fails. The
// colour's alpha sets the opacity, so an opaque colour also makes a translucent annotation opaque.
bool PdfDocument::setAnnotationColor(int index, int id, const QColor &color) {
    d->checkIndex(index);
    const QColor rgb = color.toRgb();
    const float components[3] = {float(rgb.redF()), float(rgb.greenF()), float(rgb.blueF())};
    fz_context *ctx = d->context();
    std::lock_guard lock(d->mutex);
    PageHolder holder{ctx};
    if (!loadPdfPage(ctx, d->doc, index, &holder.page))
        throw engine::caughtError(ctx, Kind::Other);
    pdf_annot *annot = findAnnotation(ctx, holder.page, id);
    if (!annot)
        return false;
    if (!recolour(ctx, annot, components, float(rgb.alphaF())))
        throw engine::caughtError(ctx, Kind::Other);
    // Reached only after a change; an unknown id returns earlier and leaves the caches alone.
    d->dropPageCaches(ctx, index);
    return true;
}

// Negative ids are positions, so deleting an annotation shifts those behind it: what was -3
// becomes -2 once the first is gone. List the page again before using such an id.
bool PdfDocument::deleteAnnotation(int index, int id) {
    d->checkIndex(index);
    fz_context *ctx = d->context();
    std::lock_guard lock(d->mutex);
    PageHolder holder{ctx};
    if (!loadPdfPage(ctx, d->doc, index, &holder.page))
        throw engine::caughtError(ctx, Kind::Other);
    // Borrowed from the page's list, so there is no reference to drop here, whether the deletion
    // works or not.
    pdf_annot *annot = findAnnotation(ctx, holder.page, id);
    if (!annot)
        return false;
    if (!removeAnnotation(ctx, holder.page, annot))
        throw engine::caughtError(ctx, Kind::Other);
    d->dropPageCaches(ctx, index);
    return true;
}

}  // namespace kelvora::pdf
