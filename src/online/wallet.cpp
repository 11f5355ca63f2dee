/*
 * Keeps the player's coin balance in step between the session, the device settings, the menu and
 * the server, and moves the entry fee, the prize and the bonuses through it. The fee and the prize
 * change the local balance first and write it afterwards; the bonuses write first and change it
 * once the reply is in, so a write that throws leaves the bonus collectable. A balance named in
 * the server's reply replaces the local one. Signing in triggers the daily bonus check, whose
 * event opens the bonus panel.
 */
#include "online/wallet.h"

#include <cstdlib>
#include <exception>
#include <stdexcept>

#include "log/log.h"
#include "menu/menu_tween_anim.h"
#include "platform/controls.h"
#include "platform/runtime.h"
#include "scene/ui/menu_handler.h"
#include "scene/ui/menu_manager.h"
#include "scene/ui/object_helpers.h"
#include "session/world_date_time.h"

namespace mill {

namespace {

// The calendar day of a server date-time text, none when it does not read.
std::optional<std::chrono::year_month_day> dayOf(const std::string& datetime) {
    try {
        // Flooring to days drops the time of day, so a morning and an evening text of one date
        // compare equal. An unreadable text becomes none, which CheckDailyBonus takes as due and
        // CollectedOn as not collected.
        return std::chrono::year_month_day(
            std::chrono::floor<std::chrono::days>(WorldDateTime::ParseDateTime(datetime)));
    } catch (const std::exception& e) {
        log::error("Wallet: the date-time \"" + datetime + "\" does not read: " + e.what());
        return std::nullopt;
    }
}

// Whether a daily bonus is due on `today` after one collected on `last`.
bool bonusDue(std::chrono::year_month_day today, std::chrono::year_month_day last) {
    if (today.day() == last.day()) return false;
    if (today.year() == last.year()) return today.month() >= last.month();
    return today.year() > last.year() && today.month() != last.month();
}

SceneObject* collectButton(MenuHandler* handler, int day) {
    if (!handler || day < 0 || day >= static_cast<int>(handler->DailyBonusCollectButtons.size())) return nullptr;
    return handler->DailyBonusCollectButtons[static_cast<std::size_t>(day)].get();
}

// The new balance in memory, on the device and on the menu, each where it still is.
void putBalance(SessionManager* session, Settings& settings, MenuManager* menu, std::int32_t coins) {
    if (!session) return;
    // The number and its text are set together; the fee and prize code reads UserCoins straight
    // after a change and sends it to the server.
    session->PlayerCoins = coins;
    session->UserCoins = std::to_string(coins);
    settings.setString("UserCoins", session->UserCoins);
    if (menu) setText(menu->Coins, session->UserCoins);
}

// The balance after a write of `written`: the server's where it answered one.
void holdBalance(SessionManager* session, Settings& settings, MenuManager* menu, const MetadataWritten& reply,
                 std::int32_t written) {
    // With 300 written, a reply naming 250 leaves 250 everywhere and logs the difference; a reply
    // without a coin value leaves 300.
    const std::int32_t kept = reply.coin.value_or(written);
    if (kept != written)
        log::info("Wallet: the server keeps the balance " + std::to_string(kept) + ", not " + std::to_string(written));
    putBalance(session, settings, menu, kept);
}

// A metadata write counted as out for as long as it lives (its coroutine's frame).
class WriteOut {
public:
    // Counting in the constructor and destructor keeps the count right when the write throws as
    // well as when it returns. Copying is deleted because a copy's destructor would count down a
    // second time.
    explicit WriteOut(std::shared_ptr<int> count) : count_(std::move(count)) { ++*count_; }
    ~WriteOut() { --*count_; }
    WriteOut(const WriteOut&) = delete;
    WriteOut& operator=(const WriteOut&) = delete;

private:
    // Shared with the wallet, so a write that ends after the wallet is gone still has a count to
    // lower.
    std::shared_ptr<int> count_;
};

}  // namespace

Wallet::Wallet(Settings& settings, SecretStore& secrets, Ref<SessionManager> session, Ref<MenuManager> menu,
               Ref<MenuHandler> menuHandler, Event<const std::string&>& shareBonus)
    : settings_(settings),
      secrets_(secrets),
      session_(std::move(session)),
      menu_(std::move(menu)),
      menuHandler_(std::move(menuHandler)),
      shareBonus_(shareBonus) {}

void Wallet::start() {
    CheckDailyBonusEvent.subscribe([this](bool due) { OnlineConn_CheckDailyBonusEvent(due); }, this);
    shareBonus_.subscribe([this](const std::string& coins) { GetShareBonus(coins); }, this);
    if (SessionManager* session = session_.get())
        session->SignedInEvent.subscribe(
            [this](const SignedIn& account) { CheckDailyBonus(account.serverTime, account.serverTimeText); }, this);
}

void Wallet::onDestroy() {
    CheckDailyBonusEvent.unsubscribeOwner(this);
    shareBonus_.unsubscribeOwner(this);
    if (SessionManager* session = session_.get()) session->SignedInEvent.unsubscribeOwner(this);
}

// The wallet may be gone when the answer comes (the scene changed): the balance still goes to the session.
Task<std::int32_t> Wallet::SetUserData(std::string coins, std::string WinCount, std::string LooseCount) {
    // These locals live in the coroutine's frame. Past the co_await no member may be touched,
    // which is why the balance goes through the free function holdBalance and not through Hold.
    const Ref<SessionManager> session = session_;
    const Ref<MenuManager> menu = menu_;
    Settings& settings = settings_;
    const SessionManager* signedIn = session.get();
    if (!signedIn || !signedIn->sorvoClient || !signedIn->session) throw std::runtime_error("not signed in");
    // Parsed before `coins` is moved into the write. A text that is not a whole number is still
    // sent, but then the local balance stays as it is.
    const auto written = ParseWhole(coins);
    const WriteOut out(writesOut_);
    auto write = WriteUserMetadata(signedIn->sorvoClient, signedIn->session->AuthToken().value_or(""), std::move(coins),
                                   std::move(WinCount), std::move(LooseCount));
    const MetadataWritten reply = co_await write;
    if (written) holdBalance(session.get(), settings, menu.get(), reply, *written);
    co_return reply.status;
}

// Sends the balance with the session's current win and loss counts but leaves the local balance
// alone: the bonus routines first record the bonus as paid, then call Hold with the reply.
Task<MetadataWritten> Wallet::Write(std::string coins) {
    const SessionManager* session = session_.get();
    if (!session || !session->sorvoClient || !session->session) throw std::runtime_error("not signed in");
    const WriteOut out(writesOut_);
    auto write = WriteUserMetadata(session->sorvoClient, session->session->AuthToken().value_or(""), std::move(coins),
                                   session->WinCount, session->LooseCount);
    const MetadataWritten reply = co_await write;
    co_return reply;
}

void Wallet::Hold(const MetadataWritten& reply, std::int32_t written) {
    holdBalance(session_.get(), settings_, menu_.get(), reply, written);
}

void Wallet::SetBalance(std::int32_t coins) { putBalance(session_.get(), settings_, menu_.get(), coins); }

// --- entry fee and prize

void Wallet::SetFee(int fee, bool withPrefix) {
    // A fee of 50 gives EntryFee "50" and MatchWinAmount "100". The prefix goes to the label
    // alone, because both fields are parsed back into numbers when the fee is charged and the
    // prize credited.
    EntryFee = std::to_string(fee);
    MatchWinAmount = std::to_string(2 * fee);
    if (MenuManager* m = menu_.get()) {
        setText(m->EntryAmount, withPrefix ? "Entry: " + EntryFee : EntryFee);
        setText(m->WinAmount, MatchWinAmount);
    }
}

void Wallet::SetPublicFee() { SetFee(kFeeStep, true); }

void Wallet::SetPrivateFee() {
    // "0" rather than an empty text, so that the fee still parses: MissingForFee then answers 0
    // for a balance that is not negative, and the charge takes nothing off.
    EntryFee = "0";
    MatchWinAmount = "0";
}

void Wallet::IncreaseBidAmount() { startRoutine(IncreaseBid()); }

Routine Wallet::IncreaseBid() {
    MenuManager* m = menu_.get();
    if (!m || !m->ObjectToTween) co_return;
    runtime().tweens().fade(*m->ObjectToTween, 0.0F, 0.8F);
    // Both buttons are out of use until the end of the routine, so no second raise overlaps this
    // one and no match starts from Play while the fee is changing.
    setInteractable(m->IncreaseBidValue, false);
    show(m->PlayButton, false);
    // Slightly longer than the 0.8 second fade, so the amounts change while they are invisible.
    co_await waitSeconds(0.9);
    // Past kMaxFee the fee wraps round to one step. An EntryFee that does not parse counts as 0
    // and so also becomes one step.
    const int next = ParseWhole(EntryFee).value_or(0) + kFeeStep;
    SetFee(next > kMaxFee ? kFeeStep : next, false);
    if (m->ObjectToTween) runtime().tweens().fade(*m->ObjectToTween, 1.0F, 0.8F);
    co_await waitSeconds(0.6);
    setInteractable(m->IncreaseBidValue, true);
    show(m->PlayButton, true);
}

std::optional<std::int32_t> Wallet::MissingForFee() const {
    const SessionManager* session = session_.get();
    const auto fee = ParseWhole(EntryFee);
    if (!session || !fee) return std::nullopt;
    // With 30 coins and a fee of 50 this gives 20, with 80 coins 0. None is a different answer
    // from 0: there is no session or no readable fee to compare.
    return session->PlayerCoins < *fee ? std::abs(session->PlayerCoins - *fee) : 0;
}

Task<std::int32_t> Wallet::ChargeEntryFee() {
    const SessionManager* session = session_.get();
    const auto fee = ParseWhole(EntryFee);
    if (feeCharged_ || !session || !fee) {
        log::error("Wallet: the entry fee is charged once per match");
        return Task<std::int32_t>::fromValue(1);
    }
    // Marked before the deduction and the write, so a failed write cannot lead to a second
    // deduction. Whether the balance covers the fee is not checked here; MissingForFee answers
    // that.
    feeCharged_ = true;
    // Must come before SetUserData, which is given the UserCoins text this call refreshes: 120
    // coins less a fee of 50 sends "70".
    SetBalance(session->PlayerCoins - *fee);
    return SetUserData(session->UserCoins, session->WinCount, session->LooseCount);
}

Task<std::int32_t> Wallet::CreditWin(Ref<SceneObject> coinsLabel) {
    const SessionManager* session = session_.get();
    const auto prize = ParseWhole(MatchWinAmount);
    if (!session || !prize) throw std::runtime_error("no prize to credit");
    // The prize shows at once, before the server has answered. Unlike the entry fee, it has no
    // once-per-match mark here, so each call adds it again.
    SetBalance(session->PlayerCoins + *prize);
    setText(coinsLabel, session->UserCoins);
    const Ref<SessionManager> held = session_;
    auto write = SetUserData(session->UserCoins, session->WinCount, session->LooseCount);
    const std::int32_t status = co_await write;
    // SetUserData may have replaced the balance with the server's, so the label is written again.
    // The session is reached through the local copy, as the wallet may be gone by now.
    if (const SessionManager* still = held.get()) setText(coinsLabel, still->UserCoins);  // the ledger's
    co_return status;
}

// Undoes CreditWin on this device and sends no write. It subtracts the current MatchWinAmount, so
// the fee must not have changed since the prize was added.
void Wallet::TakeBackWin(const Ref<SceneObject>& coinsLabel) {
    const SessionManager* session = session_.get();
    const auto prize = ParseWhole(MatchWinAmount);
    if (!session || !prize) return;
    log::info("Wallet: the prize of " + MatchWinAmount + " is taken back; the server did not give this win");
    SetBalance(session->PlayerCoins - *prize);
    setText(coinsLabel, session->UserCoins);
}

// --- the daily bonus

void Wallet::CheckDailyBonus(std::chrono::sys_seconds currentdatetime, const std::string& datetimedata) {
    // Kept for CollectDailyBonus, which stores it as the day of collection; while it is empty no
    // daily bonus can be collected.
    Datetimedata = datetimedata;
    bool due = true;
    if (settings_.hasKey("DateTime")) {
        const int stored = settings_.getInt("DayBonus");
        // DayBonus indexes a cycle of seven, 0 to 6; a stored value outside it starts again at 0.
        DayBonus = stored >= 0 && stored < 7 ? stored : 0;
        const auto last = dayOf(settings_.getString("DateTime"));
        due = !last ||
              bonusDue(std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(currentdatetime)), *last);
    } else {
        DayBonus = 0;
        settings_.setInt("DayBonus", 0);
    }
    CheckDailyBonusEvent(due);
}

