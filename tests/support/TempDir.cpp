// SPDX-License-Identifier: GPL-3.0-or-later
#include "TempDir.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace tvl::test {

// Makes a uniquely named folder for one test and deletes it with the object, and moves whole files
// as raw bytes. The constructor tries random names until one is new, and throws if none can be
// made.
TTempDir::TTempDir() {
    // A name nobody has taken: create_directory says whether this call made the folder.
    static std::mt19937_64 random{std::random_device{}()};
    const std::filesystem::path temp = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path folder =
            temp / ("tvl-test-" + std::to_string(random() % 1000000000000));
        std::error_code error;
        if (std::filesystem::create_directory(folder, error)) {
            path_ = folder.string();
            return;
        }
        // A name already taken returns false with no error, so the loop draws again; a real error
        // would meet the next name too.
        if (error) {
            break;
        }
    }
    throw std::runtime_error("cannot create a temp folder");
}

TTempDir::~TTempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::string read_bytes(const std::string& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace tvl::test
