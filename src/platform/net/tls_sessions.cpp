/*
 * Keeps one OpenSSL reference per peer under a mutex and hands out further ones, so a found
 * session outlives its replacement here.
 */
#include "platform/net/tls_sessions.h"

#include <openssl/ssl.h>

namespace mill {

void TlsSessions::Free::operator()(ssl_session_st* session) const { SSL_SESSION_free(session); }

void TlsSessions::keep(const std::string& peer, ssl_session_st* session) {
    if (!session || !SSL_SESSION_is_resumable(session)) return;
    std::lock_guard lock(mutex_);
    Session& kept = sessions_[peer];
    // The map needs a reference of its own, because the caller keeps the one it passed in.
    if (kept.get() == session || !SSL_SESSION_up_ref(session)) return;
    kept.reset(session);
}

TlsSessions::Session TlsSessions::find(const std::string& peer) const {
    std::lock_guard lock(mutex_);
    const auto found = sessions_.find(peer);
    if (found == sessions_.end() || !SSL_SESSION_up_ref(found->second.get())) return nullptr;
    return Session(found->second.get());
}

}  // namespace mill
