// Renders the comparison page for review (not a test): two generated documents side by side in
// light and dark, in each language, at two window sizes, with the annotation panel closed and
// open and after a divider drag; panes whose files fail to load; and on fake panes, listed
// annotations and the question asked when leaving with unsaved ones.
//   xvfb-run -a -s "-screen 0 1920x1080x24" compare_screenshots OUT_DIR
#include "fakeviewercontroller.h"
#include "comparisonharness.h"
#include "qmlenvironment.h"
#include "support/testpdf.h"

#include "annotations/qmltypes.h"
#include "compare/annotationlistpanel.h"
#include "compare/comparetypes.h"
#include "compare/comparisonscreen.h"
#include "pdf/documentviewercontroller.h"
#include "pdf/registerqmltypes.h"
#include "pdf/ui/findbar.h"
#include "platform/serviceregistry.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvora;
using namespace kelvora::testing;

namespace {

// Each page carries the word "terms" once, so the search in main() has twelve matches in one
// document and nine in the other. The title is placed unescaped in a PDF string, so it must not
// contain backslashes or unbalanced parentheses.
QByteArray document(int pages, const QByteArray &title) {
    QList<pdf::test::TestPage> list;
    for (int i = 0; i < pages; ++i) {
        pdf::test::TestPage page;
        // The fill colour is set to black for the text and to blue for the rectangle, which spans
        // 400 to 550 points from the bottom of the page and so stays clear of the section line at
        // 650.
        page.content = "0 0 0 rg BT /F1 28 Tf 72 700 Td (" + title + ") Tj ET\n"
                       "BT /F1 16 Tf 72 650 Td (Section " + QByteArray::number(i + 1) +
                       ": terms and conditions) Tj ET\n0.2 0.4 0.8 rg 72 400 300 150 re f\n";
        list << page;
    }
    return pdf::test::makePdf(list);
}

}  // namespace

