// The web requests of the session services, run off the main thread.
#pragma once

#include <memory>
#include <string>

#include "platform/net/web_request.h"
#include "platform/task.h"

namespace mill {

// A web request over `client`, which it keeps alive.
std::shared_ptr<WebRequest> makeWebRequest(std::shared_ptr<HttpClient> client);

// GETs `url` on a worker thread; the task completes on the main thread and
// never fails (a failure is a ConnectionError outcome).
Task<WebResponse> fetch(std::shared_ptr<WebRequest> web, std::string url);

}  // namespace mill
