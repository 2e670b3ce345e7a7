/*
 * Opens the real QML of each annotation dialog over one shared window, triggers its controls by
 * object name and checks the state object, the fake viewers and the snack bar. The window and the
 * Context belong to the whole test class, so what one test changes there is still changed in the
 * next. Qt Test runs the slots in the order of their declaration: initTestCase() has to build the
 * environment first, and noWarnings() stands after the dialog tests to judge what they left
 * behind.
 */
#include "capitalisedtexts.h"
#include "fakeviewercontroller.h"
#include "qmlenvironment.h"
#include "qmlwarnings.h"

#include "annotations/annotationdialogs.h"
#include "annotations/commentdialog.h"
#include "annotations/qmltypes.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace kelvora;
using kelvora::testing::FakeAnnotation;
using kelvora::testing::FakeViewerController;

namespace {

// Starts with a pending selection in place: text, source and page are all set until
// markPendingSelection() uses them up.
struct Context : AnnotationContext {
    FakeViewerController first, second;
    // Borrowed from the environment and set in initTestCase(); showMessage() dereferences it
    // unchecked, so no dialog may report anything before that.
    SnackBarHost *snacks = nullptr;
    std::optional<QString> text = QString("selected words"), source = QString("a.pdf");
    std::optional<int> page = 2;
    QPointer<pdf::ViewerAnnotation> selected;

    pdf::ViewerController &firstViewer() override { return first; }
    pdf::ViewerController &secondViewer() override { return second; }
    QString firstDocumentName() const override { return "a.pdf"; }
    QString secondDocumentName() const override { return "b.pdf"; }
    void showMessage(const SnackBarHost::Message &message) override { snacks->show(message); }
    std::optional<QString> pendingText() const override { return text; }
    std::optional<QString> pendingSource() const override { return source; }
    std::optional<int> pendingPage() const override { return page; }
    std::optional<pdf::MarkupKind> marked;
    bool markPendingSelection(pdf::MarkupKind kind) override {
        marked = kind;
        text.reset(), source.reset(), page.reset();
        return true;
    }
    QPointer<pdf::ViewerAnnotation> selectedViewerAnnotation() const override { return selected; }
    bool hasSelectedAnnotation() const override { return selected; }
    void clearSelectedAnnotation() override { selected = nullptr; }
};

}  // namespace

// Each dialog opens over a window without a QML warning, and its controls drive its state.
class AnnotationDialogsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::QmlEnvironment> env;
    // Created with the test object, before initTestCase() makes the engine, so it is in place
    // before the first QML is loaded.
    testing::WarningTrap warnings;
    QQuickWindow *window = nullptr;
    Context context;

    // Returns nullptr after logging the component's errors. Otherwise the caller owns the dialog
    // and deletes it before `state` goes out of scope, since the dialog's bindings refer to that
    // state.
    QObject *openDialog(const char *file, QObject *state) {
        QQmlComponent component(&env->engine(), QUrl(QStringLiteral("qrc:/kelvora/qml/annotations/") + file));
        if (!component.isReady()) {
            qWarning().noquote() << component.errorString();
            return nullptr;
        }
        // Both values are passed as initial properties so that bindings on them find the state and
        // the parent item when they are first evaluated.
        QObject *dialog = component.createWithInitialProperties(
            {{"state", QVariant::fromValue(state)}, {"parent", QVariant::fromValue(window->contentItem())}});
        if (dialog)
            QMetaObject::invokeMethod(dialog, "open");
        return dialog;
    }
    // Items made by a Repeater are children of their parent item only, not QObject children.
    static QObject *find(QObject *root, const QString &name) {
        if (root->objectName() == name)
            return root;
        // An item can be both a QObject child and a child item and is then searched twice. That
        // costs time but cannot change which match comes first.
        QObjectList children = root->children();
        if (auto *item = qobject_cast<QQuickItem *>(root))
            for (QQuickItem *child : item->childItems())
                children << child;
        for (QObject *child : children)
            if (QObject *found = find(child, name))
                return found;
        return nullptr;
    }
    // Emits the signal directly, with no mouse event, so it works on a disabled button too; a test
    // that cares about that checks `enabled` itself. A missing button fails the test, but QVERIFY2
    // returns only from this helper and the caller's next lines still run.
    static void click(QObject *dialog, const char *name) {
        QObject *button = find(dialog, name);
        QVERIFY2(button, name);
        QMetaObject::invokeMethod(button, "clicked");
    }

