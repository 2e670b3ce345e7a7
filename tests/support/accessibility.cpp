/*
 * Looks at a Qt Quick scene the way assistive tools and the keyboard meet it: icon buttons that
 * lack a readable name or description, the name of one item, and the order in which Tab reaches
 * items. The button search follows object children and visual children alike, since an item may
 * hang in only one of the two trees.
 */
#include "accessibility.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>

#include <algorithm>

namespace kelvora::testing {
namespace {

bool hasLetters(const QString &text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
}

// Icon glyphs live in the private use area of the icon font.
bool isIconText(const QString &text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_PrivateUse; });
}

QString accessibleText(QObject *item, QAccessible::Text kind) {
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(item);
    return face ? face->text(kind) : QString();
}

void collect(QObject *object, QSet<QObject *> &seen, QStringList &found) {
    if (!object || seen.contains(object))
        return;
    // An item is often a child in both trees; without this it would be reported twice.
    seen.insert(object);
    auto *item = qobject_cast<QQuickItem *>(object);
    if (item && item->isVisible() && object->inherits("QQuickAbstractButton") &&
        isIconText(object->property("text").toString())) {
        // A glyph from the private use area is not a letter, so a button that merely repeats its
        // icon as its name still counts as unnamed.
        if (!hasLetters(accessibleText(object, QAccessible::Name)) ||
            !hasLetters(accessibleText(object, QAccessible::Description)))
            found << object->objectName() + QStringLiteral(" (") + object->property("text").toString() + QLatin1Char(')');
    }
    QObjectList children = object->children();
    if (item)
        for (QQuickItem *child : item->childItems())
            children << child;
    for (QObject *child : children)
        collect(child, seen, found);
}

}  // namespace

QStringList unnamedIconButtons(QObject *root) {
    QAccessible::setActive(true);
    QSet<QObject *> seen;
    QStringList found;
    collect(root, seen, found);
    // A window is not an item, so its visual tree has to be entered here.
    if (auto *window = qobject_cast<QQuickWindow *>(root))
        collect(window->contentItem(), seen, found);
    return found;
}

QString accessibleName(QObject *item) {
    QAccessible::setActive(true);
    return accessibleText(item, QAccessible::Name);
}

QStringList tabOrder(QObject *start, int count) {
    QStringList names;
    auto *item = qobject_cast<QQuickItem *>(start);
    for (int i = 0; item && i < count; ++i) {
        // Items without an object name use up a step but add no entry, so the list can be shorter
        // than `count`.
        item = item->nextItemInFocusChain(true);
        if (item && !item->objectName().isEmpty())
            names << item->objectName();
    }
    return names;
}

}  // namespace kelvora::testing
