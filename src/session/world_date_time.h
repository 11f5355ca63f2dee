// The server's date and time, fetched from the backend so that the daily
// bonus does not depend on the device clock; each fetched time is raised as ServerTimeEvent.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "platform/event.h"
#include "platform/lifetime.h"
#include "platform/net/web_request.h"
#include "platform/object.h"

namespace mill {

class WorldDateTime : public Behaviour {
public:
    // The instance created first; later ones stay idle.
    static Ref<WorldDateTime> worlddatetime;

    // Fetches `apiUrl` (the backend's "/gettime") through `web`.
    WorldDateTime(std::shared_ptr<WebRequest> web, std::string apiUrl);

    // The time endpoint.
    const std::string API_URL;
    // Whether the last fetch produced a reply text.
    bool IsDateTimeFecthed = false;
    // The last reply body, as received.
    std::string timeData;
    // The last parsed server time.
    std::chrono::sys_seconds _currentdatetime{};
    // Raised by every waiting routine with the parsed server time and its text.
    Event<std::chrono::sys_seconds, const std::string&> ServerTimeEvent;

    // Starts one fetch and one routine that waits for a fetched time, parses
    // it and raises ServerTimeEvent.
    void GetDateTime();

    // The UTC time `datetime` denotes (ISO 8601 and the usual invariant forms);
    // throws std::invalid_argument when it cannot be read.
    static std::chrono::sys_seconds ParseDateTime(std::string_view datetime);

    void awake() override;

private:
    Routine Fetch();
    Routine WaitForTime();

    std::shared_ptr<WebRequest> web_;
};

}  // namespace mill
