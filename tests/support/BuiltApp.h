#pragma once

#include <filesystem>

// Where the build put the app folder's executable and its script bundle.
std::filesystem::path builtApp();
std::filesystem::path builtBundle();
