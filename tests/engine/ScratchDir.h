/*
 * Switches the process into a fresh temporary folder for a test and undoes that on destruction.
 * The constructor notes the old current folder before it switches, and the destructor goes back
 * there before it deletes anything. Write and Read join a name to the folder; on Windows a name
 * with a drive replaces the folder in that join, so Write notes in made_ what it creates
 * elsewhere. The current folder belongs to the whole process, so nested objects must end in
 * reverse order.
 */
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
#include <vector>

// A temporary folder that is also the current folder while it lives, so that
// file names written Windows-style (C:\Gen\x.ged) are plain names inside it.
class ScratchDir final {
public:
    ScratchDir() : old_(std::filesystem::current_path()) {
        path_ = MakeFolder();
        std::filesystem::current_path(path_);
    }
    // Leaves the folder first, since Windows will not delete a process's current folder. The
    // error_code overloads keep failures from throwing out of a destructor.
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
        std::filesystem::remove_all(path_, ec);
        for (const std::filesystem::path& made : made_) {
            std::filesystem::remove_all(made, ec);
        }
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }

    void Write(const std::string& name, const std::string& bytes) const {
#ifdef _WIN32
        MakeFolders((path_ / name).parent_path());
#endif
        std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    std::string Read(const std::string& name) const {
        std::ifstream in(path_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    // On Windows a name with a drive (C:\Gen\x.ged) is a path of its own:
    // its missing folders are made, and go again with the scratch folder.
    void MakeFolders(const std::filesystem::path& folder) const {
        std::filesystem::path outermost;
        for (std::filesystem::path up = folder; !up.empty() && !std::filesystem::exists(up);
             up = up.parent_path()) {
            outermost = up;
        }
        if (!outermost.empty()) {
            std::filesystem::create_directories(folder);
            made_.push_back(outermost);
        }
    }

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
        // mkdtemp fills in the X's in place, so pattern then holds the real name.
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        return pattern;
#endif
    }

    std::filesystem::path old_;
    std::filesystem::path path_;
    // Mutable because Write is const but still has to note the folders it made.
    mutable std::vector<std::filesystem::path> made_;
};
