#include "pdf/engine/pdfdocument.h"

#include "pdf/engine/imagememory.h"
#include "pdf/engine/mupdfcontext.h"
#include "pdf/engine/pdfdocumentimpl.h"

#include <mupdf/pdf.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QRectF>
#include <QTemporaryFile>

#include <cerrno>
#include <climits>
#include <cmath>
#include <mutex>
#include <limits>
#include <unordered_set>
#include <vector>

#ifdef Q_OS_WIN
#define NOMINMAX
#include <windows.h>
#else
#include <signal.h>
#include <sys/types.h>
#endif

// Rules for the MuPDF calls below: each fz_try block lives in a small function, holds no C++
// object with a destructor, marks the variables it assigns with fz_var, and reports failure by
// a flag; the C++ exception is thrown only after the fz_catch block has ended.

namespace kelvora::pdf {
namespace {

using Kind = PdfError::Kind;

// Display lists kept per document; older ones are rebuilt on demand.
constexpr size_t kMaxCachedDisplayLists = 48;

// Used for a page whose size cannot be read, so the rest of the document still shows.
constexpr fz_rect kFallbackBounds{0, 0, 612, 792};

// The longest page side laid out, in points (200 inches, the largest page most writers make).
// A larger page (a huge box, a large UserUnit) is shrunk to it: laid out at its real size it
// would make every zoom level a giant image and every scroll a long walk.
constexpr double kMaxPageSide = 14400;

// Pages below the root, and how deep the tree may nest: deeper means a loop or a crafted file.
constexpr int kMaxPageTreeDepth = 64;

// The most pixels one render call draws at full resolution (64 MB of RGB32); a larger request
// is drawn at the resolution that fits and scaled up, so no page costs more than this to draw.
constexpr qint64 kMaxRenderPixels = 16LL * 1024 * 1024;

using engine::caughtError;

bool looksLikePdf(const QByteArray &bytes) {
    // MuPDF, like other readers, tolerates some junk before the header.
    return bytes.left(1024).contains("%PDF");
}

bool openPdf(fz_context *ctx, const unsigned char *data, size_t size, pdf_document **result) {
    fz_stream *stream = nullptr;
    pdf_document *doc = nullptr;
    bool failed = false;
    fz_var(stream);
    fz_var(doc);
    fz_try(ctx) {
        stream = fz_open_memory(ctx, data, size);
        doc = pdf_open_document_with_stream(ctx, stream);
    }
    fz_always(ctx) { fz_drop_stream(ctx, stream); }  // the document holds its own reference
    fz_catch(ctx) { failed = true; }
    *result = doc;
    return !failed;
}

// The pages a reader can reach: the leaves of the page tree. The /Count entries are the
// writer's claim and can say anything (a billion pages in a file of 600 bytes); MuPDF's own
// count trusts them. Nodes reached twice (a loop, or one page listed again) count once.
// `stack` and `seen` are the caller's, so that no C++ object lives inside the fz_try block.
bool countPageTree(fz_context *ctx, pdf_document *doc, int *count, std::vector<std::pair<pdf_obj *, int>> &stack,
                   std::unordered_set<int> &seen) {
    bool failed = false;
    fz_try(ctx) {
        *count = 0;
        pdf_obj *root = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages");
        if (root)
            stack.emplace_back(root, 0);
        while (!stack.empty()) {
            const auto [node, depth] = stack.back();
            stack.pop_back();
            if (!pdf_is_dict(ctx, node))
                continue;
            if (pdf_is_indirect(ctx, node) && !seen.insert(pdf_to_num(ctx, node)).second)
                continue;
            pdf_obj *kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
            if (!pdf_is_array(ctx, kids)) {
                if (*count < INT_MAX)
                    ++*count;
                continue;
            }
            if (depth >= kMaxPageTreeDepth)
                continue;
            for (int i = pdf_array_len(ctx, kids) - 1; i >= 0; --i)
                stack.emplace_back(pdf_array_get(ctx, kids, i), depth + 1);
        }
    }
    fz_catch(ctx) { failed = true; }
    return !failed;
}

// MuPDF's count, when the file can hold that many pages; otherwise the leaves actually there.
// Every page is an object of its own, so a count above the file's number of objects is a lie;
// below it, believing the count costs no more than the file's own cross-reference table, and it
// spares resolving every page object before the first one shows. Asks nothing about passwords:
// asking again whether one is needed tries the empty one, which would lock an opened document.
bool countUnlockedPages(fz_context *ctx, pdf_document *doc, int *count) {
    bool failed = false;
    int objects = 0;
    fz_var(objects);
    fz_try(ctx) {
        *count = pdf_count_pages(ctx, doc);
        objects = pdf_xref_len(ctx, doc);
    }
    fz_catch(ctx) { failed = true; }
    if (failed)
        return false;
    if (*count <= objects)
        return true;
    std::vector<std::pair<pdf_obj *, int>> stack;
    std::unordered_set<int> seen;
    int leaves = 0;
    if (!countPageTree(ctx, doc, &leaves, stack, seen))
        return false;
    *count = std::min(*count, leaves);
    return true;
}

bool countPages(fz_context *ctx, pdf_document *doc, int *count, bool *needsPassword) {
    bool failed = false;
    fz_try(ctx) { *needsPassword = pdf_needs_password(ctx, doc) != 0; }
    fz_catch(ctx) { failed = true; }
    if (failed)
        return false;
    *count = 0;
    return *needsPassword || countUnlockedPages(ctx, doc, count);
}

bool authenticate(fz_context *ctx, pdf_document *doc, const char *password, bool *unlocked) {
    bool failed = false;
    fz_try(ctx) { *unlocked = pdf_authenticate_password(ctx, doc, password) != 0; }
    fz_catch(ctx) { failed = true; }
    return !failed;
}

bool needsPassword(fz_context *ctx, pdf_document *doc) {
    bool result = true;  // when in doubt, as if it did: the check guards against losing protection
    fz_var(result);
    fz_try(ctx) { result = pdf_needs_password(ctx, doc) != 0; }
    fz_catch(ctx) { result = true; }
    return result;
}

// Whether a saved document asks for a password before it shows anything.
bool savedNeedsPassword(fz_context *ctx, const QByteArray &saved) {
    pdf_document *doc = nullptr;
    const auto *data = reinterpret_cast<const unsigned char *>(saved.constData());
    if (!openPdf(ctx, data, size_t(saved.size()), &doc) || !doc)
        return false;
    const bool result = needsPassword(ctx, doc);
    pdf_drop_document(ctx, doc);
    return result;
}

// Also reports the unrotated page box in PDF space and the matrix from there to page space.
// Reads the page dictionary only: loading the page would also load its links and annotations,
// which on long, heavily linked documents costs more than everything else in opening them.
bool boundPage(fz_context *ctx, PdfDocument::Impl &impl, int index, fz_rect *bounds, fz_rect *box, fz_matrix *ctm) {
    bool failed = false;
    fz_try(ctx) {
        pdf_obj *page = impl.pageObject(ctx, index);
        // A page reference to a missing object would load as an empty page; count it as broken.
        if (!pdf_is_dict(ctx, page))
            fz_throw(ctx, FZ_ERROR_GENERIC, "page %d is missing", index + 1);
        pdf_page_obj_transform(ctx, page, box, ctm);
        *bounds = fz_transform_rect(*box, *ctm);
    }
    fz_catch(ctx) { failed = true; }
    return !failed;
}

bool buildDisplayList(fz_context *ctx, pdf_document *doc, int index, fz_display_list **result) {
    fz_page *page = nullptr;
    fz_display_list *list = nullptr;
    bool failed = false;
    fz_var(page);
    fz_var(list);
    fz_try(ctx) {
        page = fz_load_page(ctx, &doc->super, index);
        list = fz_new_display_list_from_page(ctx, page);
    }
    fz_always(ctx) { fz_drop_page(ctx, page); }
    fz_catch(ctx) { failed = true; }
    *result = list;
    return !failed;
}

// Draws `list` into `samples`, which are `bbox`'s pixels, 4 bytes each. Consumes the caller's
// reference to `list`.
bool rasterise(fz_context *ctx, fz_display_list *list, fz_matrix ctm, fz_irect bbox, unsigned char *samples,
               fz_cookie *cookie) {
    fz_pixmap *pixmap = nullptr;
    fz_device *device = nullptr;
    bool failed = false;
    fz_var(pixmap);
    fz_var(device);
    fz_try(ctx) {
        // Qt's RGB32 is 0xffRRGGBB in native order: bytes B, G, R, A on little-endian machines.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        fz_colorspace *colorspace = fz_device_bgr(ctx);
#else
        fz_colorspace *colorspace = fz_device_rgb(ctx);
#endif
        pixmap = fz_new_pixmap_with_bbox_and_data(ctx, colorspace, bbox, nullptr, 1, samples);
        fz_clear_pixmap_with_value(ctx, pixmap, 0xff);  // opaque white paper
        device = fz_new_draw_device(ctx, fz_identity, pixmap);
        fz_run_display_list(ctx, list, device, ctm, fz_rect_from_irect(bbox), cookie);
        fz_close_device(ctx, device);
    }
    fz_always(ctx) {
        fz_drop_device(ctx, device);
        fz_drop_pixmap(ctx, pixmap);
        fz_drop_display_list(ctx, list);
    }
    fz_catch(ctx) { failed = true; }
    return !failed;
}

// Saves to a file because MuPDF reads back what it wrote (to finish signatures and incremental
// updates), which its in-memory outputs do not support. For an incremental update the file must
// already hold the original bytes: MuPDF appends to it.
bool saveDocument(fz_context *ctx, pdf_document *doc, const char *path, bool incremental) {
    bool failed = false;
    fz_try(ctx) {
        pdf_write_options options = pdf_default_write_options;
        options.do_incremental = incremental;
        pdf_save_document(ctx, doc, path, &options);
    }
    fz_catch(ctx) { failed = true; }
    return !failed;
}

bool canSaveIncrementally(fz_context *ctx, pdf_document *doc) {
    bool result = false;
    fz_var(result);
    fz_try(ctx) { result = pdf_can_be_saved_incrementally(ctx, doc) != 0; }
    fz_catch(ctx) { result = false; }
    return result;
}

// The engine's own temporary files are named after the process that writes them, so that one
// killed while saving (its file left behind) can be told from one still at work.
constexpr char kSaveFilePrefix[] = "kelvora-save-";

bool processRuns(qint64 pid) {
#ifdef Q_OS_WIN
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED;  // someone else's process: not ours to judge
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
#else
    return pid > 0 && pid <= std::numeric_limits<pid_t>::max() && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH);
#endif
}

void removeAbandonedSaveFiles() {
    QDir temp = QDir::temp();
    const QString prefix = QLatin1String(kSaveFilePrefix);
    for (const QString &name : temp.entryList({prefix + QStringLiteral("*-*.pdf")}, QDir::Files | QDir::Hidden)) {
        bool isNumber = false;
        const qint64 pid = name.mid(prefix.size()).section(QLatin1Char('-'), 0, 0).toLongLong(&isNumber);
        if (isNumber && pid != QCoreApplication::applicationPid() && !processRuns(pid))
            temp.remove(name);
    }
}

QRectF toQRect(fz_rect r) { return QRectF(QPointF(r.x0, r.y0), QPointF(r.x1, r.y1)); }

}  // namespace

