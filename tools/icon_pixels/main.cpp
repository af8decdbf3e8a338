// SPDX-License-Identifier: GPL-3.0-or-later
// icon_pixels ICO SIZE OUT: writes OUT, a C++ source defining tvl::kNoticeIconRgba, the
// SIZE x SIZE picture of the icon file ICO as NoticeIcon.h describes it. Run at build time on the
// build machine, so that the service, which has no Qt to read a picture, carries the pixels.
#include <cstddef>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

#include "IcoFile.h"

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::cerr << "usage: icon_pixels ICO SIZE OUT\n";
        return 2;
    }
    const std::string out_file = argv[3];
    try {
        const int size = std::stoi(argv[2]);
        const std::string rgba = tvl::ico_file_rgba(argv[1], size);
        std::ofstream out(out_file, std::ios::binary | std::ios::trunc);
        out << "// Made by icon_pixels from " << std::filesystem::path(argv[1]).filename().string()
            << "; not to be edited.\n"
            << "#include \"platform/NoticeIcon.h\"\n\n"
            << "namespace tvl {\n\n"
            << "static_assert(kNoticeIconSize == " << size << ");\n\n"
            << "const unsigned char kNoticeIconRgba[kNoticeIconSize * kNoticeIconRowstride] = {";
        // Sixteen bytes a line.
        for (size_t k = 0; k < rgba.size(); ++k) {
            char byte[8];
            std::snprintf(byte, sizeof byte, "0x%02x,", static_cast<unsigned char>(rgba[k]));
            out << (k % 16 == 0 ? "\n    " : "") << byte;
        }
        out << "\n};\n\n}  // namespace tvl\n";
        out.close();
        if (!out) {
            throw std::runtime_error(out_file + ": cannot be written");
        }
    } catch (const std::exception& error) {
        std::remove(out_file.c_str());
        std::cerr << "icon_pixels: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
