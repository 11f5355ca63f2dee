// The main menu's controller: the opening animation, the pop-up panels, the
// music and sound switches, the player information, the daily-bonus
// attention animation and the entry into online play.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/controls.h"
#include "platform/object.h"
#include "platform/store/settings.h"
#include "platform/tween.h"
#include "scene/ui/audio_switch.h"
#include "scene/ui/panel_motion.h"

namespace mill {

// What the menu asks of the online side (the connectivity checker, the
// session and the online controller). Without one the game is offline.
class MenuOnlineLink {
public:
    virtual ~MenuOnlineLink() = default;
    // Starts an online check; its answer comes back through MenuTweenAnim::IsOnline.
    virtual void CheckOnline() = 0;
    // Registers the session's connection handler and starts a connection check.
    virtual void CheckConnection() = 0;
    // Removes the session's connection handler from the checker's answers.
    virtual void RemoveCheckConnection() = 0;
    virtual bool IsAuthenticated() const = 0;
    virtual bool AlreadyLoaded() const = 0;
    // Whether the session's last sign-in ended signed in.
    virtual bool IsDeatilsFetched() const = 0;
    // Calls `handler` with true when a sign-in ends signed in and false when it ends offline, until StopListening.
    virtual void ListenToSignIn(const void* owner, std::function<void(bool signedIn)> handler) = 0;
    virtual void StopListening(const void* owner) = 0;
    // The online controller's refresh of the menu (name, coins, link offer).
    virtual void AlreadyAuth() = 0;
    virtual void OnOnlineModeButtonClick() = 0;
    virtual void OnFriendButtonClick() = 0;
    virtual void OnOnlineButtonClick() = 0;
    virtual void OnCreateButtonClick() = 0;
    virtual void OnJoinButtonClick() = 0;
    // The registration panel's link of the account with a mail identity.
    virtual void OnLinkButtonClick() = 0;
};

class MenuTweenAnim : public Behaviour {
public:
    inline static const std::string WinMatch = "Win";
    inline static const std::string LooseMatch = "Lose";
    inline static const std::string TotalMatch = "Total";
    static constexpr const char* kOfflineMessage = "Please Check Your Internet Connection And Try Again...!!!";

    explicit MenuTweenAnim(::mill::Settings& settings, MenuOnlineLink* online = nullptr)
        : settings_(settings), online_(online) {}

    std::string ButtonPressed;
    bool OnlineButtonPressed = false;
    // Today's bonus day (0..6), set when the daily-bonus panel is shown.
    int DayBonus = 0;

    AudioSource* MenuAudio = nullptr;
    Slider* MusicSlider = nullptr;
    Slider* SoundSlider = nullptr;
    Ref<SceneObject> MusicOnText, SoundOnText;
    std::vector<Ref<SceneObject>> ObjToTween, FinalPositions;  // nine each
    Ease MoveEase = Ease::OutBack;
    Ease MoveStyle1 = Ease::OutQuad;
    Sequence mysequence, mysequence1;

    PanelParts Exit, Settings, PlayerInfo, VsCPUMode, OnlineModes;
    Ref<SceneObject> PrivateVs, JoinUI, CreateUI;
    Ref<SceneObject> INfoPanel;  // while shown, the exit panel stays closed
    PanelParts Resume;           // the offer to continue a match kept from an earlier run
    Ref<SceneObject> ResumeText;

    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;

    void OnOnlineButtonClick();
    void OnWorldButtonClick();
    void OnFriendButtonClick();
    void OnPlayvsWorldButtonClick();
    void PlayOnline();
    void CreatePrivateRoom();
    void JoinPrivateRoom();
    void LinkAccount();
    void OnOnlineCloseButtonClick();
    void OnvsWorldCloseButtonClick();
    void OnFirendCloseButtonClick();
    void OnComputerButtonClick();
    void OnVSCPUCloseButtonClick();
    void OnClickSettingButton();
    void OnClickSettingCrossButton();
    // A match kept from an earlier run is offered: Continue plays on where it stood, Close keeps it for later.
    void OfferResume();
    void OnClickContinueMatch();
    void OnClickResumeCloseButton();
    void OnClickPlayerInfoButton();
    void OnClickPlayerInfoCrossButton();
    // The back key: closes the top-most open panel as its own close button does; with none open, the exit panel.
    void OnClickBackButton();
    void OnClickBackCrossButton();
    void OnMusicSliderValueChaanged(float value);
    void OnSoundSliderValueChaanges(float value);
    void PlayCollectButtonAnim();
    void OnClickBonusCloseButton();
    // The answer of a connectivity check.
    void IsOnline(bool Status);

    // Durations and easing of the nine opening slides.
    static constexpr std::array<float, 9> kOpeningDurations{1, 1, 1, 1, 0.5F, 1, 0.5F, 0.5F, 1};

private:
    void OpeningAnimation();
    PanelMotion Motion();
    AudioSwitch MusicSwitch() const;  // mutes the menu music
    AudioSwitch SoundSwitch() const;  // only recorded here: the match mutes its sounds from it
    // Asks the connectivity check; its answer comes to IsOnline.
    void CheckOnline();
    Routine OpenOnlineModes();
    Routine WaitForDetails();
    Routine CollectButtonAnim();
    // How far a pulse breathes the scale: a gentle swell, never down to a dot.
    static constexpr float kPulseStrength = 0.12F;
    // Breathes `target`'s scale for `seconds` around its resting size.
    void Pulse(SceneObject& target, float seconds, int vibrato);
    // Today's collect button, if the day index is within the buttons.
    SceneObject* TodaysCollectButton() const;
    bool TodaysBonusCollectable() const;
    Ease OpeningEase(std::size_t i) const;

    ::mill::Settings& settings_;
    MenuOnlineLink* online_;
    bool waitingForDetails_ = false;
    // The player's online details are loaded: the session's last sign-in, or an authenticated run.
    bool detailsLoaded_ = false;
};

}  // namespace mill
