// SPDX-License-Identifier: GPL-3.0-or-later
#include "IcoFile.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tvl {
namespace {

// Turns one palette picture of an ICO file into RGBA bytes, reading the file's bytes directly.
// ico_file_rgba loads the file and passes its path on as the name for errors; ico_rgba finds the
// directory entry of the wanted size, works out where palette, colour rows and mask lie, and
// builds the pixels. Every read goes through little_endian, which checks the range first, so a cut
// file or a wild offset raises an error. Its first test keeps the subtraction in the second from
// wrapping round.
uint32_t little_endian(std::string_view data, size_t at, int bytes) {
    if (at > data.size() || static_cast<size_t>(bytes) > data.size() - at) {
        throw std::runtime_error("the icon file ends early");
    }
    uint32_t value = 0;
    for (int k = bytes - 1; k >= 0; --k) {
        // The highest byte goes in first: 34 12 gives 0x12, then 0x1234. The cast keeps a byte
        // above 0x7F from being sign-extended over the others.
        value = value << 8 | static_cast<unsigned char>(data[at + static_cast<size_t>(k)]);
    }
    return value;
}

}  // namespace

std::string ico_rgba(std::string_view data, int size, const std::string& name) {
    if (data.size() < 6 || little_endian(data, 2, 2) != 1) {
        throw std::runtime_error(name + ": no icon file");
    }
    const uint32_t count = little_endian(data, 4, 2);
    for (uint32_t entry = 0; entry < count; ++entry) {
        // The entries, 16 bytes each, follow the 6-byte file header: entry 2 starts at 38.
        const size_t at = 6 + 16 * entry;
        // The first entry of this width decides. If its depth is refused below, no later entry is
        // tried.
        if (little_endian(data, at, 1) != static_cast<uint32_t>(size)) {
            continue;
        }
        // A BITMAPINFOHEADER, its palette, the colour rows and the mask rows, both bottom up.
        const size_t header = little_endian(data, at + 12, 4);
        const uint32_t bits = little_endian(data, header + 14, 2);
        if (bits != 4 && bits != 8) {
            throw std::runtime_error(name + ": a picture of " + std::to_string(bits) + " bits");
        }
        uint32_t colours = little_endian(data, header + 32, 4);
        // A count of 0 stands for the full palette, 16 or 256 colours.
        colours = colours != 0 ? colours : 1u << bits;
        const size_t palette = header + little_endian(data, header, 4);
        const size_t pixels = palette + 4 * static_cast<size_t>(colours);
        // Rows are padded to whole 4-byte units: 20 pixels of 4 bits are 10 bytes and take 12. The
        // mask, at 1 bit a pixel, is padded likewise.
        const size_t colour_row = (static_cast<size_t>(size) * bits + 31) / 32 * 4;
        const size_t mask = pixels + colour_row * static_cast<size_t>(size);
        const size_t mask_row = (static_cast<size_t>(size) + 31) / 32 * 4;
        std::string rgba;
        rgba.reserve(static_cast<size_t>(size) * static_cast<size_t>(size) * 4);
        for (int y = 0; y < size; ++y) {
            const size_t row = static_cast<size_t>(size - 1 - y);
            for (int x = 0; x < size; ++x) {
                const auto ux = static_cast<size_t>(x);
                const uint32_t mask_byte = little_endian(data, mask + row * mask_row + ux / 8, 1);
                // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1. A set bit
                // means transparent, and the colour index below it is not looked at.
                if ((mask_byte >> (7 - ux % 8) & 1) != 0) {
                    rgba.append(4, '\0');
                    continue;
                }
                uint32_t index = little_endian(data, pixels + row * colour_row + ux * bits / 8, 1);
                if (bits == 4) {
                    // Two pixels share a byte, the left one in the high half: x = 4 and x = 5 both
                    // read byte 2.
                    index = ux % 2 == 0 ? index >> 4 : index & 0x0F;
                }
                // Without this, a short palette would let pixel data be read as a colour.
                if (index >= colours) {
                    throw std::runtime_error(name + ": a colour outside the palette");
                }
                const size_t colour = palette + 4 * index;  // blue, green, red, unused
                rgba += static_cast<char>(little_endian(data, colour + 2, 1));
                rgba += static_cast<char>(little_endian(data, colour + 1, 1));
                rgba += static_cast<char>(little_endian(data, colour, 1));
                rgba += '\xFF';
            }
        }
        return rgba;
    }
    throw std::runtime_error(name + ": no picture of " + std::to_string(size) + " pixels");
}

std::string ico_file_rgba(const std::string& path, int size) {
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        throw std::runtime_error(path + ": cannot be read");
    }
    const std::string data{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return ico_rgba(data, size, path);
}

}  // namespace tvl
