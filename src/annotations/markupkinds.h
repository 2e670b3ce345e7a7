#pragma once

#include "pdf/viewercontroller.h"

#include <QColor>
#include <QString>

namespace kelvora {

class SnackBarHost;

// Which document a colour choice applies to.
enum class DocumentTarget { First, Second, Both };

// The user picks the colours and kinds of markup by fixed keys, which preferences store; the
// interface offers Highlight, Underline and Strikethrough.
QString markupKindKey(pdf::MarkupKind kind);              // "Highlight", "Underline", "Strikethrough"
pdf::MarkupKind markupKindFromKey(const QString &key);    // any other key is a strikethrough
QString markupKindDisplayText(pdf::MarkupKind kind);      // the localised label
QColor markupTint(pdf::MarkupKind kind);                  // the chip and preview tint of a kind

QString documentTargetKey(DocumentTarget target);      // "First", "Second", "Both"
DocumentTarget documentTargetFromKey(const QString &key);

// The colour new markup of `kind` gets: the second viewer's for "Second", else the first's.
QColor currentMarkupColor(const pdf::ViewerController &first, const pdf::ViewerController &second,
                          DocumentTarget target, pdf::MarkupKind kind);
// Sets that colour on the first, the second or both viewers; other kinds keep theirs.
void applyMarkupColor(pdf::ViewerController &first, pdf::ViewerController &second, DocumentTarget target,
                      pdf::MarkupKind kind, const QColor &color);

// `kindTypeName` without "Annotation": "Highlight", "StickyNote", …
QString shortAnnotationKind(const QString &kindTypeName);

}  // namespace kelvora
