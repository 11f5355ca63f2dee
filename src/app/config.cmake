# Hosts, identifiers and links of the game, set at build time. The defaults
# point at the development server (server/) on this machine. Included by the
# layers that need a value at compile time.
include_guard(DIRECTORY)

set(MILL_BACKEND_SCHEME "https" CACHE STRING "Scheme of the backend's HTTP interface")
set(MILL_BACKEND_HOST "127.0.0.1" CACHE STRING "Backend API host")
set(MILL_BACKEND_PORT "3000" CACHE STRING "Backend API port")
set(MILL_BACKEND_CA_FILE "${PROJECT_SOURCE_DIR}/server/tls/cert.pem" CACHE STRING
    "PEM file trusted besides the system's certificates (the development server's own); empty for none")
set(MILL_SOCKET_HANDSHAKE_TOKEN "sorvo-match-socket" CACHE STRING
    "Fixed handshake parameter \"token\" of the match socket: a placeholder, no credential")
set(MILL_PROBE_URL "" CACHE STRING "Page fetched by the connectivity probe; empty for the backend's /gettime")
set(MILL_STORE_URL "https://play.google.com/store/apps/details?id=com.quorlane.mill" CACHE STRING "Store link")
set(MILL_LEADERBOARD_ID "mill-leaderboard-dev" CACHE STRING "Leaderboard id of the games service")
set(MILL_ADS_GAME_ID_ANDROID "ads-android-dev" CACHE STRING "Advertising game id (Android)")
set(MILL_ADS_GAME_ID_IOS "ads-ios-dev" CACHE STRING "Advertising game id (iOS)")
set(MILL_ADS_EDITOR_GAME_ID "ads-editor-dev" CACHE STRING "Advertising game id of the editor initialisation")
set(MILL_SIGNIN_CLIENT_ID "signin-client-dev" CACHE STRING "Web client id of the Google sign-in")
set(MILL_IDENTITY_KEY_FILE "${PROJECT_SOURCE_DIR}/server/tls/identity.key" CACHE STRING
    "Key file of the sign-in stand-ins' identity tokens (made by server/tools/make-identity-key.sh); empty for none")
set(MILL_MAIL_DOMAIN_SUFFIX "@facebook.mill.example" CACHE STRING "Mail-domain suffix of Facebook links")
set(MILL_DAILY_BONUS_AMOUNTS "50,75,100,125,150,200,300" CACHE STRING
    "Coins of the seven days of the daily bonus, comma-separated")

# The probed page, when not set, is the backend's time endpoint.
if(MILL_PROBE_URL)
  set(MILL_PROBE_URL_VALUE "${MILL_PROBE_URL}")
else()
  set(MILL_PROBE_URL_VALUE "${MILL_BACKEND_SCHEME}://${MILL_BACKEND_HOST}:${MILL_BACKEND_PORT}/gettime")
endif()
