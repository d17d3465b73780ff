// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace runeshift::testing {

// A folder that exists for the life of the object.
class TempFolder {
public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "runeshift-test-XXXXXX").string();
        // mkdtemp replaces the six X's in place with characters that make the name unique, so it
        // needs a writable buffer ending in a null byte.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = buffer.data();
    }
    // A copy would share the folder, and whichever object died first would delete it under the
    // other.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        // With an error code, a folder that cannot be removed does not make the destructor throw.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    // Only joins the path and creates nothing; an absolute name would replace the folder's path.
    [[nodiscard]] std::string Path(std::string_view name) const { return (path_ / name).string(); }
    [[nodiscard]] const std::filesystem::path& Root() const { return path_; }

    std::string Write(std::string_view name, std::string_view bytes) const {
        const std::string path = Path(name);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // A failed open leaves the stream failed, so this check reports that too.
        if (!out) throw std::runtime_error("cannot write " + path);
        return path;
    }

    // The names in the folder, to see what an operation left behind.
    [[nodiscard]] std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(path_)) {
            names.push_back(e.path().filename().string());
        }
        // Directory iteration has no specified order; sorting lets callers compare against a fixed
        // list.
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path path_;
};

}  // namespace runeshift::testing
