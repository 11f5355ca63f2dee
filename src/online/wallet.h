// The player's coins in online play: the metadata write, the entry fee with
// its bid steps, the charge of a match and the credit of its prize, and the
// daily, share and link bonuses.
//
// One wallet belongs to one online controller (on the same object), so "once
// per match" is once per wallet. A one-time bonus is marked paid by a settings
// key of its own; the link bonus also stores the session token as "AuthToken",
// and a token stored before that mark existed counts as the mark.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/event.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/store/secret_store.h"
#include "platform/store/settings.h"
#include "platform/task.h"
#include "session/session_manager.h"

namespace mill {

class MenuHandler;
class MenuManager;

class Wallet final : public Behaviour {
public:
    // A bonus paid once per installation: its amount and the settings key that marks it paid.
    struct OneTimeBonus {
        std::string_view paidKey;
        std::int32_t amount;
    };
    static constexpr OneTimeBonus kShareBonus{"ShareBonus", 50};
    static constexpr OneTimeBonus kLinkBonus{"LinkBonus", 100};
    // The vs-world panel's entry fee runs 100, 200, 300 and back to 100.
    static constexpr int kFeeStep = 100;
    static constexpr int kMaxFee = 300;

    // `shareBonus` is raised with the amount after each completed share.
    Wallet(Settings& settings, SecretStore& secrets, Ref<SessionManager> session, Ref<MenuManager> menu,
           Ref<MenuHandler> menuHandler, Event<const std::string&>& shareBonus);

    // Entry fee and prize of the coming match, decimal.
    std::string EntryFee = "100";
    std::string MatchWinAmount = "200";
    // Raised once the daily-bonus check has run: true when a bonus is due.
    Event<bool> CheckDailyBonusEvent;
    // The server's date-time text of the last check.
    std::string Datetimedata;
    // The day (0..6) of the seven-day cycle whose bonus is next.
    std::int32_t DayBonus = 0;

    // Listens to the share bonus, to its own daily-bonus answer and to the session's sign-in.
    void start() override;
    void onDestroy() override;

    // Writes the balance and the counts to the user metadata; the server's status. The balance the
    // server answers with (the ledger's) is the one held and shown from then on.
    Task<std::int32_t> SetUserData(std::string coins, std::string WinCount, std::string LooseCount);
    // Whether a metadata write is still unanswered: one that must follow it waits, since the
    // server may take two writes in flight in either order.
    bool Writing() const { return *writesOut_ > 0; }

    // --- the fee
    // The vs-world panel opens: fee 100, the prize shown.
    void SetPublicFee();
    // The private panel opens: no coins at stake.
    void SetPrivateFee();
    // The bid button: one fee step.
    void IncreaseBidAmount();
    // The coins still missing for the fee (0 when the balance covers it); none without a session or a fee.
    std::optional<std::int32_t> MissingForFee() const;
    // Takes the fee, once per match; the server's status.
    Task<std::int32_t> ChargeEntryFee();
    // Adds the prize; the balance shown in `coinsLabel` too when there is one. The server's status.
    Task<std::int32_t> CreditWin(Ref<SceneObject> coinsLabel);
    // Takes back a prize credited for a win the server did not give (nothing is written).
    void TakeBackWin(const Ref<SceneObject>& coinsLabel);

    // --- the bonuses
    // The server's time is known: whether today's bonus is due (raises CheckDailyBonusEvent).
    void CheckDailyBonus(std::chrono::sys_seconds currentdatetime, const std::string& datetimedata);
    // A collect button with its amount: today's bonus, once per server date.
    void CollectDailyBonus(const std::string& Bonus);
    // After a completed share: the share bonus, once.
    void GetShareBonus(const std::string& coins);
    // After a link of the account: the link bonus, once.
    void GetAcountLinkBonus(const std::string& coins);

private:
    // The new balance in memory, on the device and on the menu.
    void SetBalance(std::int32_t coins);
    // Writes `coins` and the session's counts.
    Task<MetadataWritten> Write(std::string coins);
    // The balance after a write of `written`: the server's where it answered one.
    void Hold(const MetadataWritten& reply, std::int32_t written);
    void SetFee(int fee, bool withPrefix);
    Routine IncreaseBid();
    // OnlineConn_CheckDailyBonusEvent: the wallet's own answer to its check; when due, offers today's collect button.
    void OnlineConn_CheckDailyBonusEvent(bool due);
    bool CollectedOn(const std::string& datetimedata) const;
    Routine GetDailyBonus(std::int32_t coins, std::string datetimedata);
    bool Paid(const OneTimeBonus& bonus) const;
    // Grants `coins` for `bonus` unless it is paid or another bonus is being written.
    void GrantOnce(const OneTimeBonus& bonus, const std::string& coins);
    Routine WriteBonus(OneTimeBonus bonus, std::int32_t coins);

    Settings& settings_;
    SecretStore& secrets_;
    Ref<SessionManager> session_;
    Ref<MenuManager> menu_;
    Ref<MenuHandler> menuHandler_;
    Event<const std::string&>& shareBonus_;
    bool feeCharged_ = false;
    bool bonusWriting_ = false;  // a bonus write is out
    // Metadata writes not yet answered; shared with the writes, which may outlive the wallet.
    std::shared_ptr<int> writesOut_ = std::make_shared<int>(0);
};

}  // namespace mill
