// velnor_make_images: the build's firmware tool.
//
//   velnor_make_images --generate <folder>
//       writes the stand-in images and their lengths.txt into <folder>.
//   velnor_make_images --check <folder> --stand-in|--real --table-out <file>
//       checks every image in <folder>; when all are sound, writes the length-word table that
//       the program is compiled with to <file>. On any fault it prints one line per bad file,
//       leaves <file> absent and exits with status 1, which stops the build.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "update/images/tools/ImageChecker.h"
#include "update/images/tools/StandInGenerator.h"

namespace {

constexpr std::string_view kUsage =
    "usage: velnor_make_images --generate <folder>\n"
    "       velnor_make_images --check <folder> --stand-in|--real --table-out <file>\n";
constexpr int kExitFault = 1;
constexpr int kExitUsage = 2;

int Usage() {
    std::fputs(kUsage.data(), stderr);
    return kExitUsage;
}

int Generate(const std::filesystem::path& folder) {
    if (auto failure = imagetool::GenerateStandInImages(folder)) {
        std::fprintf(stderr, "velnor images: error: %s\n", failure->c_str());
        return kExitFault;
    }
    return 0;
}

// Written beside the target and renamed over it, so an interrupted build never leaves half a
// table behind.
bool WriteTable(const std::filesystem::path& file, const std::string& source) {
    const std::filesystem::path partial = file.string() + ".partial";
    {
        std::ofstream out(partial, std::ios::trunc);
        out << source;
        out.close();
        if (!out) {
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(partial, file, error);
    return !error;
}

int Check(const std::filesystem::path& folder, imagetool::FolderKind kind,
          const std::filesystem::path& tableOut) {
    std::error_code error;
    std::filesystem::remove(tableOut, error);

    const imagetool::CheckResult result = imagetool::CheckFirmwareFolder(folder, kind);
    for (const imagetool::Fault& note : result.notes) {
        std::printf("velnor images: note: %s\n", imagetool::FormatFault(folder, note).c_str());
    }
    if (!result.faults.empty()) {
        for (const imagetool::Fault& fault : result.faults) {
            std::fprintf(stderr, "velnor images: error: %s\n",
                         imagetool::FormatFault(folder, fault).c_str());
        }
        std::fprintf(stderr,
                     "velnor images: %zu fault(s) in the firmware folder %s; no image is "
                     "embedded until they are mended\n",
                     result.faults.size(), folder.string().c_str());
        return kExitFault;
    }
    if (!WriteTable(tableOut, imagetool::LengthTableSource(result.lengthWords))) {
        std::fprintf(stderr, "velnor images: error: %s: cannot be written\n",
                     tableOut.string().c_str());
        return kExitFault;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc;
    auto arg = [argv, count](int i) {
        return i < count ? std::string_view(argv[i]) : std::string_view();
    };
    if (count == 3 && arg(1) == "--generate") {
        return Generate(argv[2]);
    }
    if (count == 6 && arg(1) == "--check" && arg(4) == "--table-out" &&
        (arg(3) == "--stand-in" || arg(3) == "--real")) {
        const auto kind = arg(3) == "--stand-in" ? imagetool::FolderKind::StandIn
                                                 : imagetool::FolderKind::RealFirmware;
        return Check(argv[2], kind, argv[5]);
    }
    return Usage();
}
