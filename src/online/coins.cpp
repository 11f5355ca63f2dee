// The coin and bonus members of the online controller: the metadata write,
// entry fee and bid, charge and credit, and the daily, share and link bonuses.
#include <exception>

#include "log/log.h"
#include "menu/menu_tween_anim.h"
#include "online/online_conn.h"
#include "platform/controls.h"
#include "platform/runtime.h"
#include "scene/board/gamemanager.h"
#include "scene/ui/menu_handler.h"
#include "scene/ui/menu_manager.h"
#include "scene/ui/object_helpers.h"
#include "session/session_manager.h"
#include "session/world_date_time.h"

namespace mill {

namespace {

// The calendar day of a server date-time text, none when it does not read.
std::optional<std::chrono::year_month_day> dayOf(const std::string& datetime) {
    // ParseDateTime throws on text it cannot read. Turning that into an empty result lets the
    // callers decide: an unreadable stored date makes the bonus due in CheckDailyBonus and not yet
    // collected in CollectedOn.
    try {
        // Flooring to whole days drops the time of day, so 23:59 and 00:01 two minutes later count
        // as different days.
        return std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(WorldDateTime::ParseDateTime(datetime)));
    } catch (const std::exception& e) {
        log::error("OnlineConn: the date-time \"" + datetime + "\" does not read: " + e.what());
        return std::nullopt;
    }
}

// Whether a daily bonus is due on `today` after one collected on `last`.
bool bonusDue(std::chrono::year_month_day today, std::chrono::year_month_day last) {
    if (today.day() == last.day()) return false;
    if (today.year() == last.year()) return today.month() >= last.month();
    return today.year() > last.year() && today.month() != last.month();
}

// The daily-bonus button for a day index counted from 0. The result is null when there is no
// handler or the index lies outside its button list.
SceneObject* collectButton(int day) {
    MenuHandler* handler = MenuHandler::menuhandler.get();
    if (!handler || day < 0 || day >= static_cast<int>(handler->DailyBonusCollectButtons.size())) return nullptr;
    return handler->DailyBonusCollectButtons[static_cast<std::size_t>(day)].get();
}

}  // namespace

// Writes balance and counts to the server without touching the local balance; SetBalance does that
// part. A missing client or session comes back as a failed task, so the error surfaces at the
// caller's co_await and not at the call.
Task<std::int32_t> OnlineConn::SetUserData(std::string coins, std::string WinCount, std::string LooseCount) {
    const SessionManager* session = SessionManager::manager.get();
    if (!session || !session->sorvoClient || !session->session)
        return Task<std::int32_t>::fromError(std::make_exception_ptr(std::runtime_error("not signed in")));
    return WriteUserMetadata(session->sorvoClient, session->session->AuthToken().value_or(""), std::move(coins),
                             std::move(WinCount), std::move(LooseCount));
}

// Changes the balance on this device in one step: the number, its text, the stored setting and the
// menu label stay equal. Nothing goes to the server from here, so callers pair it with
// SetUserData. Without a session nothing changes.
void OnlineConn::SetBalance(std::int32_t coins) {
    SessionManager* session = SessionManager::manager.get();
    if (!session) return;
    session->PlayerCoins = coins;
    session->UserCoins = std::to_string(coins);
    settings_.setString("UserCoins", session->UserCoins);
    if (MenuManager* m = MenuManager::menumanager.get()) setText(m->Coins, session->UserCoins);
}

// --- entry fee and prize

void OnlineConn::SetFee(int fee, bool withPrefix) {
    // Both amounts are kept as text and parsed again when charged or credited. The prize is both
    // players' stakes: a fee of 100 gives "100" and "200".
    EntryFee = std::to_string(fee);
    MatchWinAmount = std::to_string(2 * fee);
    if (MenuManager* m = MenuManager::menumanager.get()) {
        setText(m->EntryAmount, withPrefix ? "Entry: " + EntryFee : EntryFee);
        setText(m->WinAmount, MatchWinAmount);
    }
}

void OnlineConn::IncreaseBidAmount() { startRoutine(IncreaseBid()); }

