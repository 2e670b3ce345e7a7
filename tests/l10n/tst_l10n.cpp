/*
 * Checks the interface texts: that the message keys resolve in each interface language, that
 * placeholders are filled by name, and that a language code leads to the right set. The tests
 * share one global state, the set that AppStrings::init() makes active. Qt Test runs the slots in
 * the order they are declared, so the first slot sees AppStrings untouched, and later slots call
 * init() themselves before they read through AppStrings. A test with a _data twin runs once for
 * each row of that table.
 */
#include "l10n/appstrings.h"
#include "l10n/languagecodes.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace kelvora;

class L10nTest : public QObject {
    Q_OBJECT

    static QSet<QString> placeholders(const QString &text) {
        // The capture leaves out the braces, so "{first} / {second}" yields "first" and "second".
        // As a set, the result ignores order and repeats, which may differ between translations.
        static const QRegularExpression re("\\{([A-Za-z0-9_]+)\\}");
        QSet<QString> names;
        for (auto it = re.globalMatch(text); it.hasNext();)
            names << it.next().captured(1);
        return names;
    }

private Q_SLOTS:
    // Runs first: nothing has initialised AppStrings yet.
    void readingBeforeInitFailsWithTheDocumentedMessage() {
        try {
            AppStrings::appTitle();
            QFAIL("read before init succeeded");
        } catch (const std::logic_error &e) {
            QCOMPARE(QString(e.what()), QString("AppStrings not initialized. Call AppStrings.init(context) first."));
        }
        AppStrings::init(nullptr);  // an initialisation that found no set fails the same way
        // init(nullptr) itself must not throw; the failure comes at the next access.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, AppStrings::instance());
    }

    void everyKeyExistsInEveryLanguageWithTheSamePlaceholders() {
        // An empty or cut-off key list would let the loop below pass without checking much.
        QVERIFY(allMessageKeys().size() > 100);
        // A key listed twice collapses in the set and makes the sizes differ. The two iterators
        // come from separate calls, so allMessageKeys() has to hand out the same container each
        // time.
        QCOMPARE(QSet<QString>(allMessageKeys().begin(), allMessageKeys().end()).size(), allMessageKeys().size());
        for (const QString &key : allMessageKeys()) {
            const QString en = messageText("en", key);
            QVERIFY2(!en.isEmpty(), qPrintable(key));
            for (const InterfaceLanguage &language : interfaceLanguages()) {
                const QString other = messageText(language.code, key);
                QVERIFY2(!other.isEmpty(), qPrintable(key + " " + language.code));
                // A translation that drops or misspells a placeholder name would leave a value
                // unfilled.
                QVERIFY2(placeholders(other) == placeholders(en), qPrintable(key + " " + language.code));
            }
        }
    }

