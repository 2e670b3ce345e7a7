/*
 * Registers the QML types of module Kelvora 1.0: QML may create the screen and the change map
 * view, while the list panel, differences and change map are only known as types, reached through
 * their owners.
 */
#include "comparetypes.h"

#include "annotationlistpanel.h"
#include "changemapview.h"
#include "comparisonscreen.h"

#include <QQmlEngine>

namespace kelvora {

void registerCompareQmlTypes() {
    qmlRegisterType<ComparisonScreen>("Kelvora", 1, 0, "ComparisonScreen");
    qmlRegisterType<ChangeMapView>("Kelvora", 1, 0, "ChangeMapView");

    qmlRegisterUncreatableType<AnnotationListPanel>("Kelvora", 1, 0, "AnnotationListPanel", "owned by the screen");
    qmlRegisterUncreatableType<ComparisonDifferences>("Kelvora", 1, 0, "ComparisonDifferences", "owned by the screen");
    qmlRegisterUncreatableType<ChangeMap>("Kelvora", 1, 0, "ChangeMap", "owned by the differences");
}

}  // namespace kelvora
