/*
 * Translates markup kinds and document targets to and from their string keys, supplies labels and
 * tints, and routes a colour choice to one or both viewers. Reading a key never fails: an unknown
 * one falls back to a fixed value.
 */
#include "markupkinds.h"

#include "l10n/appstrings.h"
#include "pdf/palette.h"

namespace kelvora {

using pdf::MarkupKind;

QString markupKindKey(MarkupKind kind) {
    switch (kind) {
    case MarkupKind::Highlight: return QStringLiteral("Highlight");
    case MarkupKind::Underline: return QStringLiteral("Underline");
    case MarkupKind::Strikethrough: return QStringLiteral("Strikethrough");
    // Not offered, so never stored; it would read back as a strikethrough.
    case MarkupKind::Squiggly: return QStringLiteral("Squiggly");
    }
    // Reached only by a value outside the enumerators. Without a default case, compilers that
    // check enum switches can report a kind added but not handled here.
    return {};
}

MarkupKind markupKindFromKey(const QString &key) {
    if (key == QLatin1String("Highlight"))
        return MarkupKind::Highlight;
    if (key == QLatin1String("Underline"))
        return MarkupKind::Underline;
    // Matching is case-sensitive, so "highlight" also ends up here.
    return MarkupKind::Strikethrough;
}

QString markupKindDisplayText(MarkupKind kind) {
    switch (kind) {
    case MarkupKind::Highlight: return AppStrings::highlight();
    case MarkupKind::Underline: return AppStrings::underline();
    case MarkupKind::Strikethrough: return AppStrings::strikethrough();
    case MarkupKind::Squiggly: return AppStrings::selectionSquiggly();
    }
    return {};
}

QColor markupTint(MarkupKind kind) {
    switch (kind) {
    case MarkupKind::Highlight: return pdf::markupYellow();
    case MarkupKind::Underline: return QColor::fromRgba(0xFF2196F3);
    case MarkupKind::Strikethrough: return QColor::fromRgba(0xFFF44336);
    // Unlike the blue and red above, this tint follows the viewer's own default colour.
    case MarkupKind::Squiggly: return pdf::markupDefaultColor(MarkupKind::Squiggly);
    }
    return {};
}

QString documentTargetKey(DocumentTarget target) {
    switch (target) {
    case DocumentTarget::First: return QStringLiteral("First");
    case DocumentTarget::Second: return QStringLiteral("Second");
    case DocumentTarget::Both: return QStringLiteral("Both");
    }
    return {};
}

DocumentTarget documentTargetFromKey(const QString &key) {
    if (key == QLatin1String("First"))
        return DocumentTarget::First;
    if (key == QLatin1String("Second"))
        return DocumentTarget::Second;
    // An empty or unknown key means both documents.
    return DocumentTarget::Both;
}

QColor currentMarkupColor(const pdf::ViewerController &first, const pdf::ViewerController &second,
                          DocumentTarget target, MarkupKind kind) {
    // "Both" reads the first viewer alone, even when the second has a different colour.
    const auto &source = target == DocumentTarget::Second ? second : first;
    return source.markupDefaultColor(kind);
}

void applyMarkupColor(pdf::ViewerController &first, pdf::ViewerController &second, DocumentTarget target,
                      MarkupKind kind, const QColor &color) {
    // Each test excludes the opposite target, so "Both" passes the two of them, while "First"
    // passes only this one.
    if (target != DocumentTarget::Second)
        first.setMarkupDefaultColor(kind, color);
    if (target != DocumentTarget::First)
        second.setMarkupDefaultColor(kind, color);
}

QString shortAnnotationKind(const QString &kindTypeName) {
    // remove() edits in place, hence the copy. It drops each occurrence, so "HighlightAnnotation"
    // becomes "Highlight" and a name without the word stays whole.
    return QString(kindTypeName).remove(QStringLiteral("Annotation"));
}

}  // namespace kelvora
