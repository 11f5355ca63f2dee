// The match socket: matchmaking, private matches and the live match over the
// backend's Socket.IO channel. It knows no game: live-match messages are maps
// that the online controller fills and reads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "backend/records.h"
#include "backend/sorvo_client.h"
#include "backend/text_map.h"
#include "platform/event.h"
#include "platform/socketio/socket_io.h"

namespace Quorlane::Sorvo {

// Told the answer to a private-match join: the online controller.
class IPrivateMatchCodes {
public:
    virtual ~IPrivateMatchCodes() = default;
    virtual void EnterRightCode() = 0;
    virtual void EnterWrongCode() = 0;
};

class ISocket {
public:
    virtual ~ISocket() = default;

    // Subscribers of each event are called in subscription order, on the main thread.
    virtual mill::Event<>& Connected() = 0;  // also after each reconnection
    virtual mill::Event<>& Closed() = 0;     // the connection was lost
    virtual mill::Event<>& CaughtUp() = 0;   // what the server sent with a connect has arrived
    virtual mill::Event<const SingleMatch&>& ReceivedFindAndJoinMatch() = 0;
    virtual mill::Event<const SingleMatch&>& ReceivedCreatePrivateMatch() = 0;
    virtual mill::Event<const SingleMatchNewUser&>& newUserSingleMatch() = 0;
    virtual mill::Event<const LiveSingleMatch&>& liveMatch() = 0;
    virtual mill::Event<const FinishSingleMatch&>& FinishMatchEvent() = 0;
    virtual mill::Event<const Disconnection&>& DisconnectionEvent() = 0;
    // A dropped member is back ("rejoineduid").
    virtual mill::Event<const Disconnection&>& RejoinedEvent() = 0;
    // This player's running match, after a connect that did not resume the session.
    virtual mill::Event<const MatchState&>& MatchStateEvent() = 0;
    // The server's decision of the match.
    virtual mill::Event<const MatchResult&>& MatchResultEvent() = 0;
    // The server refused a live-match message of this device: nobody else heard it.
    virtual mill::Event<const Refusal&>& RefusedEvent() = 0;

    // Whether the last connect resumed the session: what was missed then came ahead of Connected.
    virtual bool Recovered() const = 0;
    // Closes the connection for good.
    virtual void Close() = 0;
    // A public search, or with `private_match` exactly 1 a private-match creation.
    virtual void FindAndJoinMatch(int32_t minPlayer, int32_t maxPlayer, int32_t private_match,
                                  const TextMap& metaData) = 0;
    // Announces the start in the match's room and listens to the match.
    virtual void StartMatch(const SingleMatchNewUser& match, const TextMap& metaData) = 0;
    // Listens to a match already running (one the server says this player is in).
    virtual void ListenToMatch() = 0;
    virtual void FinishMatch(const SingleMatchNewUser& match, const TextMap& metaData) = 0;
    // One live-match message to the room (the sender receives it too).
    virtual void SendLiveMatch(const SingleMatchNewUser& match, const TextMap& metaData) = 0;
    // Gives up waiting in the search's room.
    virtual void NoMatchFound(const SingleMatch& match) = 0;
    virtual void JoinPrivateMatch(const std::string& MatchID) = 0;
    // Diagnostic emit; the game does not call it.
    virtual void te() = 0;
};

class Socket final : public ISocket {
public:
    // The fixed handshake parameter "token": a placeholder, no credential.
    static const std::string_view HandshakeToken;

    // Connects at once to `tClient`'s host and port with `session`'s token,
    // over `httpClient` (made by the caller, as for SorvoClient).
    Socket(const IClient& tClient, std::shared_ptr<const ISession> session,
           std::shared_ptr<mill::HttpClient> httpClient);
    // A socket over `manager`, already connecting.
    explicit Socket(std::unique_ptr<mill::SocketIo> manager);
    ~Socket() override;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // The connection settings for `tClient` and `session`: the address with
    // no path, the handshake token, the auth payload {"token": AuthToken}
    // made at every connect, and the reconnection without limit.
    static mill::SocketIoOptions Options(const IClient& tClient, std::shared_ptr<const ISession> session);

