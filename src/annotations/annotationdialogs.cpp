#include "annotationdialogs.h"

#include "l10n/appstrings.h"
#include "pdf/palette.h"
#include "platform/icons.h"
#include "platform/statuscolors.h"

namespace kelvora {

namespace {

QVariantList toVariantList(const QList<QColor> &colors) {
    QVariantList list;
    for (const QColor &c : colors)
        list << c;
    return list;
}

}  // namespace

// ---- colours for new markup ----

AnnotationColorDialogState::AnnotationColorDialogState(AnnotationContext &context, QObject *parent)
    : QObject(parent), m_context(context) {}

const QList<QColor> &AnnotationColorDialogState::palette() {
    // The last swatch repeats the first on purpose: the grid shows ten, two of them the same red.
    static const QList<QColor> colors = {
        QColor::fromRgba(0xFFFF5252), QColor::fromRgba(0xFFFFFF00), QColor::fromRgba(0xFF448AFF),
        QColor::fromRgba(0xFF40C4FF), QColor::fromRgba(0xFFFFAB40), QColor::fromRgba(0xFFFF6E40),
        QColor::fromRgba(0xFF69F0AE), QColor::fromRgba(0xFF7C4DFF), QColor::fromRgba(0xFFFF4081),
        QColor::fromRgba(0xFFFF5252)};
    return colors;
}

QColor AnnotationColorDialogState::currentColor() const {
    return currentMarkupColor(m_context.firstViewer(), m_context.secondViewer(), m_target, m_kind);
}

QVariantList AnnotationColorDialogState::swatches() const { return toVariantList(palette()); }

void AnnotationColorDialogState::chooseTarget(const QString &key) {
    const DocumentTarget target = documentTargetFromKey(key);
    if (target == m_target)
        return;
    m_target = target;
    Q_EMIT changed();
}

void AnnotationColorDialogState::chooseType(const QString &key) {
    const pdf::MarkupKind kind = markupKindFromKey(key);
    if (kind == m_kind)
        return;
    m_kind = kind;
    Q_EMIT changed();
}

void AnnotationColorDialogState::pickSwatch(int index) {
    if (index < 0 || index >= palette().size())
        return;
    applyMarkupColor(m_context.firstViewer(), m_context.secondViewer(), m_target, m_kind, palette().at(index));
    Q_EMIT closeRequested();
}

// ---- confirming the pending selection ----

SaveAnnotationDialogState::SaveAnnotationDialogState(AnnotationContext &context, QObject *parent)
    : QObject(parent), m_context(context) {}

QString SaveAnnotationDialogState::preview(const QString &text) {
    return text.size() > 150 ? text.left(150) + QStringLiteral("...") : text;
}

QString SaveAnnotationDialogState::sourceText() const {
    return AppStrings::text("selectionSource", {{"name", m_context.pendingSource().value_or(QString())},
                                                {"page", m_context.pendingPage().value_or(0)}});
}

void SaveAnnotationDialogState::chooseType(const QString &key) {
    const pdf::MarkupKind kind = markupKindFromKey(key);
    if (kind == m_kind)
        return;
    m_kind = kind;
    Q_EMIT changed();
}

void SaveAnnotationDialogState::save() {
    const QString key = markupKindKey(m_kind);  // the fixed key, not the localised label
    Q_EMIT closeRequested();
    // Success is reported only for markup that was made.
    if (m_context.markPendingSelection(m_kind))
        m_context.showMessage({AppStrings::text("markupSaved", {{"type", key}}), StatusColors::success(), 2000,
                               IconTable::checkCircle()});
    else
        m_context.showMessage({AppStrings::markupNotSaved(), StatusColors::error(), 4000, IconTable::errorOutline()});
}

// ---- recolouring the selected annotation ----

EditAnnotationDialogState::EditAnnotationDialogState(AnnotationContext &context, QObject *parent)
    : QObject(parent), m_context(context), m_editColor(startColor(context.selectedViewerAnnotation().data())) {}

const QList<QColor> &EditAnnotationDialogState::palette() {
    static const QList<QColor> colors = {
        QColor::fromRgba(0xFFFFFF00), QColor::fromRgba(0xFFFF5252), QColor::fromRgba(0xFF448AFF),
        QColor::fromRgba(0xFF69F0AE), QColor::fromRgba(0xFFFFAB40), QColor::fromRgba(0xFFE040FB),
        QColor::fromRgba(0xFFFF4081), QColor::fromRgba(0xFF18FFFF)};
    return colors;
}

QColor EditAnnotationDialogState::startColor(const pdf::ViewerAnnotation *annotation) {
    if (!annotation)
        return pdf::markupYellow();
    const QString kind = shortAnnotationKind(annotation->kindTypeName());
    if (kind == QLatin1String("Highlight") || kind == QLatin1String("Underline") ||
        kind == QLatin1String("Strikethrough")) {
        const QColor color = annotation->color();
        return color.isValid() ? color : pdf::markupYellow();
    }
    return pdf::markupYellow();
}

QVariantList EditAnnotationDialogState::swatches() const { return toVariantList(palette()); }

void EditAnnotationDialogState::pickSwatch(int index) {
    if (index < 0 || index >= palette().size() || palette().at(index) == m_editColor)
        return;
    m_editColor = palette().at(index);
    Q_EMIT changed();
}

void EditAnnotationDialogState::cancel() {
    m_context.clearSelectedAnnotation();
    Q_EMIT closeRequested();
}

void EditAnnotationDialogState::save() {
    // An annotation the viewer has dropped meanwhile is simply not recoloured.
    if (auto annotation = m_context.selectedViewerAnnotation())
        annotation->setColor(m_editColor);
    m_context.clearSelectedAnnotation();
    Q_EMIT closeRequested();
    m_context.showMessage({AppStrings::annotationEdited(), StatusColors::success(), 4000});
}

// ---- clearing ----

ClearAnnotationsDialogState::ClearAnnotationsDialogState(AnnotationContext &context, QObject *parent)
    : QObject(parent), m_context(context) {}

int ClearAnnotationsDialogState::clearViewerAnnotations(pdf::ViewerController &controller) {
    // From the end of the list as it is now; what the viewer refuses to remove is not counted.
    const auto list = controller.annotationList();
    int removed = 0;
    for (qsizetype i = list.size() - 1; i >= 0; --i)
        if (controller.deleteAnnotation(list.at(i)))
            ++removed;
    return removed;
}

void ClearAnnotationsDialogState::whenListed(const QList<pdf::ViewerController *> &viewers, std::function<void()> then) {
    for (pdf::ViewerController *viewer : viewers) {
        if (!viewer->annotationsPending())
            continue;
        // Once this viewer has listed the file's annotations, look at all of them again. The
        // viewer is the connection's context: a closed screen drops the rest.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(viewer, &pdf::ViewerController::annotationsChanged, viewer,
                                       [viewers, then, connection, viewer] {
                                           if (viewer->annotationsPending())
                                               return;
                                           QObject::disconnect(*connection);
                                           whenListed(viewers, then);
                                       });
        return;
    }
    then();
}

