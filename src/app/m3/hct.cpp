/*
 * Converts between 8-bit sRGB and hue, chroma and tone, where tone is L* and the other two come
 * from CAM16. The forward path linearises the channels, goes through XYZ to cone space and reads
 * hue and chroma from the adapted responses. The reverse path first tries a Newton search for the
 * exact colour; when that fails, it searches the surface of the RGB cube for the strongest chroma
 * at the same luminance. Both paths share one set of viewing conditions, computed on first use.
 * The solver matrices have factors of that set baked in, so the two must change together.
 */
#include "app/m3/hct.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

// Results must match other implementations bit for bit after 8-bit rounding, so the
// formulas below keep their usual operation order and the solver matrices are literals.

namespace kelvora::m3 {
namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

constexpr double kPi = std::numbers::pi;
constexpr double kWhite[3] = {95.047, 100.0, 108.883};  // D65

// Each row sums to the matching white coordinate over 100, such as 0.95047 for X, so linear (100,
// 100, 100) lands on kWhite. The middle row holds the luminance weights that the solver and
// lstarFromArgb repeat.
constexpr Mat3 kXyzFromLinrgb = {{
    {0.41233895, 0.35762064, 0.18051042},
    {0.2126, 0.7152, 0.0722},
    {0.01932141, 0.11916382, 0.95034478},
}};

// CAM16 cone space.
constexpr Mat3 kM16 = {{
    {0.401288, 0.650173, -0.051461},
    {-0.250268, 1.204414, 0.045854},
    {-0.002079, 0.048952, 0.953127},
}};

// (F_L / 100) * diag(rgbD) * M16 * kXyzFromLinrgb, and its inverse.
constexpr Mat3 kScaledDiscountFromLinrgb = {{
    {0.001200833568784504, 0.002389694492170889, 0.0002795742885861124},
    {0.0005891086651375999, 0.0029785502573438758, 0.0003270666104008398},
    {0.00010146692491640572, 0.0005364214359186694, 0.0032979401770712076},
}};
// Must stay the inverse of the matrix above: hueOf goes forward through that one, and
// findResultByJ comes back to RGB through this one.
constexpr Mat3 kLinrgbFromScaledDiscount = {{
    {1373.2198709594231, -1100.4251190754821, -7.278681089101213},
    {-271.815969077903, 559.6580465940733, -32.46047482791194},
    {1.9622899599665666, -57.173814538844006, 308.7233197812385},
}};

Vec3 multiply(const Mat3 &m, const Vec3 &v)
{
    Vec3 r;
    for (int i = 0; i < 3; ++i)
        r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    return r;
}

double signum(double x) { return x < 0 ? -1.0 : x > 0 ? 1.0 : 0.0; }

double sanitizeDegrees(double deg)
{
    // fmod keeps the sign of its first argument, so a negative remainder is lifted by one turn:
    // -30 becomes 330, while 750 becomes 30.
    deg = std::fmod(deg, 360.0);
    return deg < 0 ? deg + 360.0 : deg;
}

double labF(double t)
{
    // The two branches meet at e: kappa * e is 8, and (8 + 16) / 116 equals the cube root of e,
    // about 0.207.
    constexpr double e = 216.0 / 24389.0, kappa = 24389.0 / 27.0;
    return t > e ? std::pow(t, 1.0 / 3.0) : (kappa * t + 16) / 116;
}

double labInvF(double ft)
{
    constexpr double e = 216.0 / 24389.0, kappa = 24389.0 / 27.0;
    // Testing the cube against e switches branches at the same point as labF, which keeps the two
    // functions inverse to each other.
    const double ft3 = ft * ft * ft;
    return ft3 > e ? ft3 : (116 * ft - 16) / kappa;
}

// Unrounded 0-255 value of a linear channel; the solver works between 8-bit steps.
double trueDelinearized(double linear)
{
    const double v = linear / 100;
    const double s = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
    return s * 255;
}

uint32_t argbFromLinrgb(const Vec3 &lin)
{
    // delinearized clamps each channel, so a linear value slightly above 100 becomes 255 and
    // cannot spill into the neighbouring byte.
    return 0xFF000000u | uint32_t(delinearized(lin[0])) << 16 | uint32_t(delinearized(lin[1])) << 8
        | uint32_t(delinearized(lin[2]));
}

ViewingConditions makeDefaultViewingConditions()
{
    // The steps depend on each other: the background luminance yb (about 18.4) gives the adapting
    // luminance (about 11.7), from which d and fl follow. The white response aw comes last because
    // it needs fl, rgbD and nbb.
    ViewingConditions vc{};
    const double yb = yFromLstar(50.0);
    const double adaptingLuminance = (200.0 / kPi) * yb / 100.0;
    const double surround = 2.0;
    const Vec3 rgbW = multiply(kM16, {kWhite[0], kWhite[1], kWhite[2]});
    const double f = 0.8 + surround / 10.0;
    const auto lerp = [](double a, double b, double t) { return (1.0 - t) * a + t * b; };
    vc.c = f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0) : lerp(0.525, 0.59, (f - 0.8) * 10.0);
    vc.nc = f;
    const double d = std::clamp(f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0)), 0.0, 1.0);
    // Blends full adaptation to the white point (100 / rgbW) with none (1), weighted by d.
    for (int i = 0; i < 3; ++i)
        vc.rgbD[i] = d * (100.0 / rgbW[i]) + 1.0 - d;
    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4F = 1.0 - k4;
    vc.fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
    vc.fLRoot = std::pow(vc.fl, 0.25);
    vc.n = yb / kWhite[1];
    vc.z = 1.48 + std::sqrt(vc.n);
    vc.nbb = 0.725 / std::pow(vc.n, 0.2);
    vc.ncb = vc.nbb;
    double adapted[3];
    for (int i = 0; i < 3; ++i) {
        const double af = std::pow(vc.fl * vc.rgbD[i] * rgbW[i] / 100.0, 0.42);
        adapted[i] = 400.0 * af / (af + 27.13);
    }
    vc.aw = (2.0 * adapted[0] + adapted[1] + 0.05 * adapted[2]) * vc.nbb;
    return vc;
}

