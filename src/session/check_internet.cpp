/*
 * Fetches the probe page in a routine and raises the event its caller named with whether the fetch
 * succeeded.
 */
#include "session/check_internet.h"

#include "log/log.h"
#include "platform/runtime.h"
#include "session/web_fetch.h"

namespace mill {

Ref<CheckInternet> CheckInternet::checkinternet;

CheckInternet::CheckInternet(std::shared_ptr<WebRequest> web, std::string probeUrl)
    : web_(std::move(web)), probeUrl_(std::move(probeUrl)) {}

void CheckInternet::awake() {
    // The newest instance wins: the earlier one's whole object goes, while a repeated awake of the
    // same instance destroys nothing.
    if (CheckInternet* previous = checkinternet.get(); previous && previous != this)
        runtime().destroy(previous->object());
    checkinternet = this;
}

void CheckInternet::CheckConnection() { startRoutine(Probe(&CheckInternet::CheckConnectionEvent)); }

void CheckInternet::CheckOnline() { startRoutine(Probe(&CheckInternet::CheckOnlineEvent)); }

// The member pointer selects the event, so CheckConnection and CheckOnline share this routine yet
// reach separate listeners.
Routine CheckInternet::Probe(Event<bool> CheckInternet::*report) {
    auto probe = fetch(web_, probeUrl_);  // started apart from the co_await: g++ 12 mishandles temporaries there
    const WebResponse response = co_await probe;
    const bool online = response.result == WebRequestResult::Success;
    log::write(online ? log::Level::Info : log::Level::Warning, online ? "Form upload complete!" : response.error);
    if (!(this->*report).empty()) (this->*report).invoke(online);
}

}  // namespace mill