PdfError engine::caughtError(fz_context *ctx, Kind kind) { return PdfError(kind, fz_caught_message(ctx)); }

PdfDocument::Impl::~Impl() {
    fz_context *ctx = context();
    for (fz_display_list *list : lists)
        fz_drop_display_list(ctx, list);
    for (fz_stext_page *text : texts)
        fz_drop_stext_page(ctx, text);
    pageIndex.clear(ctx);
    pdf_drop_document(ctx, doc);
    password.fill('\0');  // not left in freed memory
}

void PdfDocument::Impl::evictDisplayLists(fz_context *ctx) {
    while (listCount > kMaxCachedDisplayLists) {
        size_t oldest = lists.size();
        for (size_t i = 0; i < lists.size(); ++i)
            if (lists[i] && (oldest == lists.size() || lastUse[i] < lastUse[oldest]))
                oldest = i;
        // Renders in progress hold their own reference, so dropping ours here is safe.
        fz_drop_display_list(ctx, lists[oldest]);
        lists[oldest] = nullptr;
        --listCount;
    }
}

fz_display_list *PdfDocument::Impl::keepDisplayList(fz_context *ctx, int index) {
    rendersWaiting.fetch_add(1);
    std::lock_guard lock(mutex);
    rendersWaiting.fetch_sub(1);
    if (!lists[index]) {
        fz_display_list *list = nullptr;
        if (!buildDisplayList(ctx, doc, index, &list))
            throw caughtError(ctx, Kind::Other);
        lists[index] = list;
        ++listCount;
    }
    lastUse[index] = ++useClock;
    fz_display_list *kept = fz_keep_display_list(ctx, lists[index]);
    evictDisplayLists(ctx);
    return kept;
}