// ---- Solver: (hue, chroma, tone) -> ARGB ----

// Linear value at which the 8-bit code flips from i to i + 1.
const std::array<double, 255> &criticalPlanes()
{
    // Built once and then shared. 256 codes have 255 boundaries, and entry i sits at code i + 0.5,
    // so entry 0 separates codes 0 and 1.
    static const std::array<double, 255> planes = [] {
        std::array<double, 255> p{};
        for (int i = 0; i < 255; ++i) {
            const double v = (i + 0.5) / 255.0;
            p[i] = v <= 0.040449936 ? v / 12.92 * 100.0 : std::pow((v + 0.055) / 1.055, 2.4) * 100.0;
        }
        return p;
    }();
    return planes;
}

// Adaptation without the F_L factor, which the scaled-discount matrices already carry.
double chromaticAdaptation(double x)
{
    // The power is taken of the magnitude and the sign put back afterwards, because pow with a
    // negative base and a fractional exponent gives NaN.
    const double af = std::pow(std::abs(x), 0.42);
    return signum(x) * 400.0 * af / (af + 27.13);
}

double inverseChromaticAdaptation(double adapted)
{
    const double a = std::abs(adapted);
    // Solves adapted = 400 * af / (af + 27.13) for af. The forward curve stays below 400; for a
    // larger input the quotient turns negative, and max makes it 0 before the fractional power.
    const double base = std::max(0.0, 27.13 * a / (400.0 - a));
    return signum(adapted) * std::pow(base, 1.0 / 0.42);
}

// CAM16 hue in radians, (-pi, pi].
double hueOf(const Vec3 &linrgb)
{
    const Vec3 sd = multiply(kScaledDiscountFromLinrgb, linrgb);
    const double r = chromaticAdaptation(sd[0]), g = chromaticAdaptation(sd[1]), b = chromaticAdaptation(sd[2]);
    const double a = (11.0 * r + -12.0 * g + b) / 11.0;
    const double bb = (r + g - 2.0 * b) / 9.0;
    return std::atan2(bb, a);
}

