#pragma once

#include "compare/comparisonscreen.h"
#include "fakeviewercontroller.h"
#include "platform/snackbarhost.h"

#include <QStringList>

#include <memory>

namespace kelvora::testing {

// A fake that also writes its lifecycle calls into a log shared by both panes, so the order
// across the two controllers can be checked.
class LoggingFakeController : public FakeViewerController {
    Q_OBJECT
public:
    LoggingFakeController(QString name, QStringList *log) : m_name(std::move(name)), m_log(log) {}
    void removeChangeListener(int id) override {
        *m_log << m_name + QStringLiteral(".removeChangeListener");
        FakeViewerController::removeChangeListener(id);
    }
    void release() override {
        *m_log << m_name + QStringLiteral(".release");
        FakeViewerController::release();
    }

private:
    QString m_name;
    QStringList *m_log;
};

// A comparison screen on two fake panes, inserted into the interface.
struct ScreenFixture {
    SnackBarHost snackBars;
    QStringList lifecycle;
    LoggingFakeController *first = nullptr;
    LoggingFakeController *second = nullptr;
    std::unique_ptr<ComparisonScreen> screen;

    explicit ScreenFixture(int firstCount = 10, int secondCount = 10, bool load = true) {
        screen = std::make_unique<ComparisonScreen>(
            &snackBars, pdf::ViewerControllerFactory{[this](QObject *) -> pdf::ViewerController * {
                auto *controller = new LoggingFakeController(first ? QStringLiteral("second") : QStringLiteral("first"),
                                                             &lifecycle);
                (first ? second : first) = controller;
                return controller;
            }});
        screen->setFirstName(QStringLiteral("a.pdf"));
        screen->setSecondName(QStringLiteral("b.pdf"));
        screen->attach();
        if (load) {
            first->pageCount = firstCount;
            second->pageCount = secondCount;
            Q_EMIT first->documentLoaded(firstCount);
            Q_EMIT second->documentLoaded(secondCount);
        }
        clearCalls();
    }

    // A pane reports a page as the real viewer does: pageChanged first, then its listeners.
    static void reportPage(FakeViewerController *pane, int page) {
        pane->currentPage = page;
        Q_EMIT pane->pageChanged(page);
        pane->notify();
    }
    static void scrollTo(FakeViewerController *pane, QPointF offset) {
        pane->offset = offset;
        pane->notify();
    }
    void clearCalls() {
        first->calls.clear();
        second->calls.clear();
        first->loaded.clear();
        second->loaded.clear();
    }
};

}  // namespace kelvora::testing
