#include "diffreport/commandsupport.h"

#include "l10n/appstrings.h"
#include "l10n/languagecodes.h"

#include <QGuiApplication>
#include <QLocale>

#include <future>

namespace kelvora::diffreport {

void print(std::FILE *stream, const QString &text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

namespace {

std::shared_ptr<pdf::PdfDocument> openForComparing(const QString &path) {
    try {
        // The other pages' sizes are read with their words: reading them all first would keep
        // the comparison from starting while the other document, long open, waits (a document
        // whose page objects lie in compressed streams takes a while).
        return pdf::PdfDocument::open(path, {}, pdf::PdfDocument::PageSizes::FirstPages);
    } catch (const pdf::PdfError &e) {
        // The user's reason first, the engine's detail after it where it says more.
        QString line = QStringLiteral("%1: %2").arg(path, e.shortText());
        if (e.kind() == pdf::PdfError::Kind::Damaged || e.kind() == pdf::PdfError::Kind::Other)
            line += QStringLiteral(" (%1)").arg(QString::fromUtf8(e.what()));
        throw PairTrouble(line);
    } catch (const std::exception &e) {
        throw PairTrouble(QStringLiteral("%1: %2").arg(path, QString::fromUtf8(e.what())));
    }
}

}  // namespace

ComparedPair comparePair(const QString &first, const QString &second, const diff::Options &options) {
    ComparedPair pair{{first, second}, {}, {}};
    // Each document has an engine context of its own, so both open at once; a trouble with the
    // first is told before one with the second.
    std::future<std::shared_ptr<pdf::PdfDocument>> opening =
        std::async(std::launch::async, [path = pair.paths[1]] { return openForComparing(path); });
    pair.documents[0] = openForComparing(pair.paths[0]);
    pair.documents[1] = opening.get();
    pair.result = diff::compare(std::make_shared<diff::PdfPageSource>(pair.documents[0]),
                                std::make_shared<diff::PdfPageSource>(pair.documents[1]), options);
    return pair;
}

QString writePairReport(const ComparedPair &pair, const diff::Options &options, const QString &path,
                        const ReportTexts &texts) {
    ReportInput input;
    ReportFile *files[2] = {&input.first, &input.second};
    for (int i = 0; i < 2; ++i)
        *files[i] = {pair.paths[i], pair.documents[i]->pageCount(), std::make_shared<diff::PdfPageSource>(pair.documents[i])};
    input.options = options;
    input.result = pair.result;
    input.created = QDateTime::currentDateTime();
    input.texts = texts;
    try {
        writeReport(input, path);
    } catch (const ReportError &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

namespace {

// Arguments of the application object: it keeps references to them for its lifetime.
int g_argc = 1;
char g_program[] = "kelvora";
#ifdef Q_OS_WIN
char *g_argv[] = {g_program, nullptr};
#else
// X11 and Wayland need a display; a script or CI job has none, and the report needs none.
char g_platformOption[] = "-platform";
char g_platform[] = "offscreen";
char *g_argv[] = {g_program, g_platformOption, g_platform, nullptr};
#endif

}  // namespace

ReportPainting::ReportPainting() {
    try {
        AppStrings::instance();
    } catch (const std::logic_error &) {
        AppStrings::init(&AppLocalizations::Delegate::load(resolveInterfaceLanguage({}, QLocale::system().uiLanguages())));
    }
    if (!QCoreApplication::instance()) {
#ifndef Q_OS_WIN
        g_argc = 3;
#endif
        m_application = std::make_unique<QGuiApplication>(g_argc, g_argv);
    }
}

ReportPainting::~ReportPainting() = default;

}  // namespace kelvora::diffreport
