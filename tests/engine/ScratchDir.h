#pragma once

#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>

// A temporary folder that is also the current folder while it lives, so that
// file names written Windows-style (C:\Gen\x.ged) are plain names inside it.
class ScratchDir final {
public:
    ScratchDir() : old_(std::filesystem::current_path()) {
        path_ = MakeFolder();
        std::filesystem::current_path(path_);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }

    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    std::string Read(const std::string& name) const {
        std::ifstream in(path_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    static std::filesystem::path MakeFolder() {
#ifdef _WIN32
        std::random_device noise;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::filesystem::path folder =
                std::filesystem::temp_directory_path() / ("kwgen-" + std::to_string(noise()));
            if (std::filesystem::create_directory(folder)) {
                return folder;
            }
        }
        throw std::runtime_error("no scratch folder");
#else
        std::string pattern = (std::filesystem::temp_directory_path() / "kwgen-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        return pattern;
#endif
    }

    std::filesystem::path old_;
    std::filesystem::path path_;
};
