/*
 * Registers the dialog state classes under the QML module Kelvora 1.0, which must happen before
 * QML that imports the module is loaded.
 */
#include "qmltypes.h"

#include "annotationdialogs.h"
#include "commentdialog.h"

#include <QQmlEngine>

namespace kelvora {

void registerAnnotationQmlTypes() {
    // QML reports this text if it tries to instantiate one of the types; it can still use the
    // properties and invokable methods of objects handed to it.
    const char *why = "made by the comparison screen";
    qmlRegisterUncreatableType<AnnotationColorDialogState>("Kelvora", 1, 0, "AnnotationColorDialogState", why);
    qmlRegisterUncreatableType<SaveAnnotationDialogState>("Kelvora", 1, 0, "SaveAnnotationDialogState", why);
    qmlRegisterUncreatableType<EditAnnotationDialogState>("Kelvora", 1, 0, "EditAnnotationDialogState", why);
    qmlRegisterUncreatableType<ClearAnnotationsDialogState>("Kelvora", 1, 0, "ClearAnnotationsDialogState", why);
    qmlRegisterUncreatableType<CommentDialogState>("Kelvora", 1, 0, "CommentDialogState", why);
}

}  // namespace kelvora
