/*
 * Turns the included message lists into one constant table, a row per message and a column per
 * language, and builds a hash of texts from it for each interface language. Delegate::load() picks
 * the set for a language code, and text() looks a key up in that set. The menu list, the support
 * check and the sets all come from kLanguages, so they cover the same languages. Lists and sets
 * are function-local statics, built on the first call and shared unchanged afterwards.
 */
#include "applocalizations.h"

#include "languagecodes.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <vector>

namespace kelvora {

namespace {

struct Row {
    const char *key;
    const char *en;
    const char *de;
    const char *tr;
};

// The macro turns each entry of the included files into one row, so the include order decides the
// order of allMessageKeys(). The casts also accept u8 literals, whose characters are char8_t in
// C++20.
const Row kRows[] = {
#define KELVORA_MESSAGE(ident, key, en, de, tr) {key, reinterpret_cast<const char *>(en), reinterpret_cast<const char *>(de), reinterpret_cast<const char *>(tr)},
#include "messages.inc"
#include "messages_app.inc"
#include "messages_diff.inc"
#include "messages_ux.inc"
#include "messages_report.inc"
#undef KELVORA_MESSAGE
};

// The one list of interface languages: code, flag, the key of the language's name, its column.
struct Language {
    const char *code;
    const char *flag;
    const char *nameKey;
    // A pointer to member: row.*column reads this language's text from any row, so one constructor
    // serves all languages.
    const char *Row::*column;
};
const Language kLanguages[] = {
    {"en", "\U0001F1EC\U0001F1E7", "languageEnglish", &Row::en},
    {"tr", "\U0001F1F9\U0001F1F7", "languageTurkish", &Row::tr},
    {"de", "\U0001F1E9\U0001F1EA", "languageGerman", &Row::de},
};

class TableLocalizations final : public AppLocalizations {
public:
    // Copies a single column into the hash. If a key occurs in two rows, the later row's text
    // wins, because insert() replaces.
    TableLocalizations(QString code, const char *Row::*column) : m_code(std::move(code)) {
        for (const auto &row : kRows)
            m_texts.insert(QString::fromLatin1(row.key), QString::fromUtf8(row.*column));
    }
    QString languageCode() const override { return m_code; }
    QString text(const char *key) const override {
        auto it = m_texts.constFind(QString::fromLatin1(key));
        if (it == m_texts.constEnd())
            throw std::out_of_range(std::string("no message with the key ") + key);
        return *it;
    }
    bool hasKey(const char *key) const override { return m_texts.contains(QString::fromLatin1(key)); }

private:
    QString m_code;
    QHash<QString, QString> m_texts;
};

}  // namespace

const QList<InterfaceLanguage> &interfaceLanguages() {
    static const QList<InterfaceLanguage> list = [] {
        QList<InterfaceLanguage> result;
        for (const Language &language : kLanguages)
            result.append({QString::fromLatin1(language.code), QString::fromUtf8(language.flag), language.nameKey});
        return result;
    }();
    return list;
}

// Regional names pass too: "de-AT" is first reduced to "de", which is then compared with the
// table's codes.
bool AppLocalizations::Delegate::isSupported(const QString &languageCode) {
    const QString code = canonicalLanguageCode(languageCode);
    for (const Language &language : kLanguages)
        if (code == QLatin1String(language.code))
            return true;
    return false;
}

const AppLocalizations &AppLocalizations::Delegate::load(const QString &languageCode) {
    // Built on first use, each once; never destroyed before the texts are last read.
    static const std::vector<std::unique_ptr<const TableLocalizations>> sets = [] {
        std::vector<std::unique_ptr<const TableLocalizations>> result;
        for (const Language &language : kLanguages)
            result.push_back(std::make_unique<const TableLocalizations>(QString::fromLatin1(language.code), language.column));
        return result;
    }();
    const QString code = canonicalLanguageCode(languageCode);
    for (const auto &set : sets)
        if (set->languageCode() == code)
            return *set;
    // Reached only when no set matched; the supported codes are quoted and joined for the
    // exception's message.
    QStringList codes;
    for (const Language &language : kLanguages)
        codes << QStringLiteral("\"%1\"").arg(QLatin1String(language.code));
    throw std::invalid_argument(
        "AppLocalizations.delegate failed to load unsupported locale \"" + languageCode.toStdString() +
        "\". This is likely an issue with the localizations generation tool: only " +
        codes.join(QStringLiteral(", ")).toStdString() + " have message sets.");
}

const QStringList &allMessageKeys() {
    static const QStringList keys = [] {
        QStringList list;
        for (const auto &row : kRows)
            list << QString::fromLatin1(row.key);
        return list;
    }();
    return keys;
}

// The temporary Latin-1 copy of the key lives until the whole expression ends, so the pointer
// stays valid during the lookup. An unsupported language or an unknown key throws.
QString messageText(const QString &languageCode, const QString &key) {
    return AppLocalizations::Delegate::load(languageCode).text(key.toLatin1().constData());
}

}  // namespace kelvora
