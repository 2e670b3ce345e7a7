// The comparison screen's side of the annotation dialogs and of comments.
#include "comparisonscreen.h"
#include "pdf/ui/questiondialog.h"

#include "annotations/annotationdialogs.h"
#include "annotations/commentdialog.h"
#include "l10n/appstrings.h"
#include "platform/futures.h"
#include "platform/icons.h"
#include "platform/snackbarhost.h"

#include <QDateTime>
#include <QTimer>
#include <QUuid>

namespace kelvora {

namespace {
const QColor kCommentFailure = QColor::fromRgba(0xFFD32F2F);
}

void ComparisonScreen::openSaveAnnotationDialog() {
    // A negative pane means no selection is pending; 0 is the first pane and any other value the
    // second.
    if (m_pendingPane < 0)
        return;
    // The state is a child of the screen, which is also what dismissDialog() checks before it
    // deletes one.
    Q_EMIT saveAnnotationDialogRequested(new SaveAnnotationDialogState(*this, this));
}

// Marks the pending selection directly, without a dialog. The result is false both when nothing is
// pending and when the viewer made no annotation; in the latter case the selection is not
// forgotten here.
bool ComparisonScreen::markPendingSelection(pdf::MarkupKind kind) {
    if (m_pendingPane < 0)
        return false;
    const bool first = m_pendingPane == 0;
    const bool made = (first ? m_first : m_second)->markupSelection(kind) != nullptr;
    // The viewer clears what it marked, which ends the pending selection; one that keeps its
    // selection anyway does not have it offered again.
    if (made)
        forgetSelection(first);
    return made;
}

void ComparisonScreen::openEditAnnotationDialog() {
    // Both are needed: the annotation to edit and the viewer that holds it.
    if (!m_selectedAnnotation || !m_selectedAnnotationController)
        return;
    Q_EMIT editAnnotationDialogRequested(new EditAnnotationDialogState(*this, this));
}

void ComparisonScreen::openClearAnnotationsDialog() {
    Q_EMIT clearAnnotationsDialogRequested(new ClearAnnotationsDialogState(*this, this));
}

void ComparisonScreen::openAnnotationColorDialog() {
    Q_EMIT annotationColorDialogRequested(new AnnotationColorDialogState(*this, this));
}

// Ends a dialog state handed out by one of the request signals. Null and objects that are not
// direct children of this screen are ignored, so a foreign object is never deleted here.
void ComparisonScreen::dismissDialog(QObject *state) {
    if (!state || state->parent() != this)
        return;
    // A question closed without an answer was cancelled.
    if (auto *question = qobject_cast<QuestionDialogState *>(state))
        question->cancel();
    // Deletion waits for the event loop, so a signal handler of the state that is still running
    // can finish first.
    state->deleteLater();
}

void ComparisonScreen::chooseAddComment(pdf::ViewerController *controller, int page, const QString &name) {
    // The click position is read when the timer fires, not when it is set. The viewer may
    // disappear within the 100 ms, hence the guarded pointer; the screen as context cancels the
    // call if the screen itself goes.
    QTimer::singleShot(100, this, [this, controller = QPointer<pdf::ViewerController>(controller), page, name] {
        if (controller)
            startAddComment(controller, page, name, m_contextMenuPosition);
    });
}

void ComparisonScreen::startAddComment(pdf::ViewerController *controller, int page, const QString &name,
                                       std::optional<QPointF> position) {
    auto *state = new CommentDialogState(name, page, this);
    // Connected before the dialog is requested, so that an early finish is not missed.
    connect(state, &CommentDialogState::finished, this,
            [this, state, controller = QPointer<pdf::ViewerController>(controller), page, position] {
                // The dialog can stay open for long, so everything is checked again at the end: no
                // result means nothing is added, and neither is a comment whose viewer is gone or
                // whose screen is no longer attached.
                const auto result = state->result();
                if (result && controller && m_attached && !m_detached)
                    addCommentToDocument(result->color, controller, page, position, result->text);
            });
    Q_EMIT commentDialogRequested(state);
}

void ComparisonScreen::addCommentToDocument(const QColor &colour, pdf::ViewerController *controller, int page,
                                            std::optional<QPointF> position, const QString &text) {
    pdf::NoteRequest request;
    // The note goes where the user clicked: the viewer maps the click to its page and point.
    // Off a page, it goes to the pane's current page at the corner (50, 50).
    request.page = page;
    if (position) {
        // A hit replaces page and point together. With page 3 passed in and the click landing on
        // page 4, the note goes to page 4; without a hit, page 3 and the request's default point
        // remain.
        if (auto hit = controller->userSpacePointAt(*position)) {
            request.page = hit->page;
            request.point = hit->point;
        }
    }
    request.note.contents = text;
    request.note.color = noteColor(colour);
    request.note.author = AppStrings::commentAuthor();
    request.note.subject = AppStrings::commentSubject();
    request.note.modified = QDateTime::currentDateTime();
    // A fresh UUID gives each note a name of its own.
    request.note.name = QUuid::createUuid().toString(QUuid::WithoutBraces);
    request.invalidPageError =
        QStringLiteral("Exception: ") + AppStrings::text("invalidPageNumber", {{QStringLiteral("page"), request.page}});

    // Captured by value for the continuation, since another context menu may change the member
    // while the file is being written.
    const bool firstPane = m_contextMenuInFirstPane;
    pdf::ViewerController *pane = firstPane ? m_first : m_second;
    const QFuture<pdf::PageNote> added = pane->addNote(request);
    // Shown at once, while the file is being written.
    rebuild();
    whenFinished<pdf::PageNote>(this, added, [this, firstPane](QFuture<pdf::PageNote> done) {
        if (m_detached)
            return;
        // Must come before done.result(), which would rethrow the failure.
        if (auto error = failureOf(done)) {
            rebuild();
            showMessage({AppStrings::text("errorAddingComment", {{QStringLiteral("error"), *error}}), kCommentFailure,
                         5000, IconTable::errorOutline(), false, true});
            return;
        }
        (firstPane ? m_first : m_second)->goToPage(done.result().page);
        // The pane has moved to the page reported by the finished note; the rebuild then refreshes
        // what the screen shows around it.
        rebuild();
    });
}

}  // namespace kelvora
