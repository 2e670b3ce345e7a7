#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kelvora {

// The language part of a locale name ("de-AT", "de_AT", "DE" → "de"), with a deprecated code
// replaced by its preferred one as the IANA Language Subtag Registry lists it ("iw" → "he").
QString canonicalLanguageCode(const QString &localeName);

// Which interface language applies: the chosen one if any, else the system's preferred
// languages in order; the first supported match decides, English when none matches.
QString resolveInterfaceLanguage(const std::optional<QString> &chosen, const QStringList &systemPreferred);

}  // namespace kelvora
