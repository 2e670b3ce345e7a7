#pragma once

#include "applocalizations.h"

#include <QObject>
#include <QQmlEngine>
#include <QQmlPropertyMap>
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
#include "messages_report.inc"
#undef KELVORA_MESSAGE
};

// QML's view of AppStrings: `Strings.s.someKey` re-evaluates when the language changes, and
// `Strings.fill(Strings.s.someKey, {name: value})` fills placeholders.
// `s` is an object with one property per text rather than a map: QML copies a map property into a
// new script object with every key on each read, and bindings that re-evaluate while the reader
// scrolls (page indicators) would do that every frame and keep the garbage collector busy.
class StringsModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QQmlPropertyMap *s READ texts CONSTANT)
    Q_PROPERTY(QString language READ language NOTIFY changed)
    // The interface languages in menu order, each {code, flag, label} with the label in the
    // active language.
    Q_PROPERTY(QVariantList languages READ languages NOTIFY changed)
public:
    static StringsModel &instance();

    QQmlPropertyMap *texts() { return &m_texts; }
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
    StringsModel() { QQmlEngine::setObjectOwnership(&m_texts, QQmlEngine::CppOwnership); }
    QQmlPropertyMap m_texts;
    QString m_language;
    QVariantList m_languages;
};

}  // namespace kelvora
