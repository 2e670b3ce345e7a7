/*
 * Writes a sticky note into a page in two steps. The Qt values are first copied into plain
 * strings, floats and seconds; the MuPDF calls then work from that copy, so no C++ object with a
 * destructor is created inside fz_try, where an error jumps out without unwinding. The object
 * number is stored as the last step, so it stays untouched after a failure.
 */
#include "pdf/engine/textnotewriter.h"

#include "pdf/engine/notedocument.h"
#include "pdf/engine/pdfdocumentimpl.h"

// Same fz_try rules as in pdfdocument.cpp.

namespace kelvora::pdf::engine {

NoteFields noteFields(const TextNote &note) {
    NoteFields fields;
    fields.contents = note.contents.toStdString();
    fields.author = note.author.toStdString();
    fields.subject = note.subject.toStdString();
    fields.icon = note.iconName.toStdString();
    fields.name = note.name.toStdString();
    // With y up, QRectF's top() is the smaller y, so it goes into y0, the lower edge.
    fields.rect = {float(note.rect.left()), float(note.rect.top()), float(note.rect.right()), float(note.rect.bottom())};
    fields.time = note.modified.isValid() ? note.modified.toSecsSinceEpoch() : QDateTime::currentSecsSinceEpoch();
    fields.rgb[0] = note.red / 255.0f;
    fields.rgb[1] = note.green / 255.0f;
    fields.rgb[2] = note.blue / 255.0f;
    return fields;
}

bool addTextNote(fz_context *ctx, pdf_document *doc, int index, const NoteFields *fields, int *objectNumber) {
    pdf_page *page = nullptr;
    pdf_annot *annot = nullptr;
    bool failed = false;
    // Both are assigned inside fz_try and read in fz_always; without fz_var their values could be
    // lost after a jump.
    fz_var(page);
    fz_var(annot);
    fz_try(ctx) {
        page = pdf_load_page(ctx, doc, index);
        fz_rect box;
        fz_matrix ctm;
        pdf_page_transform(ctx, page, &box, &ctm);
        const fz_rect rect = fields->rect;
        // Shifts the rectangle by the page box's corner, which need not be at zero: with the
        // corner at (10, 20), x0 = 100 becomes 110.
        const fz_rect pdfRect = {box.x0 + rect.x0, box.y0 + rect.y0, box.x0 + rect.x1, box.y0 + rect.y1};
        annot = pdf_create_annot(ctx, page, PDF_ANNOT_TEXT);
        pdf_obj *obj = pdf_annot_obj(ctx, annot);
        pdf_set_annot_contents(ctx, annot, fields->contents.c_str());
        pdf_set_annot_author(ctx, annot, fields->author.c_str());
        pdf_dict_puts_drop(ctx, obj, "Subj", pdf_new_text_string(ctx, fields->subject.c_str()));
        pdf_set_annot_modification_date(ctx, annot, fields->time);
        pdf_set_annot_color(ctx, annot, 3, fields->rgb);
        pdf_set_annot_icon_name(ctx, annot, fields->icon.c_str());
        if (!fields->name.empty())
            pdf_dict_puts_drop(ctx, obj, "NM", pdf_new_text_string(ctx, fields->name.c_str()));
        pdf_update_annot(ctx, annot);
        // Building the appearance may change the rectangle; the note keeps the one it was given.
        pdf_dict_put_rect(ctx, obj, PDF_NAME(Rect), pdfRect);
        *objectNumber = pdf_to_num(ctx, obj);
    }
    fz_always(ctx) {
        pdf_drop_annot(ctx, annot);
        dropPage(ctx, page);
    }
    fz_catch(ctx) { failed = true; }
    return !failed;
}

}  // namespace kelvora::pdf::engine
