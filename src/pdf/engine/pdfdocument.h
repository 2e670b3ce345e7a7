#pragma once

#include "pdf/engine/pdferror.h"
#include "pdf/engine/rendercookie.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSizeF>
#include <QString>

#include <memory>

namespace kelvora::pdf {

// One open PDF document. Every method may be called from any thread: calls that touch the
// document itself are serialised by a document lock, while rasterising a page's display list
// runs without it, so several threads can render pages of the same document at once.
// Page indices are 0-based. Errors are thrown as PdfError.
class PdfDocument {
public:
    // Both read the whole file into memory, so the file on disk stays free to be replaced.
    // Meant to run off the UI thread.
    static std::shared_ptr<PdfDocument> open(const QString &path);
    static std::shared_ptr<PdfDocument> openBytes(const QByteArray &bytes);

    ~PdfDocument();
    PdfDocument(const PdfDocument &) = delete;
    PdfDocument &operator=(const PdfDocument &) = delete;

    int pageCount() const;
    // Size in PDF points as displayed, i.e. with /Rotate applied (90 and 270 swap the sides).
    QSizeF pageSize(int index) const;
    const QList<QSizeF> &pageSizes() const;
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

    // The document as PDF bytes: an incremental update of the original bytes when possible,
    // a full rewrite when the file had to be repaired.
    QByteArray saveToBytes() const;

private:
    struct Impl;
    explicit PdfDocument(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

}  // namespace kelvora::pdf
