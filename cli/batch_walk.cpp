// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch_walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <set>
#include <utility>

#include "file_io.hpp"

namespace runeshift::cli {

namespace {

using Identity = std::pair<dev_t, ino_t>;

bool Matches(const std::string& glob, std::string_view name, bool operand) {
    const std::string whole(name);
    if (::fnmatch(glob.c_str(), whole.c_str(), 0) == 0) return true;
    if (!operand) return false;
    // A FILE operand also matches by any tail that starts after a '/'.
    for (std::size_t slash = whole.find('/'); slash != std::string::npos;
         slash = whole.find('/', slash + 1)) {
        if (slash + 1 < whole.size() && whole[slash + 1] != '/' &&
            ::fnmatch(glob.c_str(), whole.c_str() + slash + 1, 0) == 0)
            return true;
    }
    return false;
}

bool AnyMatches(const std::vector<std::string>& globs, std::string_view name, bool operand) {
    return std::any_of(globs.begin(), globs.end(),
                       [&](const std::string& glob) { return Matches(glob, name, operand); });
}

class Walker {
public:
    explicit Walker(const DecodeOptions& options) : options_(options) {
        dedupe_ = options.recursive || WritesPerFile(options);
        if (options.outputDir) {
            struct stat info {};
            if (::stat(options.outputDir->c_str(), &info) == 0)
                outputDir_ = Identity{info.st_dev, info.st_ino};
        }
    }

    void Operand(const std::string& operand) {
        struct stat info {};
        const bool known = operand != "-" && ::stat(operand.c_str(), &info) == 0;
        if (options_.recursive && known && S_ISDIR(info.st_mode)) {
            if (AnyMatches(options_.excludeDirs, operand, true)) return;
            Folder(operand, operand.ends_with('/') ? operand : operand + "/", info);
            return;
        }
        if (operand != "-" && !TakesFile(options_.patterns, operand, true)) return;
        // A name that cannot be looked up is kept, to be reported when it is opened.
        if (known && !S_ISDIR(info.st_mode) && !FirstTime(info)) return;
        Add(operand, 0);
    }

    // As grep -r without a FILE: the working folder, its entries named
    // without a leading "./".
    void WorkingFolder() {
        struct stat info {};
        if (::stat(".", &info) != 0) {
            Add(".", errno);
            return;
        }
        Folder(".", "", info);
    }

    std::vector<BatchInput> Take() { return std::move(inputs_); }

private:
    bool FirstTime(const struct stat& info) {
        return !dedupe_ || seen_.insert(Identity{info.st_dev, info.st_ino}).second;
    }

    void Add(const std::string& path, int error) {
        inputs_.push_back({path, PlaceUnderFolder(path), error});
    }

    // `prefix` is what the folder's entries are named with: "" for the
    // working folder walked without a FILE, so that names read "sub/a".
    void Folder(const std::string& path, const std::string& prefix, const struct stat& info) {
        const Identity self{info.st_dev, info.st_ino};
        // DIR's own results are not inputs; a folder inside itself (a link to
        // an ancestor under -R) is a loop.
        if (outputDir_ == self) return;
        if (std::find(ancestors_.begin(), ancestors_.end(), self) != ancestors_.end()) return;
        DIR* folder = ::opendir(path.c_str());
        if (folder == nullptr) {
            Add(path, errno);
            return;
        }
        std::vector<std::string> names;
        errno = 0;
        while (const dirent* entry = ::readdir(folder)) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..") names.emplace_back(name);
        }
        const int readError = errno;
        const int fd = ::dirfd(folder);
        std::sort(names.begin(), names.end());
        ancestors_.push_back(self);
        for (const std::string& name : names) {
            const std::string child = prefix + name;
            struct stat entry {};
            if (::fstatat(fd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
                Add(child, errno);
                continue;
            }
            if (S_ISLNK(entry.st_mode)) {
                if (!options_.followLinks) continue;
                if (::fstatat(fd, name.c_str(), &entry, 0) != 0) {
                    Add(child, errno);  // a dangling link
                    continue;
                }
            }
            if (S_ISDIR(entry.st_mode)) {
                if (!AnyMatches(options_.excludeDirs, name, false))
                    Folder(child, child + "/", entry);
            } else if (S_ISREG(entry.st_mode)) {
                // FIFOs, devices and sockets in a tree are skipped: reading one
                // could wait forever or never end.
                if (TakesFile(options_.patterns, name, false) && FirstTime(entry)) Add(child, 0);
            }
        }
        ancestors_.pop_back();
        ::closedir(folder);
        if (readError != 0) Add(path, readError);
    }

    const DecodeOptions& options_;
    bool dedupe_ = false;
    std::optional<Identity> outputDir_;
    std::set<Identity> seen_;
    std::vector<Identity> ancestors_;
    std::vector<BatchInput> inputs_;
};

}  // namespace

bool TakesFile(const std::vector<FilePattern>& patterns, std::string_view name, bool operand) {
    // As grep: the last pattern that matches decides; with none matching, a
    // file is taken unless the first pattern is an --include.
    for (auto it = patterns.rbegin(); it != patterns.rend(); ++it) {
        if (Matches(it->glob, name, operand)) return it->include;
    }
    return patterns.empty() || !patterns.front().include;
}

std::string PlaceUnderFolder(const std::string& path) {
    const std::filesystem::path normal = std::filesystem::path(path).lexically_normal();
    std::filesystem::path placed;
    bool leading = true;
    for (const std::filesystem::path& part : normal.relative_path()) {
        if (leading && (part == ".." || part == ".")) continue;
        leading = false;
        if (!part.empty()) placed /= part;
    }
    return placed.string();
}

std::vector<BatchInput> ListInputs(const DecodeOptions& options) {
    Walker walker(options);
    if (options.files.empty() && options.recursive) {
        walker.WorkingFolder();
    } else if (options.files.empty()) {
        walker.Operand("-");
    }
    for (const std::string& file : options.files) walker.Operand(file);
    return walker.Take();
}

}  // namespace runeshift::cli
