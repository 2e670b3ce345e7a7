#include "comparetypes.h"

#include "annotationlistpanel.h"
#include "comparisonscreen.h"

#include <QQmlEngine>

namespace kelvora {

void registerCompareQmlTypes() {
    qmlRegisterType<ComparisonScreen>("Kelvora", 1, 0, "ComparisonScreen");

    qmlRegisterUncreatableType<AnnotationListPanel>("Kelvora", 1, 0, "AnnotationListPanel", "owned by the screen");
    qmlRegisterUncreatableType<ComparisonDifferences>("Kelvora", 1, 0, "ComparisonDifferences", "owned by the screen");
}

}  // namespace kelvora
