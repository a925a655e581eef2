#include "serial/ports/ProcHolders.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// A process folder is named by its pid; /proc holds other folders too (self, sys, ...).
bool ReadPid(const std::string& name, int& pid) {
    const char* end = name.data() + name.size();
    const auto [stop, failure] = std::from_chars(name.data(), end, pid);
    return !name.empty() && failure == std::errc() && stop == end && pid > 0;
}

bool HasDescriptorOn(const fs::path& fdFolder, const std::string& device) {
    std::error_code error;
    fs::directory_iterator descriptors(fdFolder, error);
    if (error) {
        return false;  // not ours to read, or the process ended meanwhile
    }
    // Increments take the error code: a process that ends meanwhile ends the walk, and must not
    // throw out of the inspection.
    for (; descriptors != fs::directory_iterator(); descriptors.increment(error)) {
        const fs::path target = fs::read_symlink(descriptors->path(), error);
        if (!error && target == device) {
            return true;
        }
    }
    return false;
}

std::string ProgramName(const fs::path& processFolder) {
    std::ifstream comm(processFolder / "comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

}  // namespace

std::vector<PortHolder> FindPortHolders(const std::string& procRoot, const std::string& device,
                                        pid_t skipPid) {
    std::vector<PortHolder> holders;
    std::error_code error;
    fs::directory_iterator processes(procRoot, error);
    if (error) {
        return holders;
    }
    for (; processes != fs::directory_iterator(); processes.increment(error)) {
        const fs::path folder = processes->path();
        int pid = 0;
        if (!ReadPid(folder.filename().string(), pid) || pid == skipPid) {
            continue;
        }
        if (HasDescriptorOn(folder / "fd", device)) {
            holders.push_back(PortHolder{pid, ProgramName(folder)});
        }
    }
    std::sort(holders.begin(), holders.end(),
              [](const PortHolder& a, const PortHolder& b) { return a.pid < b.pid; });
    return holders;
}
