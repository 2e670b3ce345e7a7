#pragma once

#include "applocalizations.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <initializer_list>
#include <utility>

namespace kelvora {

// The one way code reads texts: the active message set, by key. Reading before init() fails.
class AppStrings {
public:
    static void init(const AppLocalizations *localizations);
    static const AppLocalizations &instance();  // throws std::logic_error when not initialised

    static QString text(const char *key) { return instance().text(key); }

    // Fills {name} placeholders by name; numbers are plain digits without grouping.
    static QString format(QString pattern, const QVariantMap &values);
    static QString text(const char *key, const QVariantMap &values) { return format(text(key), values); }

#define KELVORA_MESSAGE(ident, key, en, de, tr) \
    static QString ident() { return text(key); }
#include "messages.inc"
#include "messages_app.inc"
#include "messages_diff.inc"
#include "messages_ux.inc"
#undef KELVORA_MESSAGE
};

// QML's view of AppStrings: `Strings.s.someKey` re-evaluates when the language changes, and
// `Strings.fill(Strings.s.someKey, {name: value})` fills placeholders.
class StringsModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap s READ texts NOTIFY changed)
    Q_PROPERTY(QString language READ language NOTIFY changed)
    // The interface languages in menu order, each {code, flag, label} with the label in the
    // active language.
    Q_PROPERTY(QVariantList languages READ languages NOTIFY changed)
public:
    static StringsModel &instance();

    QVariantMap texts() const { return m_texts; }
    QString language() const { return m_language; }
    QVariantList languages() const { return m_languages; }
    Q_INVOKABLE QString fill(const QString &pattern, const QVariantMap &values) const {
        return AppStrings::format(pattern, values);
    }

    // Re-reads every text from AppStrings (after AppStrings::init).
    void reload();

Q_SIGNALS:
    void changed();

private:
    QVariantMap m_texts;
    QString m_language;
    QVariantList m_languages;
};

}  // namespace kelvora