private Q_SLOTS:
    void initTestCase() {
        env = std::make_unique<testing::QmlEnvironment>("de");
        registerAnnotationQmlTypes();
        context.snacks = &env->snackBars();
        window = qobject_cast<QQuickWindow *>(env->load(
            "import QtQuick\nimport QtQuick.Controls\nApplicationWindow { width: 1000; height: 800; visible: true }"));
        QVERIFY(window);
    }

    void colourDialog() {
        AnnotationColorDialogState state(context);
        QObject *dialog = openDialog("AnnotationColorDialog.qml", &state);
        QVERIFY(dialog);
        // Joined into one string so that a failure prints all the offending texts; an empty string
        // means there were none.
        QCOMPARE(testing::capitalisedTexts(dialog).join(QLatin1Char('\n')), QString());
        click(dialog, "targetFirst");
        click(dialog, "typeStrikethrough");
        QCOMPARE(state.target(), QString("First"));
        QCOMPARE(state.type(), QString("Strikethrough"));
        click(dialog, "swatch5");
        QCOMPARE(context.first.markupDefaultColor(pdf::MarkupKind::Strikethrough), QColor::fromRgba(0xFFFF6E40));
        // Closing may take some time to finish, so this polls the property instead of reading it
        // once.
        QTRY_VERIFY(!dialog->property("visible").toBool());
        delete dialog;
    }

    void saveDialog() {
        SaveAnnotationDialogState state(context);
        QObject *dialog = openDialog("SaveAnnotationDialog.qml", &state);
        QVERIFY(dialog);
        QCOMPARE(testing::capitalisedTexts(dialog).join(QLatin1Char('\n')), QString());
        click(dialog, "typeUnderline");
        click(dialog, "saveButton");
        QCOMPARE(context.marked, std::optional(pdf::MarkupKind::Underline));
        // The sentence is German but the type keeps its English key, as the dialog inserts the key
        // untranslated.
        QCOMPARE(env->snackBars().text(), QString("Underline gespeichert!"));
        delete dialog;
    }

    void editDialog() {
        FakeAnnotation annotation(1, QColor::fromRgba(0xFF448AFF), "HighlightAnnotation");
        // Held through a QPointer, which becomes null by itself when the local annotation is
        // destroyed at the end of the test.
        context.selected = &annotation;
        EditAnnotationDialogState state(context);
        QObject *dialog = openDialog("EditAnnotationDialog.qml", &state);
        QVERIFY(dialog);
        QCOMPARE(testing::capitalisedTexts(dialog).join(QLatin1Char('\n')), QString());
        click(dialog, "swatch7");
        click(dialog, "saveButton");
        QCOMPARE(annotation.color(), QColor::fromRgba(0xFF18FFFF));
        delete dialog;
    }

    void clearDialog() {
        context.first.annotations << new FakeAnnotation(1, Qt::red, "InkAnnotation", &context.first);
        ClearAnnotationsDialogState state(context);
        QObject *dialog = openDialog("ClearAnnotationsDialog.qml", &state);
        QVERIFY(dialog);
        QCOMPARE(testing::capitalisedTexts(dialog).join(QLatin1Char('\n')), QString());
        click(dialog, "clearFirstButton");
        QVERIFY(context.first.annotations.isEmpty());
        // The wording stays plural for a count of 1.
        QCOMPARE(env->snackBars().text(), QString("✅ 1 Anmerkungen vom ersten PDF gelöscht!"));
        delete dialog;
    }

    void commentDialog() {
        CommentDialogState state("a.pdf", 3);
        QObject *dialog = openDialog("CommentDialog.qml", &state);
        QVERIFY(dialog);
        QCOMPARE(testing::capitalisedTexts(dialog).join(QLatin1Char('\n')), QString());
        auto *save = find(dialog, "saveButton");
        QVERIFY(save);
        QVERIFY(!save->property("enabled").toBool());
        // The surrounding blanks are there to be trimmed: saving is allowed because text remains
        // between them, and the result below holds only that text.
        find(dialog, "commentText")->setProperty("text", "  Bitte prüfen  ");
        QVERIFY(save->property("enabled").toBool());
        click(dialog, "swatch1");
        click(dialog, "saveButton");
        QCOMPARE(state.result()->text, QString("Bitte prüfen"));
        QCOMPARE(state.result()->color, QColor::fromRgba(0xFF90CAF9));
        delete dialog;
    }

    // The check above finds a text shown in capitals, also inside a button's own content.
    void capitalisedTextsAreFound() {
        // This local hides the member of the same name, so the delete at the end leaves the shared
        // window alone.
        QObject *window = env->load(R"(
import QtQuick
import QtQuick.Controls
ApplicationWindow {
    width: 300; height: 200; visible: true
    Column {
        Button { objectName: "shouting"; text: "Cancel"; font.capitalization: Font.AllUppercase }
        Button { objectName: "asWritten"; text: "Cancel"; font.capitalization: Font.MixedCase }
        Button {
            font.capitalization: Font.SmallCaps
            contentItem: Label { objectName: "inner"; text: "Jump" }
        }
        Button { objectName: "glyph"; text: "\ue8ff"; font.capitalization: Font.AllUppercase }
    }
})");
        QVERIFY(window);
        QStringList found = testing::capitalisedTexts(window);
        found.sort();
        // Small capitals count as well as full ones, and `inner` is listed for the capitalisation
        // set on the button around it. `asWritten` is left out for its mixed case, and `glyph`
        // because its one private-use character has no capital form. The list is sorted so that
        // the search order does not matter.
        QCOMPARE(found.join(QLatin1Char('\n')), QStringLiteral("inner: Jump\nshouting: Cancel"));
        delete window;
    }

    void noWarnings() { QCOMPARE(warnings.warnings(), QStringList()); }

    // context.snacks points into the environment and must not be used after this.
    void cleanupTestCase() { env.reset(); }
};

QTEST_MAIN(AnnotationDialogsTest)
#include "tst_annotation_dialogs.moc"
