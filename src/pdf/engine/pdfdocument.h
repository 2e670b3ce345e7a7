#pragma once

#include "pdf/engine/pdferror.h"
#include "pdf/engine/pdftypes.h"
#include "pdf/engine/rendercookie.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPolygonF>
#include <QRect>
#include <QSizeF>
#include <QString>

#include <memory>
#include <vector>

namespace kelvora::pdf {

// Every position below is in page points as displayed (DisplayedSpace in pdftypes.h) unless its
// type names another space.
// Quads list their corners upper-left, upper-right, lower-right, lower-left in text direction.

// One character of a page's text, in reading order.
struct PageCharacter {
    char32_t code = 0;
    QPolygonF quad;
};

// A stretch of a page's text: the text in reading order and the quads covering it, one per
// line piece.
struct TextSelection {
    QString text;
    QList<QPolygonF> quads;
    bool isEmpty() const { return text.isEmpty(); }
};

// One word of a page's text as comparing documents reads it: text split at white space, with
// leading and trailing punctuation split off into words of their own ("(grew," gives "(", "grew",
// ","), so a changed word is reported without its neighbours' commas.
struct PageWord {
    QString text;
    QRectF box;  // bounding box of the word's characters
    int line = 0;  // the text line it stands on, numbered in reading order over the page
    bool spaceBefore = false;  // white space separates it from the previous word on its line
    float size = 0;  // font size in points (0: not known); a word never mixes sizes far apart
};

// A page's words as PageWord gives them, in one block: the characters of all words one after the
// other, and each word's place in them. Reading a whole document this way costs an allocation a
// page rather than one a word.
struct PageWordBlock {
    struct Word {
        QRectF box;
        int start = 0;  // in `text`
        int length = 0;
        int line = 0;
        bool spaceBefore = false;
        float size = 0;
    };
    QString text;
    std::vector<Word> words;

    QStringView textOf(const Word &word) const { return QStringView(text).sliced(word.start, word.length); }
    // Each word on its own.
    QList<PageWord> toList() const;
    // The reverse: a block of the words given one by one.
    static PageWordBlock of(const QList<PageWord> &words);
};

// A place where findText found its text: the quads covering it, one per line piece.
struct TextMatch {
    QList<QPolygonF> quads;
};

// An annotation of a page as MuPDF lists it (links, popups and form fields are not listed).
struct PdfAnnotation {
    int id = 0;  // the PDF object number: stable while the document is open
    int pageIndex = 0;
    QString subtype;  // the PDF /Subtype without the slash: "Highlight", "Text", "Ink", …
    QColor color;  // /C; invalid when it has none
    DisplayedRect rect;
    QList<QPolygonF> quads;  // text markup only
    QString contents;  // /Contents: a note's text, the text a markup marks; empty when none
};

// One open PDF document. Every method may be called from any thread: calls that touch the
// document itself are serialised by a document lock, while rasterising a page's display list
// runs without it, so several threads can render pages of the same document at once.
// Page indices are 0-based. Errors are thrown as PdfError.
class PdfDocument {
public:
    // Both read the whole file into memory, so the file on disk stays free to be replaced.
    // Meant to run off the UI thread. A file that needs a password fails with PasswordProtected
    // without one and with WrongPassword with a wrong one. The password is kept in memory only
    // while the document is open (saving needs it) and is never part of an error.
    // How much page geometry opening reads: every page's, or only the first pages', leaving
    // the rest to readPageSizes() or to the first call that needs a page's size. A viewer of a
    // long document shows its first page sooner with the latter.
    enum class PageSizes { All, FirstPages };
    static constexpr int kFirstPageSizes = 16;
    static std::shared_ptr<PdfDocument> open(const QString &path, const QByteArray &password = {},
                                             PageSizes sizes = PageSizes::All);
    static std::shared_ptr<PdfDocument> openBytes(const QByteArray &bytes, const QByteArray &password = {},
                                                  PageSizes sizes = PageSizes::All);

    // The same document opened again from the bytes this one reads (as last saved), with an
    // engine context of its own: another thread reads its pages without waiting for this one's.
    // Only its first pages' sizes are read on opening.
    std::shared_ptr<PdfDocument> reopen() const;

    ~PdfDocument();
    PdfDocument(const PdfDocument &) = delete;
    PdfDocument &operator=(const PdfDocument &) = delete;

