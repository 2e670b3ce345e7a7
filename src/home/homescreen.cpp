#include "homescreen.h"

#include "l10n/appstrings.h"
#include "platform/debuglog.h"
#include "platform/distinctnames.h"
#include "platform/filepicker.h"
#include "platform/futures.h"
#include "platform/snackbarhost.h"
#include "platform/statuscolors.h"

#include <QDir>
#include <QFileInfo>
#include <QVariantMap>

#include <optional>
#include <utility>

namespace kelvora {

namespace {

bool fileExists(const QString &path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

// A file named from outside the app (command line, file manager): the file, or why it is unusable.
struct CheckedFile {
    std::optional<PickedFile> file;
    QString error;
};

CheckedFile checkPdfFile(const QString &argument) {
    const QUrl url(argument);
    const QString path = url.isLocalFile() ? url.toLocalFile() : argument;
    const QFileInfo info(path);
    if (!info.exists())
        return {std::nullopt, AppStrings::text("fileNotFound", {{"name", QDir::toNativeSeparators(path)}})};
    QFile file(info.absoluteFilePath());
    // Readers accept a header anywhere in the first kilobyte; so does the engine.
    const bool pdf = info.isFile() && file.open(QIODevice::ReadOnly) && file.read(1024).contains("%PDF");
    if (!pdf)
        return {std::nullopt, AppStrings::text("notAPdfFile", {{"name", info.fileName()}})};
    return {PickedFile{QDir::toNativeSeparators(info.absoluteFilePath()), info.fileName()}, {}};
}

CommandLine &startupCommandLine() {
    static CommandLine commandLine;
    return commandLine;
}

}  // namespace

HomeScreen::HomeScreen(QObject *parent) : HomeScreen(std::make_shared<ComparisonHistoryStore>(), parent) {}

HomeScreen::HomeScreen(std::shared_ptr<ComparisonHistoryStore> history, QObject *parent)
    : QObject(parent), m_store(std::move(history)) {
    reloadHistory();
}

QVariantList HomeScreen::historyRows() const {
    QVariantList rows;
    for (const auto &entry : m_history) {
        // Two files of one name are told apart by their folders.
        const QStringList titles = distinctNames({entry.path1, entry.path2}, {entry.name1, entry.name2});
        rows << QVariantMap{{"name1", entry.name1},
                            {"name2", entry.name2},
                            {"title1", titles.value(0)},
                            {"title2", titles.value(1)},
                            {"path1", entry.path1},
                            {"path2", entry.path2},
                            {"timestamp", entry.timestamp},
                            {"date", ComparisonHistoryStore::datePart(entry.timestamp)}};
    }
    return rows;
}

void HomeScreen::setSnackBars(SnackBarHost *host) {
    if (m_snackBars == host)
        return;
    m_snackBars = host;
    Q_EMIT dependenciesChanged();
}

void HomeScreen::setFilePicker(FilePicker *picker) {
    if (m_filePicker == picker)
        return;
    m_filePicker = picker;
    Q_EMIT dependenciesChanged();
}

void HomeScreen::pickPdf(Slot slot) {
    if (!m_filePicker) {
        showError(QStringLiteral("no file dialog is available"));
        return;
    }
    QFuture<std::optional<PickedFile>> answer;
    try {
        answer = m_filePicker->pickPdf();
    } catch (const std::exception &e) {
        showError(QString::fromUtf8(e.what()));
        return;
    }
    // A screen that is gone drops the answer and shows nothing.
    whenFinished<std::optional<PickedFile>>(this, answer, [this, slot](QFuture<std::optional<PickedFile>> done) {
        if (const auto error = failureOf(done))
            showError(*error);
        else if (const std::optional<PickedFile> file = done.result())
            choose(slot, *file);
    });
}

void HomeScreen::setSlot(Slot slot, const PickedFile &file) {
    if (slot == First) {
        m_firstFile = file.path;
        m_firstName = file.name;
    } else {
        m_secondFile = file.path;
        m_secondName = file.name;
    }
}

void HomeScreen::choose(Slot slot, const PickedFile &file) {
    setSlot(slot, file);
    Q_EMIT selectionChanged();
    const QVariantMap values{{"name", file.name}};
    showMessage(AppStrings::text(slot == First ? "firstPdfSelected" : "secondPdfSelected", values),
                StatusColors::success(), 2000);
}

void HomeScreen::clearSelectedPdfs() {
    m_firstFile.clear();
    m_secondFile.clear();
    m_firstName.clear();
    m_secondName.clear();
    Q_EMIT selectionChanged();
}

void HomeScreen::startComparison() {
    if (!bothChosen()) {
        showMessage(AppStrings::selectBothPdfs(), StatusColors::warning(), 4000);
        return;
    }
    // Recorded without waiting: the comparison opens at once, the list catches up when the write lands.
    whenFinished<void>(this, m_store->add(m_firstName, m_secondName, m_firstFile, m_secondFile),
                       [this](QFuture<void>) { reloadHistory(); });
    Q_EMIT comparisonRequested(m_firstFile, m_secondFile, m_firstName, m_secondName);
}

void HomeScreen::openSingleViewer(const QString &filePath, const QString &fileName, const QString &label) {
    Q_EMIT singleViewerRequested(filePath, fileName, label);
}

void HomeScreen::viewFirst() { openSingleViewer(m_firstFile, m_firstName, AppStrings::firstPdf()); }

void HomeScreen::viewSecond() { openSingleViewer(m_secondFile, m_secondName, AppStrings::secondPdf()); }

void HomeScreen::reloadHistory() {
    // Reloads may overlap; each replaces the list when it lands, so the last to finish wins.
    // A screen that is gone drops the result.
    whenFinished<QList<ComparisonHistoryEntry>>(this, m_store->load(), [this](QFuture<QList<ComparisonHistoryEntry>> done) {
        if (failureOf(done))
            return;
        m_history = done.result();
        Q_EMIT historyChanged();
    });
}

void HomeScreen::reopenComparison(int index) {
    if (index < 0 || index >= m_history.size())
        return;
    const ComparisonHistoryEntry entry = m_history.at(index);
    if (!fileExists(entry.path1) || !fileExists(entry.path2)) {
        showMessage(AppStrings::fileNoLongerExists(), StatusColors::error(), 4000);
        return;
    }
    m_firstFile = entry.path1;
    m_secondFile = entry.path2;
    m_firstName = entry.name1;
    m_secondName = entry.name2;
    Q_EMIT selectionChanged();
    Q_EMIT comparisonRequested(entry.path1, entry.path2, entry.name1, entry.name2);
}

void HomeScreen::clearHistory() {
    whenFinished<void>(this, m_store->clear(), [this](QFuture<void>) { reloadHistory(); });
}

namespace {

CheckedFile checkDroppedFile(const QUrl &url) {
    QString shownName;
    if (std::optional<PickedFile> file = droppedPdf(url, &shownName))
        return {file, {}};
    return {std::nullopt, AppStrings::text("notAPdfFile", QVariantMap{{"name", shownName}})};
}

}  // namespace

void HomeScreen::dropFiles(int slot, const QList<QUrl> &urls) {
    if (urls.isEmpty())
        return;
    if (urls.size() == 1) {
        const CheckedFile checked = checkDroppedFile(urls.first());
        if (!checked.file) {
            showError(checked.error);
            return;
        }
        // Dropped beside the cards: the first empty slot takes it.
        if (slot != First && slot != Second)
            slot = m_firstFile.isEmpty() || !m_secondFile.isEmpty() ? First : Second;
        choose(Slot(slot), *checked.file);
        return;
    }
    // Several files at once fill both slots in the order they came, wherever they were dropped.
    QStringList problems;
    if (urls.size() > 2)
        problems << AppStrings::text("tooManyFiles", {{"count", int(urls.size())}});
    QList<PickedFile> usable;
    for (const QUrl &url : urls) {
        const CheckedFile checked = checkDroppedFile(url);
        if (checked.file)
            usable << *checked.file;
        else
            problems << checked.error;
    }
    for (int i = 0; i < std::min<int>(2, usable.size()); ++i)
        setSlot(i == 0 ? First : Second, usable.at(i));
    if (!usable.isEmpty())
        Q_EMIT selectionChanged();
    if (!problems.isEmpty())
        showError(problems.first());
    else
        showMessage(AppStrings::text("twoPdfsSelected", {{"first", usable.at(0).name}, {"second", usable.at(1).name}}),
                    StatusColors::success(), 2000);
}

void HomeScreen::openCommandLine(const CommandLine &commandLine) {
    QStringList problems;
    for (const QString &option : commandLine.unknownOptions)
        problems << AppStrings::text("unknownOption", {{"option", option}});
    if (commandLine.files.size() > 2)
        problems << AppStrings::text("tooManyFiles", {{"count", int(commandLine.files.size())}});
    QList<PickedFile> usable;
    for (const QString &argument : commandLine.files) {
        CheckedFile checked = checkPdfFile(argument);
        if (checked.file)
            usable << *checked.file;
        else
            problems << AppStrings::text("errorLoadingPdf", {{"error", checked.error}});
    }
    for (int i = 0; i < std::min<int>(2, usable.size()); ++i)
        setSlot(i == 0 ? First : Second, usable.at(i));
    if (!usable.isEmpty())
        Q_EMIT selectionChanged();
    if (!problems.isEmpty()) {
        // One message at a time: the first problem is the one to fix first.
        showMessage(problems.first(), StatusColors::error(), 4000);
        return;
    }
    if (usable.size() == 1)
        viewFirst();
    else if (usable.size() == 2)
        startComparison();
}

void HomeScreen::setStartupCommandLine(const CommandLine &commandLine) { startupCommandLine() = commandLine; }

void HomeScreen::openStartupCommandLine() {
    // Taken once: a later home screen (or the same one shown again) starts empty.
    const CommandLine commandLine = std::exchange(startupCommandLine(), CommandLine{});
    openCommandLine(commandLine);
}

void HomeScreen::showError(const QString &error) {
    showMessage(AppStrings::text("errorSelectingPdf", QVariantMap{{"error", error}}), StatusColors::error(), 3000);
}

void HomeScreen::showMessage(const QString &text, const QColor &background, int durationMs) {
    if (!m_snackBars) {
        KELVORA_LOG() << "No snack-bar host for: " + text;
        return;
    }
    m_snackBars->show({text, background, durationMs});
}

}  // namespace kelvora
