/*
 * Writes TIFF, WebP and ICC test data with libtiff, libwebp and lcms2 and returns it as byte
 * vectors. makeTiff goes through a temporary file that is read back and removed, with packRow
 * turning 16-bit sample values into the row bytes of the chosen depth. The WebP and JPEG functions
 * can carry a profile, which may come from the two profile builders; both of those hand their
 * lcms2 handle to saveProfile, which serialises and closes it.
 */
#include "FormatFixtures.h"

#include <lcms2.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace fixtures {
namespace {

// Packs one row of sample values at `bits` each (16 bits in native order).
Bytes packRow(const uint16_t* values, size_t count, int bits)
{
    Bytes row;
    if (bits == 16) {
        row.resize(count * 2);
        std::memcpy(row.data(), values, count * 2);
    } else if (bits > 16) {
        // Wider samples only appear in files the reader must refuse: their
        // length matters, not their values.
        row.assign(count * size_t(bits) / 8, 0);
    } else if (bits == 8) {
        for (size_t i = 0; i < count; ++i)
            row.push_back(uint8_t(values[i]));
    } else {
        row.assign((count * size_t(bits) + 7) / 8, 0);
        for (size_t i = 0; i < count; ++i) {
            const size_t bit = i * size_t(bits);
            // Samples fill each byte from its high bits: {1, 2, 3} at 4 bits gives 0x12, 0x30.
            // Values are not masked, so they must fit their depth, and the depth must divide 8.
            row[bit / 8] |= uint8_t(values[i] << (8 - bits - int(bit % 8)));
        }
    }
    return row;
}

Bytes fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes saveProfile(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    // The first call, with no buffer, only asks for the size. The profile is closed below, so the
    // caller must not use it again.
    cmsSaveProfileToMem(profile, nullptr, &size);
    Bytes bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

int plainInks(const cmsUInt16Number in[], cmsUInt16Number out[], void* toLab)
{
    // Each ink darkens its own primary and black scales all three: full cyan gives RGB (0, 1, 1),
    // full black (0, 0, 0). The Lab result is written in the table's 16-bit encoding, and
    // returning TRUE keeps the sampling going.
    const double light = 1.0 - in[3] / 65535.0;
    const double rgb[3] = {(1 - in[0] / 65535.0) * light, (1 - in[1] / 65535.0) * light, (1 - in[2] / 65535.0) * light};
    cmsCIELab lab;
    cmsDoTransform(static_cast<cmsHTRANSFORM>(toLab), rgb, &lab, 1);
    cmsFloat2LabEncoded(out, &lab);
    return TRUE;
}

}  // namespace

Bytes makeTiff(const TiffLayout& l, const std::vector<uint16_t>& values)
{
    char path[] = "/tmp/quillon-tiff-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return {};
    // mkstemp has created the file under a unique name; libtiff opens it by that name, so the
    // descriptor is not needed.
    close(fd);
    TIFF* tif = TIFFOpen(path, "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(l.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(l.height));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, l.samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, l.bits);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, l.photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, l.compression);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, l.planar);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, l.orientation);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, l.sampleFormat);
    if (l.extraSample >= 0) {
        const uint16_t extra = uint16_t(l.extraSample);
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (l.inkSet)
        TIFFSetField(tif, TIFFTAG_INKSET, l.inkSet);
    if (!l.colourMap.empty()) {
        // libtiff takes 2^bits entries from each of the three pointers, so a 4-bit map needs 48
        // values, 16 a channel.
        const size_t n = l.colourMap.size() / 3;
        TIFFSetField(tif, TIFFTAG_COLORMAP, l.colourMap.data(), l.colourMap.data() + n, l.colourMap.data() + 2 * n);
    }
    if (!l.profile.empty())
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(l.profile.size()), l.profile.data());
    if (l.tileSide) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, uint32_t(l.tileSide));
        TIFFSetField(tif, TIFFTAG_TILELENGTH, uint32_t(l.tileSide));
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(l.rowsPerStrip));
    }

    const int planes = l.planar == PLANARCONFIG_SEPARATE ? l.samples : 1;
    const int perPixel = planes == 1 ? l.samples : 1;
    // The samples of plane p, row y, from x0 on, `count` pixels wide, with
    // pixels past the picture's edge as zeros.
    auto planeRow = [&](int p, int y, int x0, int count) {
        // With separate planes the sample is chosen by p, otherwise by s. Plane 1 of pixel (2, 1)
        // in a 3-wide RGB picture is value (1 * 3 + 2) * 3 + 1 = 16.
        std::vector<uint16_t> v;
        for (int x = x0; x < x0 + count; ++x)
            for (int s = 0; s < perPixel; ++s)
                v.push_back(x < l.width && y < l.height
                                ? values[(size_t(y) * l.width + x) * l.samples + size_t(planes == 1 ? s : p)]
                                : 0);
        return packRow(v.data(), v.size(), l.bits);
    };
    for (int p = 0; p < planes; ++p) {
        if (l.tileSide) {
            // Tiles are written whole even past the edge: a 3 x 2 picture with side 16 gives one
            // 16 x 16 tile per plane, mostly zeros.
            for (int y0 = 0; y0 < l.height; y0 += l.tileSide)
                for (int x0 = 0; x0 < l.width; x0 += l.tileSide) {
                    Bytes tile;
                    for (int y = y0; y < y0 + l.tileSide; ++y) {
                        Bytes row = planeRow(p, y, x0, l.tileSide);
                        tile.insert(tile.end(), row.begin(), row.end());
                    }
                    TIFFWriteTile(tif, tile.data(), uint32_t(x0), uint32_t(y0), 0, uint16_t(p));
                }
        } else {
            for (int y = 0; y < l.height; ++y) {
                Bytes row = planeRow(p, y, 0, l.width);
                TIFFWriteScanline(tif, row.data(), uint32_t(y), uint16_t(p));
            }
        }
    }
    // Closing writes the directory, so the file is complete only from here on.
    TIFFClose(tif);
    Bytes bytes = fileBytes(path);
    std::remove(path);
    return bytes;
}

