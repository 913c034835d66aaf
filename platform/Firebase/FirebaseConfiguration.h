#pragma once

#include <string_view>

// The service configuration file in the app's resources.
inline constexpr std::string_view firebaseConfigurationResource = "FirebaseConfiguration";

// An application identifier is valid when it reads
// "1:<project number>:ios:<at least 16 lowercase hexadecimal digits>".
bool isValidFirebaseApplicationIdentifier(std::string_view);
