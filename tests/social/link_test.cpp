// Linking the guest account by the second provider, by the social login and by
// the registration panel, end to end against the development server; and what
// cancels, failures and refusals leave behind.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/config.h"
#include "online/online_conn.h"
#include "platform/social/identity_token.h"
#include "scene/ui/menu_manager.h"
#include "scene/ui/object_helpers.h"
#include "social/sign_in.h"
#include "social/social_fixture.h"

namespace mill::testing {
namespace {

// Both prefixes end in a slash, so a control's name can be appended directly to form its path.
constexpr const char* kLoginCard = "LoginPanel/LoginContent/LoginCard/";
constexpr const char* kRegistrationCard = "RegistrationPanel/RegistrationContent/RegistrationCard/";

class Link : public SocialMenu {
protected:
    // Signed in as a guest with the first daily bonus: 550 coins.
    SessionManager& guest() {
        // The 550 coins are the base for the coin checks: a first link adds 100, which is why
        // tests wait for "650", and a failed link must leave "550".
        start();
        SessionManager& session = signedIn();
        collectFirstBonus();
        return session;
    }

    void linkWithGoogle(const std::string& name, const std::string& mail) {
        // Goes through the same taps as a player. The wait ends when the cover lifts, which
        // happens after a failure as well, so callers check the outcome themselves.
        openLinkChoice();
        app.tap(std::string(kLoginCard) + "Google");
        fillGoogle(name, mail);
        app.tap("GoogleDialog/Card/Next");
        ASSERT_TRUE(app.stepUntil([&] { return !covered(); }, 20.0));
    }

    // A guest session leaves this secret unset, so its presence shows that a link succeeded and
    // was stored.
    bool linked() { return online.secrets->get("AuthToken").has_value(); }

    // The letter on the player card's avatar.
    std::string avatarLetter() {
        app.step();
        const SceneObject* avatar = app.runtime().find("PlayerCard/Avatar");
        return avatar ? avatar->visual.text : std::string();
    }

