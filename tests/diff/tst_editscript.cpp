#include "diff/editscript.h"

#include <dtl/dtl.hpp>

#include <QRandomGenerator>
#include <QTest>

using namespace kelvora::diff;

namespace {

// Applies a script to `a`; the result must be `b` for the script to be an edit script at all.
std::vector<quint32> applied(const EditScript &script, const std::vector<quint32> &a, const std::vector<quint32> &b) {
    std::vector<quint32> out;
    size_t i = 0, j = 0;
    for (const EditRun &run : script) {
        for (int k = 0; k < run.length; ++k) {
            if (run.kind == Edit::Equal) {
                if (i >= a.size() || j >= b.size() || a[i] != b[j])
                    return {0xFFFFFFFF};  // an "equal" run over unequal or missing words
                out.push_back(a[i++]);
                ++j;
            } else if (run.kind == Edit::Delete) {
                ++i;
            } else {
                out.push_back(b[j++]);
            }
        }
    }
    return i == a.size() ? out : std::vector<quint32>{0xFFFFFFFF};
}

long long referenceCost(const std::vector<quint32> &a, const std::vector<quint32> &b) {
    dtl::Diff<quint32, std::vector<quint32>> reference(a, b);
    reference.compose();
    return reference.getEditDistance();
}

std::vector<quint32> randomSequence(QRandomGenerator &random, int length, int alphabet) {
    std::vector<quint32> s(static_cast<size_t>(length));
    for (quint32 &x : s)
        x = random.bounded(alphabet);
    return s;
}

// `base` with a few words changed, dropped and added at random places.
std::vector<quint32> edited(QRandomGenerator &random, std::vector<quint32> base, int edits, int alphabet) {
    for (int e = 0; e < edits && !base.empty(); ++e) {
        const auto at = size_t(random.bounded(int(base.size())));
        switch (random.bounded(3)) {
        case 0: base[at] = random.bounded(alphabet); break;
        case 1: base.erase(base.begin() + qsizetype(at)); break;
        default: base.insert(base.begin() + qsizetype(at), random.bounded(alphabet)); break;
        }
    }
    return base;
}

}  // namespace

class EditScriptTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The core is minimal: its cost equals an independent implementation's edit distance, on
    // random text over small and large alphabets, on near-copies and on highly repetitive text.
    void shortestEditMatchesReference_data() {
        QTest::addColumn<int>("alphabet");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("edits");  // -1: two unrelated random sequences
        QTest::newRow("binary, unrelated") << 2 << 200 << -1;
        QTest::newRow("four letters, unrelated") << 4 << 300 << -1;
        QTest::newRow("words, unrelated") << 1000 << 250 << -1;
        QTest::newRow("words, few edits") << 1000 << 2000 << 12;
        QTest::newRow("binary, few edits") << 2 << 1000 << 20;
        QTest::newRow("one word repeated, edits") << 1 << 500 << 30;
        QTest::newRow("short") << 3 << 3 << -1;
    }
    void shortestEditMatchesReference() {
        QFETCH(int, alphabet);
        QFETCH(int, length);
        QFETCH(int, edits);
        QRandomGenerator random(quint32(alphabet * 7919 + length));
        for (int round = 0; round < 20; ++round) {
            const std::vector<quint32> a = randomSequence(random, length, alphabet);
            const std::vector<quint32> b =
                edits < 0 ? randomSequence(random, std::max(0, length - 7 + random.bounded(15)), alphabet) : edited(random, a, edits, alphabet);
            const EditScript script = shortestEdit(a, b);
            QCOMPARE(applied(script, a, b), b);
            QCOMPARE((long long)editCost(script), referenceCost(a, b));
        }
    }

    // Repeated parts (a document of the same paragraph many times over) with a few edits: the
    // case where diffs that look only at rare words break down.
    void repetitiveDocumentMatchesReference() {
        QRandomGenerator random(42);
        const std::vector<quint32> part = randomSequence(random, 40, 30);
        std::vector<quint32> a;
        for (int i = 0; i < 60; ++i)
            a.insert(a.end(), part.begin(), part.end());
        const std::vector<quint32> b = edited(random, a, 25, 30);
        const EditScript script = shortestEdit(a, b);
        QCOMPARE(applied(script, a, b), b);
        QCOMPARE((long long)editCost(script), referenceCost(a, b));
        // The anchored form must still be a correct script, and here no worse than optimal
        // by much: it may cut differently, never wrongly.
        const EditScript anchored = diffWords(a, b);
        QCOMPARE(applied(anchored, a, b), b);
    }

    // Anchored diff of documents: always a correct script; with rare words kept in order it
    // finds the same minimal cost as the plain algorithm.
    void diffWordsIsCorrect() {
        QRandomGenerator random(7);
        for (int round = 0; round < 30; ++round) {
            const std::vector<quint32> a = randomSequence(random, 3000, 5000);
            const std::vector<quint32> b = edited(random, a, 1 + round, 5000);
            const EditScript script = diffWords(a, b);
            QCOMPARE(applied(script, a, b), b);
            QCOMPARE((long long)editCost(script), referenceCost(a, b));
        }
    }

    // Over the cost limit a part becomes one deletion and one insertion instead of running long,
    // although a cheaper script (keeping the shared zeros) exists.
    void costLimitGivesUpAsReplacement() {
        std::vector<quint32> a(400), b(400);
        for (size_t i = 0; i < a.size(); ++i) {
            a[i] = i % 2 ? 1 : 0;
            b[i] = i % 2 ? 2 : 0;
        }
        QCOMPARE(editCost(shortestEdit(a, b)), 400);
        a.insert(a.begin(), {9, 7});
        b.insert(b.begin(), {9, 8});
        QCOMPARE(editCost(shortestEdit(a, b)), 402);
        const EditScript limited = shortestEdit(a, b, 50);
        const EditScript expected{{Edit::Equal, 1}, {Edit::Delete, 401}, {Edit::Insert, 401}};
        QCOMPARE(limited, expected);
    }
};

QTEST_GUILESS_MAIN(EditScriptTest)
#include "tst_editscript.moc"
