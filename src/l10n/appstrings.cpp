/*
 * Holds the active message set, fills placeholders in texts and publishes every text to QML. A
 * language change takes two steps in this order: AppStrings::init() with the new set, then
 * StringsModel::reload(), which reads through instance() and throws if no set is active.
 */
#include "appstrings.h"

#include <QRegularExpression>

#include <stdexcept>

namespace kelvora {

namespace {
// Not owned: the set has to outlive every lookup, as the static sets from Delegate::load() do.
const AppLocalizations *g_active = nullptr;
}

void AppStrings::init(const AppLocalizations *localizations) { g_active = localizations; }

const AppLocalizations &AppStrings::instance() {
    if (!g_active)
        throw std::logic_error("AppStrings not initialized. Call AppStrings.init(context) first.");
    return *g_active;
}

// Copies the stretches between matches and replaces the matches in a single pass, so braces inside
// an inserted value are not expanded again. With n = 3, "Page {n} of {m}" becomes "Page 3 of {m}".
QString AppStrings::format(QString pattern, const QVariantMap &values) {
    static const QRegularExpression placeholder(QStringLiteral("\\{([A-Za-z0-9_]+)\\}"));
    QString result;
    qsizetype last = 0;
    auto it = placeholder.globalMatch(pattern);
    while (it.hasNext()) {
        const auto match = it.next();
        result += QStringView(pattern).mid(last, match.capturedStart() - last);
        const QString name = match.captured(1);
        if (values.contains(name)) {
            const QVariant value = values.value(name);
            // QVariant's own conversion: no digit grouping, '.' as decimal point.
            result += value.toString();
        } else {
            result += match.captured(0);
        }
        last = match.capturedEnd();
    }
    result += QStringView(pattern).mid(last);
    return result;
}

StringsModel &StringsModel::instance() {
    static StringsModel model;
    return model;
}

void StringsModel::reload() {
    const AppLocalizations &set = AppStrings::instance();
    // Each changed text notifies the bindings that read it.
    for (const QString &key : allMessageKeys())
        m_texts.insert(key, set.text(key.toLatin1().constData()));
    m_language = set.languageCode();
    m_languages.clear();
    for (const InterfaceLanguage &language : interfaceLanguages())
        m_languages.append(QVariantMap{{QStringLiteral("code"), language.code},
                                       {QStringLiteral("flag"), language.flag},
                                       {QStringLiteral("label"), set.text(language.nameKey)}});
    // Emitted last, so bindings on language and languages read the new values.
    Q_EMIT changed();
}

}  // namespace kelvora
