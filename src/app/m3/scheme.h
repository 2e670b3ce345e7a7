// Material 3 colour scheme, TonalSpot variant at standard contrast.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvora::m3 {

struct Scheme {
    uint32_t primary, onPrimary, primaryContainer, onPrimaryContainer;
    uint32_t secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    uint32_t tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    uint32_t error, onError, errorContainer, onErrorContainer;
    uint32_t background, onBackground, surface, onSurface;
    uint32_t surfaceVariant, onSurfaceVariant, outline, outlineVariant;
    uint32_t shadow, scrim;
    uint32_t inverseSurface, inverseOnSurface, inversePrimary;
    uint32_t surfaceDim, surfaceBright;
    uint32_t surfaceContainerLowest, surfaceContainerLow, surfaceContainer;
    uint32_t surfaceContainerHigh, surfaceContainerHighest;
    uint32_t surfaceTint;
};

// Only the seed's hue is used; its chroma and tone do not matter.
Scheme tonalSpotScheme(uint32_t seedArgb, bool dark);

// Every role as (camelCase name, ARGB), in declaration order.
std::vector<std::pair<std::string_view, uint32_t>> roles(const Scheme &scheme);

} // namespace kelvora::m3
