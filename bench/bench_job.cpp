// Times the whole keyword job (load, folder scan, keyword merge, save) on
// GEDCOM files and sets it against the copy floor: reading the file whole and
// writing it whole to a new file as the save does. Every measurement runs in
// a child process of its own, so the peak memory that wait4 reports is that
// measurement's alone. The job works on a copy named as the file's header
// says it was named on Windows, so that its folder keys come out as in real use.
// A further child runs the passes twice before saving, as a user who goes Back
// to step 1 and on again does, for the peak memory of that road.
// Besides the wall time, each child takes its user and system time per phase,
// which a machine busy with other work changes far less. The bounds it checks
// depend on where the files lie: on a tmpfs the copy floor costs memory speed
// alone, so there the job's own cost shows.
//
//   bench_job [--reps N] [--keep-bak] FILE...
// --keep-bak saves keeping the previous version as the .bak, as the window
// does by default.

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/job/KeywordJob.h"
#include "engine/job/Tables.h"
#include "engine/lines/GedLines.h"

namespace {

enum JobPhase { kScan, kMerge, kSave, kTotal };
// The copy floor's phases, in the same slots.
enum CopyPhase { kRead, kWrite };
enum JobCount { kLines, kFolders, kResults };
// How the job saves: --keep-bak keeps the previous version, as the window does.
kwgen::Backup g_backup = kwgen::Backup::None;

// What one child sends back through its pipe; plain bytes, one write.
struct Sample {
    double ms[4] = {};
    // The child's own user and system time per phase, all its threads.
    double userMs[4] = {};
    double systemMs[4] = {};
    std::uint64_t count[3] = {};
    long maxRssKb = 0;
    // The whole child's, as wait4 tells it.
    double cpuUserMs = 0;
    double cpuSystemMs = 0;
    char error[256] = {};

    double CpuMs() const { return cpuUserMs + cpuSystemMs; }
};

double CpuMs(const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
}

// Wall time and the process's CPU time since the last lap, written into one
// phase of a sample.
class Clock final {
public:
    Clock() { Take(wall_, user_, system_); }

    void Lap(Sample& sample, int phase) {
        std::chrono::steady_clock::time_point wall;
        double user = 0;
        double system = 0;
        Take(wall, user, system);
        sample.ms[phase] = std::chrono::duration<double, std::milli>(wall - wall_).count();
        sample.userMs[phase] = user - user_;
        sample.systemMs[phase] = system - system_;
        wall_ = wall;
        user_ = user;
        system_ = system;
    }

private:
    static void Take(std::chrono::steady_clock::time_point& wall, double& user, double& system) {
        struct rusage usage {};
        ::getrusage(RUSAGE_SELF, &usage);
        wall = std::chrono::steady_clock::now();
        user = CpuMs(usage.ru_utime);
        system = CpuMs(usage.ru_stime);
    }

    std::chrono::steady_clock::time_point wall_;
    double user_ = 0;
    double system_ = 0;
};

// Sums the phases before kTotal into it.
void SumPhases(Sample& sample, int phases) {
    for (int phase = 0; phase < phases; ++phase) {
        sample.ms[kTotal] += sample.ms[phase];
        sample.userMs[kTotal] += sample.userMs[phase];
        sample.systemMs[kTotal] += sample.systemMs[phase];
    }
}

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

std::string DirOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

void SyncDir(const std::string& path) {
    const int fd = ::open(DirOf(path).c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0 || ::fsync(fd) != 0) {
        Fail("sync folder of " + path);
    }
    ::close(fd);
}

std::uint64_t FileSize(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        Fail("stat " + path);
    }
    return static_cast<std::uint64_t>(st.st_size);
}

