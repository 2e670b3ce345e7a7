// libFuzzer entry point for the PDF engine: everything the app does with a file a user opens,
// on arbitrary bytes. Built only by `make fuzz` (clang, AddressSanitizer); see tools/fuzz.sh.
#include "diff/comparison.h"
#include "pdf/engine/pdfdocument.h"

#include <QByteArray>
#include <QCoreApplication>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>

using namespace kelvora::pdf;

namespace {

// The first page rendered at most this wide, as a thumbnail would be.
constexpr double kRenderWidth = 120;
// Text and annotations of the first pages only: enough to reach every code path per input.
constexpr int kPagesRead = 3;
// Documents compared with a variant of themselves when they have at most this many pages.
constexpr int kComparedPages = 12;

void useDocument(const QByteArray &bytes) {
    const auto document = PdfDocument::openBytes(bytes);
    const int pages = document->pageCount();
    for (const QSizeF &size : document->pageSizes())
        (void)document->pixelSize(size, 1.0);
    const QSizeF first = document->pageSize(0);
    try {
        (void)document->render(0, std::min(1.0, kRenderWidth / std::max(1.0, first.width())));
    } catch (const PdfError &) {
    }
    for (int i = 0; i < std::min(pages, kPagesRead); ++i) {
        try {
            (void)document->pageCharacters(i);
            (void)document->pageWords(i);
            (void)document->pageDrawingHash(i);
            (void)document->findText(i, QStringLiteral("the"));
            (void)document->selectText(i, QPointF(0, 0), QPointF(first.width(), first.height()));
            for (const PdfAnnotation &annotation : document->annotations(i))
                (void)annotation.quads.size();
        } catch (const PdfError &) {
        }
    }
    try {
        (void)document->addMarkup(0, MarkupKind::Highlight, {QPolygonF({{10, 10}, {50, 10}, {50, 20}, {10, 20}})},
                                  Qt::yellow);
    } catch (const PdfError &) {
    }
    try {
        (void)document->save();
    } catch (const PdfError &) {
    }
}

// What a comment does to a file: a fresh document from the bytes, a note, the bytes saved.
void addNote(const QByteArray &bytes) {
    const auto document = PdfDocument::openBytes(bytes);
    (void)document->pageBoxSize(0);
    Note note;
    note.rect = UserSpaceRect(50, 50, 20, 20);
    note.contents = QStringLiteral("note");
    note.name = QStringLiteral("fuzz");
    (void)document->addNote(0, note);
    (void)document->hasAnnotationNamed(0, note.name);
    (void)document->save();
}

// The document as a revision of itself: its first page gone, its last page twice.
class Revision : public kelvora::diff::PageSource {
public:
    explicit Revision(std::shared_ptr<const kelvora::diff::PageSource> base) : m_base(std::move(base)) {}
    int pageCount() const override { return m_base->pageCount(); }
    QSizeF pageSize(int page) const override { return m_base->pageSize(map(page)); }
    PageWordBlock words(int page) const override { return m_base->words(map(page)); }

private:
    int map(int page) const { return std::min(page + 1, m_base->pageCount() - 1); }
    std::shared_ptr<const kelvora::diff::PageSource> m_base;
};

// Two variants of the document compared end to end, as the comparison reads them.
void compareVariants(const QByteArray &bytes) {
    const auto document = PdfDocument::openBytes(bytes);
    if (document->pageCount() > kComparedPages)
        return;
    auto source = std::make_shared<kelvora::diff::PdfPageSource>(document);
    kelvora::diff::Options options;
    options.background = false;
    (void)kelvora::diff::compare(source, std::make_shared<Revision>(source), options).counts();
    options.includeRunningLines = true;
    options.ignoreCase = true;
    (void)kelvora::diff::compare(source, source, options).counts();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    // save() names its temporary file through Qt, which wants an application object.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        useDocument(bytes);
    } catch (const PdfError &) {
    }
    try {
        addNote(bytes);
    } catch (const PdfError &) {
    }
    try {
        compareVariants(bytes);
    } catch (const PdfError &) {
    }
    return 0;
}
