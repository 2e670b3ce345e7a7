#pragma once

// Rows over the real-world sample PDFs beside the project. Without the folder there is one empty
// row (QtTest aborts a data-driven test without rows), on which the test skips and says why.

#include <QDir>
#include <QDirIterator>
#include <QString>
#include <QTest>

namespace kelvora::pdf::test {

inline void addCorpusRows(const QString &corpus) {
    QTest::addColumn<QString>("path");
    QDirIterator it(corpus, {"*.pdf", "*.PDF"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QTest::addRow("%s", qPrintable(QDir(corpus).relativeFilePath(path))) << path;
    }
    if (!QDir(corpus).exists())
        QTest::newRow("no corpus") << QString();
}

}  // namespace kelvora::pdf::test

#define KELVORA_SKIP_WITHOUT_CORPUS(path) \
    if ((path).isEmpty())                 \
    QSKIP("the sample PDF folder (../shared/corpus) is absent")
