/*
 * Plays the outside services on this machine: two sign-ins, a games service, a share sheet and
 * advertising. The sign-ins and the share sheet draw a dialog and keep the caller's callback or
 * promise pending until a button ends it; the pending value is taken out before it is answered, so
 * the answer may start a new request. The error fields, such as loginError, make one call fail and
 * are cleared by it. Advertising has an order: Initialize, then Load, then Show, with update
 * running the countdown until Finish.
 */
#include "app/standins.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <filesystem>

#include "app/widgets.h"
#include "log/log.h"
#include "platform/controls.h"
#include "platform/runtime.h"
#include "platform/social/identity_token.h"

namespace mill {

namespace {

using namespace ui;
using namespace ui::palette;

const Fill kFacebookBlue{Color{66, 103, 178, 255}, Color{50, 82, 150, 255}};
const Fill kGrey{Color{228, 230, 235, 255}, Color{206, 208, 214, 255}};
constexpr Color kDarkText{28, 30, 33, 255};
constexpr Color kSoftText{96, 100, 108, 255};
constexpr Color kWarning{196, 50, 44, 255};

TextStyle textStyle(float size, Color color, bool bold = false, Align align = Align::Center) {
    return {size, color, align, Align::Center, bold, true};
}

// A dialog over everything: a dimmed backdrop (root, shown) holding a white card.
SceneObject& makeDialog(Runtime& runtime, const std::string& name, Vec2 size, SceneObject*& card) {
    // The card is a child of this root, so destroying the returned root removes the whole dialog.
    SceneObject& root = makeBackdropRoot(runtime, name, {0, 0, 0, 170});
    root.setActive(true);
    card = &makeRect(root, "Card", {}, size, Fill{Color{255, 255, 255, 255}}, 24.0F);
    card->visual.shadow = Shadow{};
    return root;
}

// Blank text returns early, because substr would throw on a start of npos. For two spaces, "Ann"
// and a space, first is 2 and the last kept index is 4, so the length is 4 - 2 + 1 = 3.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for non-ASCII bytes.
std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A check of shape only: something before the first @, something after it, and no space or tab.
// "a@b" passes, while "@b", "a@" and "a b@c" do not.
bool looksLikeMail(const std::string& mail) {
    const auto at = mail.find('@');
    return at != std::string::npos && at > 0 && at + 1 < mail.size() && mail.find_first_of(" \t") == std::string::npos;
}

// A text field that stands out on a white card.
void makeDialogField(SceneObject& card, std::string name, Vec2 at, std::string placeholder) {
    SceneObject& field = makeTextField(card, std::move(name), at, {500.0F, 84.0F}, std::move(placeholder)).object();
    field.visual.fill = Fill{Color{243, 244, 247, 255}};
    field.visual.outlineWidth = 2.0F;
    field.visual.outline = Color{200, 204, 212, 255};
}

// The name and mail fields of a sign-in dialog, with the hint shown when one is missing.
void makeIdentityFields(SceneObject& card, float top) {
    // typedIdentity finds these objects by the paths "Card/Name", "Card/Mail" and "Card/Hint", so
    // names must change in both places. With `top` at -50 the fields sit at -50 and 54 and the
    // hint at 126.
    makeDialogField(card, "Name", {0.0F, top}, "First name");
    makeDialogField(card, "Mail", {0.0F, top + 104.0F}, "Mail address");
    SceneObject& hint = makeLabel(card, "Hint", "Enter your name and a mail address.", {0.0F, top + 176.0F},
                                  {500.0F, 36.0F}, textStyle(24.0F, kWarning, true));
    hint.setActive(false);
}

// The name and mail typed into `dialog`, or none (its hint shown).
std::optional<std::pair<std::string, std::string>> typedIdentity(SceneObject& dialog) {
    // A missing field reads as empty text and is then handled like one left blank.
    const auto read = [&](std::string_view field) {
        const SceneObject* object = dialog.find(field);
        const TextField* control = object ? object->get<TextField>() : nullptr;
        return control ? trimmed(control->text()) : std::string();
    };
    // The mail is lowered so that its spelling in capitals does not matter later; the name keeps
    // its case.
    std::string name = read("Card/Name"), mail = lowered(read("Card/Mail"));
    if (name.empty() || !looksLikeMail(mail)) {
        if (SceneObject* hint = dialog.find("Card/Hint")) hint->setActive(true);
        return std::nullopt;
    }
    return std::pair{name, mail};
}

}  // namespace

// The id is computed from the mail alone, so the same mail gives the same id on each run without
// anything being stored. Capitals and outer blanks make no difference. Two mails can in principle
// share an id.
std::string standInUserId(const std::string& mail) {
    std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
    for (const char c : lowered(trimmed(mail))) {
        // The cast keeps a byte above 127 from being sign-extended: 0xE9 enters the hash as 233,
        // whether or not char is signed.
        hash ^= static_cast<unsigned char>(c);
        // Overflow is intended here: unsigned arithmetic wraps modulo 2^64, which is part of this
        // hash.
        hash *= 1099511628211ULL;
    }
    // The remainder is at most 899999999999999, so the sum runs from 100000000000000 to
    // 999999999999999 and has 15 digits in each case.
    return std::to_string(100000000000000ULL + hash % 900000000000000ULL);
}

// --- the social login

void FacebookStandIn::Init(std::function<void()> onInitComplete, std::function<void(bool)> onHideUnity) {
    // Kept for later, as it is called when the login dialog opens and closes. Completion is
    // reported before Init returns, since there is nothing to wait for.
    onHideUnity_ = std::move(onHideUnity);
    if (onInitComplete) onInitComplete();
}

void FacebookStandIn::LogInWithReadPermissions(std::vector<std::string> permissions,
                                               std::function<void(const FacebookLoginResult&)> callback) {
    if (loginError) {
        // The exchange empties loginError before the callback runs, so a callback that tries again
        // at once gets the dialog.
        callback({*std::exchange(loginError, std::nullopt)});
        return;
    }
    if (dialog_) runtime().destroy(*dialog_);
    pending_ = std::move(callback);
    SceneObject* card = nullptr;
    SceneObject& dialog = makeDialog(runtime(), "FacebookDialog", {600.0F, 660.0F}, card);
    dialog_ = &dialog;
    SceneObject& band = makeRect(*card, "Band", {0.0F, -270.0F}, {600.0F, 120.0F}, kFacebookBlue, 24.0F);
    makeLabel(band, "Brand", "facebook", {0.0F, 0.0F}, {560.0F, 80.0F}, textStyle(56.0F, kWhite, true));
    makeLabel(*card, "Prompt", "Log in to continue to Mill", {0.0F, -170.0F}, {540.0F, 40.0F},
              textStyle(28.0F, kDarkText, true));
    makeLabel(*card, "Permissions", "Mill will receive: your first name and a user id.", {0.0F, -124.0F},
              {540.0F, 36.0F}, textStyle(22.0F, kSoftText));
    makeIdentityFields(*card, -50.0F);
    onClick(makeButton(*card, "Cancel", "Cancel", {-140.0F, 240.0F}, {240.0F, 88.0F}, kGrey, kDarkText, 32.0F), *this,
            [](FacebookStandIn& s) {
                s.Close(FacebookLoginResult{{}, true});
            });
    // The permissions are copied into the click handler because this function has returned long
    // before the click.
    onClick(makeButton(*card, "Continue", "Continue", {140.0F, 240.0F}, {240.0F, 88.0F}, kFacebookBlue, kWhite, 32.0F),
            *this, [permissions](FacebookStandIn& s) { s.Continue(permissions); });
    // False goes out while the dialog covers the game; Close sends true once it is gone.
    if (onHideUnity_) onHideUnity_(false);
}

void FacebookStandIn::Continue(const std::vector<std::string>& permissions) {
    const auto typed = dialog_ ? typedIdentity(*dialog_) : std::nullopt;
    // Incomplete input leaves the dialog open with its hint shown, and the pending callback waits
    // for another try.
    if (!typed) return;
    if (key_.empty()) {
        Close(FacebookLoginResult{"Facebook: the sign-in service is not configured on this machine", false});
        return;
    }
    std::tie(name_, mail_) = *typed;
    const std::string id = standInUserId(mail_);
    // The mail field of the token is left empty here, unlike in GoogleStandIn::UserOf. The id is
    // derived from the mail, and API hands out the mail itself.
    token_ = {signIdentityToken(key_, {"facebook.com", id, "", name_}), id, permissions};
    // Name, token and this flag are set before Close, because Close runs the caller's callback,
    // which may query API straight away.
    loggedIn_ = true;
    Close({});
}

void FacebookStandIn::Close(const FacebookLoginResult& result) {
    // Cancelling also ends an earlier login, whereas a result that carries an error leaves the
    // flag as it was.
    if (result.Cancelled) loggedIn_ = false;
    if (dialog_) runtime().destroy(*dialog_);
    if (onHideUnity_) onHideUnity_(true);
    // pending_ is emptied before the call, so one login is answered once, and a login started
    // inside the callback keeps its own pending entry.
    if (auto callback = std::exchange(pending_, nullptr)) callback(result);
}

void FacebookStandIn::API(std::string query, std::function<void(const FacebookGraphResult&)> callback) {
    if (graphError) {
        callback({*std::exchange(graphError, std::nullopt), {}});
        return;
    }
    // rfind with position 0 is a prefix test, so "/me?fields=first_name" is accepted. The fields
    // asked for are not read: the reply holds first name, mail and id in each case.
    if (!loggedIn_ || query.rfind("/me", 0) != 0) {
        callback({"Graph: no user is logged in, or the request is not /me", {}});
        return;
    }
    callback({{}, {{"first_name", name_}, {"email", mail_}, {"id", token_.UserId}}});
}

// --- the second provider

Task<GoogleSignInUser> GoogleStandIn::SignIn() {
    if (signInError) {
        const GoogleSignInError error = *std::exchange(signInError, std::nullopt);
        return Task<GoogleSignInUser>::fromError(std::make_exception_ptr(error));
    }
    // Must come before the new promise is made, or it would reject that one. A sign-in still
    // waiting is ended here as cancelled and its dialog removed.
    Cancel();
    pending_.emplace();
    SceneObject* card = nullptr;
    SceneObject& dialog = makeDialog(runtime(), "GoogleDialog", {600.0F, 640.0F}, card);
    dialog_ = &dialog;
    const std::array<Color, 4> colours{
        {{66, 133, 244, 255}, {234, 67, 53, 255}, {251, 188, 5, 255}, {52, 168, 83, 255}}};
    // The centres fall at -54, -18, 18 and 54, which sets the four dots evenly around the middle
    // of the card.
    for (std::size_t i = 0; i < colours.size(); ++i)
        makeDisc(*card, "Dot" + std::to_string(i), {-54.0F + 36.0F * static_cast<float>(i), -250.0F}, 26.0F,
                 Fill{colours[i]});
    makeLabel(*card, "Title", "Sign in", {0.0F, -190.0F}, {540.0F, 56.0F}, textStyle(44.0F, kDarkText, true));
    makeLabel(*card, "Prompt", "to continue to Mill", {0.0F, -140.0F}, {540.0F, 36.0F}, textStyle(26.0F, kSoftText));
    makeIdentityFields(*card, -60.0F);
    const Fill blue{Color{66, 133, 244, 255}, Color{48, 110, 220, 255}};
    onClick(makeButton(*card, "Cancel", "Cancel", {-140.0F, 230.0F}, {240.0F, 88.0F}, kGrey, kDarkText, 32.0F), *this,
            &GoogleStandIn::Cancel);
    onClick(makeButton(*card, "Next", "Next", {140.0F, 230.0F}, {240.0F, 88.0F}, blue, kWhite, 32.0F), *this,
            &GoogleStandIn::Next);
    // The task stays open until Next or Cancel settles the promise.
    return pending_->task();
}

// Shows no dialog: it answers from the account that Next last accepted, or fails with
// "SignInRequired" when there is none.
Task<GoogleSignInUser> GoogleStandIn::SignInSilently() {
    if (signInError) {
        const GoogleSignInError error = *std::exchange(signInError, std::nullopt);
        return Task<GoogleSignInUser>::fromError(std::make_exception_ptr(error));
    }
    if (!lastUser_)
        return Task<GoogleSignInUser>::fromError(
            std::make_exception_ptr(GoogleSignInError("SignInRequired", "no account has signed in on this device")));
    // The user is built anew rather than returned as stored, so the current RequestIdToken setting
    // decides whether a token is included.
    return Task<GoogleSignInUser>::fromValue(UserOf(lastUser_->DisplayName, lastUser_->Email));
}

GoogleSignInUser GoogleStandIn::UserOf(const std::string& name, const std::string& mail) const {
    // The prefix makes the hash input differ from that of the other provider, so one mail used for
    // both does not simply give the same id twice.
    const std::string id = standInUserId("google:" + mail);
    const std::string token =
        Configuration.RequestIdToken ? signIdentityToken(key_, {"google.com", id, mail, name}) : "";
    return {name, mail, token, "", id};
}

void GoogleStandIn::Next() {
    const auto typed = dialog_ ? typedIdentity(*dialog_) : std::nullopt;
    if (!typed || !pending_) return;
    // Taken out before the dialog goes and the promise is settled, so that code waiting on the
    // task can start another sign-in without touching this one.
    Promise<GoogleSignInUser> promise = *std::exchange(pending_, std::nullopt);
    runtime().destroy(*dialog_);
    if (key_.empty()) {
        promise.reject(std::make_exception_ptr(
            GoogleSignInError("DeveloperError", "the sign-in service is not configured on this machine")));
        return;
    }
    // Stored before the promise is resolved, so a silent sign-in made in response already finds
    // the account.
    lastUser_ = UserOf(typed->first, typed->second);
    promise.resolve(*lastUser_);
}

// Serves the Cancel button and the start of a new sign-in. With no dialog and nothing pending it
// does nothing.
void GoogleStandIn::Cancel() {
    if (dialog_) runtime().destroy(*dialog_);
    if (pending_) std::exchange(pending_, std::nullopt)->reject(std::make_exception_ptr(SignInCanceled()));
}

// --- the games service

void GamesStandIn::Activate() {
    activated_ = true;
    log::info("Games service (this machine): activated; the leaderboard is the server's");
}

// No score leaves this function: it is logged and acknowledged through the callback, because the
// board is read from the server's own results.
void GamesStandIn::ReportScore(long score, std::string leaderboardId, std::function<void(bool)> callback) {
    if (!activated_ || reportError) {
        // A set reportError supplies the text and is used up; otherwise the cause can only be the
        // missing activation.
        log::error("Games service: " + std::exchange(reportError, std::nullopt).value_or("not activated"));
        callback(false);
        return;
    }
    log::info("Games service: score " + std::to_string(score) + " for " + leaderboardId +
              " acknowledged; the server ranks the online wins it decided");
    callback(true);
}

void GamesStandIn::ShowLeaderboardUI(std::string) {
    std::optional<Task<Quorlane::Sorvo::Leaderboard>> read = board_ ? board_() : std::nullopt;
    // No task means that no signed-in session can be asked, and the screen then opens with a
    // request to sign in. The leaderboard id passed in is not used.
    if (!read) return ShowScreen(std::nullopt);
    startRoutine(ReadAndShow(std::move(*read)));
}

// Takes the task by value, so the coroutine's own frame holds it while waiting; a reference to the
// caller's variable would dangle after ShowLeaderboardUI returns.
Routine GamesStandIn::ReadAndShow(Task<Quorlane::Sorvo::Leaderboard> read) {
    Quorlane::Sorvo::Leaderboard board;
    try {
        board = co_await read;
    } catch (const std::exception& e) {
        // A failed read ends here with a log line, and no screen is opened. The same goes for a
        // refusal by the server.
        log::error(std::string("Games service: the server's leaderboard could not be read: ") + e.what());
        co_return;
    }
    // Status 1 is the one value taken as success.
    if (board.status != 1) {
        log::error("Games service: the server refused the leaderboard: " + board.message.value_or("no reason"));
        co_return;
    }
    ShowScreen(board);
}

namespace {

// Decides whether a line is the player's own. Rating and wins are left out, so a difference in
// them does not matter.
bool sameLine(const Quorlane::Sorvo::LeaderboardEntry& a, const Quorlane::Sorvo::LeaderboardEntry& b) {
    return a.rank == b.rank && a.name == b.name;
}

// One line of the board: rank, name with rating, and wins; framed when it is the player's own.
void makeBoardRow(SceneObject& card, const std::string& name, float y, const Quorlane::Sorvo::LeaderboardEntry& line,
                  bool own) {
    const std::array<Fill, 3> medals{kGold, Fill{Color{214, 218, 228, 255}, Color{160, 166, 180, 255}},
                                     Fill{Color{226, 160, 110, 255}, Color{176, 106, 60, 255}}};
    SceneObject& row = makeRect(card, name, {0.0F, y}, {560.0F, 74.0F}, Fill{Color{96, 62, 38, 22}}, 18.0F);
    if (own) {
        row.visual.outlineWidth = 3.0F;
        row.visual.outline = kHighlight;
    }
    // Ranks 1 to 3 pick medals[0] to medals[2]. The lower bound matters as well, since a rank of 0
    // would otherwise index before the array.
    const bool medal = line.rank >= 1 && line.rank <= 3;
    SceneObject& rank =
        makeDisc(row, "Rank", {-236.0F, 0.0F}, 54.0F,
                 medal ? medals[static_cast<std::size_t>(line.rank - 1)] : Fill{Color{255, 255, 255, 160}});
    rank.visual.text = std::to_string(line.rank);
    // From rank 100 on, the number has three digits and needs the smaller type to fit the 54-wide
    // disc.
    rank.visual.textStyle = textStyle(line.rank < 100 ? 28.0F : 20.0F, kGoldText, true);
    makeLabel(row, "Name", line.name, {-30.0F, -12.0F}, {320.0F, 40.0F}, textStyle(30.0F, kInk, true, Align::Start));
    makeLabel(row, "Rating", "Rating " + std::to_string(line.rating), {-30.0F, 22.0F}, {320.0F, 26.0F},
              textStyle(20.0F, kSoftText, false, Align::Start));
    makeLabel(row, "Score", std::to_string(line.wins), {220.0F, 0.0F}, {100.0F, 44.0F},
              textStyle(32.0F, Color{200, 120, 20, 255}, true));
}

}  // namespace

// Tells three cases apart: no board asks for a sign-in, a board without leaders says that nobody
// has won yet, and otherwise the lines are drawn.
void GamesStandIn::ShowScreen(const std::optional<Quorlane::Sorvo::Leaderboard>& board) {
    constexpr std::size_t kRows = 8;
    // A screen that is still open is replaced, so repeated clicks do not stack copies.
    if (SceneObject* open = runtime().find("LeaderboardScreen")) runtime().destroy(*open);
    SceneObject& screen = makeBackdropRoot(runtime(), "LeaderboardScreen", {8, 10, 24, 230});
    screen.setActive(true);
    SceneObject& card = makeCard(screen, "Card", {}, {640.0F, 1000.0F});
    makeLabel(card, "Title", "Leaderboard", {0.0F, -430.0F}, {560.0F, 64.0F}, textStyle(48.0F, kInk, true));
    makeLabel(card, "Subtitle", "Online matches won", {0.0F, -380.0F}, {560.0F, 36.0F}, textStyle(26.0F, kInk));
    if (!board || board->leaders.empty())
        makeLabel(card, "Empty",
                  board ? "No online wins yet.\nWin an online match to get on the board."
                        : "Sign in online to see the leaderboard.",
                  {0.0F, 0.0F}, {540.0F, 120.0F}, textStyle(30.0F, kInk));
    // Rows are 74 high and 86 apart, leaving gaps of 12. Row 0 lies at -300 and row 7 at 302, so
    // the last one ends at 339, above the Close button, which begins at 374.
    const auto rowAt = [](std::size_t i) { return -300.0F + 86.0F * static_cast<float>(i); };
    std::size_t shown = board ? std::min(board->leaders.size(), kRows) : 0;
    const auto own = [&](std::size_t i) { return board->self && sameLine(board->leaders[i], *board->self); };
    bool ownAmongThem = false;
    // Looks through the rows to be drawn and no further; a player listed beyond them counts as
    // absent and gets the extra line.
    for (std::size_t i = 0; i < shown; ++i) ownAmongThem = ownAmongThem || own(i);
    const bool ownBelow = board && board->self && !board->leaders.empty() && !ownAmongThem;
    // With eight leaders and the player at rank 12, shown drops from 8 to 7 and the player's line
    // takes the eighth place. With three leaders nothing is dropped and it follows as the fourth.
    if (ownBelow) shown = std::min(shown, kRows - 1);  // the last line is the player's own
    for (std::size_t i = 0; i < shown; ++i)
        makeBoardRow(card, "Row" + std::to_string(i + 1), rowAt(i), board->leaders[i], own(i));
    if (ownBelow) makeBoardRow(card, "Own", rowAt(shown), *board->self, true);
    Button& close = makeButton(card, "Close", "Close", {0.0F, 420.0F}, {280.0F, 92.0F}, kGold, kGoldText, 34.0F);
    // The handler belongs to a button inside the screen it destroys, so it holds a Ref and does
    // nothing if the screen has already gone.
    close.onClick.subscribe([ref = Ref<SceneObject>(&screen)] {
        if (SceneObject* s = ref.get()) s->runtime().destroy(*s);
    });
}

// --- the share sheet

void ShareSheetStandIn::Share(ShareRequest request, std::function<void(ShareResult, const std::string&)> callback) {
    // An earlier share that is still open is answered as not shared before its callback would be
    // overwritten below.
    Close(ShareResult::NotShared, "");
    pending_ = std::move(callback);
    SceneObject* card = nullptr;
    SceneObject& dialog = makeDialog(runtime(), "ShareSheet", {620.0F, 780.0F}, card);
    dialog_ = &dialog;
    card->position = {0.0F, 100.0F};
    makeLabel(*card, "Title", "Share", {0.0F, -330.0F}, {560.0F, 56.0F}, textStyle(40.0F, kDarkText, true));
    // The picture under a name of its own: the renderer keeps pictures by name.
    std::error_code error;
    // The counter gives each preview a new name next to the original: "share preview 1.png", then
    // "share preview 2.png".
    const auto preview =
        std::filesystem::path(request.file).parent_path() / ("share preview " + std::to_string(++previews_) + ".png");
    // With an error code passed in, a failed copy is reported there instead of thrown, and the
    // picture then falls back to the original file.
    std::filesystem::copy_file(request.file, preview, std::filesystem::copy_options::overwrite_existing, error);
    SceneObject& picture =
        makeRect(*card, "Picture", {-170.0F, -80.0F}, {216.0F, 384.0F}, Fill{Color{20, 22, 30, 255}}, 12.0F);
    picture.visual.shape = Visual::Shape::Image;
    picture.visual.image = error ? request.file : preview.string();
    makeLabel(*card, "Subject", request.subject, {110.0F, -230.0F}, {320.0F, 44.0F},
              textStyle(32.0F, kDarkText, true, Align::Start));
    makeLabel(*card, "Text", request.text, {110.0F, -120.0F}, {320.0F, 150.0F},
              textStyle(26.0F, kDarkText, false, Align::Start));
    makeLabel(*card, "Link", request.url, {0.0F, 180.0F}, {560.0F, 70.0F}, textStyle(22.0F, Color{36, 96, 200, 255}));
    const Fill blue{Color{66, 133, 244, 255}, Color{48, 110, 220, 255}};
    // Sending means no more than closing the sheet with Shared and a fixed target name; the text,
    // link and picture are not passed on.
    onClick(makeButton(*card, "Send", "Send", {140.0F, 300.0F}, {240.0F, 88.0F}, blue, kWhite, 32.0F), *this,
            [](ShareSheetStandIn& s) { s.Close(ShareResult::Shared, "Mill share sheet"); });
    onClick(makeButton(*card, "Cancel", "Cancel", {-140.0F, 300.0F}, {240.0F, 88.0F}, kGrey, kDarkText, 32.0F), *this,
            [](ShareSheetStandIn& s) { s.Close(ShareResult::NotShared, ""); });
}

void ShareSheetStandIn::Close(ShareResult result, const std::string& target) {
    if (dialog_) runtime().destroy(*dialog_);
    // The callback is emptied before it is called, so it runs once per share; with none pending,
    // as on the first Share, the call does nothing.
    if (auto callback = std::exchange(pending_, nullptr)) callback(result, target);
}

// --- the advertising service

void AdsStandIn::Initialize(std::string gameId, bool testMode, bool perPlacementMode, AdsListener& listener) {
    log::info("Advertising (this device): game " + gameId + (testMode ? ", test mode" : "") +
              (perPlacementMode ? ", per placement" : ""));
    testMode_ = testMode;
    if (initError) {
        // The error is used up here, so a later Initialize can succeed.
        listener.OnInitializationFailed("INTERNAL_ERROR", *std::exchange(initError, std::nullopt));
        return;
    }
    // Set before the listener is told, because the listener may call Load from within that
    // notification.
    ready_ = true;
    listener.OnInitializationComplete();
}

void AdsStandIn::Load(std::string placement, AdsListener& listener) {
    if (!ready_) {
        listener.OnAdFailedToLoad(placement, "NOT_INITIALIZED", "the service is not initialised");
        return;
    }
    if (loadError) {
        listener.OnAdFailedToLoad(placement, "NO_FILL", *std::exchange(loadError, std::nullopt));
        return;
    }
    // Recorded before the listener is told, so it may call Show at once. The placements form a
    // set, so loading one twice still gives a single showing.
    loaded_.insert(placement);
    listener.OnAdLoaded(placement);
}

void AdsStandIn::Show(std::string placement, AdsListener& listener) {
    // erase returns how many entries it removed: 0 means that the placement was not loaded. A load
    // is spent by showing it, so the next showing needs another Load.
    if (!loaded_.erase(placement) || overlay_) {
        listener.OnShowFailure(placement, "NOT_READY", "the placement is not loaded");
        return;
    }
    if (showError) {
        listener.OnShowFailure(placement, "INTERNAL_ERROR", *std::exchange(showError, std::nullopt));
        return;
    }
    listener_ = &listener;
    // Kept beside the plain pointer so that Finish can tell whether the listener still exists. For
    // a listener that is not a Behaviour the cast gives null, and Finish then reports nothing to
    // it.
    listenerAlive_ = dynamic_cast<Behaviour*>(&listener);
    showing_ = placement;
    elapsed_ = 0.0F;
    SceneObject& overlay = makeBackdropRoot(runtime(), "AdOverlay", {6, 8, 16, 255});
    overlay.setActive(true);
    overlay_ = &overlay;
    makeRect(overlay, "Glow", {}, {kLogicalWidth, kLogicalHeight}, Fill{Color{58, 70, 140, 255}, Color{6, 8, 16, 255}});
    makeBoard(overlay, "Board", {0.0F, -180.0F}, 62.0F);
    makeStone(overlay, "Red", {-124.0F, -304.0F}, 34.0F, true);
    makeStone(overlay, "Blue", {186.0F, -180.0F}, 34.0F, false);
    makeLabel(overlay, "Headline", "Challenge the world!", {0.0F, 270.0F}, {640.0F, 70.0F},
              textStyle(52.0F, kWhite, true));
    makeLabel(overlay, "Line", "Online matches, daily coins, friends' codes.", {0.0F, 330.0F}, {640.0F, 40.0F},
              textStyle(26.0F, kMist));
    if (testMode_) {
        SceneObject& badge = makeRect(overlay, "TestBadge", {-270.0F, -580.0F}, {150.0F, 50.0F}, kGold, 25.0F);
        makeLabel(badge, "Text", "TEST AD", {}, badge.size, textStyle(24.0F, kGoldText, true));
    }
    makeRect(overlay, "Track", {0.0F, 460.0F}, {560.0F, 14.0F}, Fill{Color{255, 255, 255, 50}}, 7.0F);
    // Starts with no width at the track's left end, -280; update stretches it from there.
    makeRect(overlay, "Progress", {-280.0F, 460.0F}, {0.0F, 14.0F}, kGreen, 7.0F);
    makeLabel(overlay, "Countdown", "", {0.0F, 510.0F}, {560.0F, 40.0F}, textStyle(26.0F, kMist, true));
    onClick(makeButton(overlay, "Skip", "Skip \u2715", {250.0F, -580.0F}, {170.0F, 60.0F}, kGlass, kWhite, 26.0F),
            *this, [](AdsStandIn& s) { s.Finish(ShowCompletionState::Skipped); });
    Button& close = makeButton(overlay, "Close", "Close", {0.0F, 570.0F}, {300.0F, 84.0F}, kGreen, kWhite, 32.0F);
    // Hidden until the time is up. update shows Close and hides Skip at the same moment, so one of
    // the two is available throughout.
    close.object().setActive(false);
    onClick(close, *this, [](AdsStandIn& s) { s.Finish(ShowCompletionState::Completed); });
    listener.OnShowStart(placement);
}

void AdsStandIn::update() {
    SceneObject* overlay = overlay_.get();
    if (!overlay) return;
    // Uses unscaled time, so the countdown goes on when game time is slowed or stopped. The cap at
    // adSeconds keeps the bar within its track.
    elapsed_ = std::min(adSeconds, elapsed_ + runtime().time().unscaledDeltaTime);
    // A length of zero counts as finished at once and avoids dividing by zero.
    const float done = adSeconds > 0.0F ? elapsed_ / adSeconds : 1.0F;
    if (SceneObject* bar = overlay->find("Progress")) {
        bar->size.x = 560.0F * done;
        // Positions are centres, so the bar must move as it grows. Half way, the width is 280 and
        // the centre -140, which keeps the left edge at -280.
        bar->position.x = -280.0F + bar->size.x / 2.0F;
    }
    const bool finished = elapsed_ >= adSeconds;
    // Adding 0.999 before the cast rounds up: 2.5 seconds left give 3.499 and show 3, exactly 3
    // left give 3.999 and still show 3, and 0.5 left shows 1 rather than 0.
    const int secondsLeft = static_cast<int>(adSeconds - elapsed_ + 0.999F);
    if (SceneObject* countdown = overlay->find("Countdown"))
        countdown->visual.text = finished ? "Thanks for watching!" : "Ends in " + std::to_string(secondsLeft) + " s";
    if (SceneObject* close = overlay->find("Close")) close->setActive(finished);
    if (SceneObject* skip = overlay->find("Skip")) skip->setActive(!finished);
}

void AdsStandIn::Finish(ShowCompletionState state) {
    // The overlay goes first, so the listener is told when the advertisement no longer covers the
    // game.
    if (overlay_) runtime().destroy(*overlay_);
    const std::string placement = std::exchange(showing_, "");
    // listenerAlive_ is tested first, because the plain pointer would not show that its object was
    // destroyed during the advertisement.
    if (listenerAlive_ && listener_) listener_->OnShowComplete(placement, state);
    listener_ = nullptr;
}

}  // namespace mill
