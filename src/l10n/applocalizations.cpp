#include "applocalizations.h"

#include "languagecodes.h"

#include <QHash>
#include <QStringList>

namespace kelvora {

namespace {

struct Row {
    const char *key;
    const char *en;
    const char *de;
    const char *tr;
};

const Row kRows[] = {
#define KELVORA_MESSAGE(ident, key, en, de, tr) {key, reinterpret_cast<const char *>(en), reinterpret_cast<const char *>(de), reinterpret_cast<const char *>(tr)},
#include "messages.inc"
#include "messages_app.inc"
#include "messages_diff.inc"
#include "messages_ux.inc"
#undef KELVORA_MESSAGE
};

class TableLocalizations final : public AppLocalizations {
public:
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

bool AppLocalizations::Delegate::isSupported(const QString &languageCode) {
    const QString code = canonicalLanguageCode(languageCode);
    return code == "de" || code == "en" || code == "tr";
}

const AppLocalizations &AppLocalizations::Delegate::load(const QString &languageCode) {
    static const TableLocalizations german("de", &Row::de);
    static const TableLocalizations english("en", &Row::en);
    static const TableLocalizations turkish("tr", &Row::tr);
    const QString code = canonicalLanguageCode(languageCode);
    if (code == "de")
        return german;
    if (code == "en")
        return english;
    if (code == "tr")
        return turkish;
    throw std::invalid_argument(
        "AppLocalizations.delegate failed to load unsupported locale \"" + languageCode.toStdString() +
        "\". This is likely an issue with the localizations generation tool: only \"de\", \"en\" and \"tr\" "
        "have message sets.");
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

QString messageText(const QString &languageCode, const QString &key) {
    return AppLocalizations::Delegate::load(languageCode).text(key.toLatin1().constData());
}

}  // namespace kelvora