void WriteAll(int fd, const char* data, std::size_t size, const std::string& path) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            Fail("write " + path);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// The least any save can cost: one read of the whole file, one write of a new
// file beside it, fsync, rename over the target and fsync of the folder.
void CopyFloor(const std::string& path, const std::string& target, Sample& sample) {
    Clock clock;
    const int in = ::open(path.c_str(), O_RDONLY);
    if (in < 0) {
        Fail("open " + path);
    }
    struct stat st {};
    if (::fstat(in, &st) != 0) {
        Fail("stat " + path);
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    auto buffer = std::make_unique_for_overwrite<char[]>(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(in, buffer.get() + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            Fail("read " + path);
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(in);
    clock.Lap(sample, kRead);

    const std::string temp = target + ".tmp";
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) {
        Fail("create " + temp);
    }
    WriteAll(out, buffer.get(), size, temp);
    if (::fsync(out) != 0 || ::close(out) != 0) {
        Fail("sync " + temp);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        Fail("rename " + temp);
    }
    SyncDir(target);
    clock.Lap(sample, kWrite);
    SumPhases(sample, 2);
}

void LoadOnly(const std::string& path, Sample& sample) {
    Clock clock;
    kwgen::GedLines lines;
    lines.Load(path);
    clock.Lap(sample, kTotal);
    sample.count[kLines] = lines.Count();
}

// The job as the window runs it, on a copy that it overwrites. The copy lies
// in folder, and the job names it by its name there alone, as a Windows user
// names the file in the folder it lies in.
void WholeJob(const std::string& folder, const std::string& path, Sample& sample) {
    if (::chdir(folder.c_str()) != 0) {
        Fail("chdir " + folder);
    }
    Clock clock;
    kwgen::KeywordJob job;
    job.FolderTable().SetCells(0, 0, "Directory");
    job.FolderTable().SetCells(1, 0, "Keywords");
    job.Scan(path, {});
    clock.Lap(sample, kScan);
    job.Merge();
    clock.Lap(sample, kMerge);
    job.Save(path, g_backup);
    clock.Lap(sample, kSave);
    SumPhases(sample, 3);
    sample.count[kLines] = job.Lines().Count();
    sample.count[kFolders] = static_cast<std::uint64_t>(job.FolderTable().RowCount() - 1);
    sample.count[kResults] = static_cast<std::uint64_t>(job.ResultTable().RowCount() - 1);
}

// Back to step 1 and on again: the second scan reloads the file while the
// result table still holds the first merge's rows. Only its peak memory counts.
void JobTwice(const std::string& folder, const std::string& path, Sample& sample) {
    if (::chdir(folder.c_str()) != 0) {
        Fail("chdir " + folder);
    }
    kwgen::KeywordJob job;
    for (int round = 0; round < 2; ++round) {
        job.Scan(path, {});
        job.Merge();
    }
    job.Save(path, g_backup);
    sample.count[kResults] = static_cast<std::uint64_t>(job.ResultTable().RowCount() - 1);
}

// The name the file had on the Windows machine that wrote it, from the
// header's "1 FILE" line; empty when the header names none. Running the job
// under that name makes the folder keys relative to the GEDCOM folder, as
// they are in real use, instead of whole Windows paths.
std::string WindowsName(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        Fail("open " + path);
    }
    std::string head(64 * 1024, '\0');
    const ssize_t got = ::read(fd, head.data(), head.size());
    ::close(fd);
    head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    const std::size_t at = head.find("\n1 FILE ");
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t begin = at + 8;
    const std::size_t end = head.find_first_of("\r\n", begin);
    if (end == std::string::npos) {
        return {};
    }
    std::string name = head.substr(begin, end - begin);
    const bool usable = !name.empty() && name.size() < 200 &&
                        name.find_first_of("\\:") != std::string::npos &&
                        name.find('/') == std::string::npos;
    return usable ? name : std::string{};
}

// Runs body in a forked child and returns what it measured, with the child's
// peak resident memory. The parent stays small, so the child starts small.
Sample InChild(const std::function<void(Sample&)>& body) {
    int fds[2];
    if (::pipe(fds) != 0) {
        Fail("pipe");
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        Fail("fork");
    }
    if (pid == 0) {
        ::close(fds[0]);
        Sample sample;
        int status = 0;
        try {
            body(sample);
        } catch (const std::exception& e) {
            std::snprintf(sample.error, sizeof sample.error, "%s", e.what());
            status = 1;
        }
        const ssize_t written = ::write(fds[1], &sample, sizeof sample);
        ::_exit(written == static_cast<ssize_t>(sizeof sample) ? status : 1);
    }
    ::close(fds[1]);
    Sample sample;
    std::size_t got = 0;
    while (got < sizeof sample) {
        const ssize_t n =
            ::read(fds[0], reinterpret_cast<char*>(&sample) + got, sizeof sample - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fds[0]);
    int status = 0;
    struct rusage usage {};
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            Fail("wait4");
        }
    }
    if (got < sizeof sample) {
        sample = Sample{};
        std::snprintf(sample.error, sizeof sample.error, "child ended without a result (status %d)",
                      status);
    }
    sample.maxRssKb = usage.ru_maxrss;
    sample.cpuUserMs = CpuMs(usage.ru_utime);
    sample.cpuSystemMs = CpuMs(usage.ru_stime);
    return sample;
}

