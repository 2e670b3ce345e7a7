#pragma once

#include "pdf/viewercontroller.h"

#include <QColor>
#include <QString>

namespace kelvora {

class SnackBarHost;

// The text markups the user picks colours and types for, by their fixed keys.
enum class MarkupType { Highlight, Underline, Strikethrough };
// Which document a colour choice applies to.
enum class DocumentTarget { First, Second, Both };

QString markupTypeKey(MarkupType type);                // "Highlight", "Underline", "Strikethrough"
MarkupType markupTypeFromKey(const QString &key);      // any other key is a strikethrough
QString markupTypeDisplayText(MarkupType type);        // the localised label
pdf::MarkupKind viewerMarkupKind(MarkupType type);
QColor markupTint(MarkupType type);                    // the chip and preview tint of a type

QString documentTargetKey(DocumentTarget target);      // "First", "Second", "Both"
DocumentTarget documentTargetFromKey(const QString &key);

// The colour new markup of `type` gets: the second viewer's for "Second", else the first's.
QColor currentMarkupColor(const pdf::ViewerController &first, const pdf::ViewerController &second,
                          DocumentTarget target, MarkupType type);
// Sets that colour on the first, the second or both viewers; other types keep theirs.
void applyMarkupColor(pdf::ViewerController &first, pdf::ViewerController &second, DocumentTarget target,
                      MarkupType type, const QColor &color);

// `kindTypeName` without "Annotation": "Highlight", "StickyNote", …
QString shortAnnotationKind(const QString &kindTypeName);

}  // namespace kelvora
