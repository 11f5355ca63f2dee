// The run's backend client with the metadata write made to fail or to be
// refused on demand, and its writes counted; everything else goes to the real client.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "backend/sorvo_client.h"

namespace mill::testing {

// Shares ownership of the real client and keeps state of its own for metadata writes only.
// SetUserData looks at `write` at the time of the call, so changing it later doesn't touch a write
// already passed on.
class WriteFaults final : public Quorlane::Sorvo::IClient {
public:
    // Refuse answers with a default-made reply and Fail with an error held in the task; neither
    // reaches the real client.
    enum class Write { Pass, Refuse, Fail };

    explicit WriteFaults(std::shared_ptr<Quorlane::Sorvo::IClient> real) : real_(std::move(real)) {}

    // What the next metadata writes meet.
    Write write = Write::Pass;
    // After one write of each kind, `writes` is 3 and `answered` is 1, once the reply to the
    // passed one is in.
    int writes = 0;    // writes asked for
    int answered = 0;  // writes passed on and answered by the server

    int32_t Timeout() const override { return real_->Timeout(); }
    void Timeout(int32_t seconds) override { real_->Timeout(seconds); }
    const std::string& Scheme() const override { return real_->Scheme(); }
    int32_t Port() const override { return real_->Port(); }
    const std::string& Host() const override { return real_->Host(); }

    Task<std::shared_ptr<Quorlane::Sorvo::ISession>> AuthenticateEmailAsync(
        std::string email, std::string password, std::optional<std::string> username, bool create,
        std::optional<Quorlane::Sorvo::TextMap> vars) override {
        return real_->AuthenticateEmailAsync(std::move(email), std::move(password), std::move(username), create,
                                             std::move(vars));
    }
    Task<std::shared_ptr<Quorlane::Sorvo::ISession>> AuthenticateDevideIDAsync(std::string DeviceID,
                                                                               bool create) override {
        return real_->AuthenticateDevideIDAsync(std::move(DeviceID), create);
    }
    Task<std::shared_ptr<Quorlane::Sorvo::ISession>> lInkWithMailID(
        std::string email, std::string password, std::string token, std::string name, bool create,
        std::optional<Quorlane::Sorvo::TextMap> vars) override {
        return real_->lInkWithMailID(std::move(email), std::move(password), std::move(token), std::move(name), create,
                                     std::move(vars));
    }
    Task<Quorlane::Sorvo::TextMap> GetUserData(std::string token, bool create) override {
        return real_->GetUserData(std::move(token), create);
    }
    Task<Quorlane::Sorvo::SetUserData> SetUserData(std::string token, Quorlane::Sorvo::SetUserData userdata,
                                                   bool create) override {
        // Counted ahead of the switch, so refused and failed writes are included.
        ++writes;
        switch (write) {
            case Write::Refuse: return Task<Quorlane::Sorvo::SetUserData>::fromValue(Quorlane::Sorvo::SetUserData{});
            case Write::Fail:
                // The error travels inside the task, so the caller meets it through the task and
                // not as a throw out of the call itself.
                return Task<Quorlane::Sorvo::SetUserData>::fromError(
                    std::make_exception_ptr(std::runtime_error("the metadata write failed")));
            case Write::Pass: break;
        }
        return counted(real_->SetUserData(std::move(token), std::move(userdata), create));
    }
    Task<Quorlane::Sorvo::Leaderboard> GetLeaderboard(std::string token, int32_t limit) override {
        return real_->GetLeaderboard(std::move(token), limit);
    }

private:
    // Counts after the co_await, so a write that fails in the real client leaves `answered` alone
    // and its error goes on to the caller. The task is taken by value because the coroutine has to
    // keep it alive across the wait.
    Task<Quorlane::Sorvo::SetUserData> counted(Task<Quorlane::Sorvo::SetUserData> passed) {
        Quorlane::Sorvo::SetUserData reply = co_await passed;
        ++answered;
        co_return reply;
    }

    std::shared_ptr<Quorlane::Sorvo::IClient> real_;
};

}  // namespace mill::testing
