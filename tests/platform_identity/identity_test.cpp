// The local sign-in service: its dependency check, anonymous users kept in
// the secret store across restarts, delete, sign-out and the mail link.
#include <gtest/gtest.h>

#include <set>

#include "../platform_store/temp_folder.h"
#include "log/log.h"
#include "platform/identity/auth_service.h"

namespace mill {
namespace {

// The value of a task that is already done; rethrows its error.
template <class T>
T done(const Task<T>& task) {
    // Records a failure without stopping, so get() below still runs and can throw the task's own
    // error.
    EXPECT_TRUE(task.done());
    if constexpr (std::is_void_v<T>)
        task.get();
    else
        return task.get();
}

class IdentityTest : public ::testing::Test {
protected:
    // The service as a new start of the game sees it, checked.
    std::unique_ptr<LocalAuthService> restart() {
        // Each service is built on the same store, so what a new one knows about the user can only
        // come from what an earlier one saved.
        auto service = std::make_unique<LocalAuthService>(secrets);
        EXPECT_EQ(done(service->CheckAndFixDependenciesAsync()), DependencyStatus::Available);
        return service;
    }

    // Must stay ahead of secrets, whose initializer uses its path; members are initialized in the
    // order of declaration.
    test::TempFolder folder;
    FileSecretStore secrets{folder.path()};
};

TEST_F(IdentityTest, AnonymousUserSurvivesRestartsUntilDeletedOrSignedOut) {
    auto service = restart();
    EXPECT_FALSE(service->CurrentUser());
    const AuthUser user = done(service->SignInAnonymouslyAsync());
    EXPECT_TRUE(user.IsAnonymous);
    // 16 random bytes would fill exactly this: 32 lower-case hex digits.
    EXPECT_EQ(user.UserId.size(), 32u);
    EXPECT_EQ(user.UserId.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(service->CurrentUser(), user);
    // A second service reads the same user from the store while the first is still in use.
    EXPECT_EQ(restart()->CurrentUser(), user);

    done(service->DeleteAsync());
    EXPECT_FALSE(service->CurrentUser());
    EXPECT_FALSE(restart()->CurrentUser());
    // With nobody signed in there is nothing to delete, and the task fails instead of passing
    // silently.
    EXPECT_TRUE(service->DeleteAsync().failed());

    const AuthUser next = done(service->SignInAnonymouslyAsync());
    // Deleting gives up the id for good; the next sign-in draws a new one instead of bringing the
    // old one back.
    EXPECT_NE(next.UserId, user.UserId);
    service->SignOut();
    // Signing out also clears the stored user, so a restart does not bring it back.
    EXPECT_FALSE(restart()->CurrentUser());
}

// The device's id signs the device in: it is a credential, and no log line shows it.
TEST_F(IdentityTest, TheDeviceIdStaysOutOfTheLog) {
    log::Capture capture;
    // Sign-in writes the id to the store and the restart below reads it, so both paths have had
    // the chance to log it.
    const AuthUser user = done(restart()->SignInAnonymouslyAsync());
    restart();  // reads it back
    EXPECT_TRUE(capture.contains("signed in anonymously", log::Level::Info));
    EXPECT_TRUE(capture.contains("the stored user is signed in", log::Level::Info));
    for (const auto& line : capture.lines()) EXPECT_EQ(line.text.find(user.UserId), std::string::npos) << line.text;
}

TEST_F(IdentityTest, IdsAreDistinct) {
    auto service = restart();
    std::set<std::string> ids;
    // Signing in again without signing out first still draws a new id, so 100 rounds must give 100
    // different ones.
    for (int i = 0; i < 100; ++i) ids.insert(done(service->SignInAnonymouslyAsync()).UserId);
    EXPECT_EQ(ids.size(), 100u);
}

TEST_F(IdentityTest, LinkKeepsTheIdAndSurvivesARestart) {
    auto service = restart();
    // Fails because no user is signed in yet, whatever the credential holds.
    EXPECT_TRUE(service->LinkWithCredentialAsync({"google.com", "a@example.com", "t"}).failed());
    const AuthUser user = done(service->SignInAnonymouslyAsync());
    // Now there is a user, but an empty mail address is refused and leaves that user unlinked.
    EXPECT_TRUE(service->LinkWithCredentialAsync({"google.com", "", "t"}).failed());
    const AuthUser linked = done(service->LinkWithCredentialAsync({"google.com", "a@example.com", "t"}));
    // The id stays the same while the user stops being anonymous and gains the address.
    EXPECT_EQ(linked, (AuthUser{user.UserId, false, "a@example.com"}));
    EXPECT_EQ(restart()->CurrentUser(), linked);
}

TEST_F(IdentityTest, NothingWorksUntilTheDependencyCheckPasses) {
    log::Capture log;
    // The second argument replaces the source of random bytes; returning false reports that it
    // could not fill the span.
    LocalAuthService broken(secrets, [](std::span<std::byte>) { return false; });
    EXPECT_TRUE(broken.SignInAnonymouslyAsync().failed());
    // The check itself completes and reports the problem as a status, not as a failed task.
    // Sign-in fails before it for want of a check and after it because the check did not pass.
    EXPECT_EQ(done(broken.CheckAndFixDependenciesAsync()), DependencyStatus::UnavailableOther);
    EXPECT_TRUE(broken.SignInAnonymouslyAsync().failed());
    EXPECT_TRUE(log.contains("no cryptographic random source"));
}

TEST_F(IdentityTest, DamagedStoredUserIsLoggedAndNobodyIsSignedIn) {
    log::Capture log;
    // Written straight into the store under the service's own key, in place of a readable user.
    // The restart still passes its dependency check and simply finds no user.
    secrets.set("IdentityUser", "not an id");
    EXPECT_FALSE(restart()->CurrentUser());
    EXPECT_TRUE(log.contains("the stored user does not read"));
}

TEST_F(IdentityTest, AnalyticsSwitchIsALoggedNoOp) {
    log::Capture log;
    restart()->SetAnalyticsCollectionEnabled(true);
    EXPECT_TRUE(log.contains("Analytics collection switched on", log::Level::Info));
}

}  // namespace
}  // namespace mill