// Raises the fee by one step behind a fade. The bid control and the play button are off for the
// whole run, about 1.5 seconds, so the fee cannot be raised again or played while it changes.
Routine OnlineConn::IncreaseBid() {
    MenuManager* m = MenuManager::menumanager.get();
    if (!m || !m->ObjectToTween) co_return;
    runtime().tweens().fade(*m->ObjectToTween, 0.0F, 0.8F);
    setInteractable(m->IncreaseBidValue, false);
    show(m->PlayButton, false);
    // Slightly longer than the 0.8 second fade-out, so the text changes while it cannot be seen.
    co_await waitSeconds(0.9);
    // An unreadable fee counts as 0 and so becomes one step. Going past kMaxFee wraps back to the
    // first step; a fee equal to kMaxFee is still allowed.
    const int next = ParseWhole(EntryFee).value_or(0) + kFeeStep;
    SetFee(next > kMaxFee ? kFeeStep : next, false);
    if (m->ObjectToTween) runtime().tweens().fade(*m->ObjectToTween, 1.0F, 0.8F);
    co_await waitSeconds(0.6);
    setInteractable(m->IncreaseBidValue, true);
    show(m->PlayButton, true);
}

// Takes the fee from the local balance and returns the server write for the caller to await. A
// repeated call, a missing session or an unreadable fee charges nothing and yields a finished task
// with 1, so the waiting routine simply goes on.
Task<std::int32_t> OnlineConn::ChargeEntryFee() {
    const SessionManager* session = SessionManager::manager.get();
    const auto fee = ParseWhole(EntryFee);
    if (feeCharged_ || !session || !fee) {
        log::error("OnlineConn: the entry fee is charged once per match");
        return Task<std::int32_t>::fromValue(1);
    }
    // Set before the write is sent, so a second call during the wait finds the fee already taken.
    feeCharged_ = true;
    // SetBalance must come first because it refreshes UserCoins, the text sent on the next line.
    // With 500 coins and a fee of 100, "400" is written.
    SetBalance(session->PlayerCoins - *fee);
    return SetUserData(session->UserCoins, session->WinCount, session->LooseCount);
}

// Adds the prize locally, then returns the server write; the callers read a result of 0 as a
// refusal. It has no guard against a second credit, so they must pass TakeCredit first. `inScene`
// also refreshes the coin label on the board.
Task<std::int32_t> OnlineConn::CreditWin(bool inScene) {
    const SessionManager* session = SessionManager::manager.get();
    const auto prize = ParseWhole(MatchWinAmount);
    if (!session || !prize)
        return Task<std::int32_t>::fromError(std::make_exception_ptr(std::runtime_error("no prize to credit")));
    SetBalance(session->PlayerCoins + *prize);
    if (Gamemanager* match = Gamemanager::manager.get(); match && inScene)
        setText(match->SelfPlayerCoinsText, session->UserCoins);
    return SetUserData(session->UserCoins, session->WinCount, session->LooseCount);
}

// --- the daily bonus

void OnlineConn::CheckDailyBonus(std::chrono::sys_seconds currentdatetime, const std::string& datetimedata) {
    // Kept for CollectDailyBonus, which refuses to pay while it is empty and later stores it as
    // the date of the last collection.
    Datetimedata = datetimedata;
    bool due = true;
    if (settings_.hasKey("DateTime")) {
        // The stored day is used only within 0 to 6; a value such as 9 starts the week again at 0.
        const int stored = settings_.getInt("DayBonus");
        DayBonus = stored >= 0 && stored < 7 ? stored : 0;
        const auto last = dayOf(settings_.getString("DateTime"));
        due = !last || bonusDue(std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(currentdatetime)), *last);
    } else {
        // No stored date means nothing was collected on this device yet: the week starts at day 0
        // and the bonus is due.
        DayBonus = 0;
        settings_.setInt("DayBonus", 0);
    }
    CheckDailyBonusEvent(due);
}

// Handler of CheckDailyBonusEvent. The panel opens only for a due bonus, but the session is told
// in either case that the check is over.
void OnlineConn::OnlineConn_CheckDailyBonusEvent(bool due) {
    MenuHandler* handler = MenuHandler::menuhandler.get();
    if (due && handler) {
        show(handler->DailyBonusPanel, true);
        if (MenuTweenAnim* anim = handler->MenuAnim.get()) {
            // The day is handed over before the animation starts, so both work on the same day.
            anim->DayBonus = DayBonus;
            anim->PlayCollectButtonAnim();
        }
        if (SceneObject* button = collectButton(DayBonus)) setInteractable(button, true);
    }
    if (SessionManager* session = SessionManager::manager.get()) session->OnDailyBonusChecked();
}

