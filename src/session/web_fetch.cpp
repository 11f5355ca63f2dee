#include "session/web_fetch.h"

#include "platform/net/curl_http_client.h"

namespace mill {
namespace {

// A web request that owns the client it sends through.
class OwningWebRequest final : public WebRequest {
public:
    explicit OwningWebRequest(CurlHttpOptions options) : client_(std::move(options)) {}
    WebResponse get(const std::string& url) override { return request_.get(url); }

private:
    CurlHttpClient client_;
    HttpWebRequest request_{client_};
};

}  // namespace

std::shared_ptr<WebRequest> makeWebRequest(std::string trustedCertificateFile) {
    CurlHttpOptions options;
    options.caFile = std::move(trustedCertificateFile);
    return std::make_shared<OwningWebRequest>(std::move(options));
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
