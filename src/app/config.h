// Every host, identifier and link the game uses, fixed at build time (CMake
// cache variables MILL_*, see config.cmake).
#pragma once

#include <array>
#include <string_view>

namespace mill::config {

// The backend's HTTP interface and match socket.
extern const std::string_view backendScheme;
extern const std::string_view backendHost;
extern const int backendPort;
// PEM file trusted besides the system's certificates; empty for none.
extern const std::string_view backendTrustedCertificate;

// The page the connectivity probes fetch.
extern const std::string_view probeUrl;
// The game's page in the store.
extern const std::string_view storeUrl;
// The leaderboard of the games service.
extern const std::string_view leaderboardId;
// Advertising game ids: Android, iOS, and the fixed one of the editor initialisation.
extern const std::string_view adsGameIdAndroid;
extern const std::string_view adsGameIdIos;
extern const std::string_view adsEditorGameId;
// The web client id of the Google sign-in.
extern const std::string_view signInClientId;
// The key file the sign-in stand-ins sign identity tokens with; empty for none.
extern const std::string_view identityKeyFile;
// Appended to a Facebook id to form the linked mail address.
extern const std::string_view mailDomainSuffix;
// The coins of the daily bonus, day 1 to day 7 of the cycle.
extern const std::array<int, 7> dailyBonusAmounts;

}  // namespace mill::config