void PdfDocument::Impl::dropPageCaches(fz_context *ctx, int index) {
    if (fz_display_list *list = lists[size_t(index)]) {
        fz_drop_display_list(ctx, list);
        lists[size_t(index)] = nullptr;
        --listCount;
    }
    if (fz_stext_page *text = texts[size_t(index)]) {
        fz_drop_stext_page(ctx, text);
        texts[size_t(index)] = nullptr;
        --textCount;
    }
}

void PdfDocument::Impl::continueFrom(fz_context *ctx, const QByteArray &saved) {
    // MuPDF 1.21 keeps writing its one update section after the first incremental save but
    // points that section's /Prev at itself, so a second save would loop. Reopening the saved
    // bytes makes them the new original: object numbers stay, and later saves append cleanly.
    pdf_document *reopened = nullptr;
    const auto *data = reinterpret_cast<const unsigned char *>(saved.constData());
    if (!openPdf(ctx, data, size_t(saved.size()), &reopened) || !reopened)
        return;  // keep the current document; only a later save's form would suffer
    bool unlocked = true;
    if (!password.isEmpty() && (!authenticate(ctx, reopened, password.constData(), &unlocked) || !unlocked)) {
        pdf_drop_document(ctx, reopened);
        return;
    }
    for (size_t i = 0; i < lists.size(); ++i)
        dropPageCaches(ctx, int(i));
    pageIndex.clear(ctx);
    pdf_drop_document(ctx, doc);
    doc = reopened;
    bytes = saved;  // MuPDF reads lazily from these: assigned after the old document is gone
}

