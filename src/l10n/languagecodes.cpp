/*
 * Reduces locale names to a bare language code and picks the interface language from the user's
 * choice or the system's list. Delegate::isSupported() reduces names with the same function, so a
 * name found supported here yields a code that Delegate::load() accepts.
 */
#include "languagecodes.h"

#include "applocalizations.h"

#include <QHash>
#include <QRegularExpression>

namespace kelvora {

QString canonicalLanguageCode(const QString &localeName) {
    // Deprecated primary language subtags and their preferred values (IANA registry).
    static const QHash<QString, QString> deprecated = {
        {"iw", "he"}, {"in", "id"}, {"ji", "yi"}, {"jw", "jv"}, {"mo", "ro"},
        {"aam", "aas"}, {"adp", "dz"}, {"aue", "ktz"}, {"ayx", "nun"}, {"bjd", "drl"},
        {"ccq", "rki"}, {"cjr", "mom"}, {"cka", "cmr"}, {"cmk", "xch"}, {"drh", "khk"},
        {"drw", "prs"}, {"gav", "dev"}, {"hrr", "jal"}, {"ibi", "opa"}, {"kgh", "kml"},
        {"lcq", "ppr"}, {"mst", "mry"}, {"myt", "mry"}, {"sca", "hle"}, {"tie", "ras"},
        {"tkk", "twm"}, {"tlw", "weo"}, {"tnf", "prs"}, {"ybd", "rki"}, {"yma", "lrr"},
    };
    // "iw_IL" is cut at the first separator to "iw", which the table turns into "he"; a code
    // without an entry is returned as it is.
    QString code = localeName.section(QRegularExpression("[-_]"), 0, 0).trimmed().toLower();
    return deprecated.value(code, code);
}

QString resolveInterfaceLanguage(const std::optional<QString> &chosen, const QStringList &systemPreferred) {
    // A choice replaces the system's list entirely: an unsupported choice leads to English, not to
    // a system language.
    const QStringList wanted = chosen ? QStringList{*chosen} : systemPreferred;
    for (const QString &name : wanted) {
        if (AppLocalizations::Delegate::isSupported(name))
            return canonicalLanguageCode(name);
    }
    return QStringLiteral("en");
}

}  // namespace kelvora
