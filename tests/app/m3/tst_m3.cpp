// HCT and TonalSpot scheme checked against reference vectors (M3_SCHEMES_JSON, M3_HCT_JSON).
#include "app/m3/hct.h"
#include "app/m3/scheme.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

using namespace kelvora::m3;
using nlohmann::ordered_json;

namespace {

// Throws if the file cannot be opened, so the test fails with the path in its message.
// ordered_json keeps the keys in file order, which the role comparison by position depends on.
ordered_json load(const char *path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error(std::string("cannot open ") + path);
    return ordered_json::parse(in);
}

// Parsed at the first call and shared by the tests after that. If load throws, the static stays
// uninitialised and the next call tries again.
const ordered_json &schemesJson()
{
    static const ordered_json j = load(M3_SCHEMES_JSON);
    return j;
}

const ordered_json &hctJson()
{
    static const ordered_json j = load(M3_HCT_JSON);
    return j;
}

// Base 16 accepts the leading "0x", so the text "0xFF006874" gives the number 0xFF006874.
uint32_t argbOf(const ordered_json &hex) { return uint32_t(std::stoul(hex.get<std::string>(), nullptr, 16)); }

std::string hex(uint32_t argb)
{
    // Two characters for "0x", eight digits and the terminating zero make 11. The digits are upper
    // case because some tests compare this text directly with the reference strings.
    char buf[11];
    std::snprintf(buf, sizeof buf, "0x%08X", argb);
    return buf;
}

} // namespace

// Walks each seed in light and dark mode and compares the roles by position, so name, order and
// colour all have to agree.
TEST(M3Scheme, TonalSpotMatchesReferenceForAllSeedsModesAndRoles)
{
    const ordered_json &doc = schemesJson();
    int compared = 0;
    for (const auto &[seedName, seedHex] : doc.at("seeds").items()) {
        const uint32_t seed = argbOf(seedHex);
        for (const bool dark : {false, true}) {
            const char *mode = dark ? "dark" : "light";
            const ordered_json &expected = doc.at("schemes").at(seedName).at(mode);
            const auto actual = roles(tonalSpotScheme(seed, dark));
            const std::string where = "seed " + seedName + " (" + hex(seed) + ") " + mode;

            // Must stop the test on a mismatch, since the loop below indexes actual by the
            // position in expected.
            ASSERT_EQ(actual.size(), expected.size()) << where << ": role count";
            size_t i = 0;
            for (const auto &[role, want] : expected.items()) {
                ASSERT_EQ(actual[i].first, role) << where << ": role #" << i << " has the wrong name";
                // Reports only the first wrong role of a scheme and goes on with the next scheme,
                // which keeps one bad palette from flooding the output.
                if (actual[i].second != argbOf(want)) {
                    ADD_FAILURE() << where << ": first mismatching role is " << role << ", expected " << want.get<std::string>()
                                  << ", got " << hex(actual[i].second);
                    break;
                }
                ++compared;
                ++i;
            }
        }
    }
    // 5 seeds, 2 modes and 37 roles make 370 comparisons. This catches reference data that lost
    // entries, and it also fails after any mismatch, because the break skips the rest of that
    // scheme.
    EXPECT_EQ(compared, 5 * 2 * 37);
}

TEST(M3Hct, ViewingConditionsMatchReference)
{
    const ordered_json &ref = hctJson().at("viewingConditionsDefault");
    const ViewingConditions &vc = defaultViewingConditions();
    // The tolerance is relative: a reference of 50 allows a difference of 5e-13, and a reference
    // of 0 allows none.
    const auto near = [](double actual, const ordered_json &want) {
        const double w = want.get<double>();
        return std::abs(actual - w) <= 1e-14 * std::abs(w);
    };
    // EXPECT_PRED2 prints both arguments when the predicate fails, which a plain EXPECT_TRUE would
    // not.
    EXPECT_PRED2(near, vc.n, ref.at("n"));
    EXPECT_PRED2(near, vc.aw, ref.at("aw"));
    EXPECT_PRED2(near, vc.nbb, ref.at("nbb"));
    EXPECT_PRED2(near, vc.ncb, ref.at("ncb"));
    EXPECT_PRED2(near, vc.c, ref.at("c"));
    EXPECT_PRED2(near, vc.nc, ref.at("nc"));
    EXPECT_PRED2(near, vc.fl, ref.at("fl"));
    EXPECT_PRED2(near, vc.fLRoot, ref.at("fLRoot"));
    EXPECT_PRED2(near, vc.z, ref.at("z"));
    for (int i = 0; i < 3; ++i)
        EXPECT_PRED2(near, vc.rgbD[i], ref.at("rgbD").at(i));
}

