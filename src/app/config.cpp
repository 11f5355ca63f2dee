/*
 * Defines the constants from MILL_* macros, which the build must supply. The header's extern
 * declarations give these const objects external linkage, so the include is needed.
 */
#include "app/config.h"

namespace mill::config {

const std::string_view backendScheme = MILL_BACKEND_SCHEME;
const std::string_view backendHost = MILL_BACKEND_HOST;
const int backendPort = MILL_BACKEND_PORT;
const std::string_view backendTrustedCertificate = MILL_BACKEND_CA_FILE;
const std::string_view probeUrl = MILL_PROBE_URL;
const std::string_view storeUrl = MILL_STORE_URL;
const std::string_view leaderboardId = MILL_LEADERBOARD_ID;
const std::string_view adsGameIdAndroid = MILL_ADS_GAME_ID_ANDROID;
const std::string_view adsGameIdIos = MILL_ADS_GAME_ID_IOS;
const std::string_view adsEditorGameId = MILL_ADS_EDITOR_GAME_ID;
const std::string_view signInClientId = MILL_SIGNIN_CLIENT_ID;
const std::string_view identityKeyFile = MILL_IDENTITY_KEY_FILE;
const std::string_view mailDomainSuffix = MILL_MAIL_DOMAIN_SUFFIX;
// The macro expands inside the braces: more than seven amounts do not compile, fewer leave the
// last days at 0.
const std::array<int, 7> dailyBonusAmounts{MILL_DAILY_BONUS_AMOUNTS};

}  // namespace mill::config
