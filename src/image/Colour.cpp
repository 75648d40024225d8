/*
 * Converts CMYK pixels to 8-bit RGB or BGR, and RGB pixels with an embedded profile to sRGB,
 * through lcms2 transforms. A CmykConverter settles its method when it is made: a transform from
 * the picture's own profile, else a shared one from the shipped profile; convert() falls back to
 * plain arithmetic when it has neither. The shared transforms sit in a cache behind a mutex and
 * last until the program ends, while a picture's own transform goes with its converter.
 */
#include "image/Colour.h"

#include "image/DecodedImage.h"
#include "platform/Paths.h"

#include <lcms2.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace image::colour {
namespace {

// The reversed layout leaves turning the values round to lcms2, so rows are passed to it as they
// are. Only the plain formula in convert() has to do that itself.
cmsUInt32Number inputFormat(Ink ink)
{
    switch (ink) {
    case Ink::Cmyk8: return TYPE_CMYK_8;
    case Ink::Cmyk16: return TYPE_CMYK_16;
    case Ink::InvertedCmyk8: return TYPE_CMYK_8_REV;
    }
    return TYPE_CMYK_8;
}

cmsUInt32Number outputFormat(Rgb out) { return out == Rgb::Bgr8 ? TYPE_BGR_8 : TYPE_RGB_8; }

// Gives null when lcms2 cannot build the transform. The sRGB profile can be closed at once because
// a finished transform no longer needs its profiles; `source` stays the caller's to close.
cmsHTRANSFORM makeTransform(cmsHPROFILE source, cmsUInt32Number in, cmsUInt32Number out)
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = srgb ? cmsCreateTransform(source, in, srgb, out, INTENT_PERCEPTUAL, 0) : nullptr;
    if (srgb)
        cmsCloseProfile(srgb);
    return t;
}

// A profile from a file's bytes, when it is well formed and of `space`.
cmsHPROFILE openProfile(std::span<const uint8_t> bytes, cmsColorSpaceSignature space)
{
    // The cap of 64 MiB also keeps the size within the 32-bit count lcms2 takes.
    if (bytes.empty() || bytes.size() > (size_t(1) << 26))
        return nullptr;
    cmsHPROFILE p = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
    // A profile of another colour space is closed here; one that is returned must be closed by the
    // caller.
    if (p && cmsGetColorSpace(p) != space) {
        cmsCloseProfile(p);
        return nullptr;
    }
    return p;
}

// The shipped profile's transforms are made once per pixel layout and kept:
// building one from the profile's large table costs more than most pictures.
struct ShippedTransforms {
    // Guards the members below, since converters may be made on several threads.
    std::mutex mutex;
    bool loaded = false;
    std::vector<uint8_t> profile;
    std::map<std::pair<cmsUInt32Number, cmsUInt32Number>, cmsHTRANSFORM> transforms;
    ~ShippedTransforms()
    {
        // An entry is null where its transform could not be made.
        for (auto& [key, t] : transforms)
            if (t)
                cmsDeleteTransform(t);
    }
};

// The handle is used after the lock is released. That works because entries are not removed or
// replaced before the cache itself is destroyed, so callers must not delete it.
cmsHTRANSFORM shippedTransform(cmsUInt32Number in, cmsUInt32Number out)
{
    static ShippedTransforms shipped;
    std::lock_guard lock(shipped.mutex);
    if (!shipped.loaded) {
        // Set before the read, so a missing file is tried and warned about only once.
        shipped.loaded = true;
        const std::string path = platform::programFolder() + "/" + ShippedCmykProfile;
        if (!readWholeFile(path, shipped.profile, size_t(1) << 26))
            std::fprintf(stderr, "warning: the CMYK profile \"%s\" is missing; CMYK colours are approximate\n",
                         path.c_str());
    }
    // The null goes in first and stays if the profile cannot be opened or the transform fails, so
    // later calls for the same layout return it without trying again.
    auto [it, added] = shipped.transforms.try_emplace({in, out}, nullptr);
    if (added) {
        if (cmsHPROFILE p = openProfile(shipped.profile, cmsSigCmykData)) {
            it->second = makeTransform(p, in, out);
            cmsCloseProfile(p);
        }
    }
    return it->second;
}

}  // namespace

