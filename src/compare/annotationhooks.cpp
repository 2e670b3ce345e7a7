// The comparison screen's side of the annotation dialogs and of comments.
#include "comparisonscreen.h"
#include "questiondialog.h"

#include "annotations/annotationdialogs.h"
#include "annotations/commentdialog.h"
#include "l10n/appstrings.h"
#include "platform/filereplace.h"
#include "platform/icons.h"
#include "platform/snackbarhost.h"

#include <QTimer>
#include <QUuid>

namespace kelvora {

namespace {
const QColor kCommentFailure = QColor::fromRgba(0xFFD32F2F);
}

void ComparisonScreen::openSaveAnnotationDialog() {
    if (m_pendingPane < 0)
        return;
    Q_EMIT saveAnnotationDialogRequested(new SaveAnnotationDialogState(*this, this));
}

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

void ComparisonScreen::dismissDialog(QObject *state) {
    if (!state || state->parent() != this)
        return;
    // A question closed without an answer was cancelled.
    if (auto *question = qobject_cast<QuestionDialogState *>(state))
        question->cancel();
    state->deleteLater();
}

void ComparisonScreen::chooseAddComment(pdf::ViewerController *controller, int page, const QString &name) {
    QTimer::singleShot(100, this, [this, controller = QPointer<pdf::ViewerController>(controller), page, name] {
        if (controller)
            startAddComment(controller, page, name, m_contextMenuPosition);
    });
}

void ComparisonScreen::startAddComment(pdf::ViewerController *controller, int page, const QString &name,
                                       std::optional<QPointF> position) {
    auto *state = new CommentDialogState(name, page, this);
    connect(state, &CommentDialogState::finished, this,
            [this, state, controller = QPointer<pdf::ViewerController>(controller), page, position] {
                const auto result = state->result();
                if (result && controller && m_attached && !m_detached)
                    addCommentToDocument(result->color, controller, page, position, result->text);
            });
    Q_EMIT commentDialogRequested(state);
}

void ComparisonScreen::addCommentToDocument(const QColor &colour, pdf::ViewerController *controller, int page,
                                            std::optional<QPointF> position, const QString &text) {
    NoteWrite request;
    request.filePath = m_contextMenuInFirstPane ? m_firstFile : m_secondFile;
    // The note goes where the user clicked: the viewer maps the click to its page and point.
    // Off a page, it goes to the pane's current page at the corner (50, 50).
    request.page = page;
    if (position) {
        if (auto hit = controller->userSpacePointAt(*position)) {
            request.page = hit->page;
            request.point = hit->point;
        }
    }
    request.text = text;
    request.color = colour;
    request.author = AppStrings::commentAuthor();
    request.subject = AppStrings::commentSubject();
    request.invalidPageError =
        QStringLiteral("Exception: ") + AppStrings::text("invalidPageNumber", {{QStringLiteral("page"), request.page}});
    request.when = QDateTime::currentDateTime();
    request.name = QUuid::createUuid().toString(QUuid::WithoutBraces);

    const bool firstPane = m_contextMenuInFirstPane;
    pdf::ViewerController *pane = firstPane ? m_first : m_second;
    // The pane's document gets the note first, placed on its own copy of the page: a save asked
    // for while the file is being written then holds the note too, whichever write comes last.
    QPointer<pdf::ViewerAnnotation> early;
    if (const auto box = pane->pageBoxSize(request.page)) {
        if ((request.rect = noteRectangle(*box, request.point))) {
            pdf::PageNote note;
            note.page = request.page;
            note.rect = *request.rect;
            note.contents = request.text;
            note.author = request.author;
            note.subject = request.subject;
            note.modified = request.when;
            note.color = noteColor(colour);
            note.name = request.name;
            early = pane->addNote(note);
            if (early)
                rebuild();
        }
    }
    // Read, change and write are one step of the file's queue: a save cannot land in between. A
    // save asked for earlier may have exported without the note, so its write has to go first.
    const FileUpdater writer =
        m_commentWriter ? m_commentWriter
                        : FileUpdater([known = firstPane ? m_firstKnown : m_secondKnown](
                                          const QString &path, std::function<QByteArray(const QByteArray &)> change) {
                              return updateFileReplacing(path, std::move(change), known);
                          });
    whenSaveWritesQueued(request.filePath, [=, this] {
        writeNote(
            this, request, writer,
            [this, firstPane, early](const pdf::PageNote &note) {
                if (m_detached)
                    return;
                pdf::ViewerController *pane = firstPane ? m_first : m_second;
                // The pane shows the note, and a later save keeps it.
                if (!early)
                    pane->addNote(note);
                pane->goToPage(note.page);
                rebuild();
            },
            [this, firstPane, early](const QString &error) {
                if (m_detached)
                    return;
                // The file did not take the note: neither does the pane.
                if (early) {
                    (firstPane ? m_first : m_second)->deleteAnnotation(early);
                    rebuild();
                }
                showMessage({AppStrings::text("errorAddingComment", {{QStringLiteral("error"), error}}), kCommentFailure,
                             5000, IconTable::errorOutline(), false, true});
            });
    });
}

}  // namespace kelvora