// Four added turns make the difference of two hues positive before fmod, so -pi/2 becomes 3pi/2.
double sanitizeRadians(double angle) { return std::fmod(angle + kPi * 8, kPi * 2); }

// True when turning upwards from a meets b before c, also across the wrap: 3, -3, -2 are in order,
// as the steps from 3 are about 0.28 and 1.28. Equal a and c give false.
bool areInCyclicOrder(double a, double b, double c)
{
    return sanitizeRadians(b - a) < sanitizeRadians(c - a);
}

// Newton iteration on J for an in-gamut colour; empty when the chroma is out of reach.
std::optional<uint32_t> findResultByJ(double hRad, double chroma, double y)
{
    const ViewingConditions &vc = defaultViewingConditions();
    // Starting guess for J, about 47 at y = 18.4. The loop below corrects it until the colour's
    // luminance matches y.
    double j = std::sqrt(y) * 11.0;
    const double tInnerCoeff = 1 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    const double eHue = 0.25 * (std::cos(hRad + 2.0) + 3.8);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double hSin = std::sin(hRad), hCos = std::cos(hRad);
    for (int round = 0; round < 5; ++round) {
        const double jNorm = j / 100.0;
        // Runs the chroma formula of hctFromArgb backwards to get t; the zero test avoids a
        // division by zero.
        const double alpha = chroma == 0.0 || j == 0.0 ? 0.0 : chroma / std::sqrt(jNorm);
        const double t = std::pow(alpha * tInnerCoeff, 1.0 / 0.9);
        const double ac = vc.aw * std::pow(jNorm, 1.0 / vc.c / vc.z);
        const double p2 = ac / vc.nbb;
        // Finds how far along the hue direction the colour lies, so that a and b keep the
        // requested hue in each round and only J is adjusted.
        const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11 * t * hCos + 108.0 * t * hSin);
        const double a = gamma * hCos, b = gamma * hSin;
        const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
        const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
        const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
        const Vec3 lin = multiply(kLinrgbFromScaledDiscount,
                                  {inverseChromaticAdaptation(rA), inverseChromaticAdaptation(gA),
                                   inverseChromaticAdaptation(bA)});
        // A negative channel lies outside the cube, so the search gives up at once and argbFromHct
        // falls back to bisectToLimit.
        if (lin[0] < 0 || lin[1] < 0 || lin[2] < 0)
            return std::nullopt;
        const double fnj = 0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2];
        if (fnj <= 0)
            return std::nullopt;
        // The fifth round accepts the result whatever luminance error is left. The upper bound is
        // tested only here, since earlier rounds may still overshoot; the 0.01 of slack is clamped
        // away on rounding.
        if (round == 4 || std::abs(fnj - y) < 0.002) {
            if (lin[0] > 100.01 || lin[1] > 100.01 || lin[2] > 100.01)
                return std::nullopt;
            return argbFromLinrgb(lin);
        }
        // Newton step, taking 2 * Y / J as the slope of Y(J).
        j = j - (fnj - y) * j / (2 * fnj);
    }
    return std::nullopt;
}

// The n-th corner of the polygon where the plane of luminance y cuts the RGB cube,
// or empty when that edge of the cube does not meet the plane.
std::optional<Vec3> nthVertex(double y, int n)
{
    // Edges 0-3 solve for red, 4-7 for green and 8-11 for blue, with the other two channels fixed
    // at 0 or 100. For y = 50, edge 6 has red 0 and blue 100, so green is (50 - 7.22) / 0.7152,
    // about 59.8.
    constexpr double kR = 0.2126, kG = 0.7152, kB = 0.0722;
    const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
    const double coordB = n % 2 == 0 ? 0.0 : 100.0;
    Vec3 v;
    int solvedAxis;
    if (n < 4) {
        v = {(y - coordA * kG - coordB * kB) / kR, coordA, coordB};
        solvedAxis = 0;
    } else if (n < 8) {
        v = {coordB, (y - coordB * kR - coordA * kB) / kG, coordA};
        solvedAxis = 1;
    } else {
        v = {coordA, coordB, (y - coordA * kR - coordB * kG) / kB};
        solvedAxis = 2;
    }
    if (v[solvedAxis] < 0.0 || v[solvedAxis] > 100.0)
        return std::nullopt;
    return v;
}