// One window serves three stages in turn: files that fail to load, the looks on real viewers, and
// one page on fake viewers. The first two close each page they open; the last keeps its page open
// to the end, because its prompts are all cancelled.
int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots/compare");
    QDir().mkpath(out);
    QmlEnvironment env;
    pdf::registerQmlTypes();
    pdf::registerFindBarQmlTypes();
    registerAnnotationQmlTypes();
    registerCompareQmlTypes();
    // The application's viewer, and fakes for the part on fake panes below.
    QList<FakeViewerController *> fakes;
    bool makeFakes = false;
    // The flag is read whenever a viewer is created, so the same registered factory serves real
    // viewers first and fakes once makeFakes is set.
    ServiceRegistry::instance().registerLazySingleton<pdf::ViewerControllerFactory>([&fakes, &makeFakes] {
        return std::make_shared<pdf::ViewerControllerFactory>(
            pdf::ViewerControllerFactory{[&fakes, &makeFakes](QObject *parent) -> pdf::ViewerController * {
                if (!makeFakes)
                    return new pdf::DocumentViewerController(parent);
                auto *fake = new FakeViewerController(parent);
                fakes << fake;
                return fake;
            }});
    });
    pdf::test::TestFiles dir;
    const QString a = dir.write(QStringLiteral("a.pdf"), document(12, "Contract 2023"));
    const QString b = dir.write(QStringLiteral("b.pdf"), document(9, "Contract 2024"));
    if (!env.load(screenshots::comparisonHarness(QSize(1280, 800), QStringLiteral("contract-2023.pdf"), QStringLiteral("contract-2024.pdf"))))
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(env.engine().rootObjects().last());
    // Finds items by objectName when called, and gives null for those of the page until "open" has
    // pushed it.
    auto find = [window](const char *name) { return window->findChild<QQuickItem *>(QString::fromLatin1(name)); };
    auto shoot = [&](const QString &name) {
        QTest::qWait(700);  // renders settle
        window->grabWindow().save(out + QLatin1Char('/') + name + QStringLiteral(".png"));
    };
    auto screen = [&] { return find("comparisonPage")->property("screen").value<ComparisonScreen *>(); };

    // Panes whose files cannot be opened say which file and why, in each language.
    const QString notPdf = dir.write(QStringLiteral("notes.pdf"), "these are plain words, not a PDF");
    for (const char *language : {"en", "de", "tr"}) {
        // Mode 1 is light and 2 is dark, as in forEachLook().
        for (int mode : {1, 2}) {
            env.root().localeController()->chooseLocale(QString::fromLatin1(language));
            env.root().themeController()->chooseThemeMode(mode);
            // The first path is never written and the second file holds plain words, so one
            // picture shows two different reasons for failing.
            QMetaObject::invokeMethod(window, "open", Q_ARG(QVariant, dir.filePath(QStringLiteral("missing.pdf"))),
                                      Q_ARG(QVariant, notPdf));
            shoot(QStringLiteral("load-failed-%1-%2").arg(QString::fromLatin1(language), mode == 1 ? "light" : "dark"));
            QMetaObject::invokeMethod(window, "back");
            QTest::qWait(200);
        }
    }

    screenshots::forEachLook(window, env.root(), {QSize(1280, 800), QSize(1920, 1080)},
                             [&](QSize size, const QString &language, const QString &base) {
        QMetaObject::invokeMethod(window, "open", Q_ARG(QVariant, a), Q_ARG(QVariant, b));
        QTest::qWait(500);
        screen()->firstController()->scrollToOffset(QPointF(0, 300));
        shoot(base);
        // Only the narrower size gets the search pictures, in every language and theme: six in
        // all.
        if (size.width() == 1280) {
            // The find bar over both documents, the matches highlighted.
            QMetaObject::invokeMethod(find("findBar"), "activate");
            // Both properties are reached by name, so the compiler does not check them. If "query"
            // were renamed in the finder, this would merely set an unrelated dynamic property and
            // no search would run.
            find("findBar")->property("finder").value<QObject *>()->setProperty("query", QStringLiteral("terms"));
            QTest::qWait(800);
            shoot(base + QStringLiteral("-find"));
            QMetaObject::invokeMethod(find("findBar"), "closeBar");
        }
        // Four looks get these pictures: English at two sizes, light and dark.
        if (language == QStringLiteral("en")) {
            screen()->toggleAnnotationPanel();
            screen()->primaryClick(false);
            shoot(base + QStringLiteral("-panel"));
            // Closes the panel again, so the divider is dragged with the panes at their full
            // width.
            screen()->toggleAnnotationPanel();
            QQuickItem *divider = find("divider");
            // Mouse events are sent in window coordinates, so a point 4 pixels inside the divider,
            // at half its height, is mapped to the scene first.
            const QPoint start = divider->mapToScene(QPointF(4, divider->height() / 2)).toPoint();
            QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start);
            QTest::mouseMove(window, start + QPoint(120, 0));
            // Both offsets count from the starting point, so the drag covers 240 pixels in total,
            // not 360. The point was computed before the press and does not shift as the divider
            // moves.
            QTest::mouseMove(window, start + QPoint(240, 0));
            QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, start + QPoint(240, 0));
            shoot(base + QStringLiteral("-divider"));
        }
        QMetaObject::invokeMethod(window, "back");
        QTest::qWait(200);
    });

    // Listed annotations and the floating button, on fake panes.
    env.root().localeController()->chooseLocale(QStringLiteral("en"));
    // The last look left the window in Turkish, dark and at 1920 by 1080, so language, theme and
    // size are all set back here.
    env.root().themeController()->chooseThemeMode(1);
    window->resize(1280, 800);
    // Must be set before the page is opened, since its viewers are created then; fakes[0] and
    // fakes[1] below rely on it.
    makeFakes = true;
    QMetaObject::invokeMethod(window, "open", Q_ARG(QVariant, a), Q_ARG(QVariant, b));
    QTest::qWait(300);
    // The fakes are given only the addresses of these locals, so the annotations must stay alive
    // as long as the page may list them.
    FakeAnnotation h(3, QColor(0xFFFFEB3B), QStringLiteral("HighlightAnnotation"));
    FakeAnnotation u(5, QColor(0xFF4CAF50), QStringLiteral("UnderlineAnnotation"));
    FakeAnnotation s(2, QColor(0xFFF44336), QStringLiteral("StrikethroughAnnotation"));
    h.setSelectionText(QStringLiteral("The parties agree to renew the contract for a further period of twelve months "
                                      "under the same terms unless either party gives notice."));
    // Filled before documentLoaded is emitted, so the annotations are already there when the page
    // reacts to the load.
    fakes[0]->annotations = {&h, &u};
    fakes[1]->annotations = {&s};
    Q_EMIT fakes[0]->documentLoaded(12);
    Q_EMIT fakes[1]->documentLoaded(9);
    Q_EMIT fakes[0]->textSelectionChanged(QStringLiteral("twelve months"));
    screen()->toggleAnnotationPanel();
    shoot(QStringLiteral("annotations-list"));
    screen()->annotationPanel()->requestDelete(2);
    shoot(QStringLiteral("annotations-delete-dialog"));
    // Escape dismisses the question without confirming it, so the annotation stays, and the wait
    // lets the dialog finish closing before the next part.
    QTest::keyClick(window, Qt::Key_Escape);
    QTest::qWait(1000);

    // Leaving with unsaved annotations asks first.
    fakes[0]->changes = 2;
    // The counts of unsaved changes, 2 and 1, agree with the number of annotations given to each
    // fake.
    fakes[1]->changes = 1;
    for (const char *language : {"en", "de", "tr"}) {
        for (int mode : {1, 2}) {
            env.root().localeController()->chooseLocale(QString::fromLatin1(language));
            env.root().themeController()->chooseThemeMode(mode);
            QTest::qWait(300);  // the language is switched on a later turn of the event loop
            QMetaObject::invokeMethod(find("comparisonPage"), "requestLeave", Q_ARG(QVariant, QVariant()));
            shoot(QStringLiteral("leave-prompt-%1-%2").arg(QString::fromLatin1(language), mode == 1 ? "light" : "dark"));
            // Cancelling keeps the page open, so the same page can be asked to close again for
            // each of the six pairs of language and theme.
            QTest::keyClick(window, Qt::Key_Escape);
            QTest::qWait(1000);  // the dialog's closing transition; then the question counts as cancelled
        }
    }
    return 0;
}