    // How many link requests for the player `name` went out (each is logged before it is sent).
    std::size_t linkRequests(const std::string& name) const {
        std::size_t count = 0;
        for (const auto& line : app.log().lines())
            if (line.text == "OnlineConn: linking the account of " + name) ++count;
        return count;
    }
};

TEST_F(Link, TheSecondProviderLinksTheGuestOnceWithTheBonus) {
    SessionManager& session = guest();
    const std::string guestId = session.SelfPlayerID;
    openLinkChoice();
    app.tap(std::string(kLoginCard) + "Google");
    EXPECT_TRUE(covered());
    fillGoogle("Di", "Di@Example.com");
    app.tap("GoogleDialog/Card/Next");
    ASSERT_TRUE(app.stepUntil([&] { return coinsShown() == "650" && !covered(); }, 20.0)) << coinsShown();

    EXPECT_TRUE(session.session->isAuthenticated());
    EXPECT_EQ(session.session->Username(), "Di");
    EXPECT_EQ(session.SelfPlayerID, guestId) << "the guest's own account is linked";
    EXPECT_EQ(session.PlayerName, "Di");
    EXPECT_EQ(settings->getString("UserName"), "Di");
    EXPECT_EQ(text(MenuManager::menumanager->UserNameText), "Di");
    EXPECT_EQ(online.secrets->get("AuthToken"), session.session->AuthToken());
    EXPECT_FALSE(app.isShown("LoginPanel"));
    EXPECT_FALSE(app.isShown("PlayerCard/LinkButton"));
    EXPECT_TRUE(logged("Welcome: Di!"));
    EXPECT_TRUE(logged("Email = <mail>"));
    for (const auto& line : app.log().lines()) {
        EXPECT_EQ(line.text.find("di@example.com"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find(session.session->AuthToken().value_or("-")), std::string::npos) << line.text;
    }

    // A second link of the same identity grants nothing more.
    standIn<GoogleSignInHandler>().OnSignIn();
    fillGoogle("Di", "di@example.com");
    app.tap("GoogleDialog/Card/Next");
    ASSERT_TRUE(app.stepUntil([&] { return !covered(); }, 20.0));
    app.stepSeconds(0.5);
    EXPECT_EQ(linkRequests("Di"), 2U);
    EXPECT_EQ(coinsShown(), "650");
    EXPECT_EQ(session.SelfPlayerID, guestId);
}

TEST_F(Link, TheSocialLoginLinksByItsNumericIdAndPausesTheGameUnderItsDialog) {
    SessionManager& session = guest();
    openLinkChoice();
    app.tap(std::string(kLoginCard) + "Facebook");
    EXPECT_EQ(app.runtime().time().timeScale, 0.0F);
    fillFacebook("Fay", "fay@example.com");
    app.tap("FacebookDialog/Card/Continue");
    EXPECT_EQ(app.runtime().time().timeScale, 1.0F);
    ASSERT_TRUE(app.stepUntil([&] { return coinsShown() == "650" && !covered(); }, 20.0)) << coinsShown();

    const std::string mail = standInUserId("fay@example.com") + std::string(config::mailDomainSuffix);
    EXPECT_TRUE(logged("OnlineConn: linking the account of Fay"));
    for (const auto& line : app.log().lines()) EXPECT_EQ(line.text.find(mail), std::string::npos) << line.text;
    EXPECT_TRUE(logged("Facebook is Login!"));
    EXPECT_EQ(session.session->Username(), "Fay");
    EXPECT_TRUE(linked());

    // The sign-in service's own user takes the same identity.
    auto& facebook = standIn<FacebookScript>();
    facebook.SignInWithFacebookOnFirebase(facebook.FBaccesstoken.TokenString);
    ASSERT_TRUE(online.identity->CurrentUser());
    EXPECT_EQ(online.identity->CurrentUser()->Email, mail);
    EXPECT_FALSE(online.identity->CurrentUser()->IsAnonymous);
    EXPECT_TRUE(logged("Sign In Successful."));
}

TEST_F(Link, SilentAndGamesSignInsShowNoCoverAndLinkOnlyWithAnIdentityToken) {
    SessionManager& session = guest();
    auto& google = standIn<GoogleSignInHandler>();
    google.OnSignInSilently();
    app.step();
    EXPECT_TRUE(logged("Got Error: SignInRequired no account has signed in on this device"));
    EXPECT_FALSE(covered());

    openLinkChoice();
    google.OnGamesSignIn();
    EXPECT_FALSE(covered());
    fillGoogle("Di", "di@example.com");
    app.tap("GoogleDialog/Card/Next");
    app.step();
    EXPECT_TRUE(logged("a link needs a name, a mail address and a credential")) << "no identity token, no link";
    EXPECT_EQ(linkRequests("Di"), 0U);

    google.OnSignInSilently();
    ASSERT_TRUE(app.stepUntil([&] { return coinsShown() == "650"; }, 20.0)) << coinsShown();
    EXPECT_EQ(session.session->Username(), "Di");
    EXPECT_FALSE(covered());
}

TEST_F(Link, TheRegistrationPanelLinksWithAChosenPassword) {
    SessionManager& session = guest();
    openLinkChoice();
    app.tap(std::string(kLoginCard) + "Mail");
    ASSERT_TRUE(app.isShown("RegistrationPanel"));
    typeInto(std::string(kRegistrationCard) + "MailID", "gus@example.com");
    typeInto(std::string(kRegistrationCard) + "UserName", "Gus");
    app.tap(std::string(kRegistrationCard) + "LinkAccount");
    app.step();
    EXPECT_TRUE(app.isShown("InfoPanel")) << "a blank password is refused with its reason";
    EXPECT_TRUE(app.showsText("Please choose a password.")) << text(MenuManager::menumanager->InfoMsg);
    EXPECT_TRUE(app.isShown("RegistrationPanel"));
    EXPECT_EQ(linkRequests("Gus"), 0U);
    app.tap("InfoPanel/Card/Ok");

    typeInto(std::string(kRegistrationCard) + "Password", "gus@example.com");
    app.tap(std::string(kRegistrationCard) + "LinkAccount");
    ASSERT_TRUE(app.stepUntil([&] { return app.isShown("InfoPanel"); }, 20.0));
    app.step();
    EXPECT_TRUE(app.showsText("Your account could not be linked: Choose a password other than the mail address"))
        << text(MenuManager::menumanager->InfoMsg);
    EXPECT_TRUE(app.isShown("RegistrationPanel")) << "the player may choose another password";
    app.tap("InfoPanel/Card/Ok");

    typeInto(std::string(kRegistrationCard) + "Password", "-own-choice");
    app.tap(std::string(kRegistrationCard) + "LinkAccount");
    ASSERT_TRUE(app.stepUntil([&] { return coinsShown() == "650"; }, 20.0)) << coinsShown();
    EXPECT_TRUE(app.showsText("You Have Successfully Link Your Acount With gus@example.com  ....!!!"));
    EXPECT_FALSE(app.isShown("RegistrationPanel"));
    EXPECT_EQ(session.PlayerName, "Gus");
    EXPECT_FALSE(app.log().contains("a link is running")) << "one link per tap";
}

// Each way a link can end without one: the session, coins and menu stay as they were.
TEST_F(Link, CancelsFailuresAndRefusalsLeaveTheSessionCoinsAndMenuUsable) {
    SessionManager& session = guest();
    const auto working = session.session;
    const std::string guestId = session.SelfPlayerID;
    // A sign-in's hand-over to the link step, under the cover as a sign-in shows it.
    const auto linkWith = [](const std::string& name, const std::string& key) {
        show(MenuManager::menumanager->BG, true);
        OnlineConn::onlineconn->LinkWithMailID(name, "eve@example.com",
                                               signIdentityToken(key, {"google.com", "g-1", "eve@example.com", name}));
    };
    struct Case {
        const char* name;
        std::function<void()> run;
        const char* shown;  // the message on the info panel, if any
    };
    const std::vector<Case> cases{
        {"social login cancelled",
         [&] {
             app.tap(std::string(kLoginCard) + "Facebook");
             app.tap("FacebookDialog/Card/Cancel");
         },
         nullptr},
        {"social login error",
         [&] {
             standIn<FacebookStandIn>().loginError = "network down";
             app.tap(std::string(kLoginCard) + "Facebook");
         },
         nullptr},
        {"Graph error",
         [&] {
             standIn<FacebookStandIn>().graphError = "Graph unavailable";
             app.tap(std::string(kLoginCard) + "Facebook");
             fillFacebook("Eve", "eve@example.com");
             app.tap("FacebookDialog/Card/Continue");
         },
         nullptr},
        {"second provider cancelled",
         [&] {
             app.tap(std::string(kLoginCard) + "Google");
             app.tap("GoogleDialog/Card/Cancel");
         },
         nullptr},
        {"second provider error",
         [&] {
             standIn<GoogleStandIn>().signInError = GoogleSignInError("NetworkError", "no connection");
             app.tap(std::string(kLoginCard) + "Google");
         },
         nullptr},
        {"blank name", [&] { linkWith("  ", key_); }, nullptr},
        {"a token the server cannot verify", [&] { linkWith("Eve", "a key that is not the providers' key!"); },
         "Your account could not be linked: The sign-in could not be verified"},
    };
    openLinkChoice();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
        ASSERT_TRUE(app.stepUntil([&] { return !covered(); }, 20.0));
        app.stepSeconds(0.3);
        EXPECT_EQ(session.session, working);
        EXPECT_EQ(session.SelfPlayerID, guestId);
        EXPECT_EQ(coinsShown(), "550");
        EXPECT_FALSE(linked());
        EXPECT_TRUE(app.isShown("PlayerCard/LinkButton"));
        EXPECT_EQ(app.isShown("InfoPanel"), c.shown != nullptr);
        if (c.shown) {
            app.step();
            EXPECT_TRUE(app.showsText(c.shown));
            app.tap("InfoPanel/Card/Ok");
        }
    }
    EXPECT_EQ(linkRequests("Eve"), 1U) << "only the last case sent a request";
    EXPECT_TRUE(logged("Canceled"));
    EXPECT_TRUE(logged("Got Error: NetworkError no connection"));

    // The working session still links afterwards.
    linkWithGoogle("Eve", "eve@example.com");
    EXPECT_TRUE(app.stepUntil([&] { return coinsShown() == "650"; }, 20.0)) << coinsShown();
}

TEST_F(Link, LeavingTheMenuUnderTheSocialDialogLeavesTheGameRunning) {
    start(false);
    app.stepSeconds(1.5);
    standIn<FacebookScript>().FBLogin();
    // The game is paused under the dialog and neither Continue nor Cancel is tapped. The time
    // scale belongs to the runtime and not to the scene, so leaving the menu has to restore it, or
    // the next scene would stand still.
    ASSERT_EQ(app.runtime().time().timeScale, 0.0F);
    app.runtime().loadScene("Tutorial");
    app.step(2);
    EXPECT_EQ(app.runtime().time().timeScale, 1.0F);
}

TEST_F(Link, WithoutOnlineServicesASignInLiftsTheCoverAndLinksNothing) {
    start(false);
    app.stepSeconds(1.5);
    standIn<FacebookScript>().FBLogin();
    EXPECT_TRUE(covered());
    fillFacebook("Ola", "ola@example.com");
    app.tap("FacebookDialog/Card/Continue");
    app.step();
    EXPECT_FALSE(covered());
    EXPECT_EQ(linkRequests("Ola"), 0U);
}

TEST_F(Link, TheSameIdentityOnANewDeviceGetsTheAccountBackAndTheAddressAloneDoesNot) {
    guest();
    EXPECT_EQ(avatarLetter(), "G");
    linkWithGoogle("Di", "di@example.com");
    ASSERT_TRUE(app.stepUntil([&] { return coinsShown() == "650"; }, 20.0));
    EXPECT_EQ(avatarLetter(), "D") << "the avatar follows the linked name at once";
    const std::string account = signedIn().SelfPlayerID;
    // The account's counts, as its device counted and wrote them.
    signedIn().WinCount = "3";
    signedIn().LooseCount = "1";
    settings->setInt("WinCount", 3);
    settings->setInt("LooseCount", 1);
    auto written = OnlineConn::onlineconn->SetUserData("650", "3", "1");
    ASSERT_TRUE(app.stepUntil([&] { return written.done(); }, 20.0));

    newDevice();
    SessionManager& session = signedIn();
    collectFirstBonus();
    ASSERT_NE(session.SelfPlayerID, account);
    openLinkChoice();
    app.tap(std::string(kLoginCard) + "Mail");
    typeInto(std::string(kRegistrationCard) + "MailID", "di@example.com");
    typeInto(std::string(kRegistrationCard) + "Password", "a guess");
    typeInto(std::string(kRegistrationCard) + "UserName", "Mallory");
    app.tap(std::string(kRegistrationCard) + "LinkAccount");
    ASSERT_TRUE(app.stepUntil([&] { return app.isShown("InfoPanel"); }, 20.0));
    app.step();
    EXPECT_TRUE(app.showsText("Your account could not be linked: Email is linked to another account"));
    EXPECT_NE(session.SelfPlayerID, account);
    app.tap("InfoPanel/Card/Ok");
    app.tap(std::string(kRegistrationCard) + "Close");

    openLinkChoice();
    app.tap(std::string(kLoginCard) + "Google");
    fillGoogle("Di", "di@example.com");
    app.tap("GoogleDialog/Card/Next");
    ASSERT_TRUE(app.stepUntil(
        [&] {
            const SessionManager* s = SessionManager::manager.get();
            return s && s->SelfPlayerID == account && coinsShown() == "650" && !covered();
        },
        30.0))
        << coinsShown();
    EXPECT_EQ(signedIn().PlayerName, "Di");
    EXPECT_FALSE(app.isShown("PlayerCard/LinkButton"));
    EXPECT_EQ(avatarLetter(), "D");
    // The new device's own counts were the guest's: the account's counts come from the server.
    EXPECT_EQ(signedIn().WinCount, "3");
    EXPECT_EQ(signedIn().LooseCount, "1");
    EXPECT_EQ(settings->getInt("WinCount"), 3);
    EXPECT_EQ(settings->getInt("LooseCount"), 1);
    auto read = signedIn().sorvoClient->GetUserData(signedIn().session->AuthToken().value_or(""), false);
    ASSERT_TRUE(app.stepUntil([&] { return read.done(); }, 20.0));
    const std::string* wins = read.get().find("WinCount");
    EXPECT_TRUE(wins && *wins == "3") << "the server keeps the account's counts";
}

}  // namespace
}  // namespace mill::testing
