/*
 * Runs the curl-based HTTP client against a local test server and checks what travels, what is
 * refused and which error kind each failure carries. Requests are built by a small helper, sent by
 * a client, and judged by the reply, often a JSON echo of what the server received. Failures
 * arrive as exceptions, which another helper turns into an optional kind that can be compared.
 * Later tests look at the connections themselves, using the port and TLS details in the echo to
 * tell whether one was reused or resumed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/net/curl_http_client.h"
#include "server_environment.h"

namespace mill {
namespace {

using test::server;
using Json = nlohmann::json;

// The kind of the HttpError that `send` throws, or nothing when it returns.
std::optional<HttpErrorKind> failureOf(HttpClient& client, const HttpRequest& request, std::string* message = nullptr) {
    // Only HttpError is caught; another exception type passes through and fails the test. An empty
    // result compares unequal to every kind, so an unexpected success fails the comparison too.
    try {
        client.send(request);
    } catch (const HttpError& error) {
        if (message) *message = error.what();
        return error.kind();
    }
    return std::nullopt;
}

HttpRequest get(const std::string& url, int timeoutSeconds = 5) {
    HttpRequest request;
    request.url = url;
    request.timeoutSeconds = timeoutSeconds;
    return request;
}

std::string headerOf(const HttpResponse& response, const std::string& name) {
    // Names are compared exactly, case included, and the first match wins.
    for (const auto& [key, value] : response.headers)
        if (key == name) return value;
    return "(none)";
}

TEST(CurlHttpClientTest, MethodHeadersAndBodyTravelUnchanged) {
    CurlHttpClient client;
    struct Case {
        const char* method;
        std::string body;
    };
    const Case cases[] = {
        {"GET", ""}, {"POST", R"({"name":"Zoë","coins":"120"})"}, {"POST", ""}, {"PUT", "{}"}, {"DELETE", ""},
    };
    for (const auto& [method, body] : cases) {
        SCOPED_TRACE(std::string(method) + " " + body);
        // The trailing & is there on purpose: the URL must reach the server without being tidied
        // up.
        HttpRequest request = get(server().http("/echo?create=true&"));
        request.method = method;
        request.body = body;
        request.headers = {{"Accept", "application/json"},
                           {"Authorization", "Basic Og=="},
                           {"Content-Type", "application/json; charset=utf-8"},
                           {"X-Spaced", "a  b"}};
        const HttpResponse response = client.send(request);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(headerOf(response, "X-Echo"), "yes");
        const Json echo = Json::parse(response.body);
        EXPECT_EQ(echo["method"], method);
        EXPECT_EQ(echo["url"], "/echo?create=true&");
        EXPECT_EQ(echo["body"], body);
        // The echo lists header names in lower case, so the lookups use that form whatever case
        // was sent.
        EXPECT_EQ(echo["headers"]["accept"], "application/json");
        EXPECT_EQ(echo["headers"]["authorization"], "Basic Og==");
        EXPECT_EQ(echo["headers"]["content-type"], "application/json; charset=utf-8");
        // Both spaces inside the value must survive.
        EXPECT_EQ(echo["headers"]["x-spaced"], "a  b");
        // libcurl can add an Expect header to requests with a body by itself; the client has to
        // keep it out.
        EXPECT_FALSE(echo["headers"].contains("expect"));
    }
}

TEST(CurlHttpClientTest, NoContentTypeUnlessGiven) {
    CurlHttpClient client;
    HttpRequest request = get(server().http("/echo"));
    request.method = "POST";
    request.body = "{}";
    const Json echo = Json::parse(client.send(request).body);
    // libcurl labels a POST body as form data by default, so the client must suppress that when
    // the caller gave no type.
    EXPECT_FALSE(echo["headers"].contains("content-type"));
}

TEST(CurlHttpClientTest, GzipCompressesRequestsAndDecodesReplies) {
    CurlHttpClient both = CurlHttpClient::withGzip(true, true);
    HttpRequest request = get(server().http("/echo"));
    request.method = "POST";
    request.body = R"({"meta_data":{"coin":"500"}})";
    Json echo = Json::parse(both.send(request).body);
    EXPECT_EQ(echo["headers"]["content-encoding"], "gzip");
    // The server saw compressed bytes and unpacked them, so the body it echoes equals the plain
    // text given to the client.
    EXPECT_TRUE(echo["gzip"]);
    EXPECT_EQ(echo["body"], request.body);
    // A missing header would yield the empty default, so this checks that the client offered to
    // take compressed replies.
    EXPECT_NE(echo["headers"].value("accept-encoding", ""), "");
    EXPECT_EQ(both.send(get(server().http("/gzip"))).body, "a reply that travelled compressed");

    CurlHttpClient neither;
    echo = Json::parse(neither.send(request).body);
    EXPECT_FALSE(echo["headers"].contains("content-encoding"));
    EXPECT_FALSE(echo["headers"].contains("accept-encoding"));
    EXPECT_EQ(echo["body"], request.body);
    // Without decompression the caller gets the raw stream, which begins with the two bytes that
    // mark gzip data.
    EXPECT_EQ(neither.send(get(server().http("/gzip"))).body.substr(0, 2), "\x1f\x8b");  // left as sent
}

TEST(CurlHttpClientTest, ErrorStatusIsAReplyNotAFailure) {
    CurlHttpClient client;
    const HttpResponse response = client.send(get(server().http("/status/401")));
    EXPECT_EQ(response.status, 401);
    EXPECT_EQ(response.body, "status 401");
}

TEST(CurlHttpClientTest, SlowReplyTimesOut) {
    CurlHttpClient client;
    const auto start = std::chrono::steady_clock::now();
    // The reply needs 8 s and the limit is 1 s. The bound of 4 s below leaves room for a slow
    // machine but still proves that the reply was not awaited.
    EXPECT_EQ(failureOf(client, get(server().http("/slow?ms=8000"), 1)), HttpErrorKind::Timeout);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

TEST(CurlHttpClientTest, StopFromAnotherThreadCancelsAWaitingRequest) {
    CurlHttpClient client;
    std::stop_source stop;
    // The limit of 30 s lies far beyond the test's own bound, so a timeout cannot be what ends the
    // request.
    HttpRequest request = get(server().http("/slow?ms=8000"), 30);
    request.stop = stop.get_token();
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop.request_stop();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(failureOf(client, request), HttpErrorKind::Cancelled);
    const auto took = std::chrono::steady_clock::now() - start;
    // Joined before the checks: failureOf has already turned the expected exception into a value,
    // and destroying a joinable thread would end the program.
    stopper.join();
    EXPECT_LT(took, std::chrono::seconds(3));                               // the reply would take 8 s
    EXPECT_EQ(client.send(get(server().http("/status/200"))).status, 200);  // the client goes on
}

TEST(CurlHttpClientTest, StallLimitOfTheRequestEndsASilentReply) {
    CurlHttpClient client;
    HttpRequest request = get(server().http("/slow?ms=8000"), 30);
    // The server sends nothing for 8 s, so one second of silence ends the request long before the
    // total limit of 30 s. Both limits report Timeout, and the elapsed time tells them apart.
    request.stallSeconds = 1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(failureOf(client, request), HttpErrorKind::Timeout);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

TEST(CurlHttpClientTest, RefusedConnectionIsAConnectionErrorWithoutSecrets) {
    CurlHttpClient client;
    // Puts a secret in each place one can hide: the user info and the query of the URL, and below
    // it a header. The path is allowed in the message, since it helps to find the failing call.
    HttpRequest request = get("http://user:pw@127.0.0.1:" + std::to_string(test::closedPort()) +
                              "/users/getusermetadata?token=querysecret");
    request.headers = {{"Authorization", "Basic headersecret"}};
    std::string message;
    EXPECT_EQ(failureOf(client, request, &message), HttpErrorKind::Connection);
    EXPECT_NE(message.find("/users/getusermetadata"), std::string::npos) << message;
    for (const char* secret : {"headersecret", "querysecret", "pw@"})
        EXPECT_EQ(message.find(secret), std::string::npos) << message;
}

TEST(CurlHttpClientTest, BodiesOverTheLimitAreRefused) {
    CurlHttpOptions options;
    options.maxBodyBytes = 1000;
    options.decompression = true;
    CurlHttpClient client(options);
    // Exactly 1000 bytes still pass; the limit is inclusive and 1001 is the first size refused.
    EXPECT_EQ(client.send(get(server().http("/big?bytes=1000"))).body.size(), 1000u);
    EXPECT_EQ(client.send(get(server().http("/big?bytes=1000&chunked=1"))).body.size(), 1000u);
    // A chunked reply announces no length, so the bytes have to be counted as they arrive. The
    // 100000 zeros shrink far below 1000 bytes in gzip, so their refusal shows that the limit
    // applies to the decoded size.
    for (const char* path : {"/big?bytes=1001", "/big?bytes=5000&chunked=1", "/gzip?zeros=100000"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(failureOf(client, get(server().http(path))), HttpErrorKind::Oversize);
    }
    CurlHttpClient defaults;  // limit 1 MiB
    EXPECT_EQ(defaults.send(get(server().http("/big?bytes=1048576"))).body.size(), 1048576u);
    EXPECT_EQ(failureOf(defaults, get(server().http("/big?bytes=1048577&chunked=1"))), HttpErrorKind::Oversize);
}

TEST(CurlHttpClientTest, CertificateMustBeTrusted) {
    // Without the test server's CA file its certificate has no known issuer, and the connection
    // fails before a reply exists.
    CurlHttpClient untrusting;
    EXPECT_EQ(failureOf(untrusting, get(server().https("/echo"))), HttpErrorKind::Tls);

    CurlHttpOptions options;
    options.caFile = server().caFile();
    CurlHttpClient trusting(options);
    // The certificate has to cover the host as it is written in the URL, here both a name and an
    // IP address.
    for (const char* host : {"localhost", "127.0.0.1"}) {
        SCOPED_TRACE(host);
        EXPECT_EQ(trusting.send(get(server().https("/status/200", host))).status, 200);
    }
}

// The API and long-polling path checks the host name: a trusted certificate made for another name is refused.
TEST(CurlHttpClientTest, ATrustedCertificateForAnotherNameIsRefused) {
    CurlHttpOptions options;
    // This CA is trusted here, so an unknown issuer cannot be the cause and the name mismatch
    // alone has to produce the Tls error.
    options.caFile = server().otherNameCaFile();
    CurlHttpClient client(options);
    std::string message;
    EXPECT_EQ(failureOf(client, get(server().httpsForAnotherName("/status/200")), &message), HttpErrorKind::Tls);
    EXPECT_NE(message.find("127.0.0.1"), std::string::npos) << message;
}

TEST(CurlHttpClientTest, MalformedRequestsAreRefusedBeforeSending) {
    CurlHttpClient client;
    struct Case {
        const char* what;
        HttpRequest request;
    };
    HttpRequest injected = get(server().http("/echo"));
    // Sent as it stands, the line break would end this header and start a second one.
    injected.headers = {{"X-Name", "a\r\nX-Injected: 1"}};
    HttpRequest badName = get(server().http("/echo"));
    badName.headers = {{"Bad Name", "1"}};
    HttpRequest badMethod = get(server().http("/echo"));
    badMethod.method = "GET /x";
    // Several of these would mean something to libcurl if passed on: a timeout of 0 stands for no
    // limit, and file is a scheme it can read. The client has to refuse them itself.
    const Case cases[] = {
        {"header value with a line break", injected}, {"header name with a space", badName},
        {"method with a space", badMethod},           {"no timeout", get(server().http("/echo"), 0)},
        {"file scheme", get("file:///etc/passwd")},   {"not a URL", get("::")},
    };
    for (const auto& [what, request] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(failureOf(client, request), HttpErrorKind::InvalidRequest);
    }
}

TEST(CurlHttpClientTest, RedirectsAreFollowed) {
    CurlHttpClient client;
    const HttpResponse response = client.send(get(server().http("/redirect")));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(Json::parse(response.body)["url"], "/echo");
    EXPECT_EQ(headerOf(response, "X-Echo"), "yes");  // only the final reply's headers
}

TEST(CurlHttpClientTest, RedirectFromHttpsToPlainHttpIsRefused) {
    CurlHttpOptions options;
    options.caFile = server().caFile();
    CurlHttpClient client(options);
    // A redirect that stays on https is followed, so the refusal below is due to the change of
    // scheme and not to redirects as such.
    const std::string to = server().https("/echo");
    EXPECT_EQ(client.send(get(server().https("/redirect?to=" + to))).status, 200);

    // Status 307 keeps the method and the body, so following it would send the password over plain
    // http.
    HttpRequest login = get(server().https("/redirect?status=307&to=" + server().http("/echo")));
    login.method = "POST";
    login.body = R"({"password":"secret"})";
    EXPECT_EQ(failureOf(client, login), HttpErrorKind::BadReply);
}

CurlHttpClient trustingClient() {
    CurlHttpOptions options;
    options.caFile = server().caFile();
    // Returned as a temporary, which C++17 builds directly in the caller's variable, so the client
    // is neither copied nor moved.
    return CurlHttpClient(options);
}

TEST(CurlHttpClientTest, RequestsOneAfterAnotherReuseOneConnectionFromAnyThread) {
    CurlHttpClient client = trustingClient();
    for (const std::string& url : {server().http("/echo"), server().https("/echo")}) {
        SCOPED_TRACE(url);
        const Json first = Json::parse(client.send(get(url)).body);
        // The same port in both echoes means that the second request went over the first one's
        // connection.
        EXPECT_EQ(Json::parse(client.send(get(url)).body)["port"], first["port"]);
        Json fromAnotherThread;
        // Joined at once, so the requests never overlap. The equal port shows that idle
        // connections belong to the client and not to the thread that opened them.
        std::thread([&] { fromAnotherThread = Json::parse(client.send(get(url)).body); }).join();
        EXPECT_EQ(fromAnotherThread["port"], first["port"]);
    }
}

TEST(CurlHttpClientTest, AConnectionBesideTheFirstResumesItsTlsSession) {
    CurlHttpClient client = trustingClient();
    const Json first = Json::parse(client.send(get(server().https("/echo"))).body);
    // The first handshake has no earlier session to resume; it supplies the one that the second
    // connection uses below.
    EXPECT_FALSE(first["resumed"]);
    // The first connection waits for a held reply meanwhile.
    std::thread holding([&] { client.send(get(server().https("/hold"))); });
    // A separate client, so that its polling neither takes nor adds connections in the client
    // under test.
    CurlHttpClient observer = trustingClient();
    while (observer.send(get(server().https("/held"))).body == "0") std::this_thread::yield();
    // The first connection is busy with the held reply by now, so this request has to open another
    // one.
    const Json beside = Json::parse(client.send(get(server().https("/echo"))).body);
    // Has to come before the join: the holding thread waits for this release to get its reply.
    observer.send(get(server().https("/release")));
    holding.join();
    // The different port proves a second connection, without which the resumed flag would say
    // nothing about a new handshake.
    EXPECT_NE(beside["port"], first["port"]);
    EXPECT_TRUE(beside["resumed"]);
}

TEST(CurlHttpClientTest, ManyThreadsShareOneClient) {
    CurlHttpClient client;
    std::vector<std::thread> threads;
    std::atomic<int> answered{0};
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop changes it while the threads run; the rest is
        // shared by reference and outlives them through the joins.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                HttpRequest request = get(server().http("/echo"));
                request.method = "POST";
                // i stays below 5, so t * 100 + i is different for each request, from 0 to 704. A
                // reply handed to the wrong thread would not match its body.
                request.body = std::to_string(t * 100 + i);
                if (Json::parse(client.send(request).body)["body"] == request.body) ++answered;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // 8 threads with 5 requests each; a single lost or mixed-up reply leaves the count below 40.
    EXPECT_EQ(answered, 40);
}

}  // namespace
}  // namespace mill
