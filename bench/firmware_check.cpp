// The time to check a signed firmware folder beside the time to read it: a copy of the build's
// firmware folder (sixteen images, about 3 MB), signed with the real minisign program, then
//
//   read      CFirmwareFolder::Load: the build's checker and the bytes kept (what --firmware
//             costs without a trusted key)
//   verify    CheckSignedFolder: the key, the signature over SHA256SUMS, the folder's listing
//             and the SHA-256 of every file
//   together  CFirmwareFolder::LoadSigned: both, on the bytes read once
//
// Each the median of repeated runs, the files in the page cache (as they are when a bench
// checks the same folder receiver after receiver). A figure, not a test: nothing is asserted.
//
// Usage: firmware_check [RUNS]   (default 21)

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Median.h"
#include "MinisignTool.h"
#include "update/images/FirmwareFolder.h"
#include "update/images/signing/SignedFolder.h"

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds, the median of `runs` calls.
double MedianMilliseconds(int runs, const std::function<void()>& call) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        call();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return Median(times);
}

std::uint64_t FolderBytes(const std::filesystem::path& folder) {
    std::uint64_t total = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        total += entry.is_regular_file() ? entry.file_size() : 0;
    }
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const std::filesystem::path built =
        std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "firmware";
    const std::filesystem::path work = std::filesystem::temp_directory_path() /
                                       ("velnor-firmware-check-" + std::to_string(getpid()));
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
    std::filesystem::copy(built, work / "firmware");
    const std::filesystem::path folder = work / "firmware";
    const CMinisignKeys keys(work / "keys", "release");
    keys.SignFolder(folder, "Velnor firmware bench");
    const Parsed<MinisignPublicKey> key = ReadTrustedKey(keys.PublicKey());
    if (!key.value) {
        std::fprintf(stderr, "firmware_check: %s\n", key.fault.c_str());
        return 1;
    }

    bool good = true;
    const double read = MedianMilliseconds(runs, [&] {
        CFirmwareFolder firmware;
        std::vector<std::string> errors;
        good = firmware.Load(folder, errors) && good;
    });
    const double verify = MedianMilliseconds(runs, [&] {
        good = CheckSignedFolder(folder, *key.value, keys.PublicKey()).faults.empty() && good;
    });
    const double together = MedianMilliseconds(runs, [&] {
        CFirmwareFolder firmware;
        std::vector<std::string> errors;
        good = firmware.LoadSigned(folder, *key.value, keys.PublicKey(), errors) && good;
    });
    std::filesystem::remove_all(work);
    if (!good) {
        std::fprintf(stderr, "firmware_check: the signed folder did not pass\n");
        return 1;
    }

    const double megabytes = static_cast<double>(FolderBytes(built)) / 1e6;
    std::printf("firmware folder: %.2f MB in %zu files, median of %d runs\n", megabytes,
                static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(built),
                                                       std::filesystem::directory_iterator())),
                runs);
    std::printf("%-10s %10s %10s\n", "step", "ms", "MB/s");
    for (const auto& [name, ms] :
         {std::pair{"read", read}, std::pair{"verify", verify}, std::pair{"together", together}}) {
        std::printf("%-10s %10.2f %10.0f\n", name, ms, megabytes / (ms / 1000));
    }
    std::printf("verify / read: %.2f\n", verify / read);
    return 0;
}