void PdfDocument::Impl::checkIndex(int index) {
    if (index < 0 || index >= int(sizes.size()))
        throw PdfError(Kind::Other, "page index out of range");
    ensureGeometry(index);
}

bool PdfDocument::Impl::readGeometry(fz_context *ctx, int index) {
    const size_t i = size_t(index);
    if (known[i].load(std::memory_order_acquire))
        return true;
    fz_rect pageBounds;
    fz_rect box = kFallbackBounds;
    fz_matrix ctm = fz_concat(fz_scale(1, -1), fz_translate(0, kFallbackBounds.y1));
    const bool read = boundPage(ctx, *this, index, &pageBounds, &box, &ctm);
    if (!read || fz_is_empty_rect(pageBounds) || fz_is_infinite_rect(pageBounds))
        pageBounds = kFallbackBounds;
    bounds[i] = toQRect(pageBounds);
    const QSizeF real = bounds[i].size();
    const double scale = std::min(1.0, kMaxPageSide / std::max(real.width(), real.height()));
    scales[i] = scale;
    // Page point → MuPDF units → page space → PDF user space → relative to the box's
    // lower-left corner.
    const fz_matrix inverse = fz_invert_matrix(ctm);
    toUserSpace[i] = QTransform::fromScale(1 / scale, 1 / scale) * QTransform::fromTranslate(pageBounds.x0, pageBounds.y0) *
                     QTransform(inverse.a, inverse.b, inverse.c, inverse.d, inverse.e, inverse.f) *
                     QTransform::fromTranslate(-box.x0, -box.y0);
    sizes[index] = real * scale;
    known[i].store(true, std::memory_order_release);
    // Asked once every page was read: a broken page tree may only be noticed, and repaired, then.
    if (unknownCount.fetch_sub(1) == 1)
        repaired = pdf_was_repaired(ctx, doc) != 0;
    return read;
}

PdfDocument::PdfDocument(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
PdfDocument::~PdfDocument() = default;

std::shared_ptr<PdfDocument> PdfDocument::open(const QString &path, const QByteArray &password, PageSizes sizes) {
    const QFileInfo info(path);
    if (!info.exists())
        throw PdfError(Kind::FileNotFound, "no such file: " + path.toStdString());
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly))
        throw PdfError(Kind::FileUnreadable, "cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw PdfError(Kind::FileUnreadable, "cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    return openBytes(bytes, password, sizes);
}

std::shared_ptr<PdfDocument> PdfDocument::reopen() const {
    QByteArray bytes, password;
    {
        std::lock_guard lock(d->mutex);
        bytes = d->bytes;
        password = d->password;
    }
    return openBytes(bytes, password, PageSizes::FirstPages);
}

