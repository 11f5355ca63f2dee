/*
 * Checks how HttpWebRequest turns the outcomes of an HTTP client into a WebResponse. Callers of
 * get() see no exception for these outcomes but a result kind, a status code, the text and an
 * error message. The requests go through a real CurlHttpClient to the shared test server.
 */
#include "platform/net/web_request.h"

#include <gtest/gtest.h>

#include "platform/net/curl_http_client.h"
#include "server_environment.h"

namespace mill {
namespace {

using test::server;

TEST(HttpWebRequestTest, ResultKinds) {
    CurlHttpOptions options;
    // Lowered so that the reply of 2000 bytes in the last case is too big.
    options.maxBodyBytes = 1000;
    CurlHttpClient client(options);
    HttpWebRequest request(client, 5);
    struct Case {
        std::string url;
        WebRequestResult result;
        long code;
        std::string text;
    };
    // Error statuses keep their code and text, while failures without a usable reply have code 0
    // and no text. The HTTPS case fails because this client does not know the server's
    // certificate, so a TLS error counts as a connection error too.
    const Case cases[] = {
        {server().http("/status/200"), WebRequestResult::Success, 200, "status 200"},
        {server().http("/status/404"), WebRequestResult::ProtocolError, 404, "status 404"},
        {server().http("/status/503"), WebRequestResult::ProtocolError, 503, "status 503"},
        {"http://127.0.0.1:" + std::to_string(test::closedPort()) + "/", WebRequestResult::ConnectionError, 0, ""},
        {server().https("/status/200"), WebRequestResult::ConnectionError, 0, ""},
        {server().http("/big?bytes=2000"), WebRequestResult::DataProcessingError, 0, ""},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.url);
        const WebResponse response = request.get(expected.url);
        // Compared by name, so a failure prints words; the std::string makes it a comparison of
        // text and not of pointers.
        EXPECT_EQ(toString(response.result), std::string(toString(expected.result)));
        EXPECT_EQ(response.responseCode, expected.code);
        EXPECT_EQ(response.text, expected.text);
        // The error message is empty exactly when the request succeeded.
        EXPECT_EQ(response.error.empty(), expected.result == WebRequestResult::Success) << response.error;
    }
}

TEST(HttpWebRequestTest, TimeOutIsAConnectionError) {
    CurlHttpClient client;
    HttpWebRequest request(client, 1);
    const WebResponse response = request.get(server().http("/slow?ms=8000"));
    EXPECT_EQ(response.result, WebRequestResult::ConnectionError);
    // A refused connection gives the same result kind, so only the message tells a timeout apart.
    EXPECT_NE(response.error.find("Timeout"), std::string::npos) << response.error;
}

}  // namespace
}  // namespace mill
