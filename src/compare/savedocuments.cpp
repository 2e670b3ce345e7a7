// Writing both documents with their annotations back over their files.
#include "comparisonscreen.h"
#include "questiondialog.h"

#include "l10n/appstrings.h"
#include "platform/filereplace.h"
#include "platform/futures.h"
#include "platform/icons.h"
#include "platform/statuscolors.h"

#include <QPointer>
#include <QPromise>

#include <exception>
#include <functional>
#include <stdexcept>

namespace kelvora {

namespace {

// The answer given for the user when nothing is left unsaved while the question is open.
const QString kNothingUnsaved = QStringLiteral("nothingUnsaved");

// The question's text: the documents with unsaved changes, one a line.
QString unsavedText(const QStringList &names) {
    QStringList lines;
    for (const QString &name : names)
        lines << QStringLiteral("• ") + name;
    return AppStrings::text("unsavedChangesText", {{QStringLiteral("names"), lines.join(QLatin1Char('\n'))}});
}

// The error of a finished write: empty when it succeeded; `changed` when the file was changed by
// another program and nothing was written.
QString writeFailure(QFuture<void> future, bool *changed) {
    *changed = false;
    try {
        future.waitForFinished();
    } catch (const FileChangedError &) {
        *changed = true;
        return QStringLiteral("changed");
    } catch (...) {
        return errorText(std::current_exception());
    }
    return {};
}

}  // namespace

// One run of "Save Annotations": the viewers export and write their documents; the run says in
// which order, asks before overwriting another program's change and tells the user. It is not
// the screen's child: a run whose screen closes still finishes its writes; it only stops talking
// to the user.
class SaveRun : public QObject {
public:
    struct Target {
        QString name;
        QPointer<pdf::ViewerController> controller;
    };

    SaveRun(ComparisonScreen *screen, QList<Target> targets, std::function<void(bool)> finished)
        : m_screen(screen), m_targets(std::move(targets)), m_finished(std::move(finished)) {
        m_screen->saveRunStarted();
    }

    // Every export is asked for at once, so that a screen closed meanwhile still has its save
    // finished; each write waits for its turn: all exports arrived, the file before it written.
    void start() {
        for (const Target &target : std::as_const(m_targets)) {
            auto turn = std::make_shared<QPromise<void>>();
            turn->start();
            m_turns.append(turn);
            m_steps.append(target.controller->save({false, turn->future()}));
        }
        exportNext(0);
    }

private:
    void exportNext(int i) {
        if (i == m_targets.size())
            return writeNext(0);
        whenFinished<void>(this, m_steps[i].exported, [this, i](QFuture<void> f) {
            if (auto error = failureOf(f))
                return fail(*error);
            exportNext(i + 1);
        });
    }

    void writeNext(int i) {
        if (i == m_targets.size())
            return succeed();
        m_turns[i]->finish();
        whenWritten(i, m_steps[i].written);
    }

    void whenWritten(int i, QFuture<void> written) {
        whenFinished<void>(this, written, [this, i](QFuture<void> f) {
            bool changed = false;
            const QString error = writeFailure(f, &changed);
            if (changed)
                return askOverwrite(i);
            if (!error.isEmpty())
                return fail(error);
            writeNext(i + 1);
        });
    }

    // The document as it is now, notes added meanwhile included, over the other program's change.
    void overwrite(int i) {
        if (!m_targets[i].controller)
            return end(false);
        whenWritten(i, m_targets[i].controller->save({true, std::nullopt}).written);
    }

    // Another program changed the file since it was read: only the user may throw that away.
    void askOverwrite(int i) {
        if (!m_screen || !m_screen->isShown())
            return end(false);
        m_screen->askQuestion(
            AppStrings::fileChangedTitle(),
            AppStrings::text("fileChangedOnDisk", {{QStringLiteral("name"), m_targets[i].name}}),
            {{QStringLiteral("cancel"), AppStrings::cancel(), QStringLiteral("plain")},
             {QStringLiteral("overwrite"), AppStrings::overwrite(), QStringLiteral("main")}},
            QStringLiteral("cancel"), [run = QPointer<SaveRun>(this), i](const QString &answer) {
                if (!run)
                    return;
                if (answer == QLatin1String("overwrite"))
                    run->overwrite(i);
                else
                    run->end(false);
            });
    }