std::shared_ptr<PdfDocument> PdfDocument::openBytes(const QByteArray &bytes, const QByteArray &password,
                                                    PageSizes pageSizes) {
    if (!looksLikePdf(bytes))
        throw PdfError(Kind::NotPdf, "no PDF header");

    auto impl = std::make_unique<Impl>();
    impl->bytes = bytes;
    fz_context *ctx = impl->context();
    const auto *data = reinterpret_cast<const unsigned char *>(impl->bytes.constData());
    if (!openPdf(ctx, data, size_t(impl->bytes.size()), &impl->doc))
        throw caughtError(ctx, Kind::Damaged);

    int count = 0;
    bool needsPassword = false;
    if (!countPages(ctx, impl->doc, &count, &needsPassword))
        throw caughtError(ctx, Kind::Damaged);
    if (needsPassword) {
        if (password.isEmpty())
            throw PdfError(Kind::PasswordProtected, "document needs a password");
        bool unlocked = false;
        if (!authenticate(ctx, impl->doc, password.constData(), &unlocked))
            throw caughtError(ctx, Kind::Damaged);
        if (!unlocked)
            throw PdfError(Kind::WrongPassword, "the password does not open the document");
        impl->password = password;
        // Not countPages(): asking MuPDF again whether a password is needed tries the empty one,
        // which would lock the document again.
        if (!countUnlockedPages(ctx, impl->doc, &count))
            throw caughtError(ctx, Kind::Damaged);
    }
    if (count <= 0)
        throw PdfError(Kind::Damaged, "document has no pages");

    impl->sizes.resize(count);
    impl->bounds.resize(size_t(count));
    impl->scales.resize(size_t(count), 1.0);
    impl->toUserSpace.resize(size_t(count));
    impl->known = std::make_unique<std::atomic<bool>[]>(size_t(count));
    impl->unknownCount = count;
    // Reads on until a page could be read, so that a document without a readable page fails here.
    const int first = pageSizes == PageSizes::All ? count : std::min(count, kFirstPageSizes);
    int readable = 0;
    for (int i = 0; i < count && (i < first || readable == 0); ++i)
        readable += impl->readGeometry(ctx, i) ? 1 : 0;
    if (readable == 0)
        throw PdfError(Kind::Damaged, "no page of the document can be read");
    impl->lists.assign(size_t(count), nullptr);
    impl->lastUse.assign(size_t(count), 0);
    impl->texts.assign(size_t(count), nullptr);
    impl->textUse.assign(size_t(count), 0);
    return std::shared_ptr<PdfDocument>(new PdfDocument(std::move(impl)));
}

int PdfDocument::pageCount() const { return int(d->sizes.size()); }

QSizeF PdfDocument::pageSize(int index) const {
    if (index < 0 || index >= pageCount())
        return {};
    d->ensureGeometry(index);
    return d->sizes.at(index);
}

const QList<QSizeF> &PdfDocument::pageSizes() const {
    d->ensureAllGeometry();
    return d->sizes;
}

bool PdfDocument::wasRepaired() const { return d->repaired; }

QSize PdfDocument::pixelSize(QSizeF pagePoints, double scale) {
    // Bounded so that no scale turns into an overflowing size.
    const auto side = [scale](double points) { return int(std::clamp(std::round(points * scale), 1.0, 1e9)); };
    return QSize(side(pagePoints.width()), side(pagePoints.height()));
}

QSize PdfDocument::pixelSize(int index, double scale) const { return pixelSize(pageSize(index), scale); }

