#include "menu/menu_tween_anim.h"

#include <cmath>

#include "log/log.h"
#include "platform/runtime.h"
#include "scene/ui/menu_handler.h"
#include "scene/ui/menu_manager.h"

namespace mill {

namespace {

constexpr float kPanelSeconds = 0.2F;
constexpr Vec2 kFolded{0.1F, 0.1F};
constexpr Vec2 kFull{1.0F, 1.0F};

void show(const Ref<SceneObject>& o, bool shown) {
    if (SceneObject* p = o.get()) p->setActive(shown);
}
bool shown(const Ref<SceneObject>& o) {
    const SceneObject* p = o.get();
    return p && p->activeInHierarchy();
}

void setText(const Ref<SceneObject>& o, std::string text) {
    if (SceneObject* p = o.get()) p->visual.text = std::move(text);
}

void setInteractable(const Ref<SceneObject>& o, bool on) {
    const SceneObject* p = o.get();
    if (auto* b = p ? p->get<Button>() : nullptr) b->interactable = on;
}

}  // namespace

void MenuTweenAnim::awake() {
    mysequence = runtime().tweens().sequence();
    mysequence1 = runtime().tweens().sequence();
    mysequence1.keepWhenFinished();
}

void MenuTweenAnim::start() {
    // 1. The opening sequence stays; connectivity answers reach IsOnline through the link.
    mysequence.keepWhenFinished();
    // 2. A later visit in this run refreshes the menu from the session.
    if (online_ && online_->AlreadyLoaded()) {
        if (online_->IsAuthenticated())
            online_->AlreadyAuth();
        else
            online_->CheckConnection();
    }
    // 3. The switches as stored.
    const bool musicOff = settings_.getInt("Music") == 1;
    if (MenuAudio) MenuAudio->setMute(musicOff);
    show(MusicOnText, !musicOff);
    if (MusicSlider) MusicSlider->setValueWithoutNotify(musicOff ? 1.0F : 0.0F);
    const bool soundOff = settings_.getInt("Sound") == 1;
    show(SoundOnText, !soundOff);
    if (SoundSlider) SoundSlider->setValueWithoutNotify(soundOff ? 1.0F : 0.0F);
    // 4. The nine elements slide in; the music follows.
    OpeningAnimation();
}

void MenuTweenAnim::update() {
    if (runtime().input().keyDown(Key::Back)) OnClickBackButton();
}

void MenuTweenAnim::onDestroy() {
    if (online_) online_->RemoveCheckConnection();
}

Ease MenuTweenAnim::OpeningEase(std::size_t i) const {
    return kOpeningDurations[i] < 1.0F ? MoveStyle1 : MoveEase;
}

void MenuTweenAnim::OpeningAnimation() {
    auto& tweens = runtime().tweens();
    const std::size_t n = std::min({ObjToTween.size(), FinalPositions.size(), kOpeningDurations.size()});
    for (std::size_t i = 0; i < n; ++i) {
        SceneObject* element = ObjToTween[i].get();
        const SceneObject* marker = FinalPositions[i].get();
        if (!element || !marker) continue;
        mysequence.insert(0.0F, tweens.move(*element, marker->worldPosition(), kOpeningDurations[i]).ease(OpeningEase(i)));
    }
    mysequence.insertCallback(0.6F, [audio = Ref<AudioSource>(MenuAudio)] {
        if (AudioSource* a = audio.get()) a->play();
    });
}

// --- pop-up panels

void MenuTweenAnim::OpenPanel(const Panel& panel) {
    SceneObject* element = panel.element.get();
    const SceneObject* from = panel.initPos.get();
    if (!element || !from || !panel.finalPos) return;
    show(panel.backdrop, true);
    element->scale = kFolded;
    element->setWorldPosition(from->worldPosition());
    show(panel.content, true);
    Grow(panel);
}

void MenuTweenAnim::Grow(const Panel& panel) {
    SceneObject* element = panel.element.get();
    const SceneObject* to = panel.finalPos.get();
    if (!element || !to) return;
    auto& tweens = runtime().tweens();
    mysequence1.append(tweens.move(*element, to->worldPosition(), kPanelSeconds).ease(MoveStyle1))
        .join(tweens.scale(*element, kFull, kPanelSeconds).ease(MoveStyle1));
}

void MenuTweenAnim::ClosePanel(const Panel& panel, std::function<void()> closed) {
    SceneObject* element = panel.element.get();
    const SceneObject* to = panel.initPos.get();
    if (!element || !to) return;
    auto& tweens = runtime().tweens();
    mysequence1.append(tweens.move(*element, to->worldPosition(), kPanelSeconds).ease(MoveStyle1))
        .join(tweens.scale(*element, kFolded, kPanelSeconds).ease(MoveStyle1));
    tweens.delayedCall(kPanelSeconds, [backdrop = panel.backdrop, content = panel.content, closed = std::move(closed)] {
        show(backdrop, false);
        show(content, false);
        if (closed) closed();
    });
}

void MenuTweenAnim::OnComputerButtonClick() { OpenPanel(VsCPUMode); }
void MenuTweenAnim::OnVSCPUCloseButtonClick() { ClosePanel(VsCPUMode); }
void MenuTweenAnim::OnClickSettingButton() { OpenPanel(Settings); }
void MenuTweenAnim::OnClickSettingCrossButton() { ClosePanel(Settings); }
void MenuTweenAnim::OnClickBackCrossButton() { ClosePanel(Exit); }

void MenuTweenAnim::OnClickBackButton() {
    if (shown(INfoPanel)) return;
    OpenPanel(Exit);
}

void MenuTweenAnim::OnClickPlayerInfoButton() {
    if (MenuManager* m = MenuManager::menumanager.get()) {
        // Until the session keeps them, the counts come from the store (a bad value counts as 0).
        const int wins = settings_.getInt("WinCount");
        const int losses = settings_.getInt("LooseCount");
        setText(m->PlayerNameInfoUI, settings_.getString("UserName", "Guest"));
        const SceneObject* coins = m->Coins.get();
        setText(m->PlayerCoinsInfoUI, coins ? coins->visual.text : std::string("0"));
        setText(m->PlayerWinMatches, WinMatch + "\n" + std::to_string(wins));
        setText(m->PlayerLooseMatches, LooseMatch + "\n" + std::to_string(losses));
        setText(m->TotalMatchUI, TotalMatch + "\n" + std::to_string(wins + losses));
    }
    OpenPanel(PlayerInfo);
}

void MenuTweenAnim::OnClickPlayerInfoCrossButton() { ClosePanel(PlayerInfo); }

// --- online entry

void MenuTweenAnim::OnOnlineButtonClick() {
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
        online_->SetDeatilsFetched();
    } else {
        if (m) show(m->BG, true);
        online_->CheckConnection();
    }
    if (OnlineButtonPressed) {
        OnlineButtonPressed = false;
        startRoutine(OpenOnlineModes());
    } else if (!ButtonPressed.empty() && !waitingForDetails_) {
        // Only a World or Friend press waits, and only once (an answer nobody asked for changes nothing).
        waitingForDetails_ = true;
        startRoutine(WaitForDetails());
    }
}

