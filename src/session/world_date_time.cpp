/*
 * Fetches the time text over the web in one routine while a second routine polls a flag until the
 * text is in, then parses it and raises it as an event; the two share the flag and the text.
 */
#include "session/world_date_time.h"

#include "log/log.h"
#include "platform/timeparse/time_parse.h"
#include "session/web_fetch.h"

namespace mill {

Ref<WorldDateTime> WorldDateTime::worlddatetime;

WorldDateTime::WorldDateTime(std::shared_ptr<WebRequest> web, std::string apiUrl)
    : API_URL(std::move(apiUrl)), web_(std::move(web)) {}

void WorldDateTime::awake() {
    if (!worlddatetime) worlddatetime = this;
}

void WorldDateTime::GetDateTime() {
    startRoutine(Fetch());
    // Started after Fetch, which clears the flag, so that a true left by an earlier fetch does not
    // release this wait.
    startRoutine(WaitForTime());
}

std::chrono::sys_seconds WorldDateTime::ParseDateTime(std::string_view datetime) { return parseDateTime(datetime); }

Routine WorldDateTime::Fetch() {
    IsDateTimeFecthed = false;
    auto request = fetch(web_, API_URL);  // started apart from the co_await: g++ 12 mishandles temporaries there
    const WebResponse response = co_await request;
    if (response.result == WebRequestResult::ConnectionError) {
        log::warning("ERROR:   " + response.error);
    } else {
        timeData = response.text;
        log::info(timeData);
        IsDateTimeFecthed = true;
    }
    log::info("Date Factched");
}

Routine WorldDateTime::WaitForTime() {
    // A failed fetch leaves the flag false, so this wait lasts until a later one succeeds; two
    // waits then raise the event twice.
    co_await waitUntil([this] { return IsDateTimeFecthed; });
    _currentdatetime = ParseDateTime(timeData);
    if (ServerTimeEvent.empty()) log::info("Server time fetched; nobody listens for it");
    ServerTimeEvent(_currentdatetime, timeData);
}

}  // namespace mill
