#include "app/m3/scheme.h"

#include "app/m3/hct.h"

#include <cmath>
#include <iterator>

namespace kelvora::m3 {
namespace {

enum Palette { P, S, T, N, NV, E };

struct Role {
    std::string_view name;
    uint32_t Scheme::*field;
    Palette palette;
    double light, dark;  // tones
};

// At standard contrast every role resolves to a fixed tone of its palette: the contrast
// requirements attached to these roles are already met by these tones for every seed
// (onPrimary & co. in light fall short of 7:1 on tone 40, but tone 100 is still the best
// reachable), so no adjustment step is needed.
#define ROLE(name, palette, light, dark) {#name, &Scheme::name, palette, light, dark}
constexpr Role kRoles[] = {
    ROLE(primary, P, 40, 80),
    ROLE(onPrimary, P, 100, 20),
    ROLE(primaryContainer, P, 90, 30),
    ROLE(onPrimaryContainer, P, 30, 90),
    ROLE(secondary, S, 40, 80),
    ROLE(onSecondary, S, 100, 20),
    ROLE(secondaryContainer, S, 90, 30),
    ROLE(onSecondaryContainer, S, 30, 90),
    ROLE(tertiary, T, 40, 80),
    ROLE(onTertiary, T, 100, 20),
    ROLE(tertiaryContainer, T, 90, 30),
    ROLE(onTertiaryContainer, T, 30, 90),
    ROLE(error, E, 40, 80),
    ROLE(onError, E, 100, 20),
    ROLE(errorContainer, E, 90, 30),
    ROLE(onErrorContainer, E, 30, 90),
    ROLE(background, N, 98, 6),
    ROLE(onBackground, N, 10, 90),
    ROLE(surface, N, 98, 6),
    ROLE(onSurface, N, 10, 90),
    ROLE(surfaceVariant, NV, 90, 30),
    ROLE(onSurfaceVariant, NV, 30, 80),
    ROLE(outline, NV, 50, 60),
    ROLE(outlineVariant, NV, 80, 30),
    ROLE(shadow, N, 0, 0),
    ROLE(scrim, N, 0, 0),
    ROLE(inverseSurface, N, 20, 90),
    ROLE(inverseOnSurface, N, 95, 20),
    ROLE(inversePrimary, P, 80, 40),
    ROLE(surfaceDim, N, 87, 6),
    ROLE(surfaceBright, N, 98, 24),
    ROLE(surfaceContainerLowest, N, 100, 4),
    ROLE(surfaceContainerLow, N, 96, 10),
    ROLE(surfaceContainer, N, 94, 12),
    ROLE(surfaceContainerHigh, N, 92, 17),
    ROLE(surfaceContainerHighest, N, 90, 22),
    ROLE(surfaceTint, P, 40, 80),
};
#undef ROLE

static_assert(std::size(kRoles) == sizeof(Scheme) / sizeof(uint32_t), "every Scheme field needs a row in kRoles");

} // namespace

Scheme tonalSpotScheme(uint32_t seedArgb, bool dark)
{
    const double hue = hctFromArgb(seedArgb).hue;
    const double tertiaryHue = std::fmod(hue + 60.0, 360.0);  // hue >= 0, so no negative remainder
    const TonalPalette palettes[] = {
        {hue, 36.0},         // primary
        {hue, 16.0},         // secondary
        {tertiaryHue, 24.0}, // tertiary
        {hue, 6.0},          // neutral
        {hue, 8.0},          // neutral variant
        {25.0, 84.0},        // error, independent of the seed
    };
    Scheme scheme{};
    for (const Role &role : kRoles)
        scheme.*role.field = palettes[role.palette].tone(dark ? role.dark : role.light);
    return scheme;
}

std::vector<std::pair<std::string_view, uint32_t>> roles(const Scheme &scheme)
{
    std::vector<std::pair<std::string_view, uint32_t>> out;
    out.reserve(std::size(kRoles));
    for (const Role &role : kRoles)
        out.emplace_back(role.name, scheme.*role.field);
    return out;
}

} // namespace kelvora::m3
