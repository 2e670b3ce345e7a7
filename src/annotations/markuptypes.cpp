/*
 * Does the key, label, tint and colour work for a three-value markup enum that has no squiggly.
 * The viewers know only pdf::MarkupKind, so reading or setting their colours goes through
 * viewerMarkupKind first.
 */
#include "markuptypes.h"

#include "l10n/appstrings.h"

namespace kelvora {

QString markupTypeKey(MarkupType type) {
    switch (type) {
    case MarkupType::Highlight: return QStringLiteral("Highlight");
    case MarkupType::Underline: return QStringLiteral("Underline");
    case MarkupType::Strikethrough: return QStringLiteral("Strikethrough");
    }
    // An empty key comes back only for a value outside the enumerators; markupTypeFromKey would
    // turn it into Strikethrough.
    return {};
}

MarkupType markupTypeFromKey(const QString &key) {
    if (key == QLatin1String("Highlight"))
        return MarkupType::Highlight;
    if (key == QLatin1String("Underline"))
        return MarkupType::Underline;
    // Does not report bad input: a misspelt, empty or differently cased key gives this type.
    return MarkupType::Strikethrough;
}

QString markupTypeDisplayText(MarkupType type) {
    switch (type) {
    case MarkupType::Highlight: return AppStrings::highlight();
    case MarkupType::Underline: return AppStrings::underline();
    case MarkupType::Strikethrough: return AppStrings::strikethrough();
    }
    return {};
}

pdf::MarkupKind viewerMarkupKind(MarkupType type) {
    switch (type) {
    case MarkupType::Highlight: return pdf::MarkupKind::Highlight;
    case MarkupType::Underline: return pdf::MarkupKind::Underline;
    case MarkupType::Strikethrough: return pdf::MarkupKind::Strikethrough;
    }
    // A value outside the enumerators is treated as a highlight, whereas an unknown key becomes a
    // strikethrough.
    return pdf::MarkupKind::Highlight;
}

QColor markupTint(MarkupType type) {
    switch (type) {
    // The values are written as alpha, red, green, blue, so the leading FF makes these tints
    // opaque.
    case MarkupType::Highlight: return QColor::fromRgba(0xFFFFEB3B);
    case MarkupType::Underline: return QColor::fromRgba(0xFF2196F3);
    case MarkupType::Strikethrough: return QColor::fromRgba(0xFFF44336);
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
    // The widest choice is the fallback, so a colour applied after reading an unknown key reaches
    // both viewers.
    return DocumentTarget::Both;
}

QColor currentMarkupColor(const pdf::ViewerController &first, const pdf::ViewerController &second,
                          DocumentTarget target, MarkupType type) {
    // Only one viewer is consulted; for "Both" the first stands for the pair.
    const auto &source = target == DocumentTarget::Second ? second : first;
    return source.markupDefaultColor(viewerMarkupKind(type));
}

void applyMarkupColor(pdf::ViewerController &first, pdf::ViewerController &second, DocumentTarget target,
                      MarkupType type, const QColor &color) {
    // Converted once, so both viewers are set for the same kind.
    const auto kind = viewerMarkupKind(type);
    // For "Second" this test fails and the next one passes; for "Both" the two setters run in
    // turn.
    if (target != DocumentTarget::Second)
        first.setMarkupDefaultColor(kind, color);
    if (target != DocumentTarget::First)
        second.setMarkupDefaultColor(kind, color);
}

QString shortAnnotationKind(const QString &kindTypeName) {
    // Works on a copy because remove() changes its string: "StickyNoteAnnotation" gives
    // "StickyNote".
    return QString(kindTypeName).remove(QStringLiteral("Annotation"));
}

}  // namespace kelvora
