/*
 * Opens a PDF held in memory, measures its pages, adds sticky notes to them, finds annotations by
 * name and writes the document out again. The free functions each wrap a few MuPDF calls and
 * return false on failure; the methods then read the message MuPDF left in the context and throw
 * it as a PdfError. Impl holds the one context, document and source buffer that the calls share,
 * the context being that of the thread that opened the document. Opening copies the bytes, parses
 * them and counts the pages, in that order; once the document is closed, the other calls throw.
 */
#include "pdf/engine/notedocument.h"

#include "pdf/engine/mupdfcontext.h"
#include "pdf/engine/pdfdocumentimpl.h"
#include "pdf/engine/textnotewriter.h"

#include <mupdf/pdf.h>

#include <cstring>
#include <string>

// Same rules as in pdfdocument.cpp: fz_try blocks live in small functions without C++ objects
// that have destructors; failures come back as flags and become PdfErrors afterwards.

namespace kelvora::pdf {
namespace {

using Kind = PdfError::Kind;

bool copyBytes(fz_context *ctx, const char *data, size_t size, fz_buffer **result) {
    bool failed = false;
    fz_try(ctx) { *result = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(data), size); }
    fz_catch(ctx) { failed = true; }
    return !failed;
}

// The document takes its own reference to the stream, so the stream is dropped here whether
// opening worked or not. fz_var keeps both pointers readable after MuPDF jumps out of the try
// block, which lets the catch block drop a document that opened but needs a password.
bool openFromBytes(fz_context *ctx, fz_buffer *buffer, pdf_document **result) {
    fz_stream *stream = nullptr;
    pdf_document *doc = nullptr;
    bool failed = false;
    fz_var(stream);
    fz_var(doc);
    fz_try(ctx) {
        stream = fz_open_buffer(ctx, buffer);
        doc = pdf_open_document_with_stream(ctx, stream);
        if (pdf_needs_password(ctx, doc))
            fz_throw(ctx, FZ_ERROR_GENERIC, "document is password-protected");
    }
    fz_always(ctx) { fz_drop_stream(ctx, stream); }
    fz_catch(ctx) {
        pdf_drop_document(ctx, doc);
        doc = nullptr;
        failed = true;
    }
    *result = doc;
    return !failed;
}

bool pageCount(fz_context *ctx, pdf_document *doc, int *count) {
    bool failed = false;
    fz_try(ctx) { *count = pdf_count_pages(ctx, doc); }
    fz_catch(ctx) { failed = true; }
    return !failed;
}

bool pageBox(fz_context *ctx, pdf_document *doc, int index, fz_rect *box) {
    pdf_page *page = nullptr;
    bool failed = false;
    fz_var(page);
    fz_try(ctx) {
        page = pdf_load_page(ctx, doc, index);
        fz_matrix ctm;
        pdf_page_transform(ctx, page, box, &ctm);  // the unrotated box in PDF space
    }
    fz_always(ctx) { engine::dropPage(ctx, page); }
    fz_catch(ctx) { failed = true; }
    return !failed;
}

bool findNamed(fz_context *ctx, pdf_document *doc, int index, const char *name, bool *found) {
    bool failed = false;
    fz_try(ctx) {
        pdf_obj *annots = pdf_dict_get(ctx, pdf_lookup_page_obj(ctx, doc, index), PDF_NAME(Annots));
        *found = false;
        // A page without /Annots gives a null object, whose length is 0: the answer is then false,
        // not a failure.
        const int count = pdf_array_len(ctx, annots);
        for (int i = 0; i < count && !*found; ++i) {
            pdf_obj *nm = pdf_dict_gets(ctx, pdf_array_get(ctx, annots, i), "NM");
            *found = pdf_is_string(ctx, nm) && strcmp(pdf_to_text_string(ctx, nm), name) == 0;
        }
    }
    fz_catch(ctx) { failed = true; }
    return !failed;
}

bool writeAll(fz_context *ctx, pdf_document *doc, fz_buffer **result) {
    fz_buffer *buffer = nullptr;
    fz_output *out = nullptr;
    bool failed = false;
    fz_var(buffer);
    fz_var(out);
    fz_try(ctx) {
        buffer = fz_new_buffer(ctx, 64 * 1024);
        out = fz_new_output_with_buffer(ctx, buffer);
        pdf_write_options options = pdf_default_write_options;
        pdf_write_document(ctx, doc, out, &options);
        // Closing flushes what the output still holds into the buffer and can itself fail, so it
        // belongs inside the try block, before the drop.
        fz_close_output(ctx, out);
    }
    fz_always(ctx) { fz_drop_output(ctx, out); }
    fz_catch(ctx) {
        fz_drop_buffer(ctx, buffer);
        buffer = nullptr;
        failed = true;
    }
    *result = buffer;
    return !failed;
}

}  // namespace

