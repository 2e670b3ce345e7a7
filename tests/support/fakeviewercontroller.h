#pragma once

#include "pdf/documentfile.h"
#include "pdf/palette.h"
#include "pdf/viewercontroller.h"

#include <QFutureInterface>
#include <QMap>
#include <QPointer>
#include <QPromise>
#include <QStringList>

#include <map>
#include <memory>
#include <stdexcept>

namespace kelvora::testing {

// An annotation the fake viewer holds.
class FakeAnnotation : public pdf::ViewerAnnotation {
    Q_OBJECT
public:
    FakeAnnotation(int page, QColor color, QString kind, QObject *parent = nullptr)
        : pdf::ViewerAnnotation(parent), m_page(page), m_color(color), m_kind(std::move(kind)) {}
    int pageNumber() const override { return m_page; }
    QColor color() const override { return m_color; }
    void setColor(const QColor &color) override {
        if (color == m_color)
            return;
        m_color = color;
        Q_EMIT colorChanged();
    }
    QString kindTypeName() const override { return m_kind; }

private:
    int m_page;
    QColor m_color;
    QString m_kind;
};

// A viewer controller that records what screens ask of it. Moves take effect at once and notify
// the change listeners like a real viewer; tests set values and emit the viewer's events directly.
class FakeViewerController : public pdf::ViewerController {
    Q_OBJECT
public:
    using pdf::ViewerController::ViewerController;

    // Every call, in order, e.g. "goToPage(3)", "setZoom(1.5)", "scrollToOffset(0,300)", "release".
    QStringList calls;
    double currentZoom = 1.0;
    QPointF offset;
    int currentPage = 1;
    int pageCount = 0;
    // Shared, so a test can still read it once the screen that owned the fake has deleted it.
    std::shared_ptr<bool> released = std::make_shared<bool>(false);
    QList<pdf::ViewerAnnotation *> annotations;
    // The real viewer's defaults.
    std::map<pdf::MarkupKind, QColor> markupColors{
        {pdf::MarkupKind::Highlight, pdf::markupDefaultColor(pdf::MarkupKind::Highlight)},
        {pdf::MarkupKind::Underline, pdf::markupDefaultColor(pdf::MarkupKind::Underline)},
        {pdf::MarkupKind::Strikethrough, pdf::markupDefaultColor(pdf::MarkupKind::Strikethrough)},
        {pdf::MarkupKind::Squiggly, pdf::markupDefaultColor(pdf::MarkupKind::Squiggly)}};
    // What exportDocument yields; an empty optional makes it fail with exportError.
    std::optional<QByteArray> exportBytes = QByteArray("%PDF-1.7\n");
    QString exportError = QStringLiteral("export failed");
    int exportCount = 0;

    // The files load() was asked to open, in order. The fake reads no document, but owns the
    // file as the viewer does: saves and notes write it as the real viewer's do.
    QStringList loaded;
    std::shared_ptr<pdf::DocumentFile> file;
    void load(const QString &path) override {
        loaded << path;
        file = path.isEmpty() ? nullptr : pdf::DocumentFile::open(path);
    }

    int addChangeListener(ChangeListener listener) override {
        const int id = ++m_nextId;
        m_listeners[id] = std::move(listener);
        calls << QStringLiteral("addChangeListener");
        return id;
    }
    void removeChangeListener(int id) override {
        m_listeners.remove(id);
        calls << QStringLiteral("removeChangeListener");
    }
    int listenerCount() const { return int(m_listeners.size()); }

