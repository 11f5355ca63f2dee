/*
 * Opens and closes the in-game menu and its settings panel, ties the two switches to the settings
 * store and routes the back key. Whether a panel is open is read from its backdrop being shown,
 * with no separate flag. The panel animations run through Motion onto mysequence1, so awake must
 * have made that sequence before a panel moves. The match controller is looked up at each use and
 * may be absent.
 */
#include "scene/ui/gamescene_setting.h"

#include "platform/runtime.h"
#include "scene/board/gamemanager.h"
#include "scene/ui/audio_switch.h"
#include "scene/ui/object_helpers.h"

namespace mill {
namespace {

AudioSource* matchAudio() {
    const Gamemanager* gm = Gamemanager::manager.get();
    return gm ? gm->audiosource.get() : nullptr;
}

}  // namespace

void GamesceneSetting::awake() {
    mysequence1 = runtime().tweens().sequence();
    // Kept after its tweens end, since later openings and closings append to this same sequence.
    mysequence1.keepWhenFinished();
}

void GamesceneSetting::start() {
    restoreSwitch(store_, SoundSwitch());
    restoreSwitch(store_, MusicSwitch());
}

void GamesceneSetting::update() {
    if (runtime().input().keyDown(Key::Back)) OnBack();
}

void GamesceneSetting::OnBack() {
    Gamemanager* gm = Gamemanager::manager.get();
    // One press closes one layer. The settings come before the menu because opening them leaves
    // the menu shown, so closing both takes two presses.
    if (gm && gm->ResultShown())
        gm->OnClickOkButton();
    else if (shown(SettingsPanelOBj))
        OnClickSettingCrossButton();
    else if (shown(MenuBGPanel))
        OnClickMenuCrossButton();
    else if (gm && shown(gm->ExitPanel))
        gm->OnClickStay();
    else if (gm)
        gm->OnClickBack();
}

AudioSwitch GamesceneSetting::SoundSwitch() const { return {"Sound", SoundSlider.get(), SoundOnText, matchAudio()}; }
AudioSwitch GamesceneSetting::MusicSwitch() const { return {"Music", MusicSlider.get(), MusicOnText, nullptr}; }

void GamesceneSetting::OnSoundSliderValueChaanges(float value) { changeSwitch(store_, SoundSwitch(), value); }
void GamesceneSetting::OnMusicSliderValueChaanged(float value) { changeSwitch(store_, MusicSwitch(), value); }

// Built anew for each call, so a changed MoveStyle1 applies from the next animation on; the
// sequence is borrowed by reference and stays the shared one.
PanelMotion GamesceneSetting::Motion() { return {runtime().tweens(), mysequence1, MoveStyle1}; }
PanelParts GamesceneSetting::MenuPanel() const { return {MenuBG, MenuBGInitPos, MenuBGFinalPos, MenuBGPanel, {}}; }
PanelParts GamesceneSetting::SettingsPanel() const {
    return {Settings, SettingsInitPos, SettingsFinalPos, SettingsPanelOBj, {}};
}

void GamesceneSetting::OnClickMenuButton() {
    if (shown(MenuBGPanel)) {
        OnClickMenuCrossButton();
        return;
    }
    show(BG, true);
    if (auto* gm = Gamemanager::manager.get()) show(gm->BG_2D, true);
    Motion().open(MenuPanel());
}

void GamesceneSetting::OnClickMenuCrossButton() {
    show(BG, false);
    Motion().close(MenuPanel());
    const Gamemanager* gm = Gamemanager::manager.get();
    if (gm && !shown(gm->ExitPanel)) show(gm->BG_2D, false);
}

void GamesceneSetting::OnClickSettingButton() { Motion().open(SettingsPanel()); }
void GamesceneSetting::OnClickSettingCrossButton() { Motion().close(SettingsPanel()); }

void GamesceneSetting::OnClickExitButton() {
    if (auto* gm = Gamemanager::manager.get()) gm->OnClickBack();
}

}  // namespace mill
