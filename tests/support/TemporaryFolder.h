#pragma once

#include <filesystem>
#include <string_view>

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes away.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path write(std::string_view name, std::string_view contents) const;

private:
    std::filesystem::path m_path;
};

// A folder laid out as the built app: the executable and its resources, so
// that a test can take something out or put something else in.
class AppFolderCopy : public TemporaryFolder {
public:
    AppFolderCopy();
    std::filesystem::path executable() const { return path() / "Tolmaren"; }
};
