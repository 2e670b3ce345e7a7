// Renders every annotation dialog for review (not a test), in light and dark and in each language;
// then, on the comparison page, the list after a highlight over four pages, leaving while a save
// is under way, and notices over the page bar at two window sizes.
//   xvfb-run -a -s "-screen 0 1920x1080x24" annotation_screenshots OUT_DIR
#include "comparisonharness.h"
#include "fakeviewercontroller.h"
#include "qmlenvironment.h"
#include "support/testpdf.h"

#include "annotations/annotationdialogs.h"
#include "annotations/commentdialog.h"
#include "annotations/qmltypes.h"
#include "compare/comparetypes.h"
#include "compare/comparisonscreen.h"
#include "l10n/appstrings.h"
#include "pdf/documentviewercontroller.h"
#include "pdf/registerqmltypes.h"
#include "pdf/ui/findbar.h"
#include "platform/icons.h"
#include "platform/serviceregistry.h"
#include "platform/statuscolors.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace kelvora;
using namespace kelvora::testing;

namespace {

// Supplies the dialog states with fixed data where the application would supply a live comparison:
// two fake viewers, one annotation reported as selected, and a pending selection long enough to
// show how a dialog wraps it. Marking and clearing change nothing here, so the dialogs opened one
// after another in main() all see the same data.
struct Context : AnnotationContext {
    FakeViewerController first, second;
    // Not owned. It is null until main() points it at the environment's host, and showMessage()
    // dereferences it directly, so it must be set before a dialog state can report anything.
    SnackBarHost *snacks = nullptr;
    FakeAnnotation annotation{1, QColor::fromRgba(0xFF448AFF), "HighlightAnnotation"};
    pdf::ViewerController &firstViewer() override { return first; }
    pdf::ViewerController &secondViewer() override { return second; }
    QString firstDocumentName() const override { return "Vertrag_2024_final_v3.pdf"; }
    QString secondDocumentName() const override { return "Vertrag_2025_entwurf.pdf"; }
    void showMessage(const SnackBarHost::Message &message) override { snacks->show(message); }
    std::optional<QString> pendingText() const override {
        return QString("The parties agree that the term of this agreement shall be extended by twelve months unless "
                       "either party gives written notice of termination no later than ninety days before the end.");
    }
    std::optional<QString> pendingSource() const override { return firstDocumentName(); }
    std::optional<int> pendingPage() const override { return 4; }
    bool markPendingSelection(pdf::MarkupKind) override { return true; }
    QPointer<pdf::ViewerAnnotation> selectedViewerAnnotation() const override {
        // In a const method the member is const too, while the QPointer needs a pointer to a
        // non-const object. The cast is valid because main() creates its Context as a non-const
        // local.
        return const_cast<FakeAnnotation *>(&annotation);
    }
    bool hasSelectedAnnotation() const override { return true; }
    void clearSelectedAnnotation() override {}
};

// A bare window with no navigation stack or snack bar: main() makes its content item the parent of
// each dialog in turn.
const char *kHarness = R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kelvora
import "app"
ThemedWindow {
    width: 1000; height: 760; visible: true
}
)";

// Four pages of three lines each in Courier 20 pt from x 72, baselines 92, 122 and 152 points
// from the top of the page.
QByteArray clausePages() {
    QList<pdf::test::TestPage> pages;
    const QStringList words = {"delivery", "payment", "warranty", "termination"};
    for (int page = 1; page <= 4; ++page) {
        // PDF measures y from the bottom of the page, so 700 on a page 792 points high is 92 from
        // the top. Each later Td is relative to the start of the line before, so "0 -30" gives 122
        // and then 152. The selection points in comparisonShots() rest on these numbers.
        QByteArray content = "BT /F2 20 Tf 72 700 Td";
        for (int line = 1; line <= 3; ++line)
            content += (line > 1 ? " 0 -30 Td (" : " (") +
                       QStringLiteral("Clause %1.%2 on %3").arg(page).arg(line).arg(words[page - 1]).toLatin1() + ") Tj";
        pages << pdf::test::TestPage{612, 792, 0, content + " ET\n"};
    }
    return pdf::test::makePdf(pages);
}

