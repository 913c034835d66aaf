/*
 * Makes a uniquely named folder with mkdtemp and deletes it recursively on destruction, ignoring
 * errors; AppFolderCopy fills its folder with a recursive copy of the built app folder.
 */
#include "support/TemporaryFolder.h"

#include <fstream>
#include <stdexcept>
#include <stdlib.h>

namespace fs = std::filesystem;

TemporaryFolder::TemporaryFolder()
{
    // mkdtemp fills in the X's in place, hence the mutable string.
    std::string pattern = (fs::temp_directory_path() / "tolmaren-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("could not make a temporary folder");
    m_path = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

fs::path TemporaryFolder::write(std::string_view name, std::string_view contents) const
{
    auto file = m_path / name;
    std::ofstream(file, std::ios::binary) << contents;
    return file;
}

AppFolderCopy::AppFolderCopy()
{
    fs::copy(TOLMAREN_APP_DIR, path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}