QImage PdfDocument::render(int index, double scale, QRect tile, RenderCookie *cookie) const {
    if (index < 0 || index >= pageCount())
        throw PdfError(Kind::Other, "page index out of range");
    if (!(scale > 0) || !std::isfinite(scale))
        throw PdfError(Kind::Other, "invalid render scale");
    const QSize full = pixelSize(index, scale);
    const QRect pageRect(QPoint(0, 0), full);
    tile = tile.isNull() ? pageRect : tile.intersected(pageRect);
    if (tile.isEmpty())
        throw PdfError(Kind::Other, "tile outside the page");
    if (cookie && cookie->isCancelled())
        return {};
    const qint64 pixels = qint64(tile.width()) * tile.height();
    if (pixels > kMaxRenderPixels) {
        // Drawn at the resolution the budget allows, then scaled to the size asked for.
        const double shrink = std::sqrt(double(kMaxRenderPixels) / double(pixels));
        const QRect smaller(QPoint(int(std::floor(tile.left() * shrink)), int(std::floor(tile.top() * shrink))),
                            QSize(std::max(1, int(tile.width() * shrink)), std::max(1, int(tile.height() * shrink))));
        const QImage drawn = render(index, scale * shrink, smaller, cookie);
        if (drawn.isNull())
            return {};
        QImage scaled = drawn.scaled(tile.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (scaled.isNull())
            throw PdfError(Kind::Other, "out of memory for the page image");
        return scaled;
    }

    QImage image = engine::newPageImage(tile.size());
    if (image.isNull())
        throw PdfError(Kind::Other, "out of memory for the page image");

    fz_context *ctx = d->context();
    fz_display_list *list = d->keepDisplayList(ctx, index);

    // Stretch the page bounds exactly onto the rounded pixel size so tiles meet without seams.
    const QRectF &bounds = d->bounds[size_t(index)];
    const fz_matrix ctm = fz_concat(fz_translate(float(-bounds.x()), float(-bounds.y())),
                                    fz_scale(float(full.width() / bounds.width()), float(full.height() / bounds.height())));
    const fz_irect bbox{tile.left(), tile.top(), tile.left() + tile.width(), tile.top() + tile.height()};
    auto *fzCookie = cookie ? static_cast<fz_cookie *>(cookie->nativeHandle()) : nullptr;
    if (!rasterise(ctx, list, ctm, bbox, image.bits(), fzCookie))
        throw caughtError(ctx, Kind::Other);
    if (cookie && cookie->isCancelled())
        return {};
#if Q_BYTE_ORDER != Q_LITTLE_ENDIAN
    image.reinterpretAsFormat(QImage::Format_RGBX8888);
    image.convertTo(QImage::Format_RGB32);
#endif
    return image;
}

void PdfDocument::invalidatePage(int index) {
    if (index < 0 || index >= pageCount())
        return;
    fz_context *ctx = d->context();
    std::lock_guard lock(d->mutex);
    d->dropPageCaches(ctx, index);
}

UserSpacePoint PdfDocument::toUserSpace(int index, DisplayedPoint point) const {
    d->checkIndex(index);  // reads the page's geometry when opening left it out
    return UserSpacePoint(d->toUserSpace[size_t(index)].map(point));
}

UserSpaceRect PdfDocument::toUserSpace(int index, const DisplayedRect &rect) const {
    d->checkIndex(index);
    return UserSpaceRect(d->toUserSpace[size_t(index)].mapRect(rect));
}

QSizeF PdfDocument::pageBoxSize(int index) const {
    // The displayed page mapped into the unrotated box's space covers the whole box.
    return toUserSpace(index, DisplayedRect(QRectF(QPointF(), pageSize(index)))).size();
}

QByteArray PdfDocument::save() {
    removeAbandonedSaveFiles();
    QTemporaryFile file(QDir::temp().filePath(
        QStringLiteral("%1%2-XXXXXX.pdf").arg(QLatin1String(kSaveFilePrefix)).arg(QCoreApplication::applicationPid())));
    if (!file.open())
        throw PdfError(Kind::Other, "cannot create a temporary file: " + file.errorString().toStdString());
    d->ensureAllGeometry();  // tells whether the file had to be repaired
    fz_context *ctx = d->context();
    std::lock_guard lock(d->mutex);
    // An incremental update keeps the original bytes (and any signatures) and is fast on big
    // files; a repaired file has no trustworthy original to append to.
    const bool incremental = !d->repaired && canSaveIncrementally(ctx, d->doc);
    if (incremental && (file.write(d->bytes) != d->bytes.size() || !file.flush()))
        throw PdfError(Kind::Other, "cannot write a temporary file: " + file.errorString().toStdString());
    file.close();
#ifdef Q_OS_WIN
    const QByteArray path = file.fileName().toUtf8();  // MuPDF opens files by UTF-8 names on Windows
#else
    const QByteArray path = QFile::encodeName(file.fileName());
#endif
    if (!saveDocument(ctx, d->doc, path.constData(), incremental))
        throw caughtError(ctx, Kind::Other);
    // MuPDF may replace the file rather than rewrite it, so read it back by name.
    QFile saved(file.fileName());
    if (!saved.open(QIODevice::ReadOnly))
        throw PdfError(Kind::Other, "cannot read the saved document: " + saved.errorString().toStdString());
    const QByteArray result = saved.readAll();
    // A protected document must not come out readable without its password.
    if (!d->password.isEmpty() && !savedNeedsPassword(ctx, result))
        throw PdfError(Kind::Other, "saving would remove the document's password protection");
    if (incremental)
        d->continueFrom(ctx, result);
    return result;
}

}  // namespace kelvora::pdf