void Wallet::OnlineConn_CheckDailyBonusEvent(bool due) {
    MenuHandler* handler = menuHandler_.get();
    if (!due || !handler) return;
    show(handler->DailyBonusPanel, true);
    if (MenuTweenAnim* anim = handler->MenuAnim.get()) {
        anim->DayBonus = DayBonus;
        anim->PlayCollectButtonAnim();
    }
    setInteractable(collectButton(handler, DayBonus), true);
}

bool Wallet::CollectedOn(const std::string& datetimedata) const {
    if (!settings_.hasKey("DateTime")) return false;
    const auto last = dayOf(settings_.getString("DateTime"));
    const auto today = dayOf(datetimedata);
    return last && today && *last == *today;
}

void Wallet::CollectDailyBonus(const std::string& Bonus) {
    const auto coins = ParseWhole(Bonus);
    if (!coins || *coins <= 0) {
        log::error("Wallet: the daily bonus \"" + Bonus + "\" is not an amount");
        return;
    }
    // The flag is shared with the share and link bonuses. Each computes its total from the balance
    // at its start: from 100 coins, overlapping bonuses of 20 and 50 would write 120 and 150,
    // never 170.
    if (bonusWriting_ || Datetimedata.empty() || CollectedOn(Datetimedata)) {
        log::error("Wallet: today's bonus is already collected or not due");
        return;
    }
    setInteractable(collectButton(menuHandler_.get(), DayBonus), false);
    // The date text is passed by value, so the day recorded is the one of the tap even if another
    // sign-in replaces Datetimedata during the write.
    startRoutine(GetDailyBonus(*coins, Datetimedata));
}

