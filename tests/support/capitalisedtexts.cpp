#include "capitalisedtexts.h"

#include <QFont>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QVariant>

#include <algorithm>

namespace kelvora::testing {
namespace {

bool hasLetters(const QString &text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
}

void collect(QObject *object, QSet<QObject *> &seen, QStringList &found) {
    if (!object || seen.contains(object))
        return;
    seen.insert(object);
    const QVariant font = object->property("font");
    const QVariant text = object->property("text");
    if (font.canConvert<QFont>() && text.canConvert<QString>() && hasLetters(text.toString()) &&
        font.value<QFont>().capitalization() != QFont::MixedCase) {
        found << (object->objectName().isEmpty() ? QString::fromLatin1(object->metaObject()->className())
                                                 : object->objectName()) +
                     QStringLiteral(": ") + text.toString();
        return;  // what it is made of inherits its font and would only repeat it
    }
    QObjectList children = object->children();
    // Items made by a Repeater or placed in the overlay are children of their parent item only.
    if (auto *item = qobject_cast<QQuickItem *>(object))
        for (QQuickItem *child : item->childItems())
            children << child;
    for (QObject *child : children)
        collect(child, seen, found);
}

}  // namespace

QStringList capitalisedTexts(QObject *root) {
    QSet<QObject *> seen;
    QStringList found;
    collect(root, seen, found);
    if (auto *window = qobject_cast<QQuickWindow *>(root))
        collect(window->contentItem(), seen, found);
    return found;
}

}  // namespace kelvora::testing
