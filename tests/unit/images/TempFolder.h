#pragma once

// A fresh folder under the test temporary directory, removed with everything in it at the end of
// the test; and small helpers to write fixture files into it.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

class CTempFolder {
public:
    CTempFolder() {
        std::string pattern = testing::TempDir() + "velnor_images_XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "cannot create a folder from " << pattern;
        }
        path_ = pattern;
    }
    ~CTempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

    void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good()) << name;
    }

    void WriteText(const std::string& name, const std::string& text) const {
        std::ofstream out(path_ / name, std::ios::trunc);
        out << text;
        ASSERT_TRUE(out.good()) << name;
    }

    std::vector<std::uint8_t> Read(const std::string& name) const {
        std::ifstream in(path_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::filesystem::path path_;
};

// Records of 129 bytes with the given record ids; the data bytes are a running count.
inline std::vector<std::uint8_t> Records(std::initializer_list<std::uint8_t> ids) {
    std::vector<std::uint8_t> bytes;
    for (const std::uint8_t id : ids) {
        bytes.push_back(id);
        for (int i = 0; i < 128; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(bytes.size()));
        }
    }
    return bytes;
}
