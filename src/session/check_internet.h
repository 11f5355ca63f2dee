// The connectivity probe: fetches a well-known page and reports whether the
// device is online through one of two events.
#pragma once

#include <memory>
#include <string>

#include "platform/event.h"
#include "platform/lifetime.h"
#include "platform/net/web_request.h"
#include "platform/object.h"

namespace mill {

class CheckInternet : public Behaviour {
public:
    // The instance created last; creating one destroys the object of the previous.
    static Ref<CheckInternet> checkinternet;

    // Probes `probeUrl` (the configured page) through `web`.
    CheckInternet(std::shared_ptr<WebRequest> web, std::string probeUrl);

    // Raised with the result of CheckConnection.
    Event<bool> CheckConnectionEvent;
    // Raised with the result of CheckOnline.
    Event<bool> CheckOnlineEvent;

    // Starts one probe reported through CheckConnectionEvent.
    void CheckConnection();
    // Starts one probe reported through CheckOnlineEvent.
    void CheckOnline();

    void awake() override;

private:
    Routine Probe(Event<bool> CheckInternet::*report);

    std::shared_ptr<WebRequest> web_;
    std::string probeUrl_;
};

}  // namespace mill
