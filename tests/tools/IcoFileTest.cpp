// SPDX-License-Identifier: GPL-3.0-or-later
#include "IcoFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "IconFile.h"

namespace tvl {
namespace {

// count little-endian bytes of value; past its four, zeros.
void put(std::string& bytes, uint32_t value, int count) {
    for (int k = 0; k < count; ++k) {
        bytes += static_cast<char>(k < 4 ? value >> (8 * k) & 0xFF : 0);
    }
}

struct TPicture {
    int size = 3;
    int bits = 4;
    uint32_t palette_entries = 3;               // 0: all 1 << bits
    std::vector<std::vector<int>> indexes;      // rows top down
    std::vector<std::vector<int>> transparent;  // rows top down, 1: masked
};

// The three colours every picture here is drawn in, as red, green, blue.
const uint32_t kColours[3][3] = {{0x10, 0x20, 0x30}, {0xA0, 0xB0, 0xC0}, {0xFF, 0x00, 0x7F}};

// An ICO file as the Windows icon editors write one: a 16 x 16 picture of nothing first, then the
// picture asked about. Rows are stored bottom up, padded to four bytes, the palette as blue,
// green, red, 0.
std::string ico_of(const TPicture& p) {
    std::string image;
    const uint32_t entries = p.palette_entries != 0 ? p.palette_entries : 1u << p.bits;
    put(image, 40, 4);
    put(image, static_cast<uint32_t>(p.size), 4);
    put(image, static_cast<uint32_t>(2 * p.size), 4);
    put(image, 1, 2);
    put(image, static_cast<uint32_t>(p.bits), 2);
    put(image, 0, 4 * 4);
    put(image, p.palette_entries, 4);
    put(image, 0, 4);
    for (uint32_t k = 0; k < entries; ++k) {
        const uint32_t* rgb = kColours[k % 3];
        put(image, rgb[2] | rgb[1] << 8 | rgb[0] << 16, 4);
    }
    const auto padded = [](std::string& row) { row.append((4 - row.size() % 4) % 4, '\0'); };
    for (int y = p.size - 1; y >= 0; --y) {
        std::string row;
        for (int x = 0; x < p.size; ++x) {
            const int index = p.indexes[y][x];
            if (p.bits == 8) {
                row += static_cast<char>(index);
            } else if (x % 2 == 0) {
                row += static_cast<char>(index << 4);
            } else {
                row.back() = static_cast<char>(row.back() | index);
            }
        }
        padded(row);
        image += row;
    }
    for (int y = p.size - 1; y >= 0; --y) {
        std::string row((p.size + 7) / 8, '\0');
        for (int x = 0; x < p.size; ++x) {
            if (p.transparent[y][x] != 0) {
                row[x / 8] = static_cast<char>(row[x / 8] | 0x80 >> x % 8);
            }
        }
        padded(row);
        image += row;
    }
    std::string file;
    put(file, 0, 2);
    put(file, 1, 2);
    put(file, 2, 2);
    const auto entry = [&file](int size, int bits, size_t length, size_t offset) {
        put(file, static_cast<uint32_t>(size), 1);
        put(file, static_cast<uint32_t>(size), 1);
        put(file, 0, 2);
        put(file, 1, 2);
        put(file, static_cast<uint32_t>(bits), 2);
        put(file, static_cast<uint32_t>(length), 4);
        put(file, static_cast<uint32_t>(offset), 4);
    };
    // The first entry points at nothing readable: it must be passed over, not read.
    entry(16, p.bits, 0, 0xFFFFFF);
    entry(p.size, p.bits, image.size(), 6 + 2 * 16);
    return file + image;
}

const std::vector<std::vector<int>> kIndexes = {{0, 1, 2}, {2, 0, 1}, {1, 2, 0}};
const std::vector<std::vector<int>> kMask = {{0, 0, 1}, {0, 1, 0}, {0, 0, 0}};

// Top down, red, green, blue, opaque; the masked pixels all 0.
const std::string kRgba = std::string("\x10\x20\x30\xFF\xA0\xB0\xC0\xFF\0\0\0\0", 12) +
                          std::string("\xFF\x00\x7F\xFF\0\0\0\0\xA0\xB0\xC0\xFF", 12) +
                          std::string("\xA0\xB0\xC0\xFF\xFF\x00\x7F\xFF\x10\x20\x30\xFF", 12);

// Four and eight bits a pixel, an odd width (half a byte left over, rows padded), rows stored
// bottom up, the palette's blue-green-red order and the mask's bits from the left.
TEST(IcoFile, APaletteIconReadsAsRgbaRowsTopDown) {
    struct TCase {
        int bits;
        uint32_t palette_entries;
    };
    for (const TCase c : {TCase{4, 3}, TCase{8, 3}, TCase{8, 0}, TCase{4, 0}}) {
        const TPicture picture{3, c.bits, c.palette_entries, kIndexes, kMask};
        EXPECT_EQ(ico_rgba(ico_of(picture), 3, "x.ico"), kRgba)
            << c.bits << " bits, " << c.palette_entries << " colours";
    }
}

TEST(IcoFile, WhatItCannotReadIsRefusedByName) {
    const std::string good = ico_of({3, 4, 3, kIndexes, kMask});
    std::string cursor = good;
    cursor[2] = 2;
    std::string true_colour = good;
    true_colour[6 + 2 * 16 + 14] = 32;
    TPicture outside{3, 4, 3, kIndexes, kMask};
    outside.indexes[1][0] = 3;
    struct TCase {
        std::string bytes;
        int size;
        std::string said;
    };
    const TCase cases[] = {
        {"", 3, "x.ico: no icon file"},
        {cursor, 3, "x.ico: no icon file"},
        {good, 32, "x.ico: no picture of 32 pixels"},
        {true_colour, 3, "x.ico: a picture of 32 bits"},
        {ico_of(outside), 3, "x.ico: a colour outside the palette"},
        {good.substr(0, good.size() - 4), 3, "the icon file ends early"},
    };
    for (const TCase& c : cases) {
        try {
            ico_rgba(c.bytes, c.size, "x.ico");
            ADD_FAILURE() << c.said << ": read";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), c.said);
        }
    }
}

// The program's own icon, as the notices carry it: 32 x 32, its corners transparent, its middle
// opaque.
TEST(IcoFile, TheActiveIconHasItsThirtyTwoPixelPicture) {
    const std::string rgba = ico_file_rgba(test::icons_dir() + "/Z_AKTIV.ico", 32);
    ASSERT_EQ(rgba.size(), 32u * 32u * 4u);
    EXPECT_EQ(rgba.substr(0, 4), std::string(4, '\0'));
    EXPECT_EQ(rgba[(16 * 32 + 16) * 4 + 3], '\xFF');
    EXPECT_THROW(ico_file_rgba(test::icons_dir() + "/weg.ico", 32), std::runtime_error);
}

}  // namespace
}  // namespace tvl
