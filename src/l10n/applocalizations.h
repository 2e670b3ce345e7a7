#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace kelvora {

// The texts of one language, looked up by message key.
class AppLocalizations {
public:
    virtual ~AppLocalizations() = default;
    virtual QString languageCode() const = 0;
    // The text of a key; an unknown key is a programming error and throws std::out_of_range.
    virtual QString text(const char *key) const = 0;
    virtual bool hasKey(const char *key) const = 0;

    // Loader of the message sets: English, German and Turkish.
    struct Delegate {
        // True when the language code, after replacing deprecated codes, is an interface language.
        static bool isSupported(const QString &languageCode);
        // The set of that language, complete at once; throws std::invalid_argument otherwise.
        static const AppLocalizations &load(const QString &languageCode);
        static bool shouldReload() { return false; }
    };
};

// An interface language as the language menu lists it.
struct InterfaceLanguage {
    QString code;     // "en"
    QString flag;     // the flag shown beside the name
    const char *nameKey;  // the message key of the language's name
};
// Every interface language, in menu order; the message sets are these languages' columns.
const QList<InterfaceLanguage> &interfaceLanguages();

// Every message key, in table order.
const QStringList &allMessageKeys();
// The text of a key in a language ("en", "de", "tr"); used by the message-table checks.
QString messageText(const QString &languageCode, const QString &key);

}  // namespace kelvora
