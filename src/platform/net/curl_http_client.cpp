/*
 * Sends HTTP requests through libcurl and turns its failures into `HttpError`. Each `send` builds
 * an `Exchange`, which checks the request, prepares body and header fields, sets the options and
 * runs the transfer, while curl's callbacks fill a `Transfer` with the reply. The curl handle
 * lives for one request; open connections and TLS sessions outlast it in `Connections`, which
 * copies of a client share. A request borrows a multi handle from there and returns it at the end,
 * so requests running at the same time do not use the same one.
 */
#define ZLIB_CONST
#include "platform/net/curl_http_client.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string_view>
#include <vector>

#include "platform/net/tls_sessions.h"

namespace mill {
namespace {

// A stalled transfer (under one byte a second) ends after this long, even
// when the request's time-out is longer.
constexpr long stallSeconds = 10;
// A reply chain that goes past the fifth redirect fails with CURLE_TOO_MANY_REDIRECTS, which
// `kindOf` reports as a bad reply.
constexpr long maxRedirects = 5;

struct EasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlCleanup {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct MultiCleanup {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ShareCleanup {
    void operator()(CURLSH* share) const { curl_share_cleanup(share); }
};
using Multi = std::unique_ptr<CURLM, MultiCleanup>;

// Called by the initialiser of `curlReady` and by each client constructed from options, so a
// client built during static initialisation, before `curlReady`, still finds libcurl set up.
void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Done while the program starts, before any worker thread exists: OpenSSL
// (under libcurl) then ends after the workers at exit, and the state it
// keeps for each of their threads is freed with the thread.
[[maybe_unused]] const bool curlReady = (initCurlOnce(), true);

// The URL as it may appear in a message: no user, password, query or fragment.
std::string describeUrl(const std::string& url) {
    const std::unique_ptr<CURLU, UrlCleanup> parts(curl_url());
    if (!parts || curl_url_set(parts.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return "(invalid URL)";
    // Setting a part to null removes it, which leaves scheme, host, port and path.
    for (const CURLUPart part : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_QUERY, CURLUPART_FRAGMENT})
        curl_url_set(parts.get(), part, nullptr, 0);
    char* text = nullptr;
    if (curl_url_get(parts.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) return "(invalid URL)";
    std::string described = text;
    curl_free(text);
    return described;
}

// A URL that does not parse counts as not https.
bool isHttps(const std::string& url) {
    const std::unique_ptr<CURLU, UrlCleanup> parts(curl_url());
    char* scheme = nullptr;
    if (!parts || curl_url_set(parts.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
        curl_url_get(parts.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK)
        return false;
    const bool https = std::string_view(scheme) == "https";
    curl_free(scheme);
    return https;
}

// A token of RFC 9110: the characters allowed in methods and field names.
bool isToken(std::string_view text) {
    constexpr std::string_view punctuation = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               punctuation.find(c) != std::string_view::npos;
    });
}

bool isFieldValue(std::string_view text) {
    // The length is given because the literal contains a NUL, at which a view made from the bare
    // literal would end. A line break in a value would start another header line, and a NUL would
    // cut the field short when it is passed on as a C string.
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The casts matter: `std::tolower` is undefined for negative values, which a plain
               // char can hold for bytes above 127.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string gzipCompress(std::string_view data) {
    z_stream stream{};
    // 15 is the largest window; adding 16 makes zlib write a gzip header and trailer instead of
    // its own format.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw HttpError(HttpErrorKind::InvalidRequest, "could not start gzip compression");
    // deflateBound gives the worst-case size for this stream, so one deflate call with Z_FINISH
    // has room to complete. The string is cut to the bytes really written afterwards.
    std::string compressed(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    // Casting to a pointer to const works because ZLIB_CONST is defined before zlib.h is included.
    stream.next_in = reinterpret_cast<const Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(compressed.data());
    stream.avail_out = static_cast<uInt>(compressed.size());
    const int result = deflate(&stream, Z_FINISH);
    compressed.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) throw HttpError(HttpErrorKind::InvalidRequest, "gzip compression failed");
    return compressed;
}

// Drops the line ending curl leaves on a header line along with the blanks: " text/html\r\n"
// becomes "text/html". Text of blanks alone becomes empty.
std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// "host:port" of a URL, as `TlsSessions` names a peer; empty when it has no host.
std::string peerOf(const char* url) {
    const std::unique_ptr<CURLU, UrlCleanup> parts(curl_url());
    char* host = nullptr;
    // Asked for with CURLU_DEFAULT_PORT below, so a URL that names no port still yields one: 443
    // for https.
    char* port = nullptr;
    std::string peer;
    if (url && parts && curl_url_set(parts.get(), CURLUPART_URL, url, 0) == CURLUE_OK &&
        curl_url_get(parts.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(parts.get(), CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        const std::string_view name(host);
        // An IPv6 host comes from curl in square brackets; the peer name leaves them out.
        const bool bracketed = name.size() > 1 && name.front() == '[' && name.back() == ']';
        peer = std::string(bracketed ? name.substr(1, name.size() - 2) : name) + ":" + port;
    }
    // Reached on every path; curl_free ignores null, so a URL that failed halfway needs no case of
    // its own.
    curl_free(host);
    curl_free(port);
    return peer;
}

// What curl's callbacks fill in during one exchange.
struct Transfer {
    CURL* handle = nullptr;
    TlsSessions* sessions = nullptr;  // where the connection's TLS session is kept
    std::size_t maxBodyBytes = 0;
    bool oversize = false;
    HttpResponse response;
};

// Keeps the TLS session of the transfer's connection (then open, as curl
// gives its TLS state only during a transfer).
void keepTlsSession(const Transfer& transfer) {
    curl_tlssessioninfo* info = nullptr;
    char* url = nullptr;
    // `internals` is an `SSL*` only with the OpenSSL backend, hence the check before the cast. The
    // effective URL is the one reached after redirects, so the session is filed under the host
    // that really answered.
    if (curl_easy_getinfo(transfer.handle, CURLINFO_TLS_SSL_PTR, &info) != CURLE_OK || !info ||
        info->backend != CURLSSLBACKEND_OPENSSL || !info->internals ||
        curl_easy_getinfo(transfer.handle, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK)
        return;
    const std::string peer = peerOf(url);
    if (!peer.empty()) transfer.sessions->keep(peer, SSL_get_session(static_cast<SSL*>(info->internals)));
}

// Returning fewer bytes than were given makes curl end the transfer with a write error; `oversize`
// tells `kindOf` the real cause. With a limit of 100 and 90 bytes held, a piece of 20 is refused
// whole, and none of it is appended.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    if (transfer.response.body.size() + length > transfer.maxBodyBytes) {
        transfer.oversize = true;
        return 0;  // ends the transfer
    }
    transfer.response.body.append(data, length);
    return length;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& headers = static_cast<Transfer*>(user)->response.headers;
    const std::size_t length = size * count;
    const std::string_view line(data, length);
    // rfind with position 0 tests only the start of the line. Clearing here means that the headers
    // returned belong to the last reply alone.
    if (line.rfind("HTTP/", 0) == 0) {
        headers.clear();  // a new reply begins (after a redirect or "100 Continue")
        // A status line shows that the handshake is over and the connection still open. TLS 1.3
        // servers send their resumption data after the handshake, so this point is later than
        // connecting for a reason.
        keepTlsSession(*static_cast<Transfer*>(user));
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        // Split at the first colon, so a value may contain more of them. Repeated fields stay
        // separate entries in the order received; the blank line that ends the headers has no
        // colon and is passed over.
        headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
    return length;
}

// `redirected`: the last reply was a redirect (one to a refused scheme fails as unsupported).
HttpErrorKind kindOf(CURLcode code, bool oversize, bool redirected) {
    // Comes first because a transfer that `onBody` ended carries curl's write error, which the
    // switch would report as a connection failure.
    if (oversize) return HttpErrorKind::Oversize;
    switch (code) {
        // The first URL having an unsupported scheme is the caller's mistake; a redirect leading
        // to one is the server's.
        case CURLE_UNSUPPORTED_PROTOCOL: return redirected ? HttpErrorKind::BadReply : HttpErrorKind::InvalidRequest;
        case CURLE_URL_MALFORMAT:
        case CURLE_BAD_FUNCTION_ARGUMENT: return HttpErrorKind::InvalidRequest;
        case CURLE_OPERATION_TIMEDOUT: return HttpErrorKind::Timeout;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH: return HttpErrorKind::Tls;
        case CURLE_FILESIZE_EXCEEDED: return HttpErrorKind::Oversize;
        case CURLE_BAD_CONTENT_ENCODING:
        case CURLE_TOO_MANY_REDIRECTS:
        case CURLE_WEIRD_SERVER_REPLY: return HttpErrorKind::BadReply;
        default: return HttpErrorKind::Connection;
    }
}

using ShareLocks = std::array<std::mutex, CURL_LOCK_DATA_LAST>;

// One mutex for each kind of shared data, picked by curl's own number for it. The access hint is
// not used: readers lock exclusively too.
void lockShared(CURL*, curl_lock_data data, curl_lock_access, void* locks) {
    (*static_cast<ShareLocks*>(locks))[static_cast<std::size_t>(data)].lock();
}

void unlockShared(CURL*, curl_lock_data data, void* locks) {
    (*static_cast<ShareLocks*>(locks))[static_cast<std::size_t>(data)].unlock();
}

}  // namespace

// What the copies of one client share: the multi handles no request is using,
// each with its cache of open connections (a request takes the one used
// last), and the TLS sessions, in curl's cache for its own connections and in
// `TlsSessions` for connections made beside the client.
struct CurlHttpClient::Connections {
    // Without a share handle the client still works: `setTransport` then passes null, which means
    // no sharing, and each multi handle keeps its own TLS sessions.
    Connections() {
        if (!share) return;
        curl_share_setopt(share.get(), CURLSHOPT_LOCKFUNC, lockShared);
        curl_share_setopt(share.get(), CURLSHOPT_UNLOCKFUNC, unlockShared);
        // curl keeps this address, so the object must not move while the share exists.
        curl_share_setopt(share.get(), CURLSHOPT_USERDATA, &locks);
        // Only TLS sessions are shared here; open connections stay with the multi handle that made
        // them.
        curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }

    // A multi handle of one request's own, given back when the request ends.
    class Lease {
    public:
        explicit Lease(Connections& from) : from_(from), multi_(from.take()) {}
        ~Lease() {
            // A multi handle that could not be created is not given back, so `idle` holds no
            // nulls.
            if (!multi_) return;
            std::lock_guard lock(from_.mutex);
            from_.idle.push_back(std::move(multi_));
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        CURLM* get() const { return multi_.get(); }

    private:
        Connections& from_;
        Multi multi_;
    };

    // Declared before `share` and so destroyed after it: curl_share_cleanup still calls the lock
    // functions.
    ShareLocks locks;
    const std::unique_ptr<CURLSH, ShareCleanup> share{curl_share_init()};
    const std::shared_ptr<TlsSessions> sessions = std::make_shared<TlsSessions>();

private:
    // Takes from the back, where the lease returned last sits, as its connections are the
    // likeliest to be still open. New handles are made only when none is idle, so three requests
    // at once leave three behind for later ones.
    Multi take() {
        std::lock_guard lock(mutex);
        if (idle.empty()) return Multi(curl_multi_init());
        Multi multi = std::move(idle.back());
        idle.pop_back();
        return multi;
    }

    std::mutex mutex;
    std::vector<Multi> idle;  // the one used last at the back; cleaned up before the share
};

namespace {

// One request on its own curl handle: checked, configured, performed.
class Exchange {
public:
    // Keeps references to the request, options and connections, which must outlive the exchange.
    // `target_` is set before the checks because `refuse` puts it in its message. An exchange must
    // stay where it was built, as curl is given pointers to its members.
    Exchange(const HttpRequest& request, const CurlHttpOptions& options, CurlHttpClient::Connections& connections)
        : request_(request),
          options_(options),
          connections_(connections),
          target_(request.method + " " + describeUrl(request.url)) {
        if (!isToken(request.method)) refuse("the method is not a valid token");
        if (request.timeoutSeconds <= 0) refuse("the time-out must be positive");
        // An empty body is not compressed: gzip would turn it into a header and trailer, and a GET
        // would then carry a body.
        const bool compress = options.compression && !request.body.empty();
        body_ = compress ? gzipCompress(request.body) : request.body;
        buildFields(compress);
        if (!handle_) refuse("the HTTP library could not start");
        transfer_.handle = handle_.get();
        transfer_.sessions = connections.sessions.get();
        transfer_.maxBodyBytes = options.maxBodyBytes;
    }

    // Addresses, limits and TLS checks, the same for every request.
    void setTransport() {
        // Positive, as the constructor checked. The clamp of the connect time-out relies on that,
        // since its upper bound may not be under 1: with a request time-out of 10, a connect
        // time-out of 30 becomes 10 and one of 0 becomes 1.
        const long timeout = request_.timeoutSeconds;
        set(CURLOPT_ERRORBUFFER, errorText_);
        set(CURLOPT_URL, request_.url.c_str());
        set(CURLOPT_PROTOCOLS_STR, "http,https");
        // A request that starts encrypted stays encrypted: a redirect would resend the body.
        set(CURLOPT_REDIR_PROTOCOLS_STR, isHttps(request_.url) ? "https" : "http,https");
        set(CURLOPT_FOLLOWLOCATION, 1L);
        set(CURLOPT_MAXREDIRS, maxRedirects);
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_TIMEOUT, timeout);
        set(CURLOPT_CONNECTTIMEOUT, std::clamp(static_cast<long>(options_.connectTimeoutSeconds), 1L, timeout));
        set(CURLOPT_LOW_SPEED_LIMIT, 1L);
        // The request's own value wins when positive, and neither outlasts the whole time-out.
        // With none given, a time-out of 60 gives 10 seconds and a time-out of 5 gives 5.
        const long stall = request_.stallSeconds > 0 ? request_.stallSeconds : stallSeconds;
        set(CURLOPT_LOW_SPEED_TIME, std::min(stall, timeout));
        set(CURLOPT_SSL_VERIFYPEER, 1L);
        set(CURLOPT_SSL_VERIFYHOST, 2L);
        set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
        set(CURLOPT_SSL_EC_CURVES, kTlsGroups);
        set(CURLOPT_SHARE, connections_.share.get());
        // When no file is named, curl keeps the certificate store it was built with.
        if (!options_.caFile.empty()) set(CURLOPT_CAINFO, options_.caFile.c_str());
        // curl then decodes the reply before `onBody` sees it, so the limit there counts decoded
        // bytes, while CURLOPT_MAXFILESIZE_LARGE looks at the size the server announces.
        if (options_.decompression) set(CURLOPT_ACCEPT_ENCODING, "");
        set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.maxBodyBytes));
        set(CURLOPT_HTTPHEADER, fields_.get());
        set(CURLOPT_WRITEFUNCTION, onBody);
        set(CURLOPT_WRITEDATA, &transfer_);
        set(CURLOPT_HEADERFUNCTION, onHeader);
        set(CURLOPT_HEADERDATA, &transfer_);
    }

    // GET and HEAD without a body have modes of their own in curl. Everything else goes out as a
    // post, a custom method or both: a PUT with a body sets the post fields and then the name, a
    // DELETE without one sets only the name.
    void setMethodAndBody() {
        const std::string& method = request_.method;
        if (method == "GET" && body_.empty()) {
            set(CURLOPT_HTTPGET, 1L);
        } else if (method == "HEAD" && body_.empty()) {
            set(CURLOPT_NOBODY, 1L);
        } else {
            // An empty POST still sets a size of 0, so curl sends an empty body and does not look
            // for one elsewhere. The size is given explicitly because a gzip body may contain NUL
            // bytes, and curl does not copy the data, so `body_` must last until the transfer
            // ends.
            if (!body_.empty() || method == "POST") {
                set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
                set(CURLOPT_POSTFIELDS, body_.data());
            }
            // Setting post fields has already chosen POST, so only other methods need their name
            // set, including a GET that carries a body.
            if (method != "POST") set(CURLOPT_CUSTOMREQUEST, method.c_str());
        }
    }

    // Throws for a cancelled or failed transfer. An HTTP status such as 404 or 500 is no failure
    // here: it comes back in the response. The response is moved out, so this can run only once
    // per exchange.
    HttpResponse perform() {
        bool cancelled = false;
        const CURLcode code = performUnlessStopped(cancelled);
        // Checked before the code, as a cancelled transfer has no result of its own and `code` may
        // still say CURLE_OK.
        if (cancelled) throw HttpError(HttpErrorKind::Cancelled, "HTTP request " + target_ + " cancelled");
        if (code != CURLE_OK) {
            long status = 0;
            curl_easy_getinfo(handle_.get(), CURLINFO_RESPONSE_CODE, &status);
            // A status of 302 divided by 100 gives 3, so the last reply was a redirect.
            const HttpErrorKind kind = kindOf(code, transfer_.oversize, status / 100 == 3);
            // curl's message for this transfer is preferred; the general text for the code stands
            // in when the buffer stayed empty.
            const std::string reason =
                kind == HttpErrorKind::Oversize
                    ? "reply body larger than " + std::to_string(options_.maxBodyBytes) + " bytes"
                    : (errorText_[0] ? errorText_ : curl_easy_strerror(code));
            throw HttpError(kind, "HTTP request " + target_ + " failed (" + toString(kind) + "): " + reason);
        }
        curl_easy_getinfo(handle_.get(), CURLINFO_RESPONSE_CODE, &transfer_.response.status);
        return std::move(transfer_.response);
    }

private:
    // The transfer on a multi handle of its own, which a stop request wakes at
    // once (curl itself looks at an idle transfer only about once a second).
    CURLcode performUnlessStopped(bool& cancelled) {
        // Lives until the function returns, so the handle goes back to `idle` only after the
        // transfer has been removed from it.
        const CurlHttpClient::Connections::Lease lease(connections_);
        CURLM* multi = lease.get();
        if (!multi || curl_multi_add_handle(multi, handle_.get()) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
        CURLcode result = CURLE_OK;
        {
            // curl_multi_wakeup may be called from another thread, and it ends a poll early. The
            // inner block matters: the callback's destructor waits for a call in progress, so no
            // wake-up can reach the multi handle once another request may have it. If the stop
            // came earlier, the callback runs right here and the first poll returns at once.
            const std::stop_callback wake(request_.stop, [multi] { curl_multi_wakeup(multi); });
            int running = 1;
            while (running > 0 && !cancelled) {
                CURLMcode step = curl_multi_perform(multi, &running);
                // Waits for network activity, a wake-up or one second, whichever comes first; curl
                // shortens the wait when a timer of its own is due.
                if (step == CURLM_OK && running > 0) step = curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
                if (step != CURLM_OK) {
                    result = step == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_RECV_ERROR;
                    break;
                }
                // A transfer that finished in the same step as the stop request counts as
                // finished, and its reply is kept.
                cancelled = running > 0 && request_.stop.stop_requested();
            }
        }
        int left = 0;
        // The transfer's own result arrives as a message, not from curl_multi_perform, whose code
        // covers only the multi handle. A cancelled transfer leaves no such message.
        while (const CURLMsg* message = curl_multi_info_read(multi, &left))
            if (message->msg == CURLMSG_DONE) result = message->data.result;
        // Detaches the request's handle so that it can be freed; a reusable connection stays in
        // the multi handle's cache for the next request.
        curl_multi_remove_handle(multi, handle_.get());
        return result;
    }

    [[noreturn]] void refuse(const std::string& why) const {
        throw HttpError(HttpErrorKind::InvalidRequest, "HTTP request " + target_ + " refused: " + why);
    }

    template <typename Value>
    void set(CURLoption option, Value value) {
        // Reports a rejected option as an invalid request, so a setting that curl does not support
        // stops the request instead of being silently left out.
        if (curl_easy_setopt(handle_.get(), option, value) != CURLE_OK) refuse("the HTTP library refused an option");
    }

    void addField(const std::string& field) {
        // On failure curl returns null and leaves the old list alone, still owned by `fields_`. On
        // success the head is usually the same pointer, so a reset without the release before it
        // would free the list just extended.
        curl_slist* list = curl_slist_append(fields_.get(), field.c_str());
        if (!list) refuse("out of memory");
        static_cast<void>(fields_.release());  // `list` is the same list, grown
        fields_.reset(list);
    }

    void buildFields(bool compressed) {
        bool hasContentType = false;
        for (const auto& [name, value] : request_.headers) {
            // The message names the field but not its value, which may be a credential.
            if (!isToken(name) || !isFieldValue(value)) refuse("header field \"" + name + "\" is not valid");
            hasContentType = hasContentType || equalsIgnoringCase(name, "Content-Type");
            addField(name + ": " + value);
        }
        addField("Expect:");  // no "100 Continue" round trip before a body
        if (compressed) addField("Content-Encoding: gzip");
        // A field with nothing after the colon tells curl to drop the header it would add itself;
        // "Expect:" above works the same way.
        if (!hasContentType) addField("Content-Type:");  // nothing rather than curl's form type
    }

    const HttpRequest& request_;
    const CurlHttpOptions& options_;
    CurlHttpClient::Connections& connections_;
    std::string target_;  // method and URL as messages may show them
    std::string body_;
    std::unique_ptr<curl_slist, ListCleanup> fields_;
    // Declared after `body_` and `fields_`, so it is cleaned up before the memory its options
    // point to.
    std::unique_ptr<CURL, EasyCleanup> handle_{curl_easy_init()};
    Transfer transfer_;
    char errorText_[CURL_ERROR_SIZE] = {};
};

}  // namespace

CurlHttpClient::CurlHttpClient(CurlHttpOptions options) : options_(std::move(options)) {
    // Must come before `Connections` is made, as its members call into libcurl.
    initCurlOnce();
    connections_ = std::make_shared<Connections>();
}

// The remaining options keep their defaults.
CurlHttpClient CurlHttpClient::withGzip(bool decompression, bool compression) {
    CurlHttpOptions options;
    options.decompression = decompression;
    options.compression = compression;
    return CurlHttpClient(std::move(options));
}

// Blocks until the reply is complete, the transfer fails or the request's stop token fires.
// Options and checks are done anew for each call; only `connections_` carries over.
HttpResponse CurlHttpClient::send(const HttpRequest& request) {
    Exchange exchange(request, options_, *connections_);
    exchange.setTransport();
    exchange.setMethodAndBody();
    return exchange.perform();
}

// Gives connections made beside this client the same certificate sources and the same session
// store, so that both sides trust alike and can resume each other's sessions.
TlsTrust CurlHttpClient::tlsTrust() const {
    // Made only to ask curl for its built-in paths. The strings belong to this handle, so they are
    // copied before it goes; without a handle or a default path the result is empty.
    const std::unique_ptr<CURL, EasyCleanup> handle(curl_easy_init());
    const auto defaultOf = [&handle](CURLINFO info) {
        char* value = nullptr;
        return handle && curl_easy_getinfo(handle.get(), info, &value) == CURLE_OK && value ? std::string(value)
                                                                                            : std::string();
    };
    return {options_.caFile.empty() ? defaultOf(CURLINFO_CAINFO) : options_.caFile, defaultOf(CURLINFO_CAPATH),
            connections_->sessions};
}

}  // namespace mill
