#pragma once

#include <QString>

#include <array>

namespace kelvora::pdf {

// The viewer's own texts (its selection menu). The viewer is a component with no dependency on
// the application's texts: the application hands them over whenever its language changes; until
// then the viewer shows English.
class ViewerTexts {
public:
    enum class Key { Copy, Highlight, Underline, Strikethrough, Squiggly };
    static constexpr size_t kKeyCount = 5;
    using Table = std::array<QString, kKeyCount>;  // by Key

    static void setTexts(const Table &texts);
    static QString text(Key key);
};

}  // namespace kelvora::pdf
