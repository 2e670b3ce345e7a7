/*
 * Maps icon names to code points of one icon font and offers each as a constant string property.
 * The KELVORA_ICONS list is expanded twice inside the class, first into the property declarations
 * and then into the static getters they read, so one new entry in the list yields both. A user of
 * an icon needs two values together, the glyph string and the family from fontFamily(), and the
 * font itself has to be registered through loadFont().
 */
#pragma once

#include <QObject>
#include <QString>

namespace kelvora {

// Icons by meaning, as glyphs of the embedded "Material Icons" font. QML reads them as `Icons.zoomIn`.
#define KELVORA_ICONS(X)                                     \
    X(noFile, 0xE148)            /* add_circle_outline */    \
    X(dropDown, 0xE5C5)          /* arrow_drop_down */       \
    X(trailingArrow, 0xE5E1)     /* arrow_forward_ios */     \
    X(bookmark, 0xE866)                                      \
    X(bookmarkAdd, 0xE598)                                   \
    X(bookmarkBorder, 0xE867)                                \
    X(cancel, 0xE5C9)                                        \
    X(checkCircle, 0xE86C)                                   \
    X(fileChosen, 0xE92D)        /* check_circle_outline */  \
    X(chevronLeft, 0xE5CB)                                   \
    X(chevronRight, 0xE5CC)                                  \
    X(clearAll, 0xE0B8)                                      \
    X(colorLens, 0xE3B7)                                     \
    X(comment, 0xE0B9)                                       \
    X(compareArrows, 0xE915)                                 \
    X(computer, 0xE30A)                                      \
    X(darkMode, 0xE51C)                                      \
    X(deleteOutline, 0xE92E)                                 \
    X(edit, 0xE3C9)                                          \
    X(errorOutline, 0xE001)                                  \
    X(firstPage, 0xE5DC)                                     \
    X(fitScreen, 0xEA10)                                     \
    X(history, 0xE889)                                       \
    X(info, 0xE88E)                                          \
    X(infoOutline, 0xE88F)                                   \
    X(lastPage, 0xE5DD)                                      \
    X(lightMode, 0xE518)                                     \
    X(link, 0xE157)                                          \
    X(linkOff, 0xE16F)                                       \
    X(pictureAsPdf, 0xE415)                                  \
    X(refresh, 0xE5D5)                                       \
    X(save, 0xE161)                                          \
    X(sync, 0xE627)                                          \
    X(syncDisabled, 0xE628)                                  \
    X(warning, 0xE002)                                       \
    X(zoomIn, 0xE8FF)                                        \
    X(zoomOut, 0xE900)                                       \
    X(description, 0xE873)                                   \
    X(visibility, 0xE8F4)                                    \
    X(check, 0xE5CA)                                         \
    X(close, 0xE5CD)                                         \
    X(arrowBack, 0xE5C4)                                     \
    X(difference, 0xEB7D)                                    \
    X(visibilityOff, 0xE8F5)                                 \
    X(changeUp, 0xE316)          /* keyboard_arrow_up */     \
    X(changeDown, 0xE313)        /* keyboard_arrow_down */   \
    X(changeList, 0xE241)        /* format_list_bulleted */  \
    X(markChanges, 0xE22B)       /* border_color */    \
    X(search, 0xE8B6)                                        \
    X(previousMatch, 0xE316)     /* keyboard_arrow_up */     \
    X(nextMatch, 0xE313)         /* keyboard_arrow_down */

// Holds no state: the getters build their strings from constants, which is why the properties are
// CONSTANT and need no change signal. Names may share a glyph, as changeUp and previousMatch both
// give 0xE316, so a glyph cannot be traced back to one name.
class IconTable : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
#define KELVORA_ICON_PROPERTY(name, code) Q_PROPERTY(QString name READ name CONSTANT)
    KELVORA_ICONS(KELVORA_ICON_PROPERTY)
#undef KELVORA_ICON_PROPERTY
public:
    using QObject::QObject;
    // The object is a function-local static, built on the first call, so callers must not delete
    // it.
    static IconTable &instance();
    // Loads the font from the resources; call once after the application object exists.
    static void loadFont();

    // Must match the family name inside the font file that loadFont() registers, because text
    // finds its font by this name.
    QString fontFamily() const { return QStringLiteral("Material Icons"); }
// A code has to fit one UTF-16 unit: 0xE8FF becomes a string of one character, but the cast would
// cut a code above 0xFFFF to its low 16 bits and give another character.
#define KELVORA_ICON_GETTER(name, code) \
    static QString name() { return QString(QChar(char16_t(code))); }
    // Being static, the getters also work from C++ without an object, as in IconTable::zoomIn().
    KELVORA_ICONS(KELVORA_ICON_GETTER)
#undef KELVORA_ICON_GETTER
};

}  // namespace kelvora