Bytes makeWebp(int width, int height, int channels, const Bytes& pixels, bool lossless, const Bytes& profile)
{
    uint8_t* out = nullptr;
    size_t size = 0;
    const int stride = width * channels;
    if (lossless)
        size = channels == 4 ? WebPEncodeLosslessRGBA(pixels.data(), width, height, stride, &out)
                             : WebPEncodeLosslessRGB(pixels.data(), width, height, stride, &out);
    else
        size = channels == 4 ? WebPEncodeRGBA(pixels.data(), width, height, stride, 90, &out)
                             : WebPEncodeRGB(pixels.data(), width, height, stride, 90, &out);
    Bytes bytes(out, out + size);
    WebPFree(out);
    if (profile.empty())
        return bytes;
    const WebPData image{bytes.data(), bytes.size()}, icc{profile.data(), profile.size()};
    WebPMux* mux = WebPMuxCreate(&image, 1);
    WebPMuxSetChunk(mux, "ICCP", &icc, 1);
    WebPData assembled{};
    WebPMuxAssemble(mux, &assembled);
    Bytes withProfile(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    WebPMuxDelete(mux);
    return withProfile;
}

Bytes withIccMarker(const Bytes& jpeg, const Bytes& profile)
{
    Writer marker;
    // The length counts its own 2 bytes and the 14 of the name, its zero byte, the sequence number
    // and the marker count, but not FF E2. Its 16 bits limit the profile to 65519 bytes.
    marker.u8(0xFF).u8(0xE2).be16(unsigned(2 + 14 + profile.size()));
    for (char c : std::string("ICC_PROFILE"))
        marker.u8(uint8_t(c));
    marker.u8(0).u8(1).u8(1).append(profile);
    // The marker goes right behind the two-byte start-of-image code that must open a JPEG.
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), marker.bytes.begin(), marker.bytes.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

Bytes plainCmykProfile()
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile(), lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(p, 4.3);
    cmsSetDeviceClass(p, cmsSigInputClass);
    cmsSetColorSpace(p, cmsSigCmykData);
    cmsSetPCS(p, cmsSigLabData);
    cmsPipeline* lut = cmsPipelineAlloc(nullptr, 4, 3);
    cmsStage* table = cmsStageAllocCLut16bit(nullptr, 5, 4, 3, nullptr);
    cmsStageSampleCLut16bit(table, plainInks, toLab, 0);
    // lcms2 can write an AToB tag only from certain stage sequences; straight curves around the
    // table make one of them. The pipeline owns its stages, so freeing it frees the table too.
    cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsPipelineInsertStage(lut, cmsAT_END, table);
    cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(p, cmsSigAToB0Tag, lut);
    cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipelineFree(lut);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);
    return saveProfile(p);
}

Bytes wideRgbProfile()
{
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    // The red and blue primaries are those of sRGB; only green lies further out.
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    // One curve serves all three channels, so it is freed once.
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    return saveProfile(p);
}

}  // namespace fixtures
