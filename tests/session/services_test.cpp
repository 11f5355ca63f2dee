// The connectivity probe and the server-time service on the headless runtime,
// over a scripted web request and against the development server.
#include <gtest/gtest.h>

#include <deque>
#include <mutex>

#include "../backend/dev_server.h"
#include "platform/headless.h"
#include "session/check_internet.h"
#include "session/web_fetch.h"
#include "session/world_date_time.h"

namespace mill {
namespace {

using namespace std::chrono;
using Quorlane::Sorvo::testing::DevServer;

// Answers each GET with the next scripted outcome and records the URLs.
class ScriptedWeb final : public WebRequest {
public:
    // Every outcome other than Success gets status 404, connection errors included, so tests tell
    // failures apart by the result and the error text.
    void answer(WebRequestResult result, std::string text, std::string error = {}) {
        std::lock_guard lock(mutex_);
        outcomes_.push_back(
            {result, result == WebRequestResult::Success ? 200 : 404, std::move(error), std::move(text)});
    }
    WebResponse get(const std::string& url) override {
        // The lock allows a fetch on another thread to take an answer while the test queues more
        // or reads the URLs.
        std::lock_guard lock(mutex_);
        urls_.push_back(url);
        // With no answer left, at() throws before pop_front() could run on an empty queue, so a
        // request the test did not plan for shows up as an error.
        WebResponse next = outcomes_.at(0);
        outcomes_.pop_front();
        return next;
    }
    std::vector<std::string> urls() const {
        // Returns a copy, since a reference would be read after the lock is released.
        std::lock_guard lock(mutex_);
        return urls_;
    }

private:
    mutable std::mutex mutex_;
    std::deque<WebResponse> outcomes_;
    std::vector<std::string> urls_;
};

class SessionServicesTest : public ::testing::Test {
protected:
    // Steps frames until `done` holds (at most 20 s of real time).
    template <class Done>
    void stepUntil(Done done) {
        // The limit is real time, not game time, as a fetch may finish between frames. Running out
        // of time is no failure by itself, so the tests check the outcome afterwards.
        const auto deadline = steady_clock::now() + seconds(20);
        while (!done() && steady_clock::now() < deadline) app.step();
    }