// Compares calendar days and not times. A missing or unreadable date on either side answers false.
bool OnlineConn::CollectedOn(const std::string& datetimedata) const {
    if (!settings_.hasKey("DateTime")) return false;
    const auto last = dayOf(settings_.getString("DateTime"));
    const auto today = dayOf(datetimedata);
    return last && today && *last == *today;
}

void OnlineConn::CollectDailyBonus(const std::string& Bonus) {
    const auto coins = ParseWhole(Bonus);
    // The amount arrives as text, so an unreadable, zero or negative one is turned away before the
    // button or any state changes.
    if (!coins || *coins <= 0) {
        log::error("OnlineConn: the daily bonus \"" + Bonus + "\" is not an amount");
        return;
    }
    // bonusRunning_ is shared with the share and link bonuses, so a daily bonus is refused while
    // one of those is being written.
    if (bonusRunning_ || Datetimedata.empty() || CollectedOn(Datetimedata)) {
        log::error("OnlineConn: today's bonus is already collected or not due");
        return;
    }
    // Switched off before the write starts; GetDailyBonus switches it on again if the write fails.
    setInteractable(collectButton(DayBonus), false);
    startRoutine(GetDailyBonus(*coins, Datetimedata));
}

// Writes the new total to the server first and moves the date, the day and the local balance only
// afterwards. A write that throws therefore leaves the bonus available for another try.
Routine OnlineConn::GetDailyBonus(std::int32_t coins, std::string datetimedata) {
    const SessionManager* session = SessionManager::manager.get();
    if (!session) co_return;
    bonusRunning_ = true;
    const std::int32_t balance = coins + session->PlayerCoins;
    try {
        co_await SetUserData(std::to_string(balance), session->WinCount, session->LooseCount);
    } catch (const std::exception& e) {
        log::error(std::string("OnlineConn: the daily bonus was not written; it stays available: ") + e.what());
        bonusRunning_ = false;
        setInteractable(collectButton(DayBonus), true);
        co_return;
    }
    bonusRunning_ = false;
    settings_.setString("DateTime", datetimedata);
    // The day after 6 is 0, so the seven bonuses repeat: (6 + 1) % 7 = 0.
    DayBonus = (DayBonus + 1) % 7;
    settings_.setInt("DayBonus", DayBonus);
    SetBalance(balance);
}

// --- the share and link bonuses

void OnlineConn::GetShareBonus(const std::string& coins) {
    // The presence of the "ShareBonus" setting marks the bonus as paid; its value is not looked
    // at.
    const auto amount = ParseWhole(coins);
    if (settings_.hasKey("ShareBonus") || bonusRunning_ || !amount) return;
    startRoutine(GrantOnce(*amount, "ShareBonus"));
}

// A stored "AuthToken" blocks this bonus, and GrantOnce stores one after paying it.
void OnlineConn::GetAcountLinkBonus(const std::string& coins) {
    const auto amount = ParseWhole(coins);
    if (secrets_.get("AuthToken") || bonusRunning_ || !amount) return;
    startRoutine(GrantOnce(*amount, "AuthToken"));
}

// The bonus marked by `mark` ("ShareBonus" in the settings, "AuthToken" among the secrets).
Routine OnlineConn::GrantOnce(std::int32_t coins, std::string mark) {
    // Shares the order of GetDailyBonus: server write, then mark, then local balance. If the write
    // throws, the mark stays unset and the bonus can be asked for again.
    const SessionManager* session = SessionManager::manager.get();
    if (!session) co_return;
    bonusRunning_ = true;
    const std::int32_t balance = coins + session->PlayerCoins;
    try {
        co_await SetUserData(std::to_string(balance), session->WinCount, session->LooseCount);
    } catch (const std::exception& e) {
        log::error("OnlineConn: the " + mark + " bonus was not written; it stays available: " + e.what());
        bonusRunning_ = false;
        co_return;
    }
    bonusRunning_ = false;
    // The mark is also the key it is stored under. The link bonus saves the session's current
    // token among the secrets, while the share bonus needs only some value in the settings.
    if (mark == "AuthToken")
        secrets_.set("AuthToken", session->session ? session->session->AuthToken().value_or("") : "");
    else
        settings_.setString(mark, "50");
    SetBalance(balance);
}

}  // namespace mill
