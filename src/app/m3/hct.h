// HCT colour space (CAM16 hue and chroma, L* tone) and tonal palettes.
// Colours are 0xAARRGGBB with alpha 0xFF. Linear RGB and XYZ use a 0-100 scale.
#pragma once

#include <cstdint>

namespace kelvora::m3 {

// sRGB transfer: 8-bit channel -> linear 0-100, and back (rounded, clamped to 0-255).
double linearized(int channel);
int delinearized(double linear);

// L* (which is HCT tone) <-> relative luminance Y (0-100).
double yFromLstar(double lstar);
double lstarFromY(double y);
double lstarFromArgb(uint32_t argb);
uint32_t argbFromLstar(double lstar);  // the grey with that tone

// CAM16 under the default viewing conditions (D65, L_A from L* 50, average surround).
struct ViewingConditions {
    double n, aw, nbb, ncb, c, nc, fl, fLRoot, z;
    double rgbD[3];
};
const ViewingConditions &defaultViewingConditions();

struct Hct {
    double hue;     // degrees in [0, 360)
    double chroma;
    double tone;    // L*
};
Hct hctFromArgb(uint32_t argb);

// The 8-bit colour with the requested tone and hue, and the requested chroma if it
// is in gamut; otherwise the most chromatic colour available at that hue and tone.
uint32_t argbFromHct(double hue, double chroma, double tone);

// All tones of one hue and chroma.
class TonalPalette {
public:
    TonalPalette(double hue, double chroma) : m_hue(hue), m_chroma(chroma) {}
    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }
    uint32_t tone(double tone) const;

private:
    double m_hue;
    double m_chroma;
};

} // namespace kelvora::m3
