#pragma once

#include <QString>

#include <optional>

namespace kelvora {

// Reads a page number the user typed: a decimal integer with an optional leading sign and white
// space around it. Anything else (also a number too large for int) is no number.
std::optional<int> parsePageNumber(const QString &text);

}  // namespace kelvora
