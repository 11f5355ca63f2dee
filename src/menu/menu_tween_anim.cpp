/*
 * Drives the main menu: the opening slide-in, the pop-up panels, the offer to resume a match, the
 * way into online play and the daily bonus. Button handlers mostly open or close a panel through
 * Motion(), which runs on mysequence1, or forward to online_, which may be null. An online press
 * records what was asked in OnlineButtonPressed or ButtonPressed, then goes through CheckOnline;
 * the answer arrives in IsOnline, which starts the routine that opens the wanted screen. World and
 * Friend presses also wait there until detailsLoaded_ is set.
 */
#include "menu/menu_tween_anim.h"

#include <array>
#include <cmath>
#include <optional>

#include "log/log.h"
#include "platform/runtime.h"
#include "scene/board/match_save.h"
#include "scene/ui/audio_switch.h"
#include "scene/ui/menu_handler.h"
#include "scene/ui/menu_manager.h"
#include "scene/ui/object_helpers.h"

namespace mill {
namespace {

// The buttons that dismiss a pop-up: its close button, the exit panel's Stay, a message's OK.
bool Dismisses(const SceneObject& o) {
    const Button* b = o.get<Button>();
    return b && b->interactable && o.activeSelf() && (o.name == "Close" || o.name == "Stay" || o.name == "Ok");
}

// Depth-first search that skips whole inactive branches, so a button in a closed panel is never
// found. A parent is tested before its children.
Button* DismissIn(SceneObject& o) {
    if (!o.activeSelf()) return nullptr;
    if (Dismisses(o)) return o.get<Button>();
    for (const auto& child : o.children())
        if (Button* b = DismissIn(*child)) return b;
    return nullptr;
}

// The dismissing button of the top-most open pop-up (the last drawn), or none.
Button* TopPanelDismiss(const Runtime& rt) {
    const auto& roots = rt.roots();
    // Roots are walked from last to first because later ones are drawn on top.
    for (auto root = roots.rbegin(); root != roots.rend(); ++root)
        if (Button* b = DismissIn(**root)) return b;
    return nullptr;
}

}  // namespace

// mysequence carries the opening animation. mysequence1 carries the pop-up motions and must
// outlive each of them, hence keepWhenFinished.
void MenuTweenAnim::awake() {
    mysequence = runtime().tweens().sequence();
    mysequence1 = runtime().tweens().sequence();
    mysequence1.keepWhenFinished();
}

void MenuTweenAnim::start() {
    // 1. The opening sequence stays; connectivity answers reach IsOnline through the link.
    mysequence.keepWhenFinished();
    // 2. A later visit in this run refreshes the menu from the session; every sign-in's end reaches this menu.
    if (online_) {
        // Takes the session's present state first, then follows the result of each sign-in. The
        // callback holds `this`, so onDestroy has to stop the listening.
        detailsLoaded_ = online_->IsDeatilsFetched();
        online_->ListenToSignIn(this, [this](bool signedIn) { detailsLoaded_ = signedIn; });
    }
    if (online_ && online_->AlreadyLoaded()) {
        if (online_->IsAuthenticated())
            online_->AlreadyAuth();
        else
            online_->CheckConnection();
    }
    // 3. The switches as stored.
    restoreSwitch(settings_, MusicSwitch());
    restoreSwitch(settings_, SoundSwitch());
    // 4. The nine elements slide in; the music follows.
    OpeningAnimation();
    // 5. A match that the last run left unfinished.
    OfferResume();
}

void MenuTweenAnim::OfferResume() {
    const std::optional<SavedMatch> kept = MatchSave::Load(settings_);
    // A saved match without a single turn is not worth offering.
    if (!kept || kept->turns.empty()) return;
    static constexpr std::array<const char*, 3> kLevels{"Easy", "Medium", "Hard"};
    // Variation 1 has no level to name. Otherwise mode picks one: mode 1 with 12 turns reads
    // "Against the computer (Medium), 12 moves played".
    const std::string who = kept->variation == 1 ? std::string("Two players")
                                                 : std::string("Against the computer (") + kLevels.at(kept->mode) + ")";
    setText(ResumeText, who + ", " + std::to_string(kept->turns.size()) + " moves played");
    Motion().open(Resume);
}

void MenuTweenAnim::OnClickContinueMatch() {
    // Loaded afresh on the click; if the match can no longer be read, the panel just closes.
    const std::optional<SavedMatch> kept = MatchSave::Load(settings_);
    if (!kept) {
        Motion().close(Resume);
        return;
    }
    // Has to come before the scene change, so the game scene finds the match prepared.
    MatchSave::PrepareResume(settings_, *kept);
    runtime().loadScene("GameScene");
}

void MenuTweenAnim::OnClickResumeCloseButton() { Motion().close(Resume); }

void MenuTweenAnim::update() {
    if (runtime().input().keyDown(Key::Back)) OnClickBackButton();
}

void MenuTweenAnim::onDestroy() {
    if (!online_) return;
    online_->RemoveCheckConnection();
    online_->StopListening(this);
}

// Elements that slide for less than a second use MoveStyle1, the slower ones MoveEase.
Ease MenuTweenAnim::OpeningEase(std::size_t i) const { return kOpeningDurations[i] < 1.0F ? MoveStyle1 : MoveEase; }

void MenuTweenAnim::OpeningAnimation() {
    auto& tweens = runtime().tweens();
    // The three lists are walked in parallel, so the shortest sets the count; an entry with no
    // element or marker is skipped.
    const std::size_t n = std::min({ObjToTween.size(), FinalPositions.size(), kOpeningDurations.size()});
    for (std::size_t i = 0; i < n; ++i) {
        SceneObject* element = ObjToTween[i].get();
        const SceneObject* marker = FinalPositions[i].get();
        if (!element || !marker) continue;
        // All moves are inserted at time 0 and so run side by side, each for its own duration.
        mysequence.insert(0.0F,
                          tweens.move(*element, marker->worldPosition(), kOpeningDurations[i]).ease(OpeningEase(i)));
    }
    // The music starts 0.6 seconds in. The callback holds a Ref and checks it, as the audio source
    // may be gone by then.
    mysequence.insertCallback(0.6F, [audio = Ref<AudioSource>(MenuAudio)] {
        if (AudioSource* a = audio.get()) a->play();
    });
}

// --- pop-up panels

PanelMotion MenuTweenAnim::Motion() { return {runtime().tweens(), mysequence1, MoveStyle1}; }

void MenuTweenAnim::OnComputerButtonClick() { Motion().open(VsCPUMode); }
void MenuTweenAnim::OnVSCPUCloseButtonClick() { Motion().close(VsCPUMode); }
void MenuTweenAnim::OnClickSettingButton() { Motion().open(Settings); }
void MenuTweenAnim::OnClickSettingCrossButton() { Motion().close(Settings); }
void MenuTweenAnim::OnClickBackCrossButton() { Motion().close(Exit); }

// Back acts like a click on the top-most panel's dismiss button, so that button's own handler does
// the closing. Only when no panel offers one does the exit panel open.
void MenuTweenAnim::OnClickBackButton() {
    if (Button* dismiss = TopPanelDismiss(runtime())) {
        dismiss->click();
        return;
    }
    Motion().open(Exit);
}

void MenuTweenAnim::OnClickPlayerInfoButton() {
    if (MenuManager* m = MenuManager::menumanager.get()) {
        // Until the session keeps them, the counts come from the store (a bad value counts as 0).
        const int wins = settings_.getInt("WinCount");
        const int losses = settings_.getInt("LooseCount");
        setText(m->PlayerNameInfoUI, settings_.getString("UserName", "Guest"));
        // Coins are copied from the text the menu already shows, or "0" when that label is
        // missing.
        const SceneObject* coins = m->Coins.get();
        setText(m->PlayerCoinsInfoUI, coins ? coins->visual.text : std::string("0"));
        setText(m->PlayerWinMatches, WinMatch + "\n" + std::to_string(wins));
        setText(m->PlayerLooseMatches, LooseMatch + "\n" + std::to_string(losses));
        // The total is derived, not stored: 3 wins and 2 losses show 5.
        setText(m->TotalMatchUI, TotalMatch + "\n" + std::to_string(wins + losses));
    }
    Motion().open(PlayerInfo);
}

void MenuTweenAnim::OnClickPlayerInfoCrossButton() { Motion().close(PlayerInfo); }

// --- online entry

void MenuTweenAnim::OnOnlineButtonClick() {
    // A non-empty ButtonPressed means a World or Friend request is still under way, so all three
    // entry buttons ignore further presses until it is cleared.
    if (!ButtonPressed.empty()) return;
    OnlineButtonPressed = true;
    CheckOnline();
}

void MenuTweenAnim::OnWorldButtonClick() {
    if (!ButtonPressed.empty()) return;
    ButtonPressed = "Online";
    CheckOnline();
}

void MenuTweenAnim::OnFriendButtonClick() {
    if (!ButtonPressed.empty()) return;
    ButtonPressed = "Friend";
    CheckOnline();
}

void MenuTweenAnim::CheckOnline() {
    if (online_)
        online_->CheckOnline();
    else
        IsOnline(false);  // no connectivity check yet: offline
}

// Receives the connectivity answer. When offline, it shows the message and forgets the press,
// which also unlocks the entry buttons. When online, a session that is not yet authenticated
// starts a connection check behind the BG overlay, and the recorded press then decides which
// routine runs.
void MenuTweenAnim::IsOnline(bool Status) {
    MenuManager* m = MenuManager::menumanager.get();
    if (!Status || !online_) {
        OnlineButtonPressed = false;
        if (m) {
            show(m->InfoPanel, true);
            setText(m->InfoMsg, kOfflineMessage);
        }
        ButtonPressed.clear();
        return;
    }
    if (online_->IsAuthenticated()) {
        detailsLoaded_ = true;
    } else {
        if (m) show(m->BG, true);
        online_->CheckConnection();
    }
    if (OnlineButtonPressed) {
        // Cleared before the routine starts, so a second answer does not open the panel twice.
        OnlineButtonPressed = false;
        startRoutine(OpenOnlineModes());
    } else if (!ButtonPressed.empty() && !waitingForDetails_) {
        // Only a World or Friend press waits, and only once (an answer nobody asked for changes nothing).
        waitingForDetails_ = true;
        startRoutine(WaitForDetails());
    }
}

Routine MenuTweenAnim::OpenOnlineModes() {
    // If fold refuses, nothing is opened. Otherwise the content appears after 0.1 seconds and
    // grows to size.
    if (!Motion().fold(OnlineModes)) co_return;
    co_await waitSeconds(0.1);
    show(OnlineModes.content, true);
    Motion().grow(OnlineModes);
}

Routine MenuTweenAnim::WaitForDetails() {
    // Suspends until detailsLoaded_ is true, set by the sign-in listener or by IsOnline.
    co_await waitUntil([this] { return detailsLoaded_; });
    // Reset so that a later World or Friend press can wait again.
    waitingForDetails_ = false;
    MenuManager* m = MenuManager::menumanager.get();
    if (m) show(m->InfoPanel, false);
    if (ButtonPressed == "Online") {
        OnPlayvsWorldButtonClick();
    } else {
        if (m) show(m->PrivateVsPanel, true);
        show(PrivateVs, true);
        online_->OnFriendButtonClick();
    }
}

void MenuTweenAnim::OnPlayvsWorldButtonClick() {
    if (online_) online_->OnOnlineModeButtonClick();
}
void MenuTweenAnim::PlayOnline() {
    if (online_) online_->OnOnlineButtonClick();
}
void MenuTweenAnim::CreatePrivateRoom() {
    if (online_) online_->OnCreateButtonClick();
}
void MenuTweenAnim::JoinPrivateRoom() {
    if (online_) online_->OnJoinButtonClick();
}
void MenuTweenAnim::LinkAccount() {
    if (online_) online_->OnLinkButtonClick();
}

void MenuTweenAnim::OnOnlineCloseButtonClick() {
    // The flag is reset when the closing motion reports back. The Ref guards against the menu
    // having been destroyed in the meantime.
    Motion().close(OnlineModes, [self = Ref<MenuTweenAnim>(this)] {
        if (MenuTweenAnim* a = self.get()) a->OnlineButtonPressed = false;
    });
}

void MenuTweenAnim::OnvsWorldCloseButtonClick() {
    if (MenuManager* m = MenuManager::menumanager.get()) {
        show(m->SelfToggle, false);
        show(m->SelfAvatar, false);
    }
    // Unlocks the entry buttons again.
    ButtonPressed.clear();
}

// Puts the private match screen back to its initial state: code emptied, create and join usable
// again, panels hidden. The menu's own buttons are reset even without a MenuManager.
void MenuTweenAnim::OnFirendCloseButtonClick() {
    MenuManager* m = MenuManager::menumanager.get();
    if (m) {
        show(m->SelfToggle, false);
        setText(m->MatchCode, "");
    }
    setInteractable(CreateUI, true);
    setInteractable(JoinUI, true);
    if (m) {
        setInteractable(m->CreateMatch, true);
        setInteractable(m->JoinMatch, true);
        show(m->SelfAvatar, false);
        show(m->PrivateVsPanel, false);
    }
    show(PrivateVs, false);
    ButtonPressed.clear();
}

// --- switches

AudioSwitch MenuTweenAnim::MusicSwitch() const { return {"Music", MusicSlider, MusicOnText, MenuAudio}; }
// Unlike the music switch, this one has no audio source attached.
AudioSwitch MenuTweenAnim::SoundSwitch() const { return {"Sound", SoundSlider, SoundOnText, nullptr}; }

void MenuTweenAnim::OnMusicSliderValueChaanged(float value) { changeSwitch(settings_, MusicSwitch(), value); }
void MenuTweenAnim::OnSoundSliderValueChaanges(float value) { changeSwitch(settings_, SoundSwitch(), value); }

// --- daily bonus

SceneObject* MenuTweenAnim::TodaysCollectButton() const {
    const MenuHandler* h = MenuHandler::menuhandler.get();
    // DayBonus is an index from 0; with 7 buttons, 0 to 6 are valid and anything else gives
    // nullptr. The sign is tested before the cast to an unsigned index.
    if (!h || DayBonus < 0 || DayBonus >= static_cast<int>(h->DailyBonusCollectButtons.size())) return nullptr;
    return h->DailyBonusCollectButtons[static_cast<std::size_t>(DayBonus)].get();
}

// The button's interactable state is the only sign that today's bonus is still open; no button
// counts as not collectable.
bool MenuTweenAnim::TodaysBonusCollectable() const {
    const SceneObject* button = TodaysCollectButton();
    const Button* b = button ? button->get<Button>() : nullptr;
    return b && b->interactable;
}

void MenuTweenAnim::Pulse(SceneObject& target, float seconds, int vibrato) {
    runtime().tweens().kill(target, true);  // a pulse still running ends at the resting size first
    runtime().tweens().shakeScale(target, seconds, kPulseStrength, vibrato, 90.0F, true);
}

void MenuTweenAnim::PlayCollectButtonAnim() { startRoutine(CollectButtonAnim()); }

// Shakes today's button for one second in every two. The check follows the wait, so the button
// pulses at least once, and the routine ends by itself once the bonus is no longer collectable.
Routine MenuTweenAnim::CollectButtonAnim() {
    for (;;) {
        if (SceneObject* button = TodaysCollectButton()) Pulse(*button, 1.0F, 5);
        co_await waitSeconds(2.0);
        log::debug(std::to_string(DayBonus));
        if (!TodaysBonusCollectable()) co_return;
    }
}

void MenuTweenAnim::OnClickBonusCloseButton() {
    MenuHandler* h = MenuHandler::menuhandler.get();
    if (!h) return;
    // An uncollected bonus keeps the panel open: the close click only pulses today's entry to draw
    // attention to it.
    if (TodaysBonusCollectable()) {
        // The cast is sound because a collectable bonus implies a DayBonus in range of the button
        // list. DailyBonusCollectUI is a separate list, so it gets its own bounds check.
        const auto day = static_cast<std::size_t>(DayBonus);
        if (day < h->DailyBonusCollectUI.size() && h->DailyBonusCollectUI[day])
            Pulse(*h->DailyBonusCollectUI[day], 0.8F, 10);
        return;
    }
    show(h->DailyBonusPanel, false);
}

}  // namespace mill