struct NoteDocument::Impl {
    // First, so that it goes last. A document of its own: see ContextFamily.
    std::shared_ptr<engine::ContextFamily> family = engine::ContextFamily::create();
    // Borrowed from the family, which drops it; close() needs it for the document and the buffer.
    fz_context *ctx = nullptr;
    pdf_document *doc = nullptr;
    fz_buffer *source = nullptr;  // MuPDF reads lazily from the original bytes
    int pageCount = 0;

    void close() {
        // The document goes before the bytes it reads from. Both pointers are cleared, so the
        // destructor finds nothing left to drop after closeDocument().
        if (doc)
            pdf_drop_document(ctx, doc);
        if (source)
            fz_drop_buffer(ctx, source);
        doc = nullptr;
        source = nullptr;
    }
    ~Impl() { close(); }

    pdf_document *open() const {
        if (!doc)
            throw PdfError(Kind::Other, "the document is closed");
        return doc;
    }
    // Turns a 1-based page into MuPDF's 0-based index: with 3 pages, 3 becomes 2, while 0 and 4
    // throw.
    int checkedIndex(int page) const {
        if (page < 1 || page > pageCount)
            throw PdfError(Kind::Other, "page " + std::to_string(page) + " does not exist");
        return page - 1;
    }
};

NoteDocument::NoteDocument(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
NoteDocument::~NoteDocument() = default;

std::unique_ptr<NoteDocument> NoteDocument::openDocument(const QByteArray &bytes) {
    // The header may start a little way into the first 1024 bytes, so a file with some leading
    // junk still passes; empty input does not.
    if (!bytes.left(1024).contains("%PDF"))
        throw PdfError(Kind::NotPdf, "no PDF header");
    auto impl = std::make_unique<Impl>();
    impl->ctx = impl->family->threadContext();
    fz_context *ctx = impl->ctx;
    if (!copyBytes(ctx, bytes.constData(), size_t(bytes.size()), &impl->source))
        throw PdfError(Kind::Other, fz_caught_message(ctx));
    // The message text tells a locked document from a damaged one: openFromBytes words its own
    // error with "password", and this search relies on it. When a step throws, impl's destructor
    // frees what was already opened.
    if (!openFromBytes(ctx, impl->source, &impl->doc))
        throw PdfError(QByteArray(fz_caught_message(ctx)).contains("password") ? Kind::PasswordProtected : Kind::Damaged,
                       fz_caught_message(ctx));
    if (!pageCount(ctx, impl->doc, &impl->pageCount))
        throw PdfError(Kind::Damaged, fz_caught_message(ctx));
    return std::unique_ptr<NoteDocument>(new NoteDocument(std::move(impl)));
}

int NoteDocument::documentPageCount() const {
    d->open();
    return d->pageCount;
}

QSizeF NoteDocument::documentPageSize(int page) const {
    pdf_document *doc = d->open();
    fz_rect box;
    if (!pageBox(d->ctx, doc, d->checkedIndex(page), &box))
        throw PdfError(Kind::Damaged, fz_caught_message(d->ctx));
    // A box from (10, 20) to (605, 862) gives 595 by 842; its origin is not reported, as note
    // rectangles count from that corner.
    return QSizeF(box.x1 - box.x0, box.y1 - box.y0);
}

void NoteDocument::addPageAnnotation(int page, const TextNote &note) {
    pdf_document *doc = d->open();
    const int index = d->checkedIndex(page);
    const engine::NoteFields fields = engine::noteFields(note);
    int objectNumber = 0;
    if (!engine::addTextNote(d->ctx, doc, index, &fields, &objectNumber))
        throw PdfError(Kind::Other, fz_caught_message(d->ctx));
}

bool NoteDocument::hasAnnotationNamed(int page, const QString &name) const {
    pdf_document *doc = d->open();
    const int index = d->checkedIndex(page);
    const std::string text = name.toStdString();
    bool found = false;
    if (!findNamed(d->ctx, doc, index, text.c_str(), &found))
        throw PdfError(Kind::Damaged, fz_caught_message(d->ctx));
    return found;
}

QByteArray NoteDocument::documentBytes() const {
    pdf_document *doc = d->open();
    fz_buffer *buffer = nullptr;
    if (!writeAll(d->ctx, doc, &buffer))
        throw PdfError(Kind::Other, fz_caught_message(d->ctx));
    unsigned char *data = nullptr;
    const size_t size = fz_buffer_storage(d->ctx, buffer, &data);
    // The data pointer leads into the buffer, so the bytes are copied before the buffer is
    // dropped.
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    fz_drop_buffer(d->ctx, buffer);
    return bytes;
}

void NoteDocument::closeDocument() { d->close(); }

}  // namespace kelvora::pdf