Routine Wallet::GetDailyBonus(std::int32_t coins, std::string datetimedata) {
    const SessionManager* session = session_.get();
    if (!session) co_return;
    bonusWriting_ = true;
    const std::int32_t balance = coins + session->PlayerCoins;
    MetadataWritten reply;
    try {
        auto write = Write(std::to_string(balance));
        reply = co_await write;
    } catch (const std::exception& e) {
        log::error(std::string("Wallet: the daily bonus was not written; it stays available: ") + e.what());
        bonusWriting_ = false;
        setInteractable(collectButton(menuHandler_.get(), DayBonus), true);
        co_return;
    }
    bonusWriting_ = false;
    // Recorded only after the write came back without throwing; until then the day and the cycle
    // stay put and the bonus can be tried again.
    settings_.setString("DateTime", datetimedata);
    // Day 6 is followed by day 0.
    DayBonus = (DayBonus + 1) % 7;
    settings_.setInt("DayBonus", DayBonus);
    Hold(reply, balance);
}

// --- the share and link bonuses

void Wallet::GetShareBonus(const std::string& coins) { GrantOnce(kShareBonus, coins); }

void Wallet::GetAcountLinkBonus(const std::string& coins) { GrantOnce(kLinkBonus, coins); }

// Before the link bonus had a mark of its own, a stored "AuthToken" marked it: such a device counts as paid.
bool Wallet::Paid(const OneTimeBonus& bonus) const {
    const bool paidBeforeItsMark = bonus.paidKey == kLinkBonus.paidKey && secrets_.get("AuthToken").has_value();
    return settings_.hasKey(std::string(bonus.paidKey)) || paidBeforeItsMark;
}

