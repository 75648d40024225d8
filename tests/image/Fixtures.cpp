/*
 * Encodes small PNG, JPEG, BMP, PSD, PCX and TGA pictures into byte vectors, and reads GL textures
 * back for comparison. PNG and JPEG are produced by their libraries; the other formats are
 * assembled field by field with Writer, whose calls chain because each returns the same object.
 * Spec values go into the headers without consistency checks, so the caller must keep sizes, rows
 * and data in step. psdPlanes run-length codes its rows itself, while PCX data has to be passed
 * through pcxRuns before pcxFile.
 */
#include "Fixtures.h"

#include <png.h>

#include <cstdio>
#include <jpeglib.h>

#include <stdexcept>

namespace fixtures {

Writer& Writer::u8(unsigned v)
{
    bytes.push_back(static_cast<uint8_t>(v));
    return *this;
}
Writer& Writer::le16(unsigned v) { return u8(v & 0xFF).u8(v >> 8 & 0xFF); }
Writer& Writer::le32(uint32_t v) { return le16(v & 0xFFFF).le16(v >> 16); }
Writer& Writer::be16(unsigned v) { return u8(v >> 8 & 0xFF).u8(v & 0xFF); }
Writer& Writer::be32(uint32_t v) { return be16(v >> 16).be16(v & 0xFFFF); }
Writer& Writer::append(const Bytes& more)
{
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
}
Writer& Writer::fill(size_t count, uint8_t value)
{
    bytes.insert(bytes.end(), count, value);
    return *this;
}

namespace {

void pngWrite(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// The vector has nothing to flush, but without this function libpng would fall back on its stdio
// flush and take the I/O pointer for a FILE.
void pngFlush(png_structp) {}

}  // namespace

Bytes makePng(int width, int height, int colourType, int bitDepth, const std::vector<Bytes>& rows,
              const Bytes& palette, const Bytes& transparency)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, so the structs are freed before the failure
    // becomes an exception.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("png write failed");
    }
    png_set_write_fn(png, &out, pngWrite, pngFlush);
    png_set_IHDR(png, info, width, height, bitDepth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> entries;
    // Testing i + 2 drops an incomplete last triple (7 bytes give 2 entries) and needs no
    // subtraction that would wrap on an empty palette.
    for (size_t i = 0; i + 2 < palette.size(); i += 3)
        entries.push_back(png_color{palette[i], palette[i + 1], palette[i + 2]});
    if (!entries.empty())
        png_set_PLTE(png, info, entries.data(), static_cast<int>(entries.size()));
    if (!transparency.empty()) {
        png_color_16 none{};
        png_set_tRNS(png, info, transparency.data(), static_cast<int>(transparency.size()), &none);
    }
    png_write_info(png, info);
    for (const Bytes& row : rows)
        png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes makeJpeg(int width, int height, int colourSpace, const Bytes& pixels, bool progressive, bool adobeMarker)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.in_color_space = static_cast<J_COLOR_SPACE>(colourSpace);
    cinfo.input_components = colourSpace == JCS_GRAYSCALE ? 1 : colourSpace == JCS_CMYK ? 4 : 3;
    // The defaults are derived from the input colour space and component count, so those are set
    // first; quality, marker, sampling and progression override them and come after.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    if (!adobeMarker)
        cinfo.write_Adobe_marker = FALSE;
    // Full-resolution chroma keeps sharp colour blocks sharp.
    for (int i = 0; i < cinfo.num_components; ++i)
        cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    const size_t stride = size_t(width) * cinfo.input_components;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(pixels.data() + cinfo.next_scanline * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    // libjpeg allocated this buffer and leaves it to the caller; destroying the compressor does
    // not free it.
    std::free(buffer);
    return out;
}

Bytes readTexture(GLuint texture, int width, int height)
{
    // The size must be that of level 0, since glGetTexImage writes the whole level whatever the
    // vector holds. The texture stays bound and the pack alignment stays 1 afterwards.
    Bytes texels(size_t(width) * height * 4);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    return texels;
}

Bytes texel(const Bytes& texels, int width, int x, int y)
{
    auto at = texels.begin() + (size_t(y) * width + x) * 4;
    return Bytes(at, at + 4);
}

// A run of n equal bytes, 2 to 128, becomes 257 - n and the byte; n differing bytes become n - 1
// and the bytes. {7, 7, 7, 1, 2} gives 254, 7, 1, 1, 2. A literal stops before the next equal pair
// so that the pair can start a run.
Bytes packBits(const Bytes& row)
{
    Writer w;
    size_t i = 0;
    while (i < row.size()) {
        size_t run = 1;
        while (i + run < row.size() && run < 128 && row[i + run] == row[i])
            ++run;
        if (run >= 2) {
            w.u8(257 - run).u8(row[i]);
            i += run;
            continue;
        }
        size_t literal = 1;
        while (i + literal < row.size() && literal < 128 &&
               !(i + literal + 1 < row.size() && row[i + literal] == row[i + literal + 1]))
            ++literal;
        w.u8(literal - 1).append(Bytes(row.begin() + i, row.begin() + i + literal));
        i += literal;
    }
    return w.bytes;
}

Bytes pcxRuns(const Bytes& stream)
{
    Writer w;
    size_t i = 0;
    while (i < stream.size()) {
        size_t run = 1;
        while (i + run < stream.size() && run < 63 && stream[i + run] == stream[i])
            ++run;
        // A byte of 0xC0 or more would read as a count, so it gets one even when single: 0xC8
        // becomes 0xC1 0xC8. The cap of 63 keeps the count byte within 0xFF.
        if (run > 1 || stream[i] >= 0xC0)
            w.u8(0xC0 + run).u8(stream[i]);
        else
            w.u8(stream[i]);
        i += run;
    }
    return w.bytes;
}

Bytes makeBmp(const BmpSpec& s, const std::vector<Bytes>& rows)
{
    Writer info;
    if (s.infoSize == 12) {
        info.le32(12).le16(s.width).le16(s.height).le16(1).le16(s.bitCount);
    } else {
        info.le32(s.infoSize).le32(s.width).le32(uint32_t(s.height)).le16(1).le16(s.bitCount).le32(s.compression);
        info.le32(0).le32(2835).le32(2835).le32(s.coloursUsed).le32(0);
        for (uint32_t m : s.headerMasks)
            info.le32(m);
        // The fields above take 40 bytes and each mask 4 more; infoSize must cover them or this
        // unsigned subtraction wraps.
        info.fill(s.infoSize - info.bytes.size(), 0);
    }
    Writer pixels;
    for (const Bytes& r : rows) {
        pixels.append(r);
        // The outer remainder turns 4 into 0: a 9-byte row gets 3 bytes, an 8-byte row none.
        pixels.fill((4 - r.size() % 4) % 4, 0);
    }
    const uint32_t offset = 14 + info.bytes.size() + s.afterHeader.size();
    Writer file;
    file.u8('B').u8('M').le32(offset + pixels.bytes.size()).le32(0).le32(offset);
    return file.append(info.bytes).append(s.afterHeader).append(pixels.bytes).bytes;
}

Bytes psdFile(const PsdSpec& s, const Bytes& imageData)
{
    Writer w;
    w.u8('8').u8('B').u8('P').u8('S').be16(s.version).fill(6, 0);
    w.be16(s.channels).be32(s.rows).be32(s.columns).be16(s.depth).be16(s.mode);
    // Three sections of different lengths filled with non-zero bytes put the compression field at
    // offset 53, which a reader finds only by following each length.
    w.be32(3).fill(3, 0xEE);    // colour mode data
    w.be32(5).fill(5, 0xDD);    // image resources
    w.be32(7).fill(7, 0xCC);    // layer and mask information
    w.be16(s.compression);
    return w.append(imageData).bytes;
}

Bytes psdPlanes(const PsdSpec& s, const std::vector<Bytes>& planes)
{
    if (s.compression == 0) {
        Writer w;
        for (const Bytes& p : planes)
            w.append(p);
        return psdFile(s, w.bytes);
    }
    const size_t rowBytes = planes[0].size() / s.rows;
    Writer table, coded;
    for (const Bytes& p : planes)
        for (size_t r = 0; r < s.rows; ++r) {
            Bytes c = fixtures::packBits(Bytes(p.begin() + r * rowBytes, p.begin() + (r + 1) * rowBytes));
            // The counts of every plane come before any coded row: 3 planes of 2 rows make a
            // 12-byte table.
            table.be16(c.size());
            coded.append(c);
        }
    return psdFile(s, table.append(coded.bytes).bytes);
}

Bytes pcxFile(const PcxSpec& s, const Bytes& data, const Bytes& tail)
{
    Writer w;
    w.u8(s.manufacturer).u8(5).u8(1).u8(s.bitsPerPlane);
    w.le16(s.xmin).le16(s.ymin).le16(s.xmax).le16(s.ymax).le16(72).le16(72);
    for (int i = 0; i < 16; ++i)   // the 16-colour palette: (16i, 255-16i, i)
        w.u8(16 * i).u8(255 - 16 * i).u8(i);
    w.u8(0).u8(s.planes).le16(s.lineBytes).le16(1);
    w.fill(128 - w.bytes.size(), 0);
    return w.append(data).append(tail).bytes;
}

Bytes tgaFile(const TgaSpec& s, const Bytes& map, const Bytes& data)
{
    Writer w;
    w.u8(s.idLength).u8(s.mapType).u8(s.type).le16(0).le16(uint16_t(s.mapLength)).u8(s.mapBits);
    w.le16(0).le16(0).le16(uint16_t(s.width)).le16(uint16_t(s.height)).u8(s.depth).u8(s.descriptor);
    return w.fill(s.idLength, 'i').append(map).append(data).bytes;
}

}  // namespace fixtures
