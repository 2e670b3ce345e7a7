// Renders the comparison page with its differences for review (not a test): two generated
// documents of one name in two folders with known edits, the changes marked in both panes and on
// the change maps, the change list open and the second change current, the legend open, and
// replaced text filtered out; light and dark, each language, at 1600×1000 and 1000×700.
//   xvfb-run -a -s "-screen 0 1920x1080x24" differences_screenshots OUT_DIR
#include "comparisonharness.h"
#include "qmlenvironment.h"

#include "diff/textpages.h"
#include "annotations/qmltypes.h"
#include "compare/comparetypes.h"
#include "compare/comparisonscreen.h"
#include "compare/differences.h"
#include "pdf/documentviewer.h"
#include "pdf/registerqmltypes.h"
#include "pdf/ui/findbar.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvora;
using namespace kelvora::diff::test;

namespace {

const QStringList kParagraphs = {
    "The company grew strongly in the third quarter and opened two new offices in the north of the country",
    "Revenue from services rose by twelve percent while the cost of materials fell for the first time in years",
    "The board proposes a dividend of forty cents per share to be paid in June after the annual meeting",
    "Our staff numbers increased to four hundred and twenty people across all sites and departments",
    "Investments in research remained the largest single item of spending in the period under review",
};

// Twenty-four pages; the second document has words replaced, removed and added on several
// pages, one page less and one page more, so the change maps have marks all along.
TextDocument report(bool edited) {
    TextDocument doc;
    for (int p = 0; p < 24; ++p) {
        TextPage page;
        page.header << QStringLiteral("Annual Report        page %1").arg(p + 1);
        for (int k = 0; k < 5; ++k) {
            QString text = kParagraphs[(p + k) % 5] + QStringLiteral(" (section %1.%2)").arg(p + 1).arg(k + 1);
            if (edited && p % 5 == 0 && k == 0)
                text.replace(QStringLiteral("grew strongly"), QStringLiteral("shrank slightly"));
            if (edited && p % 4 == 1 && k == 2)
                text.replace(QStringLiteral("forty cents"), QStringLiteral("forty-five cents"));
            if (edited && p % 6 == 2)
                text.replace(QStringLiteral(" across all sites and departments"), QString());
            if (edited && p % 7 == 3 && k == 1)
                text.replace(QStringLiteral("remained the largest"), QStringLiteral("remained by a wide margin the largest"));
            page.body << wrapped(text, 70) << QString();
        }
        doc << page;
    }
    if (edited) {
        doc.removeAt(17);
        TextPage extra;
        extra.body << wrapped(QStringLiteral("Outlook: this page is new in the second document and explains the "
                                             "plans for the coming year in some detail"), 70);
        doc.insert(9, extra);
    }
    return doc;
}

}  // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots/differences");
    QDir().mkpath(out);
    testing::QmlEnvironment env;
    pdf::registerQmlTypes();
    pdf::registerFindBarQmlTypes();
    registerAnnotationQmlTypes();
    registerCompareQmlTypes();
    pdf::registerViewerControllerFactory();
    // One name in two folders: the headings tell them apart by the folder.
    pdf::test::TestFiles dir;
    QDir().mkpath(dir.filePath(QStringLiteral("2025")));
    QDir().mkpath(dir.filePath(QStringLiteral("2026")));
    const QString a = dir.write(QStringLiteral("2025/annual-report.pdf"), pdfOf(report(false)));
    const QString b = dir.write(QStringLiteral("2026/annual-report.pdf"), pdfOf(report(true)));
    if (!env.load(screenshots::comparisonHarness(QSize(1600, 1000), QStringLiteral("annual-report.pdf"),
                                                 QStringLiteral("annual-report.pdf"))))
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(env.engine().rootObjects().last());
    auto shoot = [&](const QString &name) {
        QTest::qWait(300);
        // The pages drawn sharp in both panes, as far as a busy machine allows.
        (void)QTest::qWaitFor([&] {
            const auto viewers = window->contentItem()->findChildren<pdf::DocumentViewer *>();
            return !viewers.isEmpty() && std::all_of(viewers.begin(), viewers.end(),
                                                     [](const pdf::DocumentViewer *v) { return v->isRenderComplete(); });
        }, 8000);
        QTest::qWait(300);
        window->grabWindow().save(out + QLatin1Char('/') + name + QStringLiteral(".png"));
    };
    auto screen = [&] {
        QVariant page;
        QMetaObject::invokeMethod(window, "current", Q_RETURN_ARG(QVariant, page));
        return page.value<QObject *>()->property("screen").value<ComparisonScreen *>();
    };

    screenshots::forEachLook(window, env.root(), {QSize(1600, 1000), QSize(1000, 700)},
                             [&](QSize size, const QString &language, const QString &base) {
        QMetaObject::invokeMethod(window, "open", Q_ARG(QVariant, a), Q_ARG(QVariant, b));
        if (!QTest::qWaitFor([&] { return screen()->differences()->result().isFinished(); }, 10000))
            qWarning("the comparison did not finish");
        ComparisonDifferences *differences = screen()->differences();
        if (!differences->panelVisible())
            differences->togglePanel();
        differences->select(1);
        shoot(base);
        // The legend over the bottom bar.
        QVariant page;
        QMetaObject::invokeMethod(window, "current", Q_RETURN_ARG(QVariant, page));
        if (auto *legend = page.value<QObject *>()->findChild<QObject *>(QStringLiteral("differencesLegend"))) {
            QMetaObject::invokeMethod(legend, "open");
            shoot(base + QStringLiteral("-legend"));
            QMetaObject::invokeMethod(legend, "close");
        }
        // Replaced text filtered out: the list, the marks and the maps without it.
        differences->setKindShown(QStringLiteral("replaced"), false);
        differences->next();
        shoot(base + QStringLiteral("-filtered"));
        differences->setKindShown(QStringLiteral("replaced"), true);
        if (size.width() == 1600) {
            // The report being written (grabbed at once, while it runs), then the message after it.
            QTemporaryDir reports;
            screen()->differences()->exportReport(QUrl::fromLocalFile(reports.filePath(QStringLiteral("report.pdf"))),
                                                  QStringLiteral("pdf"));
            QTest::qWait(150);
            window->grabWindow().save(out + QLatin1Char('/') + base + QStringLiteral("-exporting.png"));
            if (!QTest::qWaitFor([&] { return !screen()->differences()->reportExport()->running(); }, 20000))
                qWarning("the report was not written");
            shoot(base + QStringLiteral("-report-saved"));
        }
        if (size.width() == 1600 && language == QStringLiteral("en")) {
            differences->select(2);
            shoot(base + QStringLiteral("-deleted"));
            differences->togglePanel();
            differences->select(differences->shownCount() / 2);
            shoot(base + QStringLiteral("-panel-closed"));
            differences->togglePanel();
        }
        QMetaObject::invokeMethod(window, "back");
        QTest::qWait(200);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    return 0;
}