// The polygon edge whose hue range contains the target hue.
std::pair<Vec3, Vec3> bisectToSegment(double y, double targetHue)
{
    Vec3 left{}, right{};
    double leftHue = 0.0, rightHue = 0.0;
    // The first vertex serves as both ends, so the arc is the full circle and the order test could
    // not succeed; uncut lets the second vertex split it. Later vertices count only if they fall
    // inside the arc from left to right, which keeps holding the target.
    bool initialized = false, uncut = true;
    for (int n = 0; n < 12; ++n) {
        const std::optional<Vec3> mid = nthVertex(y, n);
        if (!mid)
            continue;
        const double midHue = hueOf(*mid);
        if (!initialized) {
            left = right = *mid;
            leftHue = rightHue = midHue;
            initialized = true;
            continue;
        }
        if (uncut || areInCyclicOrder(leftHue, midHue, rightHue)) {
            uncut = false;
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = *mid;
                rightHue = midHue;
            } else {
                left = *mid;
                leftHue = midHue;
            }
        }
    }
    return {left, right};
}

// Most chromatic colour of luminance y and the target hue: narrow the cube-surface edge
// down to neighbouring 8-bit planes on each axis, then take the midpoint.
Vec3 bisectToLimit(double y, double targetHue)
{
    auto [left, right] = bisectToSegment(y, targetHue);
    double leftHue = hueOf(left);
    for (int axis = 0; axis < 3; ++axis) {
        // Equal ends have nothing to narrow on this axis, and would make the divisor of t below
        // zero.
        if (left[axis] == right[axis])
            continue;
        int lPlane, rPlane;
        // Planes are rounded outwards so that they bracket the edge. A full span runs from -1 to
        // 255, and eight halvings bring its 256 steps down to 1. The middle plane lies strictly
        // between the ends, so its index stays within 0-254.
        if (left[axis] < right[axis]) {
            lPlane = int(std::floor(trueDelinearized(left[axis]) - 0.5));
            rPlane = int(std::ceil(trueDelinearized(right[axis]) - 0.5));
        } else {
            lPlane = int(std::ceil(trueDelinearized(left[axis]) - 0.5));
            rPlane = int(std::floor(trueDelinearized(right[axis]) - 0.5));
        }
        for (int i = 0; i < 8 && std::abs(rPlane - lPlane) > 1; ++i) {
            const int mPlane = int(std::floor((lPlane + rPlane) / 2.0));
            // Places mid where this channel crosses the plane. Luminance is linear in the channels
            // and both ends have luminance y, so mid has it too.
            const double t = (criticalPlanes()[mPlane] - left[axis]) / (right[axis] - left[axis]);
            Vec3 mid;
            for (int c = 0; c < 3; ++c)
                mid[c] = left[c] + (right[c] - left[c]) * t;
            const double midHue = hueOf(mid);
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rPlane = mPlane;
            } else {
                left = mid;
                leftHue = midHue;
                lPlane = mPlane;
            }
        }
    }
    return {(left[0] + right[0]) / 2, (left[1] + right[1]) / 2, (left[2] + right[2]) / 2};
}

} // namespace

double linearized(int channel)
{
    // The threshold is 0.0031308 * 12.92, the point where trueDelinearized switches. Code 10
    // (0.039) takes the linear branch and code 11 (0.043) the power branch.
    const double v = channel / 255.0;
    return v <= 0.040449936 ? v / 12.92 * 100.0 : std::pow((v + 0.055) / 1.055, 2.4) * 100.0;
}

int delinearized(double linear)
{
    // round-half-up; std::round differs only for negatives, which clamp to 0 anyway
    return std::clamp(int(std::round(trueDelinearized(linear))), 0, 255);
}

// Tone 50 gives a Y of about 18.4, not 50, because L* follows perceived lightness.
double yFromLstar(double lstar) { return 100.0 * labInvF((lstar + 16.0) / 116.0); }