// A fresh copy of the file for the job to overwrite, synced so that no
// write-back of it runs during the measurement.
void FreshCopy(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) {
        Fail("copy " + from + " to " + to);
    }
    std::uint64_t left = FileSize(from);
    while (left > 0) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, left, 0);
        if (n <= 0) {
            Fail("copy " + from + " to " + to);
        }
        left -= static_cast<std::uint64_t>(n);
    }
    if (::fsync(out) != 0) {
        Fail("sync " + to);
    }
    ::close(in);
    ::close(out);
}

constexpr double kMb = 1e6;

double RssMb(const Sample& sample) {
    return static_cast<double>(sample.maxRssKb) * 1024 / kMb;
}

// The median over the runs of one figure of each sample.
template <typename Figure>
double Median(const std::vector<Sample>& samples, Figure figure) {
    std::vector<double> values;
    for (const Sample& sample : samples) {
        values.push_back(figure(sample));
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// User and system time, in ms.
struct Cpu {
    double user = 0;
    double system = 0;

    double Sum() const { return user + system; }
};

struct Figures {
    std::string name;
    std::string jobName;  // the name the job ran under
    std::string fileSystem;
    bool onTmpfs = false;
    double fileMb = 0;
    std::uint64_t lines = 0;
    std::uint64_t folders = 0;
    std::uint64_t results = 0;
    double loadMs = 0;
    double scanMs = 0;  // the folder scan less the load in it
    double mergeMs = 0;
    double saveMs = 0;
    double jobMs = 0;
    double copyMs = 0;
    double copyReadMs = 0;
    Cpu loadCpu;
    Cpu scanCpu;  // less the load's, as scanMs
    Cpu mergeCpu;
    Cpu saveCpu;
    Cpu jobCpu;       // the three phases
    Cpu jobChildCpu;  // the whole child, with its start and its end
    Cpu copyReadCpu;
    Cpu copyWriteCpu;  // write, fsync and rename
    Cpu copyCpu;
    double jobRssMb = 0;
    double loadRssMb = 0;
    double copyRssMb = 0;
    double twiceRssMb = 0;

    double JobPerCopy() const { return jobMs / copyMs; }
    double JobCpuPerCopyCpu() const { return jobCpu.Sum() / copyCpu.Sum(); }
    double LoadPerCopyRead() const { return loadMs / copyReadMs; }
    double RssPerFile() const { return jobRssMb / fileMb; }
    double TwiceRssPerFile() const { return twiceRssMb / fileMb; }
    double MsPerMb() const { return jobMs / fileMb; }
};

// The kind of file system that holds path's folder.
std::string FileSystemOf(const std::string& path, bool& tmpfs) {
    struct statfs info {};
    if (::statfs(DirOf(path).c_str(), &info) != 0) {
        Fail("statfs " + path);
    }
    tmpfs = info.f_type == TMPFS_MAGIC;
    switch (info.f_type) {
        case TMPFS_MAGIC:
            return "tmpfs";
        case EXT4_SUPER_MAGIC:
            return "ext4";
        case XFS_SUPER_MAGIC:
            return "xfs";
        case BTRFS_SUPER_MAGIC:
            return "btrfs";
        case OVERLAYFS_SUPER_MAGIC:
            return "overlayfs";
        default:
            char hex[32];
            std::snprintf(hex, sizeof hex, "type 0x%llx",
                          static_cast<unsigned long long>(info.f_type));
            return hex;
    }
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Checks a child's result; a failed measurement ends the run.
const Sample& Checked(const Sample& sample, const char* what, const std::string& path) {
    if (sample.error[0] != '\0') {
        throw std::runtime_error(std::string(what) + " on " + path + " failed: " + sample.error);
    }
    return sample;
}

// The median of one phase's user and system time, each on its own.
Cpu MedianCpu(const std::vector<Sample>& samples, int phase) {
    return {Median(samples, [phase](const Sample& s) { return s.userMs[phase]; }),
            Median(samples, [phase](const Sample& s) { return s.systemMs[phase]; })};
}

// Runs copy floor, load and job in turn, reps times, so that a slow spell of
// the machine falls on all three alike.
Figures Measure(const std::string& path, int reps) {
    Figures f;
    f.name = BaseName(path);
    f.fileMb = static_cast<double>(FileSize(path)) / kMb;
    f.fileSystem = FileSystemOf(path, f.onTmpfs);
    const std::string dir = DirOf(path);
    const std::string copyTarget = dir + "/" + f.name + ".copy";
    f.jobName = WindowsName(path);
    if (f.jobName.empty()) {
        f.jobName = f.name + ".job.ged";
    }
    const std::string jobFile = dir + "/" + f.jobName;

    std::vector<Sample> copies, loads, jobs, twice;
    for (int rep = 0; rep < reps; ++rep) {
        copies.push_back(Checked(InChild([&](Sample& s) { CopyFloor(path, copyTarget, s); }),
                                 "copy floor", path));
        ::unlink(copyTarget.c_str());
        loads.push_back(Checked(InChild([&](Sample& s) { LoadOnly(path, s); }), "load", path));
        FreshCopy(path, jobFile);
        jobs.push_back(
            Checked(InChild([&](Sample& s) { WholeJob(dir, f.jobName, s); }), "job", path));
        if (rep == 0) {
            // Kept for run.sh to check against the bytes the job must write.
            const std::string output = dir + "/" + f.name + ".out.ged";
            if (::rename(jobFile.c_str(), output.c_str()) != 0) {
                Fail("keep " + output);
            }
        }
        FreshCopy(path, jobFile);
        twice.push_back(
            Checked(InChild([&](Sample& s) { JobTwice(dir, f.jobName, s); }), "job twice", path));
        ::unlink(jobFile.c_str());
        ::unlink((jobFile + ".bak").c_str());
        const Sample& job = jobs.back();
        std::fprintf(stderr,
                     "  %s run %d: copy %.0f ms (CPU %.0f + %.0f), load %.0f ms, job %.0f ms "
                     "(CPU %.0f + %.0f; save %.0f + %.0f), job RSS %.0f MB, twice RSS %.0f MB\n",
                     f.name.c_str(), rep + 1, copies.back().ms[kTotal],
                     copies.back().userMs[kTotal], copies.back().systemMs[kTotal],
                     loads.back().ms[kTotal], job.ms[kTotal], job.userMs[kTotal],
                     job.systemMs[kTotal], job.userMs[kSave], job.systemMs[kSave], RssMb(job),
                     RssMb(twice.back()));
    }
    const auto rss = [](const Sample& s) { return RssMb(s); };
    const auto wall = [](int phase) { return [phase](const Sample& s) { return s.ms[phase]; }; };
    f.lines = loads.back().count[kLines];
    f.folders = jobs.back().count[kFolders];
    f.results = jobs.back().count[kResults];
    f.copyMs = Median(copies, wall(kTotal));
    f.copyReadMs = Median(copies, wall(kRead));
    f.loadMs = Median(loads, wall(kTotal));
    f.scanMs = Median(jobs, wall(kScan)) - f.loadMs;
    f.mergeMs = Median(jobs, wall(kMerge));
    f.saveMs = Median(jobs, wall(kSave));
    f.jobMs = Median(jobs, wall(kTotal));
    f.loadCpu = MedianCpu(loads, kTotal);
    const Cpu scan = MedianCpu(jobs, kScan);
    f.scanCpu = {scan.user - f.loadCpu.user, scan.system - f.loadCpu.system};
    f.mergeCpu = MedianCpu(jobs, kMerge);
    f.saveCpu = MedianCpu(jobs, kSave);
    f.jobCpu = MedianCpu(jobs, kTotal);
    f.jobChildCpu = {Median(jobs, [](const Sample& s) { return s.cpuUserMs; }),
                     Median(jobs, [](const Sample& s) { return s.cpuSystemMs; })};
    f.copyReadCpu = MedianCpu(copies, kRead);
    f.copyWriteCpu = MedianCpu(copies, kWrite);
    f.copyCpu = MedianCpu(copies, kTotal);
    f.copyRssMb = Median(copies, rss);
    f.loadRssMb = Median(loads, rss);
    f.jobRssMb = Median(jobs, rss);
    f.twiceRssMb = Median(twice, rss);
    return f;
}

std::string ShapeOf(const std::string& name) {
    const std::size_t dash = name.rfind('-');
    return dash == std::string::npos ? name : name.substr(0, dash);
}

const char* Verdict(bool met) {
    return met ? "met" : "MISSED";
}

// "user + system" of a CPU time.
std::string Split(const Cpu& cpu) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f + %.0f", cpu.user, cpu.system);
    return text;
}

// How busy the machine was: the load averages over 1, 5 and 15 minutes.
std::string LoadAverage() {
    double load[3] = {};
    if (::getloadavg(load, 3) != 3) {
        return "unknown";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

void Report(std::vector<Figures> all, int reps, const std::string& loadBefore) {
    std::printf(
        "\nMedians of %d runs; the files are in the page cache (caches cannot be dropped).\n",
        reps);
    std::printf("MB = 10^6 bytes. scan = folder scan less its load.\n");
    std::printf("Load average (1, 5, 15 min) on %ld CPUs: %s before, %s after.\n",
                ::sysconf(_SC_NPROCESSORS_ONLN), loadBefore.c_str(), LoadAverage().c_str());
    for (const Figures& f : all) {
        std::printf("The job ran on a copy of %s named %s, on %s.\n", f.name.c_str(),
                    f.jobName.c_str(), f.fileSystem.c_str());
    }
    std::printf("\n");
    std::printf(
        "| file | MB | lines | folders | load ms | scan ms | merge ms | save ms | job ms | "
        "copy floor ms | of it read ms | job / copy | peak RSS MB | RSS / file | ms per MB |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Figures& f : all) {
        std::printf(
            "| %s | %.1f | %llu | %llu | %.0f | %.0f | %.0f | %.0f | %.0f | %.0f | %.0f | %.2f | "
            "%.1f | %.2f | %.2f |\n",
            f.name.c_str(), f.fileMb, static_cast<unsigned long long>(f.lines),
            static_cast<unsigned long long>(f.folders), f.loadMs, f.scanMs, f.mergeMs, f.saveMs,
            f.jobMs, f.copyMs, f.copyReadMs, f.JobPerCopy(), f.jobRssMb, f.RssPerFile(),
            f.MsPerMb());
    }
    std::printf(
        "\nCPU time in ms, user + system, of each phase (all threads of the child; the job's "
        "phases together, then its whole child with start and end), steadier than the wall "
        "times on a busy machine:\n\n");
    std::printf(
        "| file | load | scan | merge | save | job | job child | copy floor read | copy floor "
        "write, sync | copy floor | job CPU / copy CPU |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Figures& f : all) {
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %.2f |\n", f.name.c_str(),
                    Split(f.loadCpu).c_str(), Split(f.scanCpu).c_str(), Split(f.mergeCpu).c_str(),
                    Split(f.saveCpu).c_str(), Split(f.jobCpu).c_str(), Split(f.jobChildCpu).c_str(),
                    Split(f.copyReadCpu).c_str(), Split(f.copyWriteCpu).c_str(),
                    Split(f.copyCpu).c_str(), f.JobCpuPerCopyCpu());
    }
    std::printf(
        "\nPeak RSS of each child; twice = both passes run twice before the save (Back to step "
        "1 and on again):\n\n");
    std::printf("| file | load RSS MB | copy floor RSS MB | twice RSS MB | twice RSS / file |\n");
    std::printf("|---|---|---|---|---|\n");
    for (const Figures& f : all) {
        std::printf("| %s | %.1f | %.1f | %.1f | %.2f |\n", f.name.c_str(), f.loadRssMb,
                    f.copyRssMb, f.twiceRssMb, f.TwiceRssPerFile());
    }

    // Targets per shape, on its largest file; the shape is the name up to its last '-'.
    std::sort(all.begin(), all.end(), [](const Figures& a, const Figures& b) {
        return std::pair(ShapeOf(a.name), a.fileMb) < std::pair(ShapeOf(b.name), b.fileMb);
    });
    for (std::size_t end = all.size(); end > 0;) {
        std::size_t begin = end - 1;
        while (begin > 0 && ShapeOf(all[begin - 1].name) == ShapeOf(all[end - 1].name)) {
            --begin;
        }
        const Figures& big = all[end - 1];
        // On a tmpfs the floor is a copy in memory, which no job that parses can come near.
        const double bound = big.onTmpfs ? 2.5 : 1.5;
        std::printf("\nTargets on %s (%s):\n", big.name.c_str(), big.fileSystem.c_str());
        std::printf("  job <= %.1f x copy floor:        %.2f x  %s\n", bound, big.JobPerCopy(),
                    Verdict(big.JobPerCopy() <= bound));
        std::printf("  peak RSS <= 1.5 x file size:    %.2f x  %s\n", big.RssPerFile(),
                    Verdict(big.RssPerFile() <= 1.5));
        std::printf("  the same, passes run twice:     %.2f x  %s\n", big.TwiceRssPerFile(),
                    Verdict(big.TwiceRssPerFile() <= 1.5));
        if (end - begin >= 2) {
            // Within a shape the bytes per record are the same at every size.
            const Figures& next = all[end - 2];
            const double scaling = big.MsPerMb() / next.MsPerMb();
            std::printf("  time per record %s / %s <= 1.1: %.2f  %s\n", big.name.c_str(),
                        next.name.c_str(), scaling, Verdict(scaling <= 1.1));
        }
        std::printf("  (load / copy floor's read:      %.2f x; job CPU / copy floor CPU: %.2f x)\n",
                    big.LoadPerCopyRead(), big.JobCpuPerCopyCpu());
        end = begin;
    }
}

}  // namespace

int main(int argc, char** argv) {
    int reps = 3;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--reps" && i + 1 < argc) {
            reps = std::atoi(argv[++i]);
        } else if (arg == "--keep-bak") {
            g_backup = kwgen::Backup::Keep;
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty() || reps < 1) {
        std::fprintf(stderr, "usage: bench_job [--reps N] [--keep-bak] FILE...\n");
        return 2;
    }
    try {
        const std::string loadBefore = LoadAverage();
        std::vector<Figures> all;
        for (const std::string& file : files) {
            all.push_back(Measure(file, reps));
        }
        Report(std::move(all), reps, loadBefore);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_job: %s\n", e.what());
        return 1;
    }
    return 0;
}
