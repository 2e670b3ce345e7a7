#pragma once

#include "pdf/viewercontroller.h"
#include "platform/snackbarhost.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

namespace kelvora {

class QuestionDialogState;

// What a screen that saves its panes' documents offers the save: where its questions and
// messages go, whether it is still shown, and a count of its saves under way.
class SavingScreen {
public:
    // Shows a question the save asks; the screen's dialog answers it.
    virtual void showQuestion(QuestionDialogState *question) = 0;
    virtual void showMessage(const SnackBarHost::Message &message) = 0;
    virtual bool isShown() const = 0;
    virtual void saveRunStarted() = 0;
    virtual void saveRunEnded() = 0;

protected:
    ~SavingScreen() = default;
};

// A document a save writes: its name in questions, and the pane that holds it.
struct SaveTarget {
    QString name;
    QPointer<pdf::ViewerController> controller;
};

// Saves the documents over their files in the order given: every export first, then each file
// after the one before it was written. Asks before overwriting a file another program changed,
// and tells the user how it ended. `screenObject` is `screen` as a QObject: a screen that goes
// meanwhile still has its files written, but hears nothing more. `finished` hears whether every
// file was written, while the screen is still there.
void saveDocuments(QObject *screenObject, SavingScreen *screen, QList<SaveTarget> targets,
                   std::function<void(bool ok)> finished = {});

// The question asked before documents with unsaved changes are left: Save / Discard / Cancel.
class UnsavedWorkQuestion {
public:
    enum class Answer { Save, Leave, Stay };

    // `names` the documents with unsaved changes. Leave: discarded, or nothing was left unsaved
    // (see follow()). The question is `parent`'s child.
    static QuestionDialogState *make(const QStringList &names, std::function<void(Answer)> answered,
                                     QObject *parent);
    // After a save ended while the question is open: it names what is still unsaved, and
    // answers Leave for the user once nothing is.
    static void follow(QuestionDialogState *question, const QStringList &names);
};

}  // namespace kelvora