    void textsAreExact_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("title en") << "en" << "appTitle" << "Kelvora";
        QTest::newRow("title de") << "de" << "appTitle" << "PDF-Vergleich";
        QTest::newRow("title tr") << "tr" << "appTitle" << "PDF Karşılaştırma";
        QTest::newRow("line break") << "en" << "annotationsHint" << "Select text in PDF, right click\nand add annotation";
        QTest::newRow("emoji") << "de" << "annotationsSavedToPdf" << "✅ Anmerkungen im PDF gespeichert!";
        QTest::newRow("apostrophe") << "tr" << "comparePdfs" << "PDF'leri Karşılaştır";
    }
    void textsAreExact() {
        QFETCH(QString, language);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QCOMPARE(messageText(language, key), expected);
    }

    void placeholdersAreFilledByNameWithPlainDigits() {
        AppStrings::init(&AppLocalizations::Delegate::load("tr"));
        // 1234 has to appear without a grouping separator, whatever the language's habits.
        QCOMPARE(AppStrings::text("clearedFromFirst", {{"count", 1234}}), QString("✅ İlk PDF'deki 1234 not temizlendi!"));
        AppStrings::init(&AppLocalizations::Delegate::load("de"));
        // The values are given in another order than the text uses them, so only matching by name
        // puts 3 before 7.
        QCOMPARE(AppStrings::text("pageSummary", {{"second", 7}, {"first", 3}, {"total", 12000}}),
                 QString("Seite 3 / 7 (Gesamt 12000)"));
        // {a} occurs twice and is filled twice; a name without a value stays in the text with its
        // braces.
        QCOMPARE(AppStrings::format("{a}{b}{a} {unknown}", {{"a", "x"}, {"b", 2}}), QString("x2x {unknown}"));
        QCOMPARE(AppStrings::delete_(), QString("Löschen"));
    }

    void delegateSupportsThreeLanguagesAndRejectsOthers() {
        QVERIFY(AppLocalizations::Delegate::isSupported("de-AT"));
        QVERIFY(AppLocalizations::Delegate::isSupported("tr"));
        QVERIFY(!AppLocalizations::Delegate::isSupported("fr"));
        QCOMPARE(AppLocalizations::Delegate::load("de_AT").languageCode(), QString("de"));
        QVERIFY(!AppLocalizations::Delegate::shouldReload());
        try {
            AppLocalizations::Delegate::load("fr");
            QFAIL("unsupported language loaded");
        } catch (const std::invalid_argument &e) {
            QVERIFY(QString(e.what()).startsWith("AppLocalizations.delegate failed to load unsupported locale \"fr\"."));
        }
    }

    // The language menu's list: in menu order, each language named in the active one.
    void languagesAreListedOnceInMenuOrder() {
        QStringList codes;
        for (const InterfaceLanguage &language : interfaceLanguages()) {
            codes << language.code;
            QVERIFY(AppLocalizations::Delegate::isSupported(language.code));
            QCOMPARE(AppLocalizations::Delegate::load(language.code).languageCode(), language.code);
        }
        QCOMPARE(codes, (QStringList{"en", "tr", "de"}));
        AppStrings::init(&AppLocalizations::Delegate::load("de"));
        // init() comes first, as the labels are expected in the language that is active when the
        // list is rebuilt.
        StringsModel::instance().reload();
        const QVariantList listed = StringsModel::instance().languages();
        QCOMPARE(listed.size(), 3);
        QCOMPARE(listed[1].toMap().value("code").toString(), QString("tr"));
        QCOMPARE(listed[1].toMap().value("flag").toString(), QString::fromUtf8("🇹🇷"));
        QCOMPARE(listed[1].toMap().value("label").toString(), AppStrings::languageTurkish());
    }

    void interfaceLanguageFollowsChoiceThenSystemOrder_data() {
        QTest::addColumn<QString>("chosen");  // empty: nothing chosen
        QTest::addColumn<QStringList>("system");
        QTest::addColumn<QString>("expected");
        QTest::newRow("system french") << "" << QStringList{"fr-FR"} << "en";
        QTest::newRow("system austrian german") << "" << QStringList{"de-AT"} << "de";
        // "fr" is passed over and "tr-TR" matches before "de" is reached.
        QTest::newRow("first supported in order") << "" << QStringList{"fr", "tr-TR", "de"} << "tr";
        QTest::newRow("chosen wins") << "de" << QStringList{"tr-TR"} << "de";
        // A choice that is not supported ends at English and does not fall back to the system
        // list, which would have given "tr".
        QTest::newRow("chosen unsupported") << "fr" << QStringList{"tr-TR"} << "en";
        QTest::newRow("nothing at all") << "" << QStringList{} << "en";
    }
    void interfaceLanguageFollowsChoiceThenSystemOrder() {
        QFETCH(QString, chosen);
        QFETCH(QStringList, system);
        QFETCH(QString, expected);
        const auto choice = chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen);
        QCOMPARE(resolveInterfaceLanguage(choice, system), expected);
    }

    void deprecatedLanguageCodesAreReplaced() {
        // Besides the replaced codes, the cases fix that a region is dropped after either
        // separator ("in-ID", "mo_MD"), that capitals are lowered and that a current code passes
        // unchanged.
        const QList<QPair<QString, QString>> cases = {
            {"iw", "he"}, {"in-ID", "id"}, {"ji", "yi"}, {"jw", "jv"}, {"mo_MD", "ro"}, {"DE", "de"}, {"tr", "tr"}};
        for (const auto &[given, expected] : cases)
            QCOMPARE(canonicalLanguageCode(given), expected);
    }
};

QTEST_GUILESS_MAIN(L10nTest)
#include "tst_l10n.moc"
