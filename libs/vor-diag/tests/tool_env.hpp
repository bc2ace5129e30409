#pragma once
// Test helpers: whether an outside program is installed, and a PATH override for fake tools.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace vor::diag::testing {

inline bool have_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
    std::string p = path;
    std::size_t pos = 0;
    while (pos <= p.size()) {
        std::size_t colon = p.find(':', pos);
        std::string dir =
            p.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
        if (colon == std::string::npos)
            break;
        pos = colon + 1;
    }
    return false;
}

// A fresh folder under the temporary directory, removed with everything in it at the end.
class TempDir {
  public:
    TempDir() {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "vor-diag-test-XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Puts `dir` in front of PATH for the life of the guard.
class PathPrefix {
  public:
    explicit PathPrefix(const std::filesystem::path& dir) {
        const char* old = std::getenv("PATH");
        if (old)
            old_ = old;
        ::setenv("PATH", (dir.string() + ":" + old_.value_or("")).c_str(), 1);
    }
    ~PathPrefix() {
        if (old_)
            ::setenv("PATH", old_->c_str(), 1);
        else
            ::unsetenv("PATH");
    }

  private:
    std::optional<std::string> old_;
};

inline void write_script(const std::filesystem::path& file, const std::string& body) {
    std::ofstream(file) << "#!/bin/sh\n" << body;
    ::chmod(file.c_str(), 0755);
}

} // namespace vor::diag::testing
