/*
 * Runs a blocking web request as a background task and hands a thrown std::exception back as a
 * response carrying its text, so awaiting callers need no catch for it.
 */
#include "session/web_fetch.h"

namespace mill {
namespace {

// A web request that keeps the client it sends through.
class SharingWebRequest final : public WebRequest {
public:
    explicit SharingWebRequest(std::shared_ptr<HttpClient> client) : client_(std::move(client)) {}
    WebResponse get(const std::string& url) override { return request_.get(url); }

private:
    // Has to stay above request_: members are initialised in order of declaration, and request_ is
    // built from *client_.
    std::shared_ptr<HttpClient> client_;
    HttpWebRequest request_{*client_};
};

}  // namespace

std::shared_ptr<WebRequest> makeWebRequest(std::shared_ptr<HttpClient> client) {
    return std::make_shared<SharingWebRequest>(std::move(client));
}

Task<WebResponse> fetch(std::shared_ptr<WebRequest> web, std::string url) {
    return runInBackground([web = std::move(web), url = std::move(url)] {
        try {
            return web->get(url);
        } catch (const std::exception& e) {
            WebResponse failed;
            failed.error = e.what();
            return failed;
        }
    });
}

}  // namespace mill
