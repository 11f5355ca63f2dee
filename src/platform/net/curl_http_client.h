// `HttpClient` over libcurl: TLS always verified, every request bounded in
// time and in reply size, optional gzip both ways. Calls made one after
// another, from any thread, reuse one connection; a connection opened beside
// it (for calls at the same time) resumes its TLS session.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/net/http_client.h"

namespace mill {

// Settings of a `CurlHttpClient`; the defaults suit the backend.
struct CurlHttpOptions {
    // Ask for gzip/deflate replies and decode them.
    bool decompression = false;
    // Send request bodies gzip-compressed, with "Content-Encoding: gzip".
    bool compression = false;
    // A PEM file of certificates to trust (a development server's own), in
    // place of the default bundle; the system's certificate folder stays
    // trusted. Empty for the system's certificates only.
    std::string caFile;
    // Largest reply body accepted, after decoding.
    std::size_t maxBodyBytes = std::size_t{1} << 20;
    // Longest wait for a connection, capped by the request's time-out.
    int connectTimeoutSeconds = 10;
};

class CurlHttpClient final : public HttpClient {
public:
    explicit CurlHttpClient(CurlHttpOptions options = {});

    // A client with the given gzip settings and the other defaults.
    static CurlHttpClient withGzip(bool decompression, bool compression);

    HttpResponse send(const HttpRequest& request) override;
    // The certificate file in use (the given one or libcurl's bundle) and
    // libcurl's certificate folder.
    TlsTrust tlsTrust() const override;

    // The settings this client was made with.
    const CurlHttpOptions& options() const { return options_; }

    struct Connections;

private:
    CurlHttpOptions options_;
    std::shared_ptr<Connections> connections_;
};

}  // namespace mill
