/*
 * Joins the app folder fixed at build time with each file's name.
 */
#include "support/BuiltApp.h"

std::filesystem::path builtApp()
{
    return std::filesystem::path(TOLMAREN_APP_DIR) / "Tolmaren";
}

std::filesystem::path builtBundle()
{
    return std::filesystem::path(TOLMAREN_APP_DIR) / "main.jsbundle";
}
