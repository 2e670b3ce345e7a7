#include "platform/distinctnames.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace kelvora {

namespace {

QString cleanPath(const QString &path) {
    return QDir::cleanPath(QDir::fromNativeSeparators(QFileInfo(path).absoluteFilePath()));
}

// The folders a file lies in, nearest first.
QStringList foldersOf(const QString &path) {
    QStringList parts = cleanPath(path).split(u'/', Qt::SkipEmptyParts);
    if (!parts.isEmpty())
        parts.removeLast();  // the file's own name
    std::reverse(parts.begin(), parts.end());
    return parts;
}

}  // namespace

QStringList distinctNames(const QStringList &paths, const QStringList &names) {
    QStringList out = names;
    for (qsizetype i = 0; i < names.size() && i < paths.size(); ++i) {
        const QStringList mine = foldersOf(paths[i]);
        // How many folders up the nearest difference to any other file of this name lies.
        qsizetype depth = -1;
        bool sameFolder = false;
        for (qsizetype j = 0; j < names.size() && j < paths.size(); ++j) {
            if (j == i || names[j] != names[i] || cleanPath(paths[j]) == cleanPath(paths[i]))
                continue;
            const QStringList theirs = foldersOf(paths[j]);
            qsizetype d = 0;
            while (d < mine.size() && d < theirs.size() && mine[d] == theirs[d])
                ++d;
            sameFolder = sameFolder || (d == mine.size() && d == theirs.size());
            depth = std::max(depth, d);
        }
        if (depth < 0)
            continue;
        if (sameFolder) {
            // Another file of this name in the same folder: its own file name tells it apart.
            out[i] = QFileInfo(paths[i]).fileName();
            continue;
        }
        // A path that runs out of folders first is told by its root.
        const QString folder = depth < mine.size() ? mine[depth] : QStringLiteral("/");
        const QString separator = folder.endsWith(u'/') ? QString() : QStringLiteral("/");
        out[i] = folder + separator + (depth > 0 ? QStringLiteral("…/") : QString()) + names[i];
    }
    return out;
}

}  // namespace kelvora