    void succeed() {
        if (m_screen && m_screen->isShown())
            m_screen->showMessage({AppStrings::annotationsSavedToPdf(), StatusColors::success(), 3000, IconTable::checkCircle()});
        end(true);
    }

    void fail(const QString &error) {
        if (m_screen && m_screen->isShown())
            m_screen->showMessage({AppStrings::text("errorPrefix", {{QStringLiteral("error"), error}}), StatusColors::error(), 3000});
        end(false);
    }

    void end(bool ok) {
        // Writes whose turn never came are not made.
        for (const auto &turn : std::as_const(m_turns)) {
            if (turn->future().isFinished())
                continue;
            turn->setException(std::make_exception_ptr(std::runtime_error("the save was stopped")));
            turn->finish();
        }
        if (m_screen)
            m_screen->saveRunEnded();
        if (m_finished && m_screen)
            m_finished(ok);
        deleteLater();
    }

    QPointer<ComparisonScreen> m_screen;
    QList<Target> m_targets;
    QList<pdf::SaveSteps> m_steps;
    QList<std::shared_ptr<QPromise<void>>> m_turns;
    std::function<void(bool)> m_finished;
    PendingWrite m_pending;  // quitting waits for this run
};

void ComparisonScreen::saveAnnotatedDocuments() { saveAnnotatedDocuments({}); }

bool ComparisonScreen::hasUnsavedChanges() const {
    return m_first->hasUnsavedChanges() || m_second->hasUnsavedChanges();
}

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

void ComparisonScreen::leaveAfterAsking(std::function<QStringList()> unsaved, std::function<void()> leave) {
    m_leaving = true;
    whenSavesFinished([this, unsaved, leave] {
        const QStringList names = unsaved();
        if (names.isEmpty()) {
            m_leaving = false;
            return leave();
        }
        m_leaveUnsaved = unsaved;
        m_leaveQuestion = askQuestion(
            AppStrings::unsavedChangesTitle(), unsavedText(names),
            {{QStringLiteral("cancel"), AppStrings::cancel(), QStringLiteral("plain")},
             {QStringLiteral("discard"), AppStrings::discardChanges(), QStringLiteral("plain")},
             {QStringLiteral("save"), AppStrings::save(), QStringLiteral("main")}},
            QStringLiteral("cancel"), [this, leave](const QString &answer) {
                m_leaveQuestion = nullptr;
                m_leaveUnsaved = nullptr;
                if (answer == QLatin1String("discard") || answer == kNothingUnsaved) {
                    m_leaving = false;
                    return leave();
                }
                if (answer != QLatin1String("save")) {
                    m_leaving = false;
                    return;
                }
                // A failed save stays here, its error shown.
                saveAnnotatedDocuments([this, leave](bool ok) {
                    m_leaving = false;
                    if (ok)
                        leave();
                });
            });
    });
}

void ComparisonScreen::whenSavesFinished(std::function<void()> then) {
    if (m_savesRunning == 0)
        return then();
    m_afterSaves.append(std::move(then));
    setFinishingSave(true);
    if (!m_leaveWait.isActive())
        m_leaveWait.start();
}

void ComparisonScreen::saveRunEnded() {
    --m_savesRunning;
    if (m_savesRunning == 0 && !m_afterSaves.isEmpty())
        endSaveWait();
    // An open question about unsaved changes names what is still unsaved now.
    if (m_leaveQuestion && m_leaveUnsaved) {
        const QStringList names = m_leaveUnsaved();
        if (names.isEmpty())
            m_leaveQuestion->answer(kNothingUnsaved);
        else
            m_leaveQuestion->setText(unsavedText(names));
    }
}

void ComparisonScreen::endSaveWait() {
    m_leaveWait.stop();
    setFinishingSave(false);
    if (m_detached)
        return m_afterSaves.clear();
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
    showMessage({AppStrings::savingAnnotations(), QColor(), 2000, {}, true});
    // One file shown in both panes is one document: it is exported and written once.
    QList<SaveRun::Target> targets{{m_firstName, m_first}};
    if (!showsOneFile())
        targets.append({m_secondName, m_second});
    auto *run = new SaveRun(this, std::move(targets), std::move(finished));
    run->start();
}

}  // namespace kelvora
