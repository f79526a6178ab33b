/*
 * Builds three ICC profiles with LittleCMS and returns each serialised to bytes, empty when any
 * step fails. The CMYK profile starts as a placeholder and gets a Lab-output A-to-B table whose
 * grid pressSampler fills from a model of impure inks on tinted paper. The RGB and gray profiles
 * come from LittleCMS's own matrix-and-curve constructors. save serialises the handle it is given
 * and closes it.
 */
#include "testprofiles.h"

#include <lcms2.h>

#include <array>
#include <cmath>

namespace kestrune::tiffgen {

namespace {

// Two passes: a null buffer first only reports the size, then the second call fills it; a failed
// second pass leaves the vector empty. The profile is closed in every case, so no caller may use
// it afterwards.
std::vector<std::uint8_t> save(cmsHPROFILE profile)
{
    std::vector<std::uint8_t> bytes;
    cmsUInt32Number size = 0;
    if (profile && cmsSaveProfileToMem(profile, nullptr, &size)) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
            bytes.clear();
    }
    if (profile)
        cmsCloseProfile(profile);
    return bytes;
}

// Linear RGB on sRGB's primaries, adapted to D50, to CIE XYZ.
cmsCIEXYZ linearRgbToXyz(const std::array<double, 3> &rgb)
{
    return {0.4360747 * rgb[0] + 0.3850649 * rgb[1] + 0.1430804 * rgb[2],
            0.2225045 * rgb[0] + 0.7168786 * rgb[1] + 0.0606169 * rgb[2],
            0.0139322 * rgb[0] + 0.0971045 * rgb[1] + 0.7141733 * rgb[2]};
}

// The press: each ink lets through a share of each primary; dot gain darkens the mid-tones.
int pressSampler(const cmsUInt16Number in[], cmsUInt16Number out[], void *)
{
    // Rows are cyan, magenta, yellow and black; columns are the share of red, green and blue that
    // full ink lets through.
    constexpr std::array<std::array<double, 3>, 4> transmittance = {
        {{0.12, 0.62, 0.92}, {0.85, 0.12, 0.55}, {0.95, 0.88, 0.10}, {0.06, 0.06, 0.07}}};
    // The paper reflects less blue than red or green, so blank paper is not neutral white.
    std::array<double, 3> light = {0.95, 0.94, 0.90};
    for (int ink = 0; ink < 4; ++ink) {
        // Dot gain: a nominal half-strength ink (about 32768) covers 1 - 0.5^1.6, roughly 0.67 of
        // the paper, and each ink then scales the light by 1 - coverage * (1 - transmittance).
        const double coverage = 1.0 - std::pow(1.0 - in[ink] / 65535.0, 1.6);
        for (int c = 0; c < 3; ++c)
            light[c] *= 1.0 - coverage * (1.0 - transmittance[ink][c]);
    }
    const cmsCIEXYZ xyz = linearRgbToXyz(light);
    cmsCIELab lab;
    cmsXYZ2Lab(cmsD50_XYZ(), &lab, &xyz);
    // The grid's output is Lab in LittleCMS's 16-bit encoding, matching the Lab PCS set on the
    // profile.
    cmsFloat2LabEncoded(out, &lab);
    return 1;
}

} // namespace

std::vector<std::uint8_t> pressCmykProfile()
{
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    // The stored form of the table needs curves on both sides of the grid; plain ones here.
    cmsPipeline *lut = cmsPipelineAlloc(nullptr, 4, 3);
    bool ok = lut && cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    // Eleven points per ink gives 11^4 = 14641 grid nodes, each computed by pressSampler.
    cmsStage *grid = ok ? cmsStageAllocCLut16bit(nullptr, 11, 4, 3, nullptr) : nullptr;
    ok = grid && cmsStageSampleCLut16bit(grid, pressSampler, nullptr, 0) && cmsPipelineInsertStage(lut, cmsAT_END, grid);
    // Only a grid that never reached the pipeline is freed here; once inserted, the pipeline owns
    // it.
    if (grid && !ok)
        cmsStageFree(grid);
    ok = ok && cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr))
      && cmsWriteTag(profile, cmsSigAToB0Tag, lut);
    // The local pipeline is freed whether or not the tag was written.
    if (lut)
        cmsPipelineFree(lut);
    if (!ok) {
        cmsCloseProfile(profile);
        return {};
    }
    return save(profile);
}

std::vector<std::uint8_t> wideGamutRgbProfile()
{
    const cmsCIExyY white = {0.3457, 0.3585, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.7347, 0.2653, 1.0}, {0.1596, 0.8404, 1.0}, {0.0366, 0.0001, 1.0}};
    // One curve serves all three channels, and it is freed right after the profile is made.
    cmsToneCurve *gamma = cmsBuildGamma(nullptr, 1.8);
    cmsToneCurve *curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = gamma ? cmsCreateRGBProfile(&white, &primaries, curves) : nullptr;
    if (gamma)
        cmsFreeToneCurve(gamma);
    return save(profile);
}

std::vector<std::uint8_t> linearGrayProfile()
{
    cmsToneCurve *linear = cmsBuildGamma(nullptr, 1.0);
    cmsHPROFILE profile = linear ? cmsCreateGrayProfile(cmsD50_xyY(), linear) : nullptr;
    if (linear)
        cmsFreeToneCurve(linear);
    return save(profile);
}

} // namespace kestrune::tiffgen