// Near-grey seeds only match when their hue is reproduced to almost full precision. Hues past
// 180 degrees (blue, ocean, pastel) come out of atan2 negative and must wrap into [0, 360).
TEST(M3Hct, HctOfReferenceColours)
{
    int checked = 0;
    for (const char *group : {"namedSeeds", "srgb"}) {
        for (const auto &[name, c] : hctJson().at(group).items()) {
            SCOPED_TRACE(std::string(group) + "/" + name + " " + c.at("argb").get<std::string>());
            const Hct hct = hctFromArgb(argbOf(c.at("argb")));
            // Hues are compared as plain numbers, not around the circle: 359.9 and -0.1 would
            // count as different although they are the same angle.
            EXPECT_NEAR(hct.hue, c.at("hue").get<double>(), 1e-10);
            EXPECT_NEAR(hct.chroma, c.at("chroma").get<double>(), 1e-10);
            EXPECT_NEAR(hct.tone, c.at("tone").get<double>(), 1e-10);
            ++checked;
        }
    }
    // Guards against a group that is empty or has shrunk, for which the loop would pass without
    // checking enough.
    EXPECT_EQ(checked, 17);
}

// Converting a seed to HCT and back must give the very same 32 bits, not just a close colour.
// Comparing as hex text keeps a failure readable.
TEST(M3Hct, NamedSeedsRoundTripThroughSolver)
{
    for (const auto &[name, hexValue] : schemesJson().at("seeds").items()) {
        const uint32_t seed = argbOf(hexValue);
        const Hct hct = hctFromArgb(seed);
        EXPECT_EQ(hex(argbFromHct(hct.hue, hct.chroma, hct.tone)), hex(seed)) << name;
    }
}

TEST(M3Hct, SolverMatchesReferenceCases)
{
    const ordered_json &cases = hctJson().at("solverHctToArgb");
    // Stops at once if the case list is not complete.
    ASSERT_EQ(cases.size(), 252u);
    for (const ordered_json &c : cases) {
        const double hue = c.at("hue"), chroma = c.at("chroma"), tone = c.at("tone");
        // Compared as text, so the reference has to be spelled the way hex() writes it, for
        // example "0xFF8C4A60".
        const std::string want = c.at("argb");
        EXPECT_EQ(hex(argbFromHct(hue, chroma, tone)), want) << "hct(" << hue << ", " << chroma << ", " << tone << ")";
    }
}

// The palette is built from hue and chroma alone; the tones are the keys of a JSON object, so they
// arrive as text and go through stod.
TEST(M3Palette, BluePrimaryPaletteTones)
{
    const ordered_json &ref = hctJson().at("bluePrimaryPalette");
    const TonalPalette palette(ref.at("hue").get<double>(), ref.at("chroma").get<double>());
    EXPECT_EQ(ref.at("tones").size(), 11u);
    for (const auto &[tone, want] : ref.at("tones").items())
        EXPECT_EQ(hex(palette.tone(std::stod(tone))), want.get<std::string>()) << "tone " << tone;
}

// Only the seed's hue matters: greys all sit near hue 209.5 and give the same teal scheme,
// while black has hue exactly 0 and gives a red-pink one.
TEST(M3Scheme, GreySeedsShareOneSchemeAndBlackIsRed)
{
    for (const bool dark : {false, true}) {
        // Mid grey is the yardstick. A near white and a near black must give the same full role
        // list in each mode.
        const auto grey = roles(tonalSpotScheme(0xFF808080, dark));
        for (const uint32_t seed : {0xFFFAFAFAu, 0xFF111111u})
            EXPECT_EQ(roles(tonalSpotScheme(seed, dark)), grey) << hex(seed) << (dark ? " dark" : " light");
    }
    EXPECT_EQ(hex(tonalSpotScheme(0xFF808080, false).primary), "0xFF006874");

    // An exact comparison on purpose: black has to give 0.0 itself, not a tiny angle near it.
    EXPECT_EQ(hctFromArgb(0xFF000000).hue, 0.0);
    EXPECT_EQ(hex(tonalSpotScheme(0xFF000000, false).primary), "0xFF8C4A60");
}
