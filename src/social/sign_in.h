// Linking the guest account with a social identity: `FacebookScript` signs in
// with the social login and reads the first name and numeric id through its
// Graph interface; `GoogleSignInHandler` signs in with the second provider and
// reads the display name and mail address. Both hand the name, the address
// and the provider's signed identity token to `OnlineConn::LinkWithMailID`.
// The cover `BG` shown for a sign-in is hidden in every ending.
#pragma once

#include <string>

#include "platform/identity/auth_service.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/social/services.h"

namespace mill {

class FacebookScript : public Behaviour {
public:
    // `mailDomainSuffix` follows the numeric id in the linked address; `auth` may be none (offline).
    FacebookScript(FacebookClient& facebook, std::string mailDomainSuffix, AuthService* auth = nullptr);

    // The access token of the last successful login.
    FacebookAccessToken FBaccesstoken;

    void awake() override;
    // A game still paused under the dialog runs again.
    void onDestroy() override;
    // The menu's Facebook button: login, then the link.
    void FBLogin();
    // Links the sign-in service's current user with the access token.
    void SignInWithFacebookOnFirebase(const std::string& accessToken);

private:
    void InitCallBack();
    void OnHideUnity(bool isGameShown);
    void AuthCallBack(const FacebookLoginResult& result);
    void OnGraphResult(const FacebookGraphResult& result);

    FacebookClient& facebook_;
    std::string mailDomainSuffix_;
    AuthService* auth_;
    std::string mail_;  // the address of the last Graph result
    bool paused_ = false;
};

class GoogleSignInHandler : public Behaviour {
public:
    GoogleSignInHandler(GoogleSignIn& google, std::string clientId, AuthService* auth = nullptr);

    std::string webClientId;
    GoogleSignInConfiguration configuration;

    void awake() override;
    void SignInWithGoogle() { OnSignIn(); }
    // The interactive sign-in, then the link.
    void OnSignIn();
    // The sign-in without a dialog (no cover), then the same handling.
    void OnSignInSilently();
    // The games sign-in (no identity token), then the same handling.
    void OnGamesSignIn();
    void SignOutFromGoogle() { OnSignOut(); }
    void OnSignOut();
    void OnDisconnect();
    // Links the sign-in service's current user with the identity token.
    void SignInWithGoogleOnFirebase(const std::string& idToken);

private:
    Routine OnAuthenticationFinished(Task<GoogleSignInUser> signIn);

    GoogleSignIn& google_;
    AuthService* auth_;
    std::string mail_;  // the address of the last signed-in user
};

}  // namespace mill