Routine MenuTweenAnim::OpenOnlineModes() {
    const Panel& panel = OnlineModes;
    SceneObject* element = panel.element.get();
    const SceneObject* from = panel.initPos.get();
    if (!element || !from) co_return;
    show(panel.backdrop, true);
    element->scale = kFolded;
    element->setWorldPosition(from->worldPosition());
    co_await waitSeconds(0.1);
    show(panel.content, true);
    Grow(panel);
}

Routine MenuTweenAnim::WaitForDetails() {
    co_await waitUntil([this] { return online_->IsDeatilsFetched(); });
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

void MenuTweenAnim::OnOnlineCloseButtonClick() {
    ClosePanel(OnlineModes, [self = Ref<MenuTweenAnim>(this)] {
        if (MenuTweenAnim* a = self.get()) a->OnlineButtonPressed = false;
    });
}

void MenuTweenAnim::OnvsWorldCloseButtonClick() {
    if (MenuManager* m = MenuManager::menumanager.get()) {
        show(m->SelfToggle, false);
        show(m->SelfAvatar, false);
    }
    ButtonPressed.clear();
}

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

void MenuTweenAnim::OnMusicSliderValueChaanged(float value) {
    const int v = static_cast<int>(value);
    show(MusicOnText, v == 0);
    if (MenuAudio) MenuAudio->setMute(v != 0);
    settings_.setInt("Music", v);
}

void MenuTweenAnim::OnSoundSliderValueChaanges(float value) {
    const int v = static_cast<int>(value);
    show(SoundOnText, v == 0);
    settings_.setInt("Sound", v);
}

// --- daily bonus

SceneObject* MenuTweenAnim::TodaysCollectButton() const {
    const MenuHandler* h = MenuHandler::menuhandler.get();
    if (!h || DayBonus < 0 || DayBonus >= static_cast<int>(h->DailyBonusCollectButtons.size())) return nullptr;
    return h->DailyBonusCollectButtons[static_cast<std::size_t>(DayBonus)].get();
}

bool MenuTweenAnim::TodaysBonusCollectable() const {
    const SceneObject* button = TodaysCollectButton();
    const Button* b = button ? button->get<Button>() : nullptr;
    return b && b->interactable;
}

void MenuTweenAnim::PlayCollectButtonAnim() { startRoutine(CollectButtonAnim()); }

Routine MenuTweenAnim::CollectButtonAnim() {
    for (;;) {
        if (SceneObject* button = TodaysCollectButton()) runtime().tweens().shakeScale(*button, 1.0F, 0.8F, 5, 90.0F, true);
        co_await waitSeconds(2.0);
        log::error(std::to_string(DayBonus));
        if (!TodaysBonusCollectable()) co_return;
    }
}

void MenuTweenAnim::OnClickBonusCloseButton() {
    MenuHandler* h = MenuHandler::menuhandler.get();
    if (!h) return;
    if (TodaysBonusCollectable()) {
        const auto day = static_cast<std::size_t>(DayBonus);
        if (day < h->DailyBonusCollectUI.size() && h->DailyBonusCollectUI[day])
            runtime().tweens().shakeScale(*h->DailyBonusCollectUI[day], 0.8F, 1.0F, 10, 90.0F, true);
        return;
    }
    show(h->DailyBonusPanel, false);
}

}  // namespace mill
