// Writing both documents with their annotations back over their files.
#include "comparisonscreen.h"

#include "pdf/ui/documentsaving.h"
#include "pdf/ui/questiondialog.h"

#include <functional>

namespace kelvora {

void ComparisonScreen::saveAnnotatedDocuments() { saveAnnotatedDocuments({}); }

bool ComparisonScreen::hasUnsavedChanges() const {
    return m_first->hasUnsavedChanges() || m_second->hasUnsavedChanges();
}

// A second request is ignored while the first still waits for saves, for an answer or for the save
// that the answer started.
void ComparisonScreen::requestLeave() {
    if (m_leaving)
        return;
    leaveAfterAsking(
        [this] {
            QStringList names;
            if (m_first->hasUnsavedChanges())
                names << m_firstName;
            if (m_second->hasUnsavedChanges() && !showsOneFile())
                names << m_secondName;
            return names;
        },
        [this] { Q_EMIT leaveApproved(); });
}

// The unsaved names are asked for only after running saves have ended, so a document just saved is
// not named. Each way out clears m_leaving before it calls leave.
void ComparisonScreen::leaveAfterAsking(std::function<QStringList()> unsaved, std::function<void()> leave) {
    m_leaving = true;
    whenSavesFinished([this, unsaved, leave] {
        const QStringList names = unsaved();
        if (names.isEmpty()) {
            m_leaving = false;
            return leave();
        }
        // The function is kept, not its list, so that saveRunEnded can ask again while the
        // question is open.
        m_leaveUnsaved = unsaved;
        m_leaveQuestion = UnsavedWorkQuestion::make(
            names,
            [this, leave](UnsavedWorkQuestion::Answer answer) {
                // Cleared before the answer is acted on: a save that ends later no longer updates
                // a question already answered.
                m_leaveQuestion = nullptr;
                m_leaveUnsaved = nullptr;
                if (answer != UnsavedWorkQuestion::Answer::Save) {
                    m_leaving = false;
                    if (answer == UnsavedWorkQuestion::Answer::Leave)
                        leave();
                    return;
                }
                // A failed save stays here, its error shown.
                saveAnnotatedDocuments([this, leave](bool ok) {
                    m_leaving = false;
                    if (ok)
                        leave();
                });
            },
            this);
        showQuestion(m_leaveQuestion);
    });
}

// Runs the step at once when no save is running, otherwise queues it. Several steps may wait
// together; a later one does not restart m_leaveWait.
void ComparisonScreen::whenSavesFinished(std::function<void()> then) {
    if (m_savesRunning == 0)
        return then();
    m_afterSaves.append(std::move(then));
    setFinishingSave(true);
    if (!m_leaveWait.isActive())
        m_leaveWait.start();
}

// Must be called once for each save counted in m_savesRunning, or the waiting steps are released
// too early or not by the count at all.
void ComparisonScreen::saveRunEnded() {
    --m_savesRunning;
    if (m_savesRunning == 0 && !m_afterSaves.isEmpty())
        endSaveWait();
    // An open question about unsaved changes names what is still unsaved now.
    if (m_leaveQuestion && m_leaveUnsaved)
        UnsavedWorkQuestion::follow(m_leaveQuestion, m_leaveUnsaved());
}

void ComparisonScreen::endSaveWait() {
    m_leaveWait.stop();
    setFinishingSave(false);
    // Once detached, the waiting steps are dropped without being run.
    if (m_detached)
        return m_afterSaves.clear();
    // The list is emptied before the steps run, so a step that queues another one does not change
    // the list being walked.
    const auto waiting = std::exchange(m_afterSaves, {});
    for (const auto &then : waiting)
        then();
}

void ComparisonScreen::setFinishingSave(bool finishing) {
    if (finishing == m_finishingSave)
        return;
    m_finishingSave = finishing;
    Q_EMIT finishingSaveChanged();
}

void ComparisonScreen::saveAnnotatedDocuments(std::function<void(bool)> finished) {
    // One file shown in both panes is one document: it is exported and written once.
    QList<SaveTarget> targets{{m_firstName, m_first}};
    if (!showsOneFile())
        targets.append({m_secondName, m_second});
    saveDocuments(this, this, std::move(targets), std::move(finished));
}

}  // namespace kelvora
