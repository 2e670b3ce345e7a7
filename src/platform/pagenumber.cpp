/*
 * Turns typed text into an int digit by digit, giving up at the first character that does not fit.
 */
#include "platform/pagenumber.h"

#include <limits>

namespace kelvora {

namespace {

// QChar::isDigit would also accept other scripts' digits, for which subtracting '0' gives wrong
// values.
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

}  // namespace

std::optional<int> parsePageNumber(const QString &text) {
    const QString trimmed = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < trimmed.size() && (trimmed[i] == u'+' || trimmed[i] == u'-')) {
        negative = trimmed[i] == u'-';
        ++i;
    }
    // Empty text and a lone sign end here.
    if (i == trimmed.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < trimmed.size(); ++i) {
        if (!isAsciiDigit(trimmed[i]))
            return std::nullopt;
        value = value * 10 + (trimmed[i].unicode() - u'0');
        // Past int's range the text cannot name a page; stop before the arithmetic overflows.
        if (value > qint64(std::numeric_limits<int>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    // The loop lets 2147483648 through for the sake of int's minimum; without a minus sign it is
    // rejected here.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

}  // namespace kelvora