    // Where the answers to private-match joins go; none: they are only logged.
    void SetPrivateMatchCodes(IPrivateMatchCodes* codes) { codes_ = codes; }

    bool IsJoinMatchEventRegister() const { return IsJoinMatchEventRegister_; }
    bool IsJoinPrivateMatchEventRegister() const { return IsJoinPrivateMatchEventRegister_; }

    mill::Event<>& Connected() override { return Connected_; }
    mill::Event<>& Closed() override { return Closed_; }
    mill::Event<>& CaughtUp() override { return CaughtUp_; }
    mill::Event<const SingleMatch&>& ReceivedFindAndJoinMatch() override { return ReceivedFindAndJoinMatch_; }
    mill::Event<const SingleMatch&>& ReceivedCreatePrivateMatch() override { return ReceivedCreatePrivateMatch_; }
    mill::Event<const SingleMatchNewUser&>& newUserSingleMatch() override { return newUserSingleMatch_; }
    mill::Event<const LiveSingleMatch&>& liveMatch() override { return liveMatch_; }
    mill::Event<const FinishSingleMatch&>& FinishMatchEvent() override { return FinishMatchEvent_; }
    mill::Event<const Disconnection&>& DisconnectionEvent() override { return DisconnectionEvent_; }
    mill::Event<const Disconnection&>& RejoinedEvent() override { return RejoinedEvent_; }
    mill::Event<const MatchState&>& MatchStateEvent() override { return MatchStateEvent_; }
    mill::Event<const MatchResult&>& MatchResultEvent() override { return MatchResultEvent_; }
    mill::Event<const Refusal&>& RefusedEvent() override { return RefusedEvent_; }

    bool Recovered() const override { return manager->recovered(); }
    void Close() override;
    void FindAndJoinMatch(int32_t minPlayer, int32_t maxPlayer, int32_t private_match,
                          const TextMap& metaData) override;
    void StartMatch(const SingleMatchNewUser& match, const TextMap& metaData) override;
    void ListenToMatch() override;
    void FinishMatch(const SingleMatchNewUser& match, const TextMap& metaData) override;
    void SendLiveMatch(const SingleMatchNewUser& match, const TextMap& metaData) override;
    void NoMatchFound(const SingleMatch& match) override;
    void JoinPrivateMatch(const std::string& MatchID) override;
    void te() override;

private:
    // Registers `handler` for `event`, called with the event's record once it reads.
    template <class Record, class Handler>
    void onRecord(const std::string& event, Handler handler);
    void onFinish(const FinishSingleMatch& finish);
    void onJoinReply(const SingleMatchNewUser& reply);

    std::unique_ptr<mill::SocketIo> manager;
    IPrivateMatchCodes* codes_ = nullptr;
    bool IsJoinMatchEventRegister_ = false;
    bool IsJoinPrivateMatchEventRegister_ = false;

    mill::Event<> Connected_;
    mill::Event<> Closed_;
    mill::Event<> CaughtUp_;
    mill::Event<const SingleMatch&> ReceivedFindAndJoinMatch_;
    mill::Event<const SingleMatch&> ReceivedCreatePrivateMatch_;
    mill::Event<const SingleMatchNewUser&> newUserSingleMatch_;
    mill::Event<const LiveSingleMatch&> liveMatch_;
    mill::Event<const FinishSingleMatch&> FinishMatchEvent_;
    mill::Event<const Disconnection&> DisconnectionEvent_;
    mill::Event<const Disconnection&> RejoinedEvent_;
    mill::Event<const MatchState&> MatchStateEvent_;
    mill::Event<const MatchResult&> MatchResultEvent_;
    mill::Event<const Refusal&> RefusedEvent_;
};

}  // namespace Quorlane::Sorvo
