// Renders every annotation dialog for review (not a test), in light and dark and in each language.
//   xvfb-run -a -s "-screen 0 1920x1080x24" annotation_screenshots OUT_DIR
#include "fakeviewercontroller.h"
#include "qmlenvironment.h"

#include "annotations/annotationdialogs.h"
#include "annotations/commentdialog.h"
#include "annotations/qmltypes.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace kelvora;
using namespace kelvora::testing;

namespace {

struct Context : AnnotationContext {
    FakeViewerController first, second;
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
        return const_cast<FakeAnnotation *>(&annotation);
    }
    bool hasSelectedAnnotation() const override { return true; }
    void clearSelectedAnnotation() override {}
};

const char *kHarness = R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kelvora
ThemedWindow {
    width: 1000; height: 760; visible: true
}
)";

}  // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots/annotations");
    QDir().mkpath(out);
    for (const QString language : {"en", "de", "tr"}) {
        for (const bool dark : {false, true}) {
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
            const QList<QPair<QString, QObject *>> dialogs = {{"AnnotationColorDialog", &colour},
                                                              {"SaveAnnotationDialog", &save},
                                                              {"EditAnnotationDialog", &edit},
                                                              {"ClearAnnotationsDialog", &clear},
                                                              {"CommentDialog", &comment}};
            for (const auto &[name, state] : dialogs) {
                QQmlComponent component(&env.engine(), QUrl("qrc:/kelvora/qml/" + name + ".qml"));
                QObject *dialog = component.createWithInitialProperties(
                    {{"state", QVariant::fromValue(state)}, {"parent", QVariant::fromValue(window->contentItem())}});
                if (!dialog) {
                    qWarning().noquote() << component.errorString();
                    return 1;
                }
                QMetaObject::invokeMethod(dialog, "open");
                QTest::qWait(400);
                window->grabWindow().save(QStringLiteral("%1/%2-%3-%4.png").arg(out, name, dark ? "dark" : "light", language));
                delete dialog;
            }
            delete window;
        }
    }
    return 0;
}
