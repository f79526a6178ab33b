/*
 * Builds LittleCMS transforms that turn 16-bit gray, RGB or CMYK samples, or 16-bit Lab, into
 * 8-bit sRGB, or into gray on sRGB's curve. make checks that the embedded profile's colour space
 * matches the page's model and then picks the target profile. fromLab uses the library's built-in
 * Lab profile. Each ColourTransform owns its handle, which apply uses row by row.
 */
#include "colourtransform.h"

#include <lcms2.h>

#include <new>

namespace kestrune::nconvert {

namespace {

// Deleter for LittleCMS profile handles, so Profile closes them on every return path of make and
// fromLab.
struct ProfileCloser
{
    void operator()(void *profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

// Gray on sRGB's white point and tone curve, so a gray page stays gray and matches sRGB pages.
Profile srgbGrayProfile()
{
    // sRGB's curve: a power of 2.4 with a linear part near black (IEC 61966-2-1).
    const cmsFloat64Number parameters[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    // Type 4 is the IEC 61966-2-1 form; on failure the null return becomes make's "cannot make the
    // sRGB profile".
    cmsToneCurve *curve = cmsBuildParametricToneCurve(nullptr, 4, parameters);
    if (!curve)
        return nullptr;
    Profile profile(cmsCreateGrayProfile(cmsD50_xyY(), curve));
    // The curve is freed whether or not the gray profile was made.
    cmsFreeToneCurve(curve);
    return profile;
}

} // namespace

ColourTransform::ColourTransform(void *transform, int inputChannels)
    : m_transform(transform), m_inputChannels(inputChannels)
{
}

ColourTransform::~ColourTransform()
{
    cmsDeleteTransform(m_transform);
}

std::unique_ptr<ColourTransform> ColourTransform::make(const void *bytes, std::uint32_t size, ColourModel model,
                                                       std::string *problem)
{
    // The defaults serve Rgb and Palette alike, since palette entries reach the transform as RGB.
    cmsColorSpaceSignature wanted = cmsSigRgbData;
    cmsUInt32Number inputFormat = TYPE_RGB_16;
    int channels = 3;
    switch (model) {
    case ColourModel::Gray:
    case ColourModel::GrayInverted:
        wanted = cmsSigGrayData;
        inputFormat = TYPE_GRAY_16;
        channels = 1;
        break;
    case ColourModel::Rgb:
    case ColourModel::Palette:
        break;
    case ColourModel::Cmyk:
        wanted = cmsSigCmykData;
        inputFormat = TYPE_CMYK_16;
        channels = 4;
        break;
    default:
        *problem = "the page's colour kind takes no colour profile";
        return nullptr;
    }
    Profile source(cmsOpenProfileFromMem(bytes, size));
    if (!source) {
        *problem = "the colour profile is damaged";
        return nullptr;
    }
    // For example, a CMYK profile embedded in an RGB page is refused here.
    if (cmsGetColorSpace(source.get()) != wanted) {
        *problem = "the colour profile does not describe the page's colour kind";
        return nullptr;
    }
    const bool gray = channels == 1;
    // A gray page stays one channel: gray in, TYPE_GRAY_8 out.
    Profile target(gray ? srgbGrayProfile() : Profile(cmsCreate_sRGBProfile()));
    if (!target) {
        *problem = "cannot make the sRGB profile";
        return nullptr;
    }
    cmsHTRANSFORM transform = cmsCreateTransform(source.get(), inputFormat, target.get(), gray ? TYPE_GRAY_8 : TYPE_RGB_8,
                                                 INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_BLACKPOINTCOMPENSATION);
    if (!transform) {
        *problem = "the colour profile cannot convert to sRGB";
        return nullptr;
    }
    return std::unique_ptr<ColourTransform>(new ColourTransform(transform, channels));
}

std::unique_ptr<ColourTransform> ColourTransform::fromLab()
{
    Profile lab(cmsCreateLab4Profile(nullptr));
    Profile srgb(cmsCreate_sRGBProfile());
    // Unlike make, failure here throws rather than returning null with a reason.
    if (!lab || !srgb)
        throw std::bad_alloc();
    cmsHTRANSFORM transform = cmsCreateTransform(lab.get(), TYPE_Lab_16, srgb.get(), TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
                                                 cmsFLAGS_BLACKPOINTCOMPENSATION);
    if (!transform)
        throw std::bad_alloc();
    return std::unique_ptr<ColourTransform>(new ColourTransform(transform, 3));
}

void ColourTransform::apply(const std::uint16_t *in, std::uint8_t *out, std::uint32_t count) const
{
    // `in` holds count × inputChannels samples; `out` gets count bytes for gray or count × 3 for
    // RGB.
    cmsDoTransform(m_transform, in, out, count);
}

} // namespace kestrune::nconvert
