#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>

#include <cstdint>

// Multi-page classic TIFF files written byte by byte, so that a test can cut a file at any kind
// of place or link its directories in any way; libtiff's writer makes neither.
namespace pagedtiff {

// Where the parts of a file lie, for cutting it there.
struct Part
{
    qsizetype strip = 0;     // the page's pixels
    qsizetype directory = 0; // the page's directory
    qsizetype link = 0;      // the directory's offset of the next one
};

struct File
{
    QByteArray bytes;
    QList<Part> pages; // 0-based
};

enum class Order {
    DataFirst,      // each page's pixels, then its directory, as libtiff writes
    DirectoriesFirst // every directory, then every page's pixels, as some scanners write
};

// A page's tag beside the ones that describe its pixels: a SHORT value.
struct ShortTag
{
    std::uint16_t tag = 0;
    std::uint16_t value = 0;
};

inline void put16(QByteArray &out, qsizetype at, std::uint16_t value)
{
    out[at] = char(value & 0xff);
    out[at + 1] = char(value >> 8);
}

inline void put32(QByteArray &out, qsizetype at, std::uint32_t value)
{
    put16(out, at, std::uint16_t(value & 0xffff));
    put16(out, at + 2, std::uint16_t(value >> 16));
}

// `pages` 8-bit gray pages of width x height pixels, each a gradient of its own, every page with
// the extra tags; little-endian, one strip a page, every value inside its directory entry.
inline File write(int pages, Order order, int width = 32, int height = 24, const QList<ShortTag> &extra = {})
{
    const std::uint32_t pixels = std::uint32_t(width * height);
    QMap<std::uint16_t, QPair<std::uint16_t, std::uint32_t>> entries{
        {256, {4, std::uint32_t(width)}}, {257, {4, std::uint32_t(height)}}, {258, {3, 8}}, {259, {3, 1}},
        {262, {3, 1}}, {273, {4, 0}}, {277, {3, 1}}, {278, {4, std::uint32_t(height)}}, {279, {4, pixels}}};
    for (const ShortTag &tag : extra)
        entries.insert(tag.tag, {3, tag.value});
    const qsizetype directorySize = 2 + 12 * entries.size() + 4;

    File file;
    file.bytes = QByteArray("II*\0\0\0\0\0", 8);
    file.pages.resize(pages);
    qsizetype at = 8;
    for (int page = 0; page < pages; ++page) {
        Part &part = file.pages[page];
        if (order == Order::DataFirst) {
            part.strip = at;
            part.directory = at + pixels;
            at = part.directory + directorySize;
        } else {
            part.directory = 8 + page * directorySize;
            part.strip = 8 + pages * directorySize + page * qsizetype(pixels);
            at = part.strip + pixels;
        }
        part.link = part.directory + directorySize - 4;
    }
    file.bytes.resize(at, '\0');
    put32(file.bytes, 4, std::uint32_t(file.pages.first().directory));
    for (int page = 0; page < pages; ++page) {
        const Part &part = file.pages.at(page);
        for (std::uint32_t i = 0; i < pixels; ++i)
            file.bytes[part.strip + i] = char((i % std::uint32_t(width)) * 4 + page * 40);
        qsizetype entry = part.directory;
        put16(file.bytes, entry, std::uint16_t(entries.size()));
        entry += 2;
        for (auto it = entries.cbegin(); it != entries.cend(); ++it, entry += 12) {
            put16(file.bytes, entry, it.key());
            put16(file.bytes, entry + 2, it.value().first);
            put32(file.bytes, entry + 4, 1);
            const std::uint32_t value = it.key() == 273 ? std::uint32_t(part.strip) : it.value().second;
            if (it.value().first == 3)
                put16(file.bytes, entry + 8, std::uint16_t(value));
            else
                put32(file.bytes, entry + 8, value);
        }
        const bool last = page + 1 == pages;
        put32(file.bytes, part.link, last ? 0 : std::uint32_t(file.pages.at(page + 1).directory));
    }
    return file;
}

} // namespace pagedtiff
