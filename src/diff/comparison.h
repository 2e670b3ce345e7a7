#pragma once

#include "diff/changes.h"
#include "pdf/engine/pdfdocument.h"

#include <QImage>

#include <functional>
#include <memory>

namespace kelvora::diff {

class KeptPages;

// Where a comparison reads a document's pages from. Called from worker threads, one at a time
// per source; `words` may throw pdf::PdfError.
class PageSource {
public:
    virtual ~PageSource() = default;
    virtual int pageCount() const = 0;
    virtual QSizeF pageSize(int page) const = 0;
    virtual pdf::PageWordBlock words(int page) const = 0;
    // For comparing drawings of pages with equal text: a hash of what the page draws (0: not
    // known) and the page rendered at `scale` pixels per point (null: the source cannot render).
    virtual quint64 drawingHash(int page) const {
        Q_UNUSED(page);
        return 0;
    }
    // Another source of the same pages, for a second thread to read beside the one reading this
    // source (null: there is none). May take a moment; may throw.
    virtual std::shared_ptr<const PageSource> openAnother() const { return nullptr; }
    virtual QImage render(int page, double scale) const {
        Q_UNUSED(page);
        Q_UNUSED(scale);
        return {};
    }
};

// Pages of an open PDF document.
class PdfPageSource : public PageSource {
public:
    explicit PdfPageSource(std::shared_ptr<const pdf::PdfDocument> document) : m_document(std::move(document)) {}
    // The file at `path` opened on its own; throws pdf::PdfError when it cannot be read.
    static std::shared_ptr<const PageSource> open(const QString &path);
    int pageCount() const override { return m_document->pageCount(); }
    QSizeF pageSize(int page) const override { return m_document->pageSize(page); }
    pdf::PageWordBlock words(int page) const override { return m_document->pageWordBlock(page); }
    quint64 drawingHash(int page) const override { return m_document->pageDrawingHash(page); }
    QImage render(int page, double scale) const override { return m_document->render(page, scale); }
    std::shared_ptr<const PageSource> openAnother() const override;

private:
    std::shared_ptr<const pdf::PdfDocument> m_document;
};

struct Options {
    bool ignoreCase = false;
    bool includeRunningLines = false;  // compare running headers, footers and page numbers too
    // Read below normal priority, so a window drawing beside the comparison stays smooth; a
    // command line has nothing to draw and reads at full speed.
    bool background = true;
    // Without `background` a third reader helps from the documents' ends: at once with more cores
    // than two, else once other work shares the cores. Set, it helps at once on any machine.
    bool helpAtOnce = false;
};

// Compares two documents in the background: reads both page by page (one thread each from the
// front; the first done, and on the command line a third thread from the start, take runs of
// pages from the ends through PageSource::openAnother), aligns
// their pages across inserted and removed ones, and finds the changed words between aligned
// pages, also across page boundaries. Publishes its findings through `sink` as it goes, on its
// own thread, with the page map in order and changes in document order. Keeps every page's words
// (ids, boxes, flags) until it ends; a reader holds no more than one page's structured text.
class Comparison {
public:
    using Sink = std::function<void(Update)>;

    // With `kept`, pages kept there are taken instead of read, and what this comparison read is
    // kept there once it is done or cancelled (see KeptPages).
    Comparison(std::shared_ptr<const PageSource> first, std::shared_ptr<const PageSource> second, Options options,
               Sink sink, std::shared_ptr<KeptPages> kept = {});
    // Cancels and waits: no call of the sink happens after the destructor has returned.
    ~Comparison();
    Comparison(const Comparison &) = delete;
    Comparison &operator=(const Comparison &) = delete;

    void start();
    // Stops soon; the sink may still be running when this returns, but is not called again
    // once wait() or the destructor returns.
    void cancel();
    void wait();

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

// Runs a comparison to its end on the calling thread's behalf and returns the result.
ChangeList compare(std::shared_ptr<const PageSource> first, std::shared_ptr<const PageSource> second,
                   Options options, std::shared_ptr<KeptPages> kept = {});

}  // namespace kelvora::diff