// The comparison page: a highlight over four pages and its list, leaving during a save, and
// notices above the page bar.
int comparisonShots(const QString &out) {
    QmlEnvironment env;
    pdf::registerQmlTypes();
    pdf::registerFindBarQmlTypes();
    registerAnnotationQmlTypes();
    registerCompareQmlTypes();
    QList<FakeViewerController *> fakes;
    bool makeFakes = false;
    // The factory captures both locals by reference and reads the flag each time a viewer is
    // created, not when it is registered. Changing makeFakes therefore affects the pages opened
    // afterwards, and both variables must live as long as pages can be opened.
    ServiceRegistry::instance().registerLazySingleton<pdf::ViewerControllerFactory>([&fakes, &makeFakes] {
        return std::make_shared<pdf::ViewerControllerFactory>(
            pdf::ViewerControllerFactory{[&fakes, &makeFakes](QObject *parent) -> pdf::ViewerController * {
                if (!makeFakes)
                    return new pdf::DocumentViewerController(parent);
                auto *fake = new FakeViewerController(parent);
                // Kept in order of creation, as plain pointers that own nothing; they are of no
                // use once the page they were made for is gone.
                fakes << fake;
                return fake;
            }});
    });
    pdf::test::TestFiles dir;
    const QString a = dir.write(QStringLiteral("a.pdf"), clausePages());
    const QString b = dir.write(QStringLiteral("b.pdf"), clausePages());
    if (!env.load(screenshots::comparisonHarness(QSize(1280, 800), QStringLiteral("terms-2023.pdf"),
                                                 QStringLiteral("terms-2024.pdf"))))
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(env.engine().rootObjects().last());
    // Searches by objectName at the moment of the call and gives null if nothing matches, so the
    // page's items can be found only after open() has pushed the page.
    auto find = [window](const char *name) { return window->findChild<QQuickItem *>(QString::fromLatin1(name)); };
    // Looked up afresh on each call, because every open() pushes a new page with its own screen
    // and back() removes it.
    auto screen = [&] { return find("comparisonPage")->property("screen").value<ComparisonScreen *>(); };
    auto shoot = [&](const QString &name) {
        QTest::qWait(700);  // renders settle
        window->grabWindow().save(out + QLatin1Char('/') + name + QStringLiteral(".png"));
    };
    auto open = [&] {
        // Functions written in QML without parameter types take QVariant arguments, so the paths
        // must be passed as QVariant for the call to find its match.
        QMetaObject::invokeMethod(window, "open", Q_ARG(QVariant, a), Q_ARG(QVariant, b));
        QTest::qWait(500);
    };
    auto back = [&] {
        // The harness pops down to its empty first item, and the wait gives the event loop time to
        // dispose of the page before the next one is opened.
        QMetaObject::invokeMethod(window, "back");
        QTest::qWait(200);
    };

    // A highlight from the third line of page 1 to the first line of page 4: one entry a page,
    // each with its own page's text.
    screenshots::forEachLook(window, env.root(), {QSize(1280, 800)}, [&](QSize, const QString &, const QString &base) {
        open();
        // The cast holds only while makeFakes is false, when the factory creates real viewers. The
        // page count stays 0 until the file has loaded, so the loop below polls every 50 ms for at
        // most 10 seconds and then carries on regardless.
        auto *left = static_cast<pdf::DocumentViewerController *>(screen()->firstController());
        for (int waited = 0; left->pageCount() == 0 && waited < 10000; waited += 50)
            QTest::qWait(50);
        // Courier advances 0.6 of its size, here 12 points a character. The start, x 74.4 and y
        // 147, lies in the first letter of page 1's third line, 5 points above its baseline. The
        // end, x 369.6 and y 87, lies in the last of the 25 characters of "Clause 4.1 on
        // termination".
        const QRectF from(72 + 12 * 0.2, 92 + 60 - 5, 1, 1), to(72 + 12 * 24.8, 92 - 5, 1, 1);
        left->beginTextSelection(left->toViewport(1, from).topLeft());
        left->extendTextSelection(left->toViewport(4, to).topLeft());
        left->markupSelection(pdf::MarkupKind::Highlight);
        // Leaves 260 units above the top of page 2, so that the end of page 1 is in the picture as
        // well.
        left->scrollToOffset(QPointF(0, left->pageRect(2).top() - 260));
        screen()->toggleAnnotationPanel();
        shoot(QStringLiteral("cross-page-list-") + base);
        screen()->toggleAnnotationPanel();
        back();
    });

    // Notices stand above the page bar, at two window sizes.
    screenshots::forEachLook(window, env.root(), {QSize(1600, 1000), QSize(1000, 700)},
                             [&](QSize, const QString &language, const QString &base) {
        // Of the twelve looks (two sizes, three languages, two themes) eight remain, with two
        // pictures each.
        if (language == QStringLiteral("tr"))
            return;
        open();
        // A word selected: the floating Save button stands above the notice.
        auto *left = static_cast<pdf::DocumentViewerController *>(screen()->firstController());
        for (int waited = 0; left->pageCount() == 0 && waited < 10000; waited += 50)
            QTest::qWait(50);
        // x 90 and y 87 fall in the second letter of "Clause" on the first line, so that word is
        // selected.
        left->selectWordAt(left->toViewport(1, QRectF(72 + 12 * 1.5, 92 - 5, 1, 1)).topLeft());
        screen()->showMessage({AppStrings::annotationsSavedToPdf(), StatusColors::success(), 5000, IconTable::checkCircle()});
        shoot(QStringLiteral("notice-") + base);
        screen()->showMessage({AppStrings::text("errorAddingComment", {{QStringLiteral("error"), QStringLiteral("disk full")}}),
                               QColor::fromRgba(0xFFD32F2F), 5000, IconTable::errorOutline(), false, true});
        shoot(QStringLiteral("notice-floating-") + base);
        // The snack bar host belongs to the environment, not to the page, so a notice left
        // standing could show up in the next look.
        env.snackBars().dismiss();
        back();
    });

    // Leaving while a save is under way: the page says it is finishing.
    makeFakes = true;
    screenshots::forEachLook(window, env.root(), {QSize(1280, 800)}, [&](QSize, const QString &, const QString &base) {
        // Must come before open(): the factory then appends this page's two viewers, and indexes 0
        // and 1 refer to them rather than to those of an earlier page.
        fakes.clear();
        open();
        // The signal stands in for a finished load and reports four pages for each pane.
        Q_EMIT fakes[0]->documentLoaded(4);
        Q_EMIT fakes[1]->documentLoaded(4);
        for (FakeViewerController *fake : fakes) {
            fake->changes = 1;
            fake->holdExports = true;
            fake->exportBytes = std::nullopt;  // the save then ends without touching the files
        }
        // The order matters: with the exports held, the save is still running when leaving is
        // requested, and stays so until the picture is taken and releaseExports() lets it end.
        screen()->saveAnnotatedDocuments();
        QMetaObject::invokeMethod(find("comparisonPage"), "requestLeave", Q_ARG(QVariant, QVariant()));
        shoot(QStringLiteral("leave-while-saving-") + base);
        for (FakeViewerController *fake : fakes)
            fake->releaseExports();
        QTest::qWait(300);
        QTest::keyClick(window, Qt::Key_Escape);  // the question about what is still unsaved
        QTest::qWait(1000);
        back();
    });
    makeFakes = false;
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots/annotations");
    // Saving an image does not create folders, so the whole path has to exist before the first
    // picture.
    QDir().mkpath(out);
    for (const QString language : {"en", "de", "tr"}) {
        for (const bool dark : {false, true}) {
            // A new environment for each of the six pairs of language and theme, as the language
            // is given at construction. With five dialogs each, that makes thirty pictures.
            QmlEnvironment env(language);
            registerAnnotationQmlTypes();
            env.root().themeController()->setThemeMode(dark ? ThemeMode::Dark : ThemeMode::Light);
            Context context;
            context.snacks = &env.snackBars();
            auto *window = qobject_cast<QQuickWindow *>(env.load(kHarness));
            if (!window)
                return 1;
            AnnotationColorDialogState colour(context);
            SaveAnnotationDialogState save(context);
            EditAnnotationDialogState edit(context);
            ClearAnnotationsDialogState clear(context);
            CommentDialogState comment(context.firstDocumentName(), 4);
            comment.setText("Bitte Frist prüfen — war vorher 60 Tage.");
            comment.pickSwatch(1);
            // The name serves as both the QML file name and the picture's name, so it must match a
            // file in the resources. The states are locals that the dialogs only point to, and
            // each dialog is deleted before they go out of scope.
            const QList<QPair<QString, QObject *>> dialogs = {{"AnnotationColorDialog", &colour},
                                                              {"SaveAnnotationDialog", &save},
                                                              {"EditAnnotationDialog", &edit},
                                                              {"ClearAnnotationsDialog", &clear},
                                                              {"CommentDialog", &comment}};
            for (const auto &[name, state] : dialogs) {
                QQmlComponent component(&env.engine(), QUrl("qrc:/kelvora/qml/annotations/" + name + ".qml"));
                // Initial properties are set before the dialog's bindings are first evaluated, so
                // these never see a missing state. The parent item ties the dialog to the window
                // it opens in.
                QObject *dialog = component.createWithInitialProperties(
                    {{"state", QVariant::fromValue(state)}, {"parent", QVariant::fromValue(window->contentItem())}});
                if (!dialog) {
                    qWarning().noquote() << component.errorString();
                    return 1;
                }
                QMetaObject::invokeMethod(dialog, "open");
                QTest::qWait(400);
                window->grabWindow().save(QStringLiteral("%1/%2-%3-%4.png").arg(out, name, dark ? "dark" : "light", language));
                // The caller owns an object created this way. Deleting it here also keeps it out
                // of the next dialog's picture.
                delete dialog;
            }
            // Goes before the states, the context and the environment, which are destroyed only at
            // the end of this pass.
            delete window;
        }
    }
    return comparisonShots(out);
}
