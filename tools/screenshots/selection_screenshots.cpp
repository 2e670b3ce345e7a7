// Pictures of the viewer's selection, its menu and each markup kind, light and dark, in the
// three languages, for review. Run under xvfb-run: selection_screenshots OUT_DIR
#include "l10n/appstrings.h"
#include "pdf/documentviewer.h"
#include "pdf/registerqmltypes.h"
#include "pdf/viewertexts.h"
#include "support/testpdf.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvora::pdf;
using namespace kelvora::pdf::test;

namespace {

// The menu's texts in a language, as the application hands them to the viewer.
ViewerTexts::Table menuTexts(const char *language) {
    using kelvora::AppStrings;
    // The getters below read the language set here, so this must come first. They fill the table
    // by position: copy, then the four markup kinds.
    AppStrings::init(&kelvora::AppLocalizations::Delegate::load(QString::fromLatin1(language)));
    return {AppStrings::selectionCopy(), AppStrings::selectionHighlight(), AppStrings::selectionUnderline(),
            AppStrings::selectionStrikethrough(), AppStrings::selectionSquiggly()};
}

// Turns a text line and column into a window point. Text starts 72 from the left, each character
// is 12 wide, and the baselines are at 92 and 122, with 5 taken off to land inside the letters.
// fraction is the place within the character: at(0, 4, 0.2) gives x = 72 + 12 * 4.2 = 122.4 and y
// = 87, rounded to (122, 87).
QPoint at(int line, int column, double fraction = 0.5) {
    return QPointF(72 + 12 * (column + fraction), (line == 0 ? 92 : 122) - 5).toPoint();
}

// Polls for at most 200 x 20 ms, 4 seconds, then goes on even if rendering is unfinished.
void settle(DocumentViewer *viewer) {
    for (int i = 0; i < 200 && !viewer->isRenderComplete(); ++i)
        QTest::qWait(20);
    QTest::qWait(300);  // popup transitions
}

}  // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    // Must be set before any QML that imports Qt Quick Controls is loaded.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    if (app.arguments().size() < 2) {
        qInfo("usage: selection_screenshots OUT_DIR");
        return 2;
    }
    const QDir out(app.arguments()[1]);
    QDir().mkpath(out.path());
    QTemporaryDir dir;
    const QString path = dir.filePath("lines.pdf");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    // PDF counts up from the bottom of the page: on a page 792 high, 600 is 192 from the top, and
    // the next lines are at 222, 252 and 282. The mouse positions further down rest on these
    // figures.
    const QByteArray more = "BT /F2 20 Tf 72 600 Td (Highlight this line) Tj 0 -30 Td (Underline this line) Tj "
                            "0 -30 Td (Strike this line out) Tj 0 -30 Td (Squiggle this line) Tj ET\n";
    file.write(makePdf({TestPage{612, 792, 0, twoLineContent() + more}, TestPage{612, 792, 0, twoLineContent()}}));
    // Flushes the buffered bytes before the viewer opens the file by its path.
    file.close();

    registerQmlTypes();
    QQmlEngine engine;
    for (const bool dark : {false, true}) {
        QQmlComponent component(&engine);
        component.setData(QByteArray(R"(
            import QtQuick
            import QtQuick.Controls
            import QtQuick.Controls.Material
            import Kelvora.Pdf
            ApplicationWindow {
                width: 612; height: 520; visible: true
                Material.theme: )") + (dark ? "Material.Dark" : "Material.Light") + R"(
                DocumentViewerController { id: controller }
                DocumentViewer {
                    objectName: "viewer"; anchors.fill: parent; controller: controller
                    backgroundColor: Material.theme === Material.Dark ? "#1e1f22" : "#e8e8ec"
                }
            })",
                          QUrl());
        // root owns the window, so the light window is gone before the dark one is made.
        std::unique_ptr<QObject> root(component.create());
        if (!root) {
            qWarning() << component.errorString();
            return 1;
        }
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        auto *viewer = root->findChild<DocumentViewer *>("viewer");
        QSignalSpy loaded(viewer, &DocumentViewer::controllerChanged);
        QSignalSpy ready(viewer->controller(), &ViewerController::documentLoaded);
        viewer->setSource(path);
        // Runs the event loop until the document is loaded, for at most 10 seconds.
        ready.wait(10000);
        if (!QTest::qWaitForWindowExposed(window))
            return 1;
        settle(viewer);
        // The window is as wide as the page: window points are page points.
        const QPoint offset(0, 0);
        const QString theme = dark ? "dark" : "light";
        for (const char *language : {"en", "de", "tr"}) {
            ViewerTexts::setTexts(menuTexts(language));
            QTest::mousePress(window, Qt::LeftButton, {}, offset + at(0, 4, 0.2));
            // The move between press and release makes this a drag, from the first line into the
            // second.
            QTest::mouseMove(window, offset + at(1, 0));
            QTest::mouseRelease(window, Qt::LeftButton, {}, offset + at(1, 18, 0.8));
            settle(viewer);
            window->grabWindow().save(out.filePath(QString("selection-menu-%1-%2.png").arg(theme, language)));
            QTest::keyClick(window, Qt::Key_Escape);
        }
        // In the order of the four text lines, so each line gets the markup it names.
        const QList<MarkupKind> kinds{MarkupKind::Highlight, MarkupKind::Underline, MarkupKind::Strikethrough,
                                      MarkupKind::Squiggly};
        for (int i = 0; i < kinds.size(); ++i) {
            // For i = 2 this is (75, 247), just above the baseline at 252. The drag of 200 covers
            // about 16 characters of 12 each, which stops short of the line's end.
            const QPoint lineStart = offset + QPoint(72 + 3, 192 + 30 * i - 5);
            QTest::mousePress(window, Qt::LeftButton, {}, lineStart);
            QTest::mouseRelease(window, Qt::LeftButton, {}, lineStart + QPoint(200, 0));
            if (!viewer->controller()->markupSelection(kinds[i]))
                qWarning() << "nothing selected at" << lineStart << viewer->controller()->selectedText();
        }
        QTest::mouseClick(window, Qt::LeftButton, {}, offset + QPoint(80, 192 - 5));  // selects the highlight
        settle(viewer);
        window->grabWindow().save(out.filePath(QString("markup-%1.png").arg(theme)));

        // A selection from the end of the first page into the second, with its menu.
        auto *controller = viewer->controller();
        controller->clearSelection();
        for (ViewerAnnotation *annotation : controller->annotationList())
            controller->deleteAnnotation(annotation);
        // At offset 250, a window 700 high shows the content from 250 to 950, which takes in the
        // end of the first page, 792 high, and the start of the second.
        window->resize(612, 700);
        controller->scrollToOffset(QPointF(0, 250));
        settle(viewer);
        const QPoint fromLine = QPoint(72 + 12 * 7, 282 - 5) - QPoint(0, 250);  // "Squiggle |this line"
        // The page's place in the scrolled content, plus the point on the page, less the scroll
        // offset, gives window coordinates.
        const QPointF toLine = controller->pageRect(2).topLeft() + QPointF(at(0, 8, 0.8)) - controller->scrollOffset();
        for (const char *language : {"en", "de", "tr"}) {
            ViewerTexts::setTexts(menuTexts(language));
            QTest::mousePress(window, Qt::LeftButton, {}, fromLine);
            QTest::mouseMove(window, toLine.toPoint() - QPoint(0, 40));
            QTest::mouseRelease(window, Qt::LeftButton, {}, toLine.toPoint());
            settle(viewer);
            window->grabWindow().save(out.filePath(QString("selection-pages-%1-%2.png").arg(theme, language)));
            QTest::keyClick(window, Qt::Key_Escape);
        }
        controller->release();
    }
    return 0;
}
