// Writing documents with their annotations back over their files, and the questions around it.
#include "documentsaving.h"
#include "questiondialog.h"

#include "l10n/appstrings.h"
#include "platform/filereplace.h"
#include "platform/futures.h"
#include "platform/icons.h"
#include "platform/statuscolors.h"

#include <QPromise>

#include <exception>
#include <memory>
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

// One run of a save: the viewers export and write their documents; the run says in which order,
// asks before overwriting another program's change and tells the user. It is not the screen's
// child: a run whose screen closes still finishes its writes; it only stops talking to the user.
class SaveRun : public QObject {
public:
    SaveRun(QObject *screenObject, SavingScreen *screen, QList<SaveTarget> targets, std::function<void(bool)> finished)
        : m_screenObject(screenObject), m_screen(screen), m_targets(std::move(targets)), m_finished(std::move(finished)) {
        m_screen->saveRunStarted();
    }

    // Every export is asked for at once, so that a screen closed meanwhile still has its save
    // finished; each write waits for its turn: all exports arrived, the file before it written.
    void start() {
        for (const SaveTarget &target : std::as_const(m_targets)) {
            auto turn = std::make_shared<QPromise<void>>();
            turn->start();
            m_turns.append(turn);
            m_steps.append(target.controller->save({false, turn->future()}));
        }
        exportNext(0);
    }

private:
    SavingScreen *screen() const { return m_screenObject ? m_screen : nullptr; }
    bool talks() const { return screen() && m_screen->isShown(); }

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
        if (!talks())
            return end(false);
        m_screen->showQuestion(new QuestionDialogState(
            AppStrings::fileChangedTitle(),
            AppStrings::text("fileChangedOnDisk", {{QStringLiteral("name"), m_targets[i].name}}),
            {{QStringLiteral("cancel"), AppStrings::cancel(), QStringLiteral("plain")},
             {QStringLiteral("overwrite"), AppStrings::overwrite(), QStringLiteral("main")}},
            QStringLiteral("cancel"),
            [run = QPointer<SaveRun>(this), i](const QString &answer) {
                if (!run)
                    return;
                if (answer == QLatin1String("overwrite"))
                    run->overwrite(i);
                else
                    run->end(false);
            },
            m_screenObject));
    }

    void succeed() {
        if (talks())
            m_screen->showMessage({AppStrings::annotationsSavedToPdf(), StatusColors::success(), 3000, IconTable::checkCircle()});
        end(true);
    }

    void fail(const QString &error) {
        if (talks())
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
        if (screen())
            m_screen->saveRunEnded();
        if (m_finished && screen())
            m_finished(ok);
        deleteLater();
    }

    QPointer<QObject> m_screenObject;
    SavingScreen *m_screen;  // valid while m_screenObject is
    QList<SaveTarget> m_targets;
    QList<pdf::SaveSteps> m_steps;
    QList<std::shared_ptr<QPromise<void>>> m_turns;
    std::function<void(bool)> m_finished;
    PendingWrite m_pending;  // quitting waits for this run
};

}  // namespace

void saveDocuments(QObject *screenObject, SavingScreen *screen, QList<SaveTarget> targets,
                   std::function<void(bool ok)> finished) {
    screen->showMessage({AppStrings::savingAnnotations(), QColor(), 2000, {}, true});
    auto *run = new SaveRun(screenObject, screen, std::move(targets), std::move(finished));
    run->start();
}

QuestionDialogState *UnsavedWorkQuestion::make(const QStringList &names, std::function<void(Answer)> answered,
                                               QObject *parent) {
    return new QuestionDialogState(
        AppStrings::unsavedChangesTitle(), unsavedText(names),
        {{QStringLiteral("cancel"), AppStrings::cancel(), QStringLiteral("plain")},
         {QStringLiteral("discard"), AppStrings::discardChanges(), QStringLiteral("plain")},
         {QStringLiteral("save"), AppStrings::save(), QStringLiteral("main")}},
        QStringLiteral("cancel"),
        [answered = std::move(answered)](const QString &key) {
            if (key == QLatin1String("discard") || key == kNothingUnsaved)
                answered(Answer::Leave);
            else if (key == QLatin1String("save"))
                answered(Answer::Save);
            else
                answered(Answer::Stay);
        },
        parent);
}

void UnsavedWorkQuestion::follow(QuestionDialogState *question, const QStringList &names) {
    if (!question || question->isAnswered())
        return;
    if (names.isEmpty())
        question->answer(kNothingUnsaved);
    else
        question->setText(unsavedText(names));
}

}  // namespace kelvora
