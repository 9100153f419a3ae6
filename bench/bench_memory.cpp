// Times how long step 2 takes to open with a keyword memory that remembers
// every folder of the file, against the same without one: the scan (load and
// folder scan) alone, and the scan with what the window adds: reading the
// memory file and parsing it beside the scan, then giving the folder table
// its texts. The file
// is opened under the name its header says it had on Windows, so its folder
// keys come out as in real use. Also times writing the memory's text, which
// each accepted edit costs.
//
//   bench_memory [--reps N] FILE

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/job/FolderScan.h"
#include "engine/job/KeywordJob.h"
#include "engine/job/KeywordMemory.h"
#include "engine/job/Tables.h"
#include "engine/threads/SplitWalk.h"

namespace {

namespace fs = std::filesystem;

double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Whole, in one read, as the window's QFile::readAll does.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text(fs::file_size(path), '\0');
    if (!in || !in.read(text.data(), static_cast<std::streamsize>(text.size()))) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return text;
}

// The name in the header's "1 FILE" line, or empty.
std::string WindowsName(const std::string& text) {
    const std::size_t at = text.find("\n1 FILE ");
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t begin = at + 8;
    const std::size_t end = text.find_first_of("\r\n", begin);
    return end == std::string::npos ? std::string() : text.substr(begin, end - begin);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        int reps = 9;
        int arg = 1;
        if (argc > 2 && std::string(argv[1]) == "--reps") {
            reps = std::max(1, std::atoi(argv[2]));
            arg = 3;
        }
        if (arg + 1 != argc) {
            std::fprintf(stderr, "usage: bench_memory [--reps N] FILE\n");
            return 2;
        }
        const fs::path source = fs::absolute(argv[arg]);
        const std::string text = ReadAll(source);
        std::string name = WindowsName(text.substr(0, 64 * 1024));
        if (name.empty()) {
            name = source.filename().string();
        }
        std::string pattern = (fs::temp_directory_path() / "bench-memory-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        const fs::path dir = pattern;
        fs::copy_file(source, dir / name);
        fs::current_path(dir);

        // A memory that holds every folder, each with a text other than its proposal.
        const fs::path memoryFile = dir / "memory.json";
        std::size_t folders = 0;
        {
            kwgen::KeywordJob job;
            job.Scan(name, {});
            const kwgen::TextGrid& table = job.FolderTable();
            kwgen::KeywordMemory memory("/home/ann/Genealogy/tree.ged");
            memory.SetTextEncoding(job.TextEncoding());
            for (int row = kwgen::folder_table::kFirstRow; row < table.RowCount(); ++row) {
                const std::string_view key = table.Cells(kwgen::folder_table::kKeyColumn, row);
                const std::string proposal = kwgen::DefaultKeywordText(key);
                memory.Record(key, "Family, " + proposal, proposal, "2026-12-14");
            }
            folders = static_cast<std::size_t>(table.RowCount() - 1);
            std::ofstream(memoryFile, std::ios::binary) << memory.ToJson();
            if (memory.Size() != folders) {
                throw std::runtime_error("not every folder remembered");
            }
        }

        std::vector<double> scan, withMemory, parse, apply, write;
        for (int rep = 0; rep < reps; ++rep) {
            {
                const auto start = std::chrono::steady_clock::now();
                kwgen::KeywordJob job;
                job.Scan(name, {});
                scan.push_back(MsSince(start));
            }
            {
                const auto start = std::chrono::steady_clock::now();
                kwgen::KeywordJob job;
                kwgen::KeywordMemory memory;
                // As the window does: the memory is read beside the scan.
                kwgen::RunBoth([&] { job.Scan(name, {}); },
                               [&] {
                                   const auto parseStart = std::chrono::steady_clock::now();
                                   memory = kwgen::KeywordMemory::FromJson(ReadAll(memoryFile));
                                   parse.push_back(MsSince(parseStart));
                               });
                const auto applyStart = std::chrono::steady_clock::now();
                // As the window does: in the file's encoding, once the scan has found it.
                memory.SetTextEncoding(job.TextEncoding());
                const int applied = memory.ApplyTo(job.FolderTable());
                apply.push_back(MsSince(applyStart));
                withMemory.push_back(MsSince(start));
                if (static_cast<std::size_t>(applied) != folders) {
                    throw std::runtime_error("not every folder applied");
                }
                const auto writeStart = std::chrono::steady_clock::now();
                const std::string json = memory.ToJson();
                write.push_back(MsSince(writeStart));
            }
        }
        std::printf("%s: %zu folders, memory file %.1f MB, medians of %d runs\n",
                    source.filename().c_str(), folders,
                    static_cast<double>(fs::file_size(memoryFile)) / (1024.0 * 1024.0), reps);
        std::printf("  scan alone            %8.1f ms\n", Median(scan));
        std::printf("  scan with the memory  %8.1f ms  (read and parse %.1f ms, apply %.1f ms)\n",
                    Median(withMemory), Median(parse), Median(apply));
        std::printf("  ratio                 %8.2f\n", Median(withMemory) / Median(scan));
        std::printf("  the memory's text for a write %.1f ms\n", Median(write));
        fs::current_path(fs::temp_directory_path());
        fs::remove_all(dir);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_memory: %s\n", e.what());
        return 1;
    }
    return 0;
}