    void goToPage(int page) override {
        calls << QStringLiteral("goToPage(%1)").arg(page);
        currentPage = page;
        notify();
    }
    void showNextPage() override {
        calls << QStringLiteral("showNextPage");
        if (currentPage < pageCount)
            goToPage(currentPage + 1);
    }
    void showPreviousPage() override {
        calls << QStringLiteral("showPreviousPage");
        if (currentPage > 1)
            goToPage(currentPage - 1);
    }
    double zoom() const override { return currentZoom; }
    void setZoom(double zoom) override {
        calls << QStringLiteral("setZoom(%1)").arg(zoom);
        if (zoom == currentZoom)
            return;
        currentZoom = zoom;
        notify();
    }
    QPointF scrollOffset() const override { return offset; }
    void scrollToOffset(QPointF to) override {
        calls << QStringLiteral("scrollToOffset(%1,%2)").arg(to.x()).arg(to.y());
        offset = to;
        notify();
    }
    void release() override {
        calls << QStringLiteral("release");
        *released = true;
    }
    QList<pdf::ViewerAnnotation *> annotationList() const override { return annotations; }
    // Annotations the viewer refuses to delete stay in the list.
    QList<pdf::ViewerAnnotation *> undeletable;
    bool deleteAnnotation(pdf::ViewerAnnotation *annotation) override {
        calls << QStringLiteral("deleteAnnotation");
        return !undeletable.contains(annotation) && annotations.removeOne(annotation);
    }
    // While set, the file's own annotations are "still being read"; finishReading() lists them.
    bool pending = false;
    QList<pdf::ViewerAnnotation *> stillReading;
    bool annotationsPending() const override { return pending; }
    void finishReading() {
        pending = false;
        annotations += std::exchange(stillReading, {});
        Q_EMIT annotationsChanged();
    }
    QColor markupDefaultColor(pdf::MarkupKind kind) const override { return markupColors.at(kind); }
    void setMarkupDefaultColor(pdf::MarkupKind kind, const QColor &color) override { markupColors[kind] = color; }
    // While set, exports wait until releaseExports(): a save stays under way.
    bool holdExports = false;
    QFuture<QByteArray> exportDocument() override {
        ++exportCount;
        calls << QStringLiteral("exportDocument");
        auto promise = std::make_shared<QPromise<QByteArray>>();
        auto future = promise->future();
        promise->start();
        if (holdExports)
            m_heldExports << promise;
        else
            finishExport(*promise);
        return future;
    }
    void releaseExports() {
        holdExports = false;
        for (const auto &promise : std::exchange(m_heldExports, {}))
            finishExport(*promise);
    }

    // What userSpacePointAt and pageBoxSize answer, and the notes added to the document.
    std::optional<pdf::UserSpacePagePoint> pagePoint;
    std::optional<QSizeF> pageBox;
    QList<pdf::PageNote> notes;
    std::optional<pdf::UserSpacePagePoint> userSpacePointAt(QPointF) const override { return pagePoint; }
    std::optional<QSizeF> pageBoxSize(int) const override { return pageBox; }
    // Notes go into the file (placed on the file's page) and, once written, into `notes`.
    QFuture<pdf::PageNote> addNote(const pdf::NoteRequest &request) override {
        calls << QStringLiteral("addNote(%1)").arg(request.page);
        if (!file)
            return pdf::ViewerController::addNote(request);
        // Recorded before the caller hears of it.
        return file->addNote(request).then(this, [this](const pdf::PageNote &note) {
            notes << note;
            annotations << new FakeAnnotation(note.page, note.color, QStringLiteral("StickyNoteAnnotation"), this);
            return note;
        });
    }

    // Saves write what exportDocument yields over the loaded file.
    pdf::SaveSteps save(const pdf::SaveOptions &options = {}) override {
        calls << QStringLiteral("save");
        if (!file) {
            // Exported as ever; only the write fails.
            QFuture<QByteArray> exported = exportDocument();
            return {QFuture<void>(exported),
                    exported.then([](const QByteArray &) { throw std::runtime_error("no file is open"); })};
        }
        const quint64 count = changes;
        return file->save(exportDocument(), options, [self = QPointer(this), count] {
            if (self)
                self->markSaved(count);
        });
    }

    // Unsaved changes as a test sets them; markSaved records what a save reported.
    quint64 changes = 0;
    quint64 savedChanges = 0;
    quint64 changeCount() const override { return changes; }
    quint64 savedChangeCount() const override { return savedChanges; }
    void markSaved(quint64 count) {
        calls << QStringLiteral("markSaved(%1)").arg(count);
        savedChanges = count;
    }

    // The comparison's side: marks shown (by page, and all of them in page order), the pages each
    // update sent and how many of them came with the marks they had already, where the view
    // stands, markup made from changes.
    pdf::PageMarks pageMarks;
    QList<pdf::DifferenceMark> marks;
    QList<QList<int>> markUpdates;
    int pagesSentUnchanged = 0;
    double fraction = 0;  // how far down currentPage the view's top edge is
    struct Markup {
        int page;
        QList<pdf::DisplayedRect> rects;
        pdf::MarkupKind kind;
        QColor color;
    };
    QList<Markup> markups;
    void updateDifferenceMarks(const pdf::PageMarks &pages) override {
        markUpdates.append(pages.keys());
        for (auto it = pages.cbegin(); it != pages.cend(); ++it) {
            if (*it == pageMarks.value(it.key()))
                ++pagesSentUnchanged;
            if (it->isEmpty())
                pageMarks.remove(it.key());
            else
                pageMarks.insert(it.key(), *it);
        }
        flattenMarks();
    }
    void clearDifferenceMarks() override {
        pageMarks.clear();
        flattenMarks();
    }
    void flattenMarks() {
        marks.clear();
        for (const QList<pdf::DifferenceMark> &page : std::as_const(pageMarks))
            marks += page;
    }
    void showPageRect(int page, const pdf::DisplayedRect &rect) override {
        calls << QStringLiteral("showPageRect(%1,%2,%3)").arg(page).arg(rect.x()).arg(rect.y());
        currentPage = page;
        notify();
    }
    std::optional<pdf::ViewPosition> viewPosition() const override {
        if (pageCount == 0)
            return std::nullopt;
        return pdf::ViewPosition{currentPage, fraction};
    }
    void scrollToViewPosition(const pdf::ViewPosition &position) override {
        calls << QStringLiteral("scrollToViewPosition(%1,%2)").arg(position.page).arg(position.fraction);
        currentPage = position.page;
        fraction = position.fraction;
        notify();
    }
    QList<TextMarkup> textMarkups() const override {
        QList<TextMarkup> out;
        for (const Markup &m : markups)
            out.append({m.page, m.kind, m.rects});
        return out;
    }
    pdf::ViewerAnnotation *addTextMarkup(int page, const QList<pdf::DisplayedRect> &rects, pdf::MarkupKind kind,
                                         const QColor &color) override {
        markups << Markup{page, rects, kind, color};
        auto *annotation = new FakeAnnotation(page, color, QStringLiteral("HighlightAnnotation"), this);
        annotations << annotation;
        Q_EMIT annotationAdded(annotation);
        return annotation;
    }