double lstarFromY(double y) { return labF(y / 100.0) * 116.0 - 16.0; }

double lstarFromArgb(uint32_t argb)
{
    const double y = 0.2126 * linearized((argb >> 16) & 0xFF) + 0.7152 * linearized((argb >> 8) & 0xFF)
        + 0.0722 * linearized(argb & 0xFF);
    return lstarFromY(y);
}

uint32_t argbFromLstar(double lstar)
{
    // Tone 50 becomes grey 119. Tones below 0 or above 100 end as black or white through the clamp
    // in delinearized.
    const uint32_t g = uint32_t(delinearized(yFromLstar(lstar)));
    return 0xFF000000u | g << 16 | g << 8 | g;
}

const ViewingConditions &defaultViewingConditions()
{
    static const ViewingConditions vc = makeDefaultViewingConditions();
    return vc;
}

Hct hctFromArgb(uint32_t argb)
{
    // Alpha is ignored. Tone is taken from the Y of XYZ alone; the CAM16 lightness j only scales
    // the chroma.
    const ViewingConditions &vc = defaultViewingConditions();
    const Vec3 lin = {linearized((argb >> 16) & 0xFF), linearized((argb >> 8) & 0xFF), linearized(argb & 0xFF)};
    const Vec3 xyz = multiply(kXyzFromLinrgb, lin);
    const Vec3 cone = multiply(kM16, xyz);
    double adapted[3];
    for (int i = 0; i < 3; ++i) {
        const double d = vc.rgbD[i] * cone[i];
        const double f = std::pow(vc.fl * std::abs(d) / 100.0, 0.42);
        adapted[i] = signum(d) * 400.0 * f / (f + 27.13);
    }
    const auto [rA, gA, bA] = adapted;
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
    const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;

    // Black: atan2(0, 0) = 0, so its hue is 0.
    const double hue = sanitizeDegrees(std::atan2(b, a) * 180.0 / kPi);
    const double ac = p2 * vc.nbb;
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
    // The eccentricity curve is continuous across 20.14 degrees, not across 0.
    const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
    const double eHue = 0.25 * (std::cos(huePrime * kPi / 180.0 + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
    // The 0.305 keeps the divisor above zero for black, where a, b and u are 0, so its chroma
    // comes out as 0.
    const double t = p1 * std::sqrt(a * a + b * b) / (u + 0.305);
    const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    return {hue, alpha * std::sqrt(j / 100.0), lstarFromY(xyz[1])};
}

uint32_t argbFromHct(double hue, double chroma, double tone)
{
    // Near-greys need no hue search. Leaving early at the tone extremes also keeps y strictly
    // between 0 and 100 for the solver, so the luminance plane really cuts the cube.
    if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999)
        return argbFromLstar(tone);
    const double hRad = sanitizeDegrees(hue) / 180.0 * kPi;
    const double y = yFromLstar(tone);
    if (const std::optional<uint32_t> exact = findResultByJ(hRad, chroma, y))
        return *exact;
    // Chroma is not passed on: out of gamut, hue and tone are kept and chroma gives way.
    return argbFromLinrgb(bisectToLimit(y, hRad));
}

uint32_t TonalPalette::tone(double tone) const
{
    // Yellows are smoothed at tone 99: the average of tones 98 and 100, per channel.
    if (tone == 99.0 && m_hue >= 105.0 && m_hue < 125.0) {
        // Tone 100 takes the grey path and is white, so a channel of 240 at tone 98 averages to
        // 247.5 and rounds to 248.
        const uint32_t c1 = argbFromHct(m_hue, m_chroma, 98.0), c2 = argbFromHct(m_hue, m_chroma, 100.0);
        uint32_t out = 0xFF000000u;
        for (int shift : {16, 8, 0}) {
            const double avg = (double((c1 >> shift) & 0xFF) + double((c2 >> shift) & 0xFF)) / 2.0;
            out |= uint32_t(std::round(avg)) << shift;
        }
        return out;
    }
    return argbFromHct(m_hue, m_chroma, tone);
}

} // namespace kelvora::m3