CmykConverter::CmykConverter(std::span<const uint8_t> embedded, Ink ink, Rgb out, const std::string& name)
    : ink_(ink), out_(out)
{
    if (!embedded.empty()) {
        if (cmsHPROFILE p = openProfile(embedded, cmsSigCmykData)) {
            transform_ = makeTransform(p, inputFormat(ink), outputFormat(out));
            cmsCloseProfile(p);
        }
        if (!transform_)
            std::fprintf(stderr, "\"%s\": its colour profile is not a usable CMYK profile; using the standard one\n",
                         name.c_str());
    }
    // Asked for only when needed: a picture whose own profile works never causes the shipped file
    // to be read. The destructor leaves shared_ alone because the cache owns it.
    if (!transform_)
        shared_ = shippedTransform(inputFormat(ink), outputFormat(out));
}

CmykConverter::~CmykConverter()
{
    if (transform_)
        cmsDeleteTransform(transform_);
}

void CmykConverter::convert(const void* cmyk, uint8_t* rgb, size_t count) const
{
    if (void* t = transform_ ? transform_ : shared_) {
        // The count is in pixels, not bytes.
        cmsDoTransform(t, cmyk, rgb, cmsUInt32Number(count));
        return;
    }
    // No profile at all: each ink takes away its share of the light.
    const int r = out_ == Rgb::Bgr8 ? 2 : 0, b = 2 - r;
    for (size_t i = 0; i < count; ++i, rgb += 3) {
        unsigned ink[4];
        for (int k = 0; k < 4; ++k) {
            // The high byte is enough for 8-bit output: 65535 becomes 255.
            if (ink_ == Ink::Cmyk16)
                ink[k] = static_cast<const uint16_t*>(cmyk)[i * 4 + size_t(k)] >> 8;
            else {
                const unsigned v = static_cast<const uint8_t*>(cmyk)[i * 4 + size_t(k)];
                ink[k] = ink_ == Ink::InvertedCmyk8 ? 255 - v : v;
            }
        }
        // Black dims all three components alike. With cyan at 55 and black at 127, light is 128
        // and red is 200 * 128 / 255 = 100. For BGR output r is 2 and b is 0, with green in the
        // middle either way.
        const unsigned light = 255 - ink[3];
        rgb[r] = uint8_t((255 - ink[0]) * light / 255);
        rgb[1] = uint8_t((255 - ink[1]) * light / 255);
        rgb[b] = uint8_t((255 - ink[2]) * light / 255);
    }
}

void rgbToSrgb(std::span<const uint8_t> embedded, uint8_t* pixels, size_t count, int channels, const std::string& name)
{
    if (embedded.empty() || count == 0)
        return;
    cmsHPROFILE p = openProfile(embedded, cmsSigRgbData);
    if (!p) {
        std::fprintf(stderr, "\"%s\": its colour profile is not a usable RGB profile; colours are taken as sRGB\n",
                     name.c_str());
        return;
    }
    // Any channel count other than 4 is read as three bytes a pixel. Source and target share one
    // format, which is what allows converting in place.
    const cmsUInt32Number format = channels == 4 ? TYPE_RGBA_8 : TYPE_RGB_8;
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // Alpha is no colour and must not go through the profile; the flag has lcms2 carry it over
    // unchanged.
    cmsHTRANSFORM t = srgb ? cmsCreateTransform(p, format, srgb, format, INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA) : nullptr;
    if (t) {
        cmsDoTransform(t, pixels, pixels, cmsUInt32Number(count));
        cmsDeleteTransform(t);
    } else {
        // Nothing has been written to the pixels at this point, so they keep their original
        // values.
        std::fprintf(stderr, "\"%s\": its colour profile cannot be converted; colours are taken as sRGB\n",
                     name.c_str());
    }
    if (srgb)
        cmsCloseProfile(srgb);
    cmsCloseProfile(p);
}

}  // namespace image::colour
