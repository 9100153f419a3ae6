#pragma once

// Outcomes of loads and saves as text, and looks at a folder, on every system.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/Errors.h"

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Every name in a folder, hidden ones too, sorted.
inline Lines NamesIn(const fs::path& folder) {
    Lines names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string Full(const std::string& name) {
    return (fs::current_path() / name).string();
}

inline std::string OpenError(const std::string& name, const std::string& reason) {
    return "EFOpenError: Cannot open file \"" + Full(name) + "\". " + reason;
}

inline std::string CreateError(const std::string& name, const std::string& reason) {
    return "EFCreateError: Cannot create file \"" + Full(name) + "\". " + reason;
}

inline const std::string kWriteError = "EWriteError: Stream write error";

// What a load says that found a save of name cut short and put its previous version back.
inline std::string PutBackOutcome(const std::string& name) {
    return "EFOpenError: A save of \"" + Full(name) +
           "\" was cut short; its previous version has been put back. Press Next to load it.";
}

// The same where the file held other bytes, which the load kept as kept first.
inline std::string PutBackKeptOutcome(const std::string& name, const std::string& kept) {
    return "EFOpenError: A save of \"" + Full(name) +
           "\" was cut short; its previous version has been put back, and the file as it was "
           "found is kept as \"" +
           kept + "\". Press Next to load it.";
}

// "ok", or the kind and message of the error the action raised.
inline std::string Outcome(const std::function<void()>& action) {
    try {
        action();
    } catch (const kwgen::EFOpenError& e) {
        return std::string("EFOpenError: ") + e.what();
    } catch (const kwgen::EFCreateError& e) {
        return std::string("EFCreateError: ") + e.what();
    } catch (const kwgen::EWriteError& e) {
        return std::string("EWriteError: ") + e.what();
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
    return "ok";
}
