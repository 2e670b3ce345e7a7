// Renders the comparison page with its differences for review (not a test): two generated
// documents with known edits, the changes marked in both panes, the change list open and the
// second change current; light and dark, each language, at 1600×1000 and 1000×700.
//   xvfb-run -a -s "-screen 0 1920x1080x24" differences_screenshots OUT_DIR
#include "comparisonharness.h"
#include "qmlenvironment.h"

#include "diff/textpages.h"
#include "annotations/qmltypes.h"
#include "compare/comparetypes.h"
#include "compare/comparisonscreen.h"
#include "pdf/registerqmltypes.h"
#include "viewer/documentviewerscreen.h"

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

TextDocument report(bool edited) {
    TextDocument doc;
    for (int p = 0; p < 6; ++p) {
        TextPage page;
        page.header << QStringLiteral("Annual Report        page %1").arg(p + 1);
        for (int k = 0; k < 5; ++k) {
            QString text = kParagraphs[(p + k) % 5] + QStringLiteral(" (section %1.%2)").arg(p + 1).arg(k + 1);
            if (edited && p == 0 && k == 0)
                text.replace(QStringLiteral("grew strongly"), QStringLiteral("shrank slightly"));
            if (edited && p == 1)
                text.replace(QStringLiteral("forty cents"), QStringLiteral("forty-five cents"));
            if (edited && p == 2)
                text.replace(QStringLiteral(" across all sites and departments"), QString());
            page.body << wrapped(text, 70) << QString();
        }
        doc << page;
    }
    if (edited) {
        TextPage extra;
        extra.body << wrapped(QStringLiteral("Outlook: this page is new in the second document and explains the "
                                             "plans for the coming year in some detail"), 70);
        doc.insert(4, extra);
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
    registerViewerQmlTypes();
    registerAnnotationQmlTypes();
    registerCompareQmlTypes();
    registerViewerControllerFactory();
    pdf::test::TestFiles dir;
    const QString a = dir.write(QStringLiteral("a.pdf"), pdfOf(report(false)));
    const QString b = dir.write(QStringLiteral("b.pdf"), pdfOf(report(true)));
    if (!env.load(screenshots::comparisonHarness(QSize(1600, 1000), QStringLiteral("annual-report-2025.pdf"), QStringLiteral("annual-report-2026.pdf"))))
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(env.engine().rootObjects().last());
    auto shoot = [&](const QString &name) {
        QTest::qWait(700);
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
        if (!screen()->differences()->panelVisible())
            screen()->differences()->togglePanel();
        screen()->differences()->select(1);
        shoot(base);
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
            screen()->differences()->select(2);
            shoot(base + QStringLiteral("-deleted"));
            screen()->differences()->select(3);
            shoot(base + QStringLiteral("-page-band"));
        }
        QMetaObject::invokeMethod(window, "back");
        QTest::qWait(200);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    return 0;
}
