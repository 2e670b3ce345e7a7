#include "comparetypes.h"

#include "annotations/qmltypes.h"

#include "annotationlistpanel.h"
#include "comparisonscreen.h"

#ifdef KELVORA_HAVE_VIEWER
#include "pdf/documentviewercontroller.h"
#include "pdf/registerqmltypes.h"
#include "viewer/findbar.h"
#endif

#include <QQmlEngine>

namespace kelvora {

void registerCompareQmlTypes(SnackBarHost *snackBars) {
#ifdef KELVORA_HAVE_VIEWER
    pdf::registerQmlTypes();  // the panes' `import Kelvora.Pdf`
    registerFindBarQmlTypes();
    ComparisonScreen::setDefaults(
        snackBars, [] { return new pdf::DocumentViewerController; },
        [](pdf::ViewerController *controller, const QString &path) {
            static_cast<pdf::DocumentViewerController *>(controller)->load(path);
        });
#else
    ComparisonScreen::setDefaults(snackBars, {}, {});
#endif
    registerAnnotationQmlTypes();
    qmlRegisterType<ComparisonScreen>("Kelvora", 1, 0, "ComparisonScreen");

    qmlRegisterUncreatableType<AnnotationListPanel>("Kelvora", 1, 0, "AnnotationListPanel", "owned by the screen");
    qmlRegisterUncreatableType<ComparisonDifferences>("Kelvora", 1, 0, "ComparisonDifferences", "owned by the screen");
}

}  // namespace kelvora
