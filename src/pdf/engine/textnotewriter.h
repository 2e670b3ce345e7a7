#pragma once

// Engine-internal: writes a sticky note into a page, shared by NoteDocument and PdfDocument so
// both produce the same annotation.
#include <mupdf/pdf.h>

#include <cstdint>
#include <string>

namespace kelvora::pdf {
struct TextNote;
}

namespace kelvora::pdf::engine {

struct NoteFields {
    std::string contents, author, subject, icon, name;
    fz_rect rect;  // relative to the lower-left corner of the unrotated page box
    int64_t time = 0;
    float rgb[3] = {};
};

NoteFields noteFields(const TextNote &note);

// Adds the note to page `index`; `objectNumber` receives the new annotation's object number.
// Returns false after a MuPDF error (the message is fz_caught_message's).
bool addTextNote(fz_context *ctx, pdf_document *doc, int index, const NoteFields *fields, int *objectNumber);

}  // namespace kelvora::pdf::engine
