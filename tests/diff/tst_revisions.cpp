// The comparison judged on real revisions: pairs of documents typeset by pdfLaTeX and groff
// (tests/diff/revisions), each with its list of known edits. Every edit must be found, with at
// most one further change per pair; a pair whose layout alone differs must give no change.
#include "revisionjudge.h"

#include <QTest>

using namespace kelvora::diff;
using namespace kelvora::diff::test;

// Checks the judge itself first and then lets it grade the comparison engine. The key and rule
// tables pin down how matchKey and judge treat made-up texts and changes, without touching a PDF.
// The two corpus tests load pairs from the manifest, run compareFiles on each and hand the changes
// to judge or showsRunningLineEdit. When a corpus test fails while the tables pass, the engine or
// the corpus is the place to look.
Q_DECLARE_METATYPE(kelvora::diff::test::KnownEdit)
Q_DECLARE_METATYPE(kelvora::diff::test::RevisionPair)
Q_DECLARE_METATYPE(std::vector<kelvora::diff::Change>)

namespace {

// The macro has to be a string literal, since it is joined to the file name at compile time.
const QString kManifest = QStringLiteral(KELVORA_REVISIONS_DIR "/edits.json");

// Pages are given counted from one, as in the edits, and stored counted from zero: 7 becomes 6. An
// empty text marks its side as absent, so change(Deleted, 7, "designed", 7, {}) has a second side
// flagged false.
Change change(ChangeKind kind, int firstPage, const QString &firstText, int secondPage, const QString &secondText) {
    Change c;
    c.kind = kind;
    c.first = {!firstText.isEmpty(), firstPage - 1, firstText, {}, {}};
    c.second = {!secondText.isEmpty(), secondPage - 1, secondText, {}, {}};
    return c;
}

// Sets just the name and the edits, which suits judge() but gives compareFiles() no files to open.
RevisionPair pairOf(QList<KnownEdit> edits) {
    RevisionPair pair;
    pair.name = QStringLiteral("made up");
    pair.edits = std::move(edits);
    return pair;
}

}  // namespace

class RevisionsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The key rules the judge compares texts by.
    void matchKeyRule_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::newRow("hyphen inside a word") << "machine-readable" << "machinereadable";
        // The hyphen goes together with the white space after it, so a split word gets the same
        // key as the whole one. A dash with a space on both sides is kept, as the fourth row
        // shows.
        QTest::newRow("split at a line end") << "machine- readable" << "machinereadable";
        QTest::newRow("capitalised split") << "PERMIT- TED" << "PERMITTED";
        QTest::newRow("dash between words stays") << "on – off" << "on – off";
        QTest::newRow("en dash inside") << "pages 4–5" << "pages 45";
        QTest::newRow("ligature") << "ﬁle ﬂush" << "file flush";
        QTest::newRow("quotes") << "“hot” journal’s" << "\"hot\" journal's";
        QTest::newRow("white space") << "  a \n\t b " << "a b";
        // Keys keep letter case, which is why judgeRule can expect "DESIGNED" not to match
        // "designed".
        QTest::newRow("case as it is") << "Moving MOVING" << "Moving MOVING";
    }
    void matchKeyRule() {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QCOMPARE(matchKey(text), key);
    }

    // The matching rule on made-up results, so that a verdict on the engine can be trusted.
    void judgeRule_data() {
        QTest::addColumn<KnownEdit>("edit");
        QTest::addColumn<std::vector<Change>>("changes");
        QTest::addColumn<int>("found");
        QTest::addColumn<int>("further");
        // A side holds a text and a page counted from one; an edit with nothing on a side, such as
        // an insertion, has std::nullopt there.
        const KnownEdit word{"replaced", 1, EditSide{"designed", 7}, EditSide{"intended", 7}};
        const KnownEdit sentence{"inserted", 12, std::nullopt, EditSide{"Journals of this kind are rare", 11}};
        const KnownEdit paragraph{"moved", 40, EditSide{"The act of deleting", 8}, EditSide{"The act of deleting", 18}};
        // Longer than the text in the edit above, which gives just the sentence's opening words; a
        // change may run on past the known text and still match.
        const QString inserted = QStringLiteral("Journals of this kind are rare on a machine that never loses power.");
        using K = ChangeKind;
        QTest::newRow("replaced") << word << std::vector{change(K::Replaced, 7, "is designed", 7, "is intended")} << 1 << 0;
        // Both halves count towards the one edit, so neither is left over as a further change.
        QTest::newRow("replaced as deletion and insertion")
            << word << std::vector{change(K::Deleted, 7, "designed", 7, {}), change(K::Inserted, 7, {}, 7, "intended")} << 1 << 0;
        // A change that misses its edit costs twice: the edit is not found and the change is
        // counted as further.
        QTest::newRow("wrong page") << word << std::vector{change(K::Replaced, 6, "designed", 6, "intended")} << 0 << 1;
        // Both spellings reduce to one key: "32-bit" and "32bit" to "32bit", "64- bit" to "64bit".
        QTest::newRow("hyphens and case") << KnownEdit{"replaced", 1, EditSide{"32-bit", 17}, EditSide{"64-bit", 18}}
                                          << std::vector{change(K::Replaced, 17, "32bit", 18, "64- bit")} << 1 << 0;
        QTest::newRow("case differs") << word << std::vector{change(K::Replaced, 7, "DESIGNED", 7, "INTENDED")} << 0 << 1;
        // The deleted side has 21 words, the right one among them. It must still fail, or a change
        // covering a whole page would match whatever edit lies inside it.
        QTest::newRow("far larger than the edit")
            << word << std::vector{change(K::Replaced, 7, QString("word ").repeated(20) + "designed", 7, "intended")} << 0 << 1;
        QTest::newRow("inserted") << sentence << std::vector{change(K::Inserted, 11, {}, 11, inserted)} << 1 << 0;
        // One neighbouring word swept into the change is tolerated; the next row shows that a
        // whole replaced sentence is not.
        QTest::newRow("inserted touching a word")
            << sentence << std::vector{change(K::Replaced, 11, "it", 11, "it. " + inserted)} << 1 << 0;
        QTest::newRow("inserted reported as replacing a sentence")
            << sentence << std::vector{change(K::Replaced, 11, "a whole other sentence of words", 11, inserted)} << 0 << 1;
        // The second change continues the same sentence on page 12, so it belongs to the edit. The
        // row "next edit on the next page" has the same layout with an unrelated text, which does
        // count as further.
        QTest::newRow("cut at a page break")
            << sentence
            << std::vector{change(K::Inserted, 11, {}, 11, "Journals of this kind are rare"),
                           change(K::Inserted, 11, {}, 12, "on a machine that never loses power.")}
            << 1 << 0;
        QTest::newRow("noise after the edit")
            << sentence
            << std::vector{change(K::Inserted, 11, {}, 11, inserted), change(K::Deleted, 12, "unrelated", 12, {})} << 1 << 1;
        QTest::newRow("next edit on the next page")
            << sentence
            << std::vector{change(K::Inserted, 11, {}, 11, inserted), change(K::Inserted, 11, {}, 12, "A new sentence.")} << 1 << 1;
        QTest::newRow("moved") << paragraph << std::vector{change(K::Moved, 8, "The act of deleting a file", 18, "The act of deleting a file")}
                               << 1 << 0;
        // Unlike a replacement, a move may not be reported in two halves: the edit stays unfound
        // and both halves are further changes.
        QTest::newRow("move as deletion and insertion")
            << paragraph
            << std::vector{change(K::Deleted, 8, "The act of deleting a file", 8, {}), change(K::Inserted, 18, {}, 18, "The act of deleting a file")}
            << 0 << 2;
    }
    void judgeRule() {
        QFETCH(KnownEdit, edit);
        QFETCH(std::vector<Change>, changes);
        QFETCH(int, found);
        QFETCH(int, further);
        // The pair holds a single edit, so found can be only 0 or 1 here.
        const Verdict verdict = judge(pairOf({edit}), changes);
        QCOMPARE(verdict.found, found);
        QCOMPARE(int(verdict.further.size()), further);
    }

    // Every pair of the corpus against the engine.
    void revisionPairs_data() {
        QTest::addColumn<RevisionPair>("pair");
        QString error;
        const QList<RevisionPair> pairs = loadRevisionPairs(kManifest, &error);
        // An empty list fails here with the loader's own message, before a run without rows could
        // hide the cause.
        QVERIFY2(!pairs.isEmpty(), qPrintable(error));
        for (const RevisionPair &pair : pairs)
            QTest::newRow(qPrintable(pair.name)) << pair;
    }
    void revisionPairs() {
        QFETCH(RevisionPair, pair);
        ChangeList result;
        // An exception fails this row with its text instead of leaving the slot and ending the
        // whole run.
        try {
            result = compareFiles(pair.first, pair.second);
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        // Checked before judging, as a partial list would make edits look missing.
        QVERIFY(result.isFinished());
        const Verdict verdict = judge(pair, result.changes());
        // Logs the first line of the report for passing pairs too; the full report appears only in
        // a failure message.
        qInfo().noquote() << report(pair, verdict).section(u'\n', 0, 0);
        QVERIFY2(verdict.passes(pair), qPrintable(report(pair, verdict)));
    }

    // Running headers are left out unless asked for; asked for, an edit in one shows.
    void runningLinesOnRequest() {
        QString error;
        int checked = 0;
        for (const RevisionPair &pair : loadRevisionPairs(kManifest, &error)) {
            if (!pair.runningLine)
                continue;
            Options options;
            options.includeRunningLines = true;
            std::vector<Change> without, with;
            try {
                without = compareFiles(pair.first, pair.second).changes();
                with = compareFiles(pair.first, pair.second, options).changes();
            } catch (const std::exception &e) {
                QFAIL(e.what());
            }
            // Both directions are needed: the edit must be hidden with the default options and
            // visible with the option set.
            QVERIFY2(!showsRunningLineEdit(*pair.runningLine, without), qPrintable(pair.name));
            QVERIFY2(showsRunningLineEdit(*pair.runningLine, with), qPrintable(pair.name));
            ++checked;
        }
        // Without this count the test would pass when the manifest fails to load or when each pair
        // is skipped; the message tells the two cases apart.
        QVERIFY2(checked > 0, qPrintable(error.isEmpty() ? QStringLiteral("no pair has a running-line edit") : error));
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(RevisionsTest)
#include "tst_revisions.moc"