void Wallet::GrantOnce(const OneTimeBonus& bonus, const std::string& coins) {
    const auto amount = ParseWhole(coins);
    if (Paid(bonus) || bonusWriting_ || !amount) return;
    startRoutine(WriteBonus(bonus, *amount));
}

// The bonus is taken by value because the coroutine outlives the call that started it.
Routine Wallet::WriteBonus(OneTimeBonus bonus, std::int32_t coins) {
    const SessionManager* session = session_.get();
    if (!session) co_return;
    bonusWriting_ = true;
    const std::int32_t balance = coins + session->PlayerCoins;
    const std::string name(bonus.paidKey);
    MetadataWritten reply;
    try {
        auto write = Write(std::to_string(balance));
        reply = co_await write;
    } catch (const std::exception& e) {
        log::error("Wallet: the " + name + " bonus was not written; it stays available: " + e.what());
        bonusWriting_ = false;
        co_return;
    }
    bonusWriting_ = false;
    // Paid() looks only for the key's presence, so the stored amount is not what marks the bonus
    // as paid.
    settings_.setString(name, std::to_string(bonus.amount));
    if (bonus.paidKey == kLinkBonus.paidKey)
        secrets_.set("AuthToken", session->session ? session->session->AuthToken().value_or("") : "");
    Hold(reply, balance);
}

}  // namespace mill
