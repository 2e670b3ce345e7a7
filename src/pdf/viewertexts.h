#pragma once

#include <QString>

namespace kelvora::pdf {

// The viewer's own texts (its selection menu), in English, German and Turkish. The viewer is a
// component with no dependency on the application's texts; the application tells it the
// interface language instead.
class ViewerTexts {
public:
    enum class Key { Copy, Highlight, Underline, Strikethrough, Squiggly };

    // "en", "de" or "tr" (a region suffix such as "de_AT" is ignored); any other: English.
    static void setLanguage(const QString &code);
    static QString language();
    static QString text(Key key);
};

}  // namespace kelvora::pdf