    Headless app;
    std::shared_ptr<ScriptedWeb> web = std::make_shared<ScriptedWeb>();
};

TEST_F(SessionServicesTest, ProbeReportsSuccessAndHttpErrorsThroughTheirOwnEvent) {
    auto& probe = app.runtime().create("Internet").add<CheckInternet>(web, "http://probe.test/");
    std::vector<bool> connection, online;
    const auto record = [&connection](bool ok) { connection.push_back(ok); };
    // The same callback is subscribed twice on purpose: one probe then has to record true twice,
    // once for each subscription.
    probe.CheckConnectionEvent.subscribe(record);
    probe.CheckConnectionEvent.subscribe(record);
    probe.CheckOnlineEvent.subscribe([&online](bool ok) { online.push_back(ok); });

    web->answer(WebRequestResult::Success, "<html>");
    probe.CheckConnection();
    stepUntil([&] { return !connection.empty(); });
    EXPECT_EQ(connection, (std::vector<bool>{true, true}));
    EXPECT_TRUE(app.log().contains("Form upload complete!", log::Level::Info));

    web->answer(WebRequestResult::ProtocolError, "Not found", "HTTP error 404");
    probe.CheckOnline();
    stepUntil([&] { return !online.empty(); });
    EXPECT_EQ(online, std::vector<bool>{false});
    // Still the two entries from the first probe: CheckOnline() must not raise the event that
    // belongs to CheckConnection().
    EXPECT_EQ(connection.size(), 2u);
    EXPECT_TRUE(app.log().contains("HTTP error 404", log::Level::Warning));
    EXPECT_EQ(web->urls(), (std::vector<std::string>{"http://probe.test/", "http://probe.test/"}));
}

TEST_F(SessionServicesTest, NewestProbeWinsAndTheOldOnesSubscribersAreNotCalled) {
    auto& first = app.runtime().create("First").add<CheckInternet>(web, "http://probe.test/");
    bool oldCalled = false;
    first.CheckConnectionEvent.subscribe([&oldCalled](bool) { oldCalled = true; });
    web->answer(WebRequestResult::Success, "");
    first.CheckConnection();

    // No frame has run since the first probe was started, so its result is still outstanding when
    // the second instance replaces it.
    auto& second = app.runtime().create("Second").add<CheckInternet>(web, "http://probe.test/");
    EXPECT_EQ(CheckInternet::checkinternet.get(), &second);
    EXPECT_EQ(app.runtime().find("First"), nullptr);
    bool newCalled = false;
    second.CheckConnectionEvent.subscribe([&newCalled](bool) { newCalled = true; });
    // Both queued answers are equal, so it does not matter which of the two requests takes which.
    web->answer(WebRequestResult::Success, "");
    second.CheckConnection();
    // Waiting for both requests, and then three more frames, gives a late result of the first
    // probe the chance to reach its subscriber wrongly.
    stepUntil([&] { return newCalled && web->urls().size() == 2; });
    app.step(3);
    EXPECT_TRUE(newCalled);
    EXPECT_FALSE(oldCalled);
}

TEST_F(SessionServicesTest, EveryWaitingRoutineRaisesTheFetchedTime) {
    std::vector<std::pair<sys_seconds, std::string>> checks;
    auto& clock = app.runtime().create("Time").add<WorldDateTime>(web, "http://time.test/gettime");
    clock.ServerTimeEvent.subscribe(
        [&checks](sys_seconds t, const std::string& text) { checks.emplace_back(t, text); });
    auto& later = app.runtime().create("Later").add<WorldDateTime>(web, "http://time.test/gettime");
    // The rule is the reverse of the connectivity checker's: here the first instance stays the
    // live one and the later one does not take over.
    EXPECT_EQ(WorldDateTime::worlddatetime.get(), &clock);
    EXPECT_NE(WorldDateTime::worlddatetime.get(), &later);

    // A connection error is only logged; the waiting routine waits on, and a
    // later successful fetch ends both waiting routines.
    web->answer(WebRequestResult::ConnectionError, "", "Could not connect");
    clock.GetDateTime();
    // This line is logged after a failed fetch too, so it marks the end of the request and not its
    // success.
    stepUntil([&] { return app.log().contains("Date Factched", log::Level::Info); });
    app.step(3);
    EXPECT_FALSE(clock.IsDateTimeFecthed);
    EXPECT_TRUE(app.log().contains("ERROR:   Could not connect", log::Level::Warning));
    EXPECT_TRUE(checks.empty());

    web->answer(WebRequestResult::Success, "2026-12-23T05:00:00Z");
    // The routine of the first call is still waiting, so this one success has to raise the event
    // twice, with the same time and text.
    clock.GetDateTime();
    stepUntil([&] { return checks.size() == 2; });
    const sys_seconds expected = sys_days(2026y / December / 23) + hours(5);
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_EQ(checks[0], std::make_pair(expected, std::string("2026-12-23T05:00:00Z")));
    EXPECT_EQ(checks[1], checks[0]);
    EXPECT_EQ(clock._currentdatetime, expected);
}

TEST_F(SessionServicesTest, ErrorPageTextFailsTheParseAndSkipsTheCheck) {
    int checks = 0;
    auto& clock = app.runtime().create("Time").add<WorldDateTime>(web, "http://time.test/gettime");
    clock.ServerTimeEvent.subscribe([&checks](sys_seconds, const std::string&) { ++checks; });
    web->answer(WebRequestResult::ProtocolError, "Not found", "HTTP error 404");
    clock.GetDateTime();
    // Unlike a connection error, an HTTP error brings a body, and that body is taken as the time
    // text. The fetch therefore counts as done, the parse fails and no event is raised.
    stepUntil([&] { return app.log().contains("Date-time text cannot be read: 'Not found'"); });
    EXPECT_TRUE(clock.IsDateTimeFecthed);
    EXPECT_EQ(clock.timeData, "Not found");
    EXPECT_EQ(checks, 0);
}

TEST_F(SessionServicesTest, AgainstTheDevelopmentServer) {
    DevServer server(DevServer::Mode::Https);
    const std::string base = "https://127.0.0.1:" + std::to_string(server.port());
    const auto trusted = makeWebRequest(server.httpClient());

    auto& probe = app.runtime().create("Internet").add<CheckInternet>(trusted, base + "/gettime");
    std::vector<bool> results;
    probe.CheckConnectionEvent.subscribe([&results](bool ok) { results.push_back(ok); });
    probe.CheckConnection();
    // The first result has to be in before the next checker is created, because a replaced checker
    // no longer calls its subscribers.
    stepUntil([&] { return results.size() == 1; });
    // Nothing is expected to listen on port 1, so the connection fails and the probe reports
    // false.
    auto& offline = app.runtime().create("Offline").add<CheckInternet>(trusted, "https://127.0.0.1:1/");
    offline.CheckConnectionEvent.subscribe([&results](bool ok) { results.push_back(ok); });
    offline.CheckConnection();
    stepUntil([&] { return results.size() == 2; });
    EXPECT_EQ(results, (std::vector<bool>{true, false}));

    std::optional<sys_seconds> fetched;
    auto& clock = app.runtime().create("Time").add<WorldDateTime>(trusted, base + "/gettime");
    clock.ServerTimeEvent.subscribe([&fetched](sys_seconds t, const std::string&) { fetched = t; });
    clock.GetDateTime();
    stepUntil([&] { return fetched.has_value(); });
    ASSERT_TRUE(fetched);
    // The server's time comes in whole seconds and takes a moment to arrive; a minute of tolerance
    // covers both and still catches a wrong time zone.
    EXPECT_LT(abs(*fetched - floor<seconds>(system_clock::now())), minutes(1));
}

}  // namespace
}  // namespace mill
