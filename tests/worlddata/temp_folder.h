// A fresh folder per test, removed with everything in it afterwards, and
// small helpers for the files the tests put there.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>

#include "tests/support/temp_folder.h"

namespace worlddata_test {

class TempFolderTest : public ::testing::Test {
protected:
    std::string path(std::string_view name) const { return (folder_ / name).string(); }

    std::string write(std::string_view name, std::string_view bytes) const {
        const std::string p = path(name);
        std::ofstream out(p, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return p;
    }
    static std::string read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    testsupport::TempFolder temp_{"brova-wd"};
    const std::filesystem::path folder_ = temp_.path();
};

// Lines joined the way the files are written: each one ended with CR LF.
inline std::string crlf(std::initializer_list<std::string_view> lines) {
    std::string out;
    for (std::string_view line : lines) {
        out.append(line);
        out.append("\r\n");
    }
    return out;
}

}  // namespace worlddata_test
