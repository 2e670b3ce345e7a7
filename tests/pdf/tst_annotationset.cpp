// The rules by which a viewer's annotation set follows its document: merging the file's
// annotations read in the background with edits made meanwhile, and following changes made
// through another viewer of the same document. Two sets on one document stand for two viewers.
#include "pdf/annotationset.h"
#include "pdf/documentannotation.h"
#include "pdf/engine/pdfdocument.h"
#include "platform/threadpriority.h"
#include "support/testpdf.h"

#include <QPointer>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

using namespace kelvora::pdf;
using namespace kelvora::pdf::test;

namespace {

// A point inside column `column` of line `line` of twoLineContent() in page points.
QPointF at(int line, int column) { return QPointF(72 + 12 * (column + 0.5), (line == 0 ? 92 : 122) - 5); }

QByteArray twoPages() {
    return makePdf({TestPage{612, 792, 0, twoLineContent()}, TestPage{612, 792, 0, twoLineContent()}});
}

// Page 1: a sticky note, then a squiggly; page 2: a strikeout.
std::shared_ptr<PdfDocument> annotatedTwoPages() {
    const auto document = PdfDocument::openBytes(twoPages());
    document->addMarkup(1, MarkupKind::Strikethrough, document->wordAt(1, at(0, 6)).quads, Qt::red);
    Note note;
    note.rect = UserSpaceRect(20, 20, 20, 20);
    document->addNote(0, note);
    document->addMarkup(0, MarkupKind::Squiggly, document->wordAt(0, at(1, 1)).quads, Qt::green);
    return PdfDocument::openBytes(document->save());
}

QList<PdfAnnotation> readAll(const PdfDocument &document) {
    QList<PdfAnnotation> all;
    for (int i = 0; i < document.pageCount(); ++i)
        all += document.annotations(i);
    return all;
}

// "Subtype@page" for each listed annotation, in list order.
QStringList listed(const AnnotationSet &set) {
    QStringList result;
    for (const DocumentAnnotation *annotation : set.list())
        result << QStringLiteral("%1@%2").arg(annotation->subtype()).arg(annotation->pageNumber());
    return result;
}

}  // namespace

class TestAnnotationSet : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qRegisterMetaType<DocumentAnnotation *>(); }

    // The read's result is older than the edits made while it ran. A page edited meanwhile, here
    // or through another viewer, is read again: markup added here is listed once and stays the
    // same object, and a note deleted elsewhere does not come back from the stale read.
    void mergeTrustsTheReadOnlyForUntouchedPages() {
        const auto document = annotatedTwoPages();
        AnnotationSet set;
        set.setDocument(document);
        set.beginRead();
        const QList<PdfAnnotation> stale = readAll(*document);
        QCOMPARE(stale.size(), 3);

        DocumentAnnotation *added =
            set.addMarkup(1, MarkupKind::Highlight, document->wordAt(1, at(1, 7)).quads, Qt::yellow);
        QVERIFY(added);
        QCOMPARE(set.list(), QList<DocumentAnnotation *>{added});
        const PdfAnnotation note = document->annotations(0).first();
        QCOMPARE(note.subtype, QString("Text"));
        QVERIFY(document->deleteAnnotation(0, note.id));  // through the other viewer
        set.pageChangedElsewhere(0);
        QCOMPARE(set.list(), QList<DocumentAnnotation *>{added});  // the file's own wait for the merge

        QSignalSpy changed(&set, &AnnotationSet::listChanged);
        set.mergeRead(stale);
        QVERIFY(!set.isReading());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(listed(set), (QStringList{"Squiggly@1", "StrikeOut@2", "Highlight@2"}));
        QCOMPARE(set.list().last(), added);
    }

    // After the read, another viewer's change lists the page anew: held objects stay the same
    // objects (and learn a new colour), new ones are adopted in page order, deleted ones are
    // retired: detached, reported, but alive until released.
    void changesElsewhereSyncThePage() {
        const auto document = annotatedTwoPages();
        AnnotationSet here, there;
        for (AnnotationSet *set : {&here, &there}) {
            set->setDocument(document);
            set->beginRead();
            set->mergeRead(readAll(*document));
        }
        const QList<DocumentAnnotation *> before = here.list();
        QCOMPARE(listed(here), (QStringList{"Text@1", "Squiggly@1", "StrikeOut@2"}));
        QSignalSpy changed(&here, &AnnotationSet::listChanged);
        QSignalSpy retired(&here, &AnnotationSet::retired);

        QVERIFY(there.addMarkup(0, MarkupKind::Underline, document->wordAt(0, at(0, 6)).quads, Qt::blue));
        here.pageChangedElsewhere(0);
        QCOMPARE(listed(here), (QStringList{"Text@1", "Squiggly@1", "Underline@1", "StrikeOut@2"}));
        QCOMPARE(here.list().mid(0, 2), before.mid(0, 2));
        QCOMPARE(changed.size(), 1);

        QVERIFY(there.remove(there.list().at(1)));  // the squiggly
        QPointer<DocumentAnnotation> squiggly = before.at(1);
        QSignalSpy squigglyColour(squiggly.data(), &ViewerAnnotation::colorChanged);
        here.pageChangedElsewhere(0);
        QCOMPARE(listed(here), (QStringList{"Text@1", "Underline@1", "StrikeOut@2"}));
        QCOMPARE(retired.size(), 1);
        QCOMPARE(retired.at(0).at(0).value<DocumentAnnotation *>(), squiggly.data());
        QVERIFY(!squiggly->isAttached());
        squiggly->setColor(Qt::black);  // detached: changes nothing
        QCOMPARE(squigglyColour.size(), 0);
        QVERIFY(!here.remove(squiggly));

        DocumentAnnotation *strikeOut = before.at(2);
        QSignalSpy colour(strikeOut, &ViewerAnnotation::colorChanged);
        there.list().last()->setColor(QColor(0, 0, 255));
        here.pageChangedElsewhere(1);
        QCOMPARE(here.list().last(), strikeOut);
        QCOMPARE(colour.size(), 1);
        QCOMPARE(strikeOut->color().blue(), 255);

        here.setDocument(nullptr);  // retires the rest
        QVERIFY(here.list().isEmpty());
        QVERIFY(!strikeOut->isAttached());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(squiggly);  // screens may still hold it
        here.releaseRetired();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!squiggly);
    }

    // A background read of a document the set no longer shows is dropped, not merged into the
    // new document's list.
    void aReadOfAFormerDocumentIsDropped() {
        AnnotationSet set;
        QSignalSpy changed(&set, &AnnotationSet::listChanged);
        set.setDocument(annotatedTwoPages());
        set.readInBackground();
        const auto next = PdfDocument::openBytes(twoPages());
        next->addMarkup(0, MarkupKind::Highlight, next->wordAt(0, at(0, 1)).quads, Qt::yellow);
        set.setDocument(next);
        kelvora::backgroundReadPool().waitForDone();
        QTest::qWait(50);
        QCOMPARE(changed.size(), 0);
        QVERIFY(set.list().isEmpty());

        set.readInBackground();
        QVERIFY(changed.wait(10000));
        QCOMPARE(listed(set), QStringList{"Highlight@1"});
    }
};

QTEST_GUILESS_MAIN(TestAnnotationSet)
#include "tst_annotationset.moc"