QString ClearAnnotationsDialogState::firstLabel() const {
    return AppStrings::text("clearFirstPdf", {{"name", m_context.firstDocumentName()}});
}

QString ClearAnnotationsDialogState::secondLabel() const {
    return AppStrings::text("clearSecondPdf", {{"name", m_context.secondDocumentName()}});
}

// Each clearing waits for annotations the viewers are still reading from the file, so that they
// are removed too and counted; the count is of what was actually removed. The dialog closes at
// once; the context (the screen) outlives it.
void ClearAnnotationsDialogState::clearFirst() {
    Q_EMIT closeRequested();
    AnnotationContext *context = &m_context;
    whenListed({&context->firstViewer()}, [context] {
        const int n = clearViewerAnnotations(context->firstViewer());
        finish(*context, AppStrings::text("clearedFromFirst", {{"count", n}}));
    });
}

void ClearAnnotationsDialogState::clearSecond() {
    Q_EMIT closeRequested();
    AnnotationContext *context = &m_context;
    whenListed({&context->secondViewer()}, [context] {
        const int n = clearViewerAnnotations(context->secondViewer());
        finish(*context, AppStrings::text("clearedFromSecond", {{"count", n}}));
    });
}

void ClearAnnotationsDialogState::clearBoth() {
    Q_EMIT closeRequested();
    AnnotationContext *context = &m_context;
    whenListed({&context->firstViewer(), &context->secondViewer()}, [context] {
        // One file in both panes: what the first clearing removed is gone from the second list.
        const int a = clearViewerAnnotations(context->firstViewer());
        const int b = clearViewerAnnotations(context->secondViewer());
        finish(*context, AppStrings::text("clearedFromBoth", {{"count", a + b}}));
    });
}

void ClearAnnotationsDialogState::finish(AnnotationContext &context, const QString &message) {
    context.annotationsCleared();
    context.showMessage({message, StatusColors::success(), 4000});
}

}  // namespace kelvora
