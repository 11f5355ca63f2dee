// Helpers of the backend tests: running tasks to their end and a recording
// stand-in for the platform's HTTP client.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/dispatcher.h"
#include "platform/net/http_client.h"
#include "platform/task.h"

namespace Quorlane::Sorvo::testing {

// Drains the main dispatcher until `task` is done (or 30 s pass) and returns it.
template <class T>
const mill::Task<T>& runToEnd(const mill::Task<T>& task) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!task.done()) {
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("task did not finish");
        if (mill::Dispatcher::main().drain() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return task;
}

// The value of `task` once done; rethrows its error.
template <class T>
T await(const mill::Task<T>& task) {
    if constexpr (std::is_void_v<T>)
        runToEnd(task).get();
    else
        return runToEnd(task).get();
}

// The error of `task` once done, rethrown so a test can catch its type.
template <class T>
void rethrowError(const mill::Task<T>& task) {
    runToEnd(task);
    if (task.error()) std::rethrow_exception(task.error());
}

// Records each request and answers with the replies queued, in order.
class RecordingHttpClient final : public mill::HttpClient {
public:
    // Queues a reply, or an error thrown instead of one.
    void reply(long status, std::string body) {
        std::lock_guard lock(mutex_);
        replies_.push_back([=] { return mill::HttpResponse{status, {}, body}; });
    }
    void fail(mill::HttpError error) {
        std::lock_guard lock(mutex_);
        replies_.push_back([=]() -> mill::HttpResponse { throw error; });
    }

    mill::HttpResponse send(const mill::HttpRequest& request) override {
        std::function<mill::HttpResponse()> next;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            if (replies_.empty()) throw mill::HttpError(mill::HttpErrorKind::Connection, "no reply queued");
            next = std::move(replies_.front());
            replies_.pop_front();
        }
        return next();
    }

    std::vector<mill::HttpRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    mill::HttpRequest last() const {
        std::lock_guard lock(mutex_);
        return requests_.at(requests_.size() - 1);
    }

private:
    mutable std::mutex mutex_;
    std::deque<std::function<mill::HttpResponse()>> replies_;
    std::vector<mill::HttpRequest> requests_;
};

// The value of header `name` in `request`, or "<none>".
inline std::string header(const mill::HttpRequest& request, std::string_view name) {
    for (const auto& [key, value] : request.headers)
        if (key == name) return value;
    return "<none>";
}

}  // namespace Quorlane::Sorvo::testing