    // The text selected in the viewer, by page. select() sets it and reports it; markupSelection
    // marks it up as the real viewer does: one annotation a page carrying that page's text, each
    // reported, then the selection cleared. Unless markupFails: then nothing is made.
    QMap<int, QString> selection;
    bool markupFails = false;
    void select(const QMap<int, QString> &texts) {
        selection = texts;
        Q_EMIT textSelectionChanged(QStringList(texts.values()).join(QLatin1Char('\n')));
    }
    void clearSelection() {
        selection.clear();
        Q_EMIT textSelectionChanged(QString());
    }
    pdf::ViewerAnnotation *markupSelection(pdf::MarkupKind kind) override {
        calls << QStringLiteral("markupSelection");
        if (selection.isEmpty() || markupFails)
            return nullptr;
        static const std::map<pdf::MarkupKind, QString> names{
            {pdf::MarkupKind::Highlight, QStringLiteral("HighlightAnnotation")},
            {pdf::MarkupKind::Underline, QStringLiteral("UnderlineAnnotation")},
            {pdf::MarkupKind::Strikethrough, QStringLiteral("StrikethroughAnnotation")},
            {pdf::MarkupKind::Squiggly, QStringLiteral("SquigglyAnnotation")}};
        pdf::ViewerAnnotation *made = nullptr;
        const QMap<int, QString> texts = selection;
        for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
            auto *annotation = new FakeAnnotation(it.key(), markupColors.at(kind), names.at(kind), this);
            annotation->setSelectionText(it.value());
            annotations << annotation;
            Q_EMIT annotationAdded(annotation);
            if (!made)
                made = annotation;
        }
        clearSelection();
        return made;
    }

    // The page column: pageCount pages of pagePoints (or pageHeights, in points, where given)
    // stacked with a gap of pageGap points, at `scale` logical pixels per point, in a viewport of
    // viewport's size.
    QSizeF pagePoints{600, 800};
    QList<double> pageHeights;
    double pageGap = 10;
    double scale = 1;
    QSizeF viewport{600, 500};
    double pagePointHeight(int page) const { return pageHeights.isEmpty() ? pagePoints.height() : pageHeights.value(page - 1); }
    QRectF pageRect(int page) const override {
        if (page < 1 || page > pageCount)
            return {};
        double top = 0;
        for (int p = 1; p < page; ++p)
            top += pagePointHeight(p) + pageGap;
        return QRectF(0, top * scale, pagePoints.width() * scale, pagePointHeight(page) * scale);
    }
    double pageScale() const override { return pageCount > 0 ? scale : 0; }
    QSizeF contentSize() const override {
        if (pageCount == 0)
            return {};
        const QRectF last = pageRect(pageCount);
        return QSizeF(pagePoints.width() * scale, last.bottom() + pageGap * scale);
    }
    QSizeF viewportSize() const override { return viewport; }

    // Calls every change listener, as the viewer does on a scroll, page or zoom change.
    void notify() {
        const auto listeners = m_listeners;  // a listener may remove itself
        for (const auto &listener : listeners)
            listener();
        Q_EMIT viewChanged();
    }

private:
    void finishExport(QPromise<QByteArray> &promise) {
        if (exportBytes)
            promise.addResult(*exportBytes);
        else
            promise.setException(std::make_exception_ptr(std::runtime_error(exportError.toStdString())));
        promise.finish();
    }

    QList<std::shared_ptr<QPromise<QByteArray>>> m_heldExports;
    QMap<int, ChangeListener> m_listeners;
    int m_nextId = 0;
};

}  // namespace kelvora::testing
