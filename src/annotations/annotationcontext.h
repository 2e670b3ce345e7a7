#pragma once

#include "pdf/viewercontroller.h"
#include "platform/snackbarhost.h"

#include <QPointer>
#include <QString>

#include <optional>

namespace kelvora {

// What the annotation dialogs need of the comparison screen, without depending on it.
class AnnotationContext {
public:
    virtual ~AnnotationContext() = default;

    virtual pdf::ViewerController &firstViewer() = 0;
    virtual pdf::ViewerController &secondViewer() = 0;
    virtual QString firstDocumentName() const = 0;
    virtual QString secondDocumentName() const = 0;
    // Shows a snack bar; a context without a host shows nothing.
    virtual void showMessage(const SnackBarHost::Message &message) = 0;

    // The pending text selection (all three present together): text selected in a pane and not
    // yet marked up.
    virtual std::optional<QString> pendingText() const = 0;
    virtual std::optional<QString> pendingSource() const = 0;
    virtual std::optional<int> pendingPage() const = 0;
    // Marks the pending selection up in its pane, which ends it; false when nothing was marked
    // (nothing pending, or the viewer could not make the markup).
    virtual bool markPendingSelection(pdf::MarkupKind kind) = 0;

    // The annotation last selected in a pane; null once the viewer has dropped it.
    virtual QPointer<pdf::ViewerAnnotation> selectedViewerAnnotation() const = 0;
    virtual bool hasSelectedAnnotation() const = 0;
    virtual void clearSelectedAnnotation() = 0;

    // The lists changed through a clearing that ended after its dialog had closed.
    virtual void annotationsCleared() {}
};

}  // namespace kelvora
