/*
 * Signs the player in with one of two providers and passes name, mail address and identity token
 * to OnlineConn for linking. Facebook goes through callbacks: login, access token, Graph request,
 * link; the Google paths share one routine that awaits the user. Both keep the address in mail_,
 * which the credential link on the sign-in service reads, so that link has to follow a finished
 * sign-in. Failures of a sign-in lift the menu's cover here; after a handover to OnlineConn it is
 * left as it is.
 */
#include "social/sign_in.h"

#include <exception>

#include "log/log.h"
#include "online/online_conn.h"
#include "platform/runtime.h"
#include "scene/ui/menu_manager.h"
#include "scene/ui/object_helpers.h"

namespace mill {

namespace {

void showCover(bool shown) {
    if (MenuManager* m = MenuManager::menumanager.get()) show(m->BG, shown);
}

void link(const std::string& name, const std::string& mail, const std::string& identityToken) {
    if (OnlineConn* online = OnlineConn::onlineconn.get()) {
        online->LinkWithMailID(name, mail, identityToken);
        return;
    }
    log::error("Sign-in: not online; the account is not linked");
    // With no OnlineConn nothing takes over this sign-in, so the cover has to go here.
    showCover(false);
}

// Links the current user of `auth` with a credential; on success the login panel goes.
Routine linkOnFirebase(AuthService* auth, MailCredential credential) {
    if (!auth) {
        log::error("Sign-in: no sign-in service; nothing to link");
        co_return;
    }
    // A failed link surfaces as an exception at the await; returning from the handler leaves the
    // login panel as it is.
    try {
        co_await auth->LinkWithCredentialAsync(std::move(credential));
    } catch (const std::exception& e) {
        log::error(std::string("Sign-in service: the link failed: ") + e.what());
        co_return;
    }
    log::info("Sign In Successful.");
    if (MenuManager* m = MenuManager::menumanager.get()) show(m->LoginPanel, false);
}

}  // namespace

// --- the social login

FacebookScript::FacebookScript(FacebookClient& facebook, std::string mailDomainSuffix, AuthService* auth)
    : facebook_(facebook), mailDomainSuffix_(std::move(mailDomainSuffix)), auth_(auth) {}

void FacebookScript::awake() {
    // The client may call back after this object is gone; the reference then yields null and the
    // call is dropped. The login and Graph callbacks below do the same.
    Ref<FacebookScript> self(this);
    facebook_.Init(
        [self] {
            if (auto* s = self.get()) s->InitCallBack();
        },
        [self](bool isGameShown) {
            if (auto* s = self.get()) s->OnHideUnity(isGameShown);
        });
}

void FacebookScript::InitCallBack() {
    log::info(facebook_.IsLoggedIn() ? "Facebook is Login!" : "Facebook is not Logged in!");
}

void FacebookScript::OnHideUnity(bool isGameShown) {
    // Game hidden: paused_ is true and the time scale 0; shown again: false and 1. The flag tells
    // onDestroy that the freeze came from here.
    paused_ = !isGameShown;
    runtime().time().timeScale = isGameShown ? 1.0F : 0.0F;
}

void FacebookScript::onDestroy() {
    // The time scale belongs to the whole run, so a freeze left behind would outlast this object;
    // without one the scale is not touched.
    if (paused_) runtime().time().timeScale = 1.0F;
}

void FacebookScript::FBLogin() {
    showCover(true);
    Ref<FacebookScript> self(this);
    facebook_.LogInWithReadPermissions({"public_profile", "email"}, [self](const FacebookLoginResult& result) {
        if (auto* s = self.get()) s->AuthCallBack(result);
    });
}

void FacebookScript::AuthCallBack(const FacebookLoginResult& result) {
    if (!result.Error.empty()) {
        log::error(result.Error);
        showCover(false);
        return;
    }
    // An empty error does not prove a login, so the client's own state decides.
    if (!facebook_.IsLoggedIn()) {
        log::info("Facebook is not Logged in!");
        showCover(false);
        return;
    }
    log::info("Facebook is Login!");
    // Kept because OnGraphResult passes its TokenString on once the request has answered.
    FBaccesstoken = facebook_.CurrentAccessToken();
    for (const std::string& permission : FBaccesstoken.Permissions) log::info(permission);
    Ref<FacebookScript> self(this);
    // The id is not requested by name: Graph includes it in the reply by default, and
    // OnGraphResult cannot link without it.
    facebook_.API("/me?fields=first_name,email", [self](const FacebookGraphResult& graph) {
        if (auto* s = self.get()) s->OnGraphResult(graph);
    });
}

void FacebookScript::OnGraphResult(const FacebookGraphResult& result) {
    if (!result.Error.empty()) {
        showCover(false);
        log::error(result.Error);
        return;
    }
    for (const auto& [key, value] : result.ResultDictionary) log::info(key + "Keys");
    const auto name = result.ResultDictionary.find("first_name");
    const auto id = result.ResultDictionary.find("id");
    if (name == result.ResultDictionary.end() || id == result.ResultDictionary.end()) {
        log::error("Facebook: the Graph result holds no first_name or id; the account is not linked");
        showCover(false);
        return;
    }
    log::info("name" + name->second);
    // Joined without a separator: id "1234" and suffix "@x" give "1234@x", so the suffix has to
    // bring its own @.
    mail_ = id->second + mailDomainSuffix_;
    link(name->second, mail_, FBaccesstoken.TokenString);
}

void FacebookScript::SignInWithFacebookOnFirebase(const std::string& accessToken) {
    startRoutine(linkOnFirebase(auth_, {"facebook.com", mail_, accessToken}));
}

// --- the second provider

GoogleSignInHandler::GoogleSignInHandler(GoogleSignIn& google, std::string clientId, AuthService* auth)
    : webClientId(std::move(clientId)), google_(google), auth_(auth) {}

void GoogleSignInHandler::awake() {
    // UseGameSignIn is left to the sign-in methods, which set it after copying this.
    configuration = {.WebClientId = webClientId, .RequestEmail = true, .RequestIdToken = true};
}

void GoogleSignInHandler::OnSignIn() {
    showCover(true);
    // A fresh copy each time, so flags set by an earlier games sign-in do not carry over into this
    // one.
    google_.Configuration = configuration;
    google_.Configuration.UseGameSignIn = false;
    google_.Configuration.RequestIdToken = true;
    log::info("Calling SignIn");
    startRoutine(OnAuthenticationFinished(google_.SignIn()));
}

void GoogleSignInHandler::OnSignInSilently() {
    google_.Configuration = configuration;
    google_.Configuration.UseGameSignIn = false;
    google_.Configuration.RequestIdToken = true;
    log::info("Calling SignIn Silently");
    startRoutine(OnAuthenticationFinished(google_.SignInSilently()));
}

void GoogleSignInHandler::OnGamesSignIn() {
    google_.Configuration = configuration;
    google_.Configuration.UseGameSignIn = true;
    google_.Configuration.RequestIdToken = false;
    log::info("Calling Games SignIn");
    startRoutine(OnAuthenticationFinished(google_.SignIn()));
}

Routine GoogleSignInHandler::OnAuthenticationFinished(Task<GoogleSignInUser> signIn) {
    GoogleSignInUser user;
    // The std::exception handler comes last, since placed first it would also take the more
    // specific errors derived from it.
    try {
        user = co_await signIn;
    } catch (const SignInCanceled&) {
        log::info("Canceled");
        showCover(false);
        co_return;
    } catch (const GoogleSignInError& e) {
        showCover(false);
        log::error("Got Error: " + e.Status + " " + e.what());
        co_return;
    } catch (const std::exception& e) {
        showCover(false);
        log::error(std::string("Got Unexpected Exception?!?") + e.what());
        co_return;
    }
    log::info("Welcome: " + user.DisplayName + "!");
    log::info("Image URL: " + user.ImageUrl);
    log::info("Email = " + user.Email);
    // Kept for SignInWithGoogleOnFirebase, which is given just the token.
    mail_ = user.Email;
    link(user.DisplayName, user.Email, user.IdToken);
}

void GoogleSignInHandler::OnSignOut() {
    log::info("Calling SignOut");
    google_.SignOut();
}

void GoogleSignInHandler::OnDisconnect() {
    log::info("Calling Disconnect");
    google_.Disconnect();
}

void GoogleSignInHandler::SignInWithGoogleOnFirebase(const std::string& idToken) {
    startRoutine(linkOnFirebase(auth_, {"google.com", mail_, idToken}));
}

}  // namespace mill
