// Renders the single-document viewer page for review: light and dark, English, German and
// Turkish, zoom 0.5, 1.0 and 3.0. Run under xvfb-run: viewer_screenshots OUT_DIR [file.pdf]
#include "viewer/documentviewerscreen.h"
#include "pdf/ui/findbar.h"
#include "pdf/ui/questiondialog.h"

#include "await.h"
#include "qmlenvironment.h"
#include "support/lockedpdf.h"
#include "support/testpdf.h"

#include "l10n/appstrings.h"
#include "pdf/documentviewer.h"
#include "pdf/registerqmltypes.h"
#include "pdf/textsearch.h"
#include "platform/icons.h"
#include "platform/statuscolors.h"

#include <QDir>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvora;

// Drives the viewer page through its states in one window and saves a picture of each. The first
// document stays open through the zoom, notice, find and unsaved-markup series, so each starts
// from the zoom, window size and language the one before left, and the resets between them are
// needed for that reason. Theme and language change in place through the root state's controllers.
// The sharp helper waits for rendering where page content matters, while dialogs get fixed waits.
// The protected and the missing file come last, because opening them pushes new pages over the
// first one.
int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        qInfo("usage: viewer_screenshots OUT_DIR [file.pdf]");
        return 2;
    }
    const QDir out(args[1]);
    QDir().mkpath(out.path());
    QTemporaryDir dir;
    QString pdfPath = args.value(2);
    // Without a second argument, a document of twelve pages is made in the temporary folder, which
    // lasts until main returns.
    if (pdfPath.isEmpty()) {
        pdfPath = dir.filePath(QStringLiteral("twelve.pdf"));
        QFile file(pdfPath);
        file.open(QIODevice::WriteOnly);
        file.write(pdf::test::makePdf(pdf::test::uniformPages(12)));
    }

    testing::QmlEnvironment env;
    AppRootState &root = env.root();
    // The registrations come before env.load, because the QML engine resolves type names while it
    // loads.
    pdf::registerQmlTypes();
    pdf::registerFindBarQmlTypes();
    registerViewerQmlTypes();
    pdf::registerViewerControllerFactory();
    // retranslate makes the engine evaluate translated bindings again, so an open page changes
    // language without being loaded anew.
    QObject::connect(&root, &AppRootState::languageChanged, &env.engine(), &QQmlEngine::retranslate);
    auto *window = qobject_cast<QQuickWindow *>(env.load(R"(
        import QtQuick
        import QtQuick.Controls
        import QtQuick.Controls.Material
        import Kelvora
        import "app"
        ThemedWindow {
            width: 1100; height: 760; visible: true
            StackView { id: navigation; anchors.fill: parent; initialItem: Item {} }
            SnackBar {
                host: SnackBars; page: navigation.currentItem
                anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom
            }
            function open(path, name, label) {
                navigation.push("viewer/DocumentViewerPage.qml", { filePath: path, fileName: name, label: label })
            }
        })"));
    if (!window)
        return 1;
    // open is a QML function with untyped parameters, so its arguments are passed as QVariant.
    QMetaObject::invokeMethod(window, "open", Q_ARG(QVariant, pdfPath),
                              Q_ARG(QVariant, QFileInfo(pdfPath).fileName()), Q_ARG(QVariant, AppStrings::firstPdf()));
    auto *page = window->findChild<QQuickItem *>(QStringLiteral("documentViewerPage"));
    auto *screen = page->property("screen").value<DocumentViewerScreen *>();
    auto *viewer = window->findChild<pdf::DocumentViewer *>(QStringLiteral("documentViewer"));
    // qWait handles events, so loading can go on meanwhile. The loop ends when the page count
    // leaves zero, or after 20 seconds.
    for (int waited = 0; screen->pageCount() == 0 && waited < 20000; waited += 50)
        QTest::qWait(50);
    QTest::qWait(DocumentViewerScreen::zoomResetDelayMs + 100);  // past the start-up zoom reset

    // Waits until the viewer has rendered what the last change asked for. The first 50 ms let the
    // change reach the viewer, which could otherwise still report the earlier picture as complete;
    // the last 150 ms leave time for the window to be painted.
    const auto sharp = [&] {
        QTest::qWait(50);
        if (!viewer->isRenderComplete()) {
            // Made only when rendering is still under way: with nothing left to render, waiting
            // for the signal could use up the full 20 seconds.
            QSignalSpy complete(viewer, &pdf::DocumentViewer::renderComplete);
            complete.wait(20000);
        }
        QTest::qWait(150);
    };
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
        root.themeController()->chooseThemeMode(theme == QStringLiteral("light") ? 1 : 2);
        for (const QString &language : {QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("tr")}) {
            testing::await(root.localeController()->setLocale(language));
            for (double zoom : {0.5, 1.0, 3.0}) {
                screen->viewerController()->setZoom(zoom);
                // Placing page 2 again in each round also undoes the scroll added below at zoom
                // 3.0, which is relative to the current offset.
                screen->showPageInRange(2);
                if (zoom > 1) {
                    // Into the page's middle, where the text is, rather than its blank top margin.
                    auto *controller = screen->viewerController();
                    // A viewer 1000 wide and 600 high scrolls 600 to the right and 900 down.
                    controller->scrollToOffset(controller->scrollOffset() + QPointF(viewer->width() * 0.6, viewer->height() * 1.5));
                }
                sharp();
                // The zoom is written in its shortest form: 1.0 gives viewer-light-en-zoom1.png,
                // and 0.5 ends in zoom0.5.png.
                const QString name = QStringLiteral("viewer-%1-%2-zoom%3.png").arg(theme, language).arg(zoom);
                window->grabWindow().save(out.filePath(name));
                qInfo("%s", qPrintable(out.filePath(name)));
            }
        }
    }
    // Notices stand above the navigation bar, at two window sizes.
    screen->viewerController()->setZoom(1.0);
    // The loop above ended at zoom 3.0 with Turkish set. Zoom and page are put back; the language
    // stays for the notices.
    screen->showPageInRange(1);
    for (const QSize size : {QSize(1600, 1000), QSize(1000, 700)}) {
        window->resize(size);
        for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            root.themeController()->chooseThemeMode(theme == QStringLiteral("light") ? 1 : 2);
            // Shown anew for each picture and after the theme change, so its colour is fetched
            // with that theme in force.
            env.snackBars().show({AppStrings::annotationsSavedToPdf(), StatusColors::success(), 5000, IconTable::checkCircle()});
            sharp();
            const QString name = QStringLiteral("viewer-notice-%1x%2-%3.png").arg(size.width()).arg(size.height()).arg(theme);
            window->grabWindow().save(out.filePath(name));
            qInfo("%s", qPrintable(out.filePath(name)));
        }
    }
    // Clears the last notice and, with the resize, the last round's window size, so neither
    // carries over into the find pictures.
    env.snackBars().dismiss();
    window->resize(1100, 760);

    // The find bar with its matches highlighted, the second one current.
    screen->viewerController()->setZoom(1.0);
    screen->showPageInRange(1);
    QQuickItem *findBar = window->findChild<QQuickItem *>(QStringLiteral("findBar"));
    QObject *finder = findBar->property("finder").value<QObject *>();
    auto *search = screen->viewerController()->property("search").value<pdf::TextSearch *>();
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
        root.themeController()->chooseThemeMode(theme == QStringLiteral("light") ? 1 : 2);
        for (const QString &language : {QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("tr")}) {
            testing::await(root.localeController()->setLocale(language));
            QMetaObject::invokeMethod(findBar, "activate");
            finder->setProperty("query", QStringLiteral("page 1"));
            // Lets the search finish, for at most 20 seconds, before next moves on from the
            // current match.
            for (int waited = 0; search->isSearching() && waited < 20000; waited += 50)
                QTest::qWait(50);
            search->next();
            sharp();
            const QString name = QStringLiteral("viewer-find-%1-%2.png").arg(theme, language);
            window->grabWindow().save(out.filePath(name));
            qInfo("%s", qPrintable(out.filePath(name)));
            // Closed so that the next language goes through activate from the start.
            QMetaObject::invokeMethod(findBar, "closeBar");
        }
    }

    // Leaving with unsaved markup: the question, in every theme and language.
    screen->viewerController()->addTextMarkup(1, {pdf::DisplayedRect(72, 72, 200, 20)}, pdf::MarkupKind::Highlight,
                                              QColor::fromRgba(0xFFFFEB3B));
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
        root.themeController()->chooseThemeMode(theme == QStringLiteral("light") ? 1 : 2);
        for (const QString &language : {QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("tr")}) {
            testing::await(root.localeController()->setLocale(language));
            screen->requestLeave();
            QTest::qWait(400);
            const QString name = QStringLiteral("viewer-unsaved-%1-%2.png").arg(theme, language);
            window->grabWindow().save(out.filePath(name));
            qInfo("%s", qPrintable(out.filePath(name)));
            // Cancelling keeps the page open and its markup unsaved, so the one markup added above
            // serves all six rounds. A dialog without a QuestionDialogState is passed over.
            for (QObject *dialog : window->findChildren<QObject *>(QStringLiteral("questionDialog")))
                if (auto *state = dialog->property("state").value<QuestionDialogState *>())
                    state->cancel();
            QTest::qWait(300);
        }
    }

    // The jump dialog open, and the page for a missing file with its error.
    QMetaObject::invokeMethod(window->findChild<QObject *>(QStringLiteral("pageChip")), "clicked");
    QTest::qWait(400);
    window->grabWindow().save(out.filePath(QStringLiteral("viewer-jump-dialog.png")));
    QMetaObject::invokeMethod(window->findChild<QObject *>(QStringLiteral("jumpDialog")), "close");
    // The password dialog of a protected file, asking and after a wrong password.
    pdf::test::TestFiles lockedFiles;
    // lockedFiles stays in scope through the loop, as each round opens this same file.
    const QString locked =
        pdf::test::writeLocked(lockedFiles, QStringLiteral("annual-report.pdf"), pdf::test::makePdf(pdf::test::uniformPages(2)));
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
        root.themeController()->chooseThemeMode(theme == QStringLiteral("light") ? 1 : 2);
        for (const QString &language : {QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("tr")}) {
            testing::await(root.localeController()->setLocale(language));
            QMetaObject::invokeMethod(window, "open", Q_ARG(QVariant, locked), Q_ARG(QVariant, QStringLiteral("annual-report.pdf")),
                                      Q_ARG(QVariant, AppStrings::firstPdf()));
            QTest::qWait(800);
            // Each open pushes another page, so dialogs of earlier rounds may still be in the
            // tree; the visible one belongs to this round.
            QObject *passwordDialog = nullptr;
            for (QObject *candidate : window->findChildren<QObject *>(QStringLiteral("passwordDialog")))
                if (candidate->property("visible").toBool())
                    passwordDialog = candidate;
            // A round whose dialog hasn't appeared after 800 ms goes without its two pictures.
            if (!passwordDialog)
                continue;
            window->grabWindow().save(out.filePath(QStringLiteral("viewer-password-%1-%2.png").arg(theme, language)));
            QObject *field = passwordDialog->findChild<QObject *>(QStringLiteral("passwordField"));
            // Submitting this text brings up the error. The field is then filled again but not
            // submitted, so the second picture shows the error together with new input.
            field->setProperty("text", QStringLiteral("guess"));
            QMetaObject::invokeMethod(passwordDialog, "submit");
            QTest::qWait(800);
            field->setProperty("text", QStringLiteral("again"));
            window->grabWindow().save(out.filePath(QStringLiteral("viewer-password-wrong-%1-%2.png").arg(theme, language)));
            QMetaObject::invokeMethod(passwordDialog, "close");
            QTest::qWait(300);
        }
    }
    // Nothing creates missing.pdf in the temporary folder, so the page has no document to show.
    QMetaObject::invokeMethod(window, "open", Q_ARG(QVariant, dir.filePath(QStringLiteral("missing.pdf"))),
                              Q_ARG(QVariant, QStringLiteral("missing.pdf")), Q_ARG(QVariant, AppStrings::secondPdf()));
    // A fixed wait, since a file that can't be opened gives no rendering to wait for.
    QTest::qWait(1000);
    window->grabWindow().save(out.filePath(QStringLiteral("viewer-missing-file.png")));
    return 0;
}