    int pageCount() const;
    // Size in PDF points as displayed, i.e. with /Rotate applied (90 and 270 swap the sides).
    // Reads it first when opening left it out.
    QSizeF pageSize(int index) const;
    // Every page's; reads the ones opening left out first.
    const QList<QSizeF> &pageSizes() const;
    // Page sizes read after opening with PageSizes::FirstPages (pdfpagesizes.cpp): whether a
    // page's size is read, and reading the sizes of pages [from, from + count) that are not,
    // one page at a time under the document lock. Returns how many pages are still unread.
    bool isPageSizeKnown(int index) const;
    int readPageSizes(int from, int count);
    // True when MuPDF had to rebuild a broken cross-reference table to open the file.
    bool wasRepaired() const;

    // Pixel size of a whole page rendered at `scale` device pixels per point. Tiles are
    // sub-rectangles of QRect(QPoint(0, 0), pixelSize(...)).
    static QSize pixelSize(QSizeF pagePoints, double scale);
    QSize pixelSize(int index, double scale) const;

    // Renders the part `tile` (device pixels; null rect = whole page) of page `index` at `scale`,
    // on white, as Format_RGB32. Returns a null image when `cookie` was cancelled.
    QImage render(int index, double scale, QRect tile = {}, RenderCookie *cookie = nullptr) const;

    // Drops the cached display list of a page, e.g. after its annotations changed.
    void invalidatePage(int index);

    // From page points as displayed to the page's user space (Note::rect's), and the size of the
    // unrotated page box, which bounds that space.
    UserSpacePoint toUserSpace(int index, DisplayedPoint point) const;
    UserSpaceRect toUserSpace(int index, const DisplayedRect &rect) const;
    QSizeF pageBoxSize(int index) const;

    // Structured text (pdftext.cpp).
    QList<PageCharacter> pageCharacters(int index) const;
    // Index into pageCharacters() of the character under the point, or -1.
    int characterAt(int index, QPointF point) const;
    // The characters from the one nearest `from` to the one nearest `to`, in reading order.
    TextSelection selectText(int index, QPointF from, QPointF to) const;
    // For a selection running over several pages: the characters from the one nearest the
    // point to the page's end (toEnd) or from the page's start to it; and all of a page's text.
    TextSelection selectTextToEdge(int index, QPointF point, bool toEnd) const;
    TextSelection pageText(int index) const;
    // The word under the point; empty when the point is on no word.
    TextSelection wordAt(int index, QPointF point) const;
    // The page's words in reading order (pdfwords.cpp). Reads the page's text afresh without
    // keeping it, and lets renders waiting for the document go first: meant for reading a whole
    // document page after page in the background.
    QList<PageWord> pageWords(int index) const;
    // The same words in one block: what reading whole documents uses.
    PageWordBlock pageWordBlock(int index) const;
    // A hash of what the page draws as stored in the file: its content streams and the streams
    // of its images and forms. Equal hashes mean the same drawing (pdfwords.cpp).
    quint64 pageDrawingHash(int index) const;
    // Where `query` stands on the page, in reading order, without overlaps (pdfsearch.cpp).
    // Ignores case; white space in the query matches any run of white space or a line break,
    // and a hyphen that ends a line may be left out. Reads the page like pageWords().
    QList<TextMatch> findText(int index, const QString &query) const;

    // Annotations (pdfannotations.cpp). Each change drops the page's display list.
    QList<PdfAnnotation> annotations(int index) const;
    // The same for reading page after page in the background: first lets any render that waits
    // for the document go ahead, so the pages on screen are not held up.
    QList<PdfAnnotation> annotationsInBackground(int index) const;
    QList<PdfAnnotation> allAnnotations() const;  // page order
    // `contents`, when given, is the annotation's /Contents: for markup, the text it marks.
    PdfAnnotation addMarkup(int index, MarkupKind kind, const QList<QPolygonF> &quads, const QColor &color,
                            const QString &contents = {});
    PdfAnnotation addNote(int index, const Note &note);
    // Whether the page holds an annotation with that unique name (/NM).
    bool hasAnnotationNamed(int index, const QString &name) const;
    // Both return false when the page holds no annotation with that id.
    bool setAnnotationColor(int index, int id, const QColor &color);
    bool deleteAnnotation(int index, int id);

    // The document as PDF bytes: an incremental update of the original bytes when possible,
    // a full rewrite when the file had to be repaired. A password-protected document stays
    // protected by the same password; when that cannot be done, saving fails. After an
    // incremental update the saved bytes become the document's original, so the next save
    // appends to them.
    QByteArray save();

    // Engine-internal (pdfdocumentimpl.h); public only so the engine's helpers can name it.
    struct Impl;

private:
    explicit PdfDocument(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

}  // namespace kelvora::pdf
