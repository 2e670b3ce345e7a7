#include "comparetypes.h"

#include "annotationlistpanel.h"
#include "comparisonscreen.h"

#include "pdf/documentviewercontroller.h"

#include <QQmlEngine>

namespace kelvora {

void registerCompareQmlTypes(SnackBarHost *snackBars) {
    ComparisonScreen::setDefaults(
        snackBars, [] { return new pdf::DocumentViewerController; },
        [](pdf::ViewerController *controller, const QString &path) {
            static_cast<pdf::DocumentViewerController *>(controller)->load(path);
        });
    qmlRegisterType<ComparisonScreen>("Kelvora", 1, 0, "ComparisonScreen");

    qmlRegisterUncreatableType<AnnotationListPanel>("Kelvora", 1, 0, "AnnotationListPanel", "owned by the screen");
    qmlRegisterUncreatableType<ComparisonDifferences>("Kelvora", 1, 0, "ComparisonDifferences", "owned by the screen");
}

}  // namespace kelvora
