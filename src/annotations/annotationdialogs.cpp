#include "annotationdialogs.h"

#include "l10n/appstrings.h"
#include "platform/icons.h"
#include "platform/snackbarhost.h"

namespace kelvora {

namespace {

const QColor kGreen = QColor::fromRgba(0xFF4CAF50);
const QColor kYellow = QColor::fromRgba(0xFFFFEB3B);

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
    return currentMarkupColor(m_context.firstViewer(), m_context.secondViewer(), m_target, m_type);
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
    const MarkupType type = markupTypeFromKey(key);
    if (type == m_type)
        return;
    m_type = type;
    Q_EMIT changed();
}

void AnnotationColorDialogState::pickSwatch(int index) {
    if (index < 0 || index >= palette().size())
        return;
    applyMarkupColor(m_context.firstViewer(), m_context.secondViewer(), m_target, m_type, palette().at(index));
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
    const MarkupType type = markupTypeFromKey(key);
    if (type == m_type)
        return;
    m_type = type;
    Q_EMIT changed();
}

void SaveAnnotationDialogState::save() {
    const QString key = markupTypeKey(m_type);  // the fixed key, not the localised label
    m_context.clearPendingSelection();
    Q_EMIT closeRequested();
    m_context.snackBarHost().show({AppStrings::text("markupSaved", {{"type", key}}), kGreen, 2000,
                                   IconTable::checkCircle()});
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
        return kYellow;
    const QString kind = shortAnnotationKind(annotation->kindTypeName());
    if (kind == QLatin1String("Highlight") || kind == QLatin1String("Underline") ||
        kind == QLatin1String("Strikethrough")) {
        const QColor color = annotation->color();
        return color.isValid() ? color : kYellow;
    }
    return kYellow;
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
    m_context.snackBarHost().show({AppStrings::annotationEdited(), kGreen, 4000});
}

// ---- clearing ----

ClearAnnotationsDialogState::ClearAnnotationsDialogState(AnnotationContext &context, QObject *parent)
    : QObject(parent), m_context(context) {}

int ClearAnnotationsDialogState::clearViewerAnnotations(pdf::ViewerController &controller) {
    const int count = int(controller.annotationList().size());
    for (int i = count - 1; i >= 0; --i) {
        const auto list = controller.annotationList();  // read afresh: deleting changes it
        if (list.isEmpty())
            continue;
        controller.deleteAnnotation(list.at(std::min<qsizetype>(i, list.size() - 1)));
    }
    return count;
}

QString ClearAnnotationsDialogState::firstLabel() const {
    return AppStrings::text("clearFirstPdf", {{"name", m_context.firstDocumentName()}});
}

QString ClearAnnotationsDialogState::secondLabel() const {
    return AppStrings::text("clearSecondPdf", {{"name", m_context.secondDocumentName()}});
}

void ClearAnnotationsDialogState::clearFirst() {
    const int n = clearViewerAnnotations(m_context.firstViewer());
    finish(AppStrings::text("clearedFromFirst", {{"count", n}}));
}

void ClearAnnotationsDialogState::clearSecond() {
    const int n = clearViewerAnnotations(m_context.secondViewer());
    finish(AppStrings::text("clearedFromSecond", {{"count", n}}));
}

void ClearAnnotationsDialogState::clearBoth() {
    const int a = int(m_context.firstViewer().annotationList().size());
    const int b = int(m_context.secondViewer().annotationList().size());
    clearViewerAnnotations(m_context.firstViewer());
    clearViewerAnnotations(m_context.secondViewer());
    finish(AppStrings::text("clearedFromBoth", {{"count", a + b}}));
}

void ClearAnnotationsDialogState::finish(const QString &message) {
    Q_EMIT closeRequested();
    m_context.snackBarHost().show({message, kGreen, 4000});
}

}  // namespace kelvora
