#include "scene/ui/gamescene_setting.h"

#include "platform/runtime.h"
#include "scene/board/gamemanager.h"

namespace mill {
namespace {

constexpr float kPanelSeconds = 0.2F;
constexpr float kClosedScale = 0.1F;

void show(const Ref<SceneObject>& object, bool on) {
    if (auto* o = object.get()) o->setActive(on);
}

}  // namespace

void GamesceneSetting::awake() {
    mysequence1 = runtime().tweens().sequence();
    mysequence1.keepWhenFinished();
}

void GamesceneSetting::start() {
    const int sound = store_.hasKey("Sound") ? store_.getInt("Sound") : 0;
    const int music = store_.hasKey("Music") ? store_.getInt("Music") : 0;
    ApplySound(sound == 1 ? 1 : 0);
    if (SoundSlider) SoundSlider->setValueWithoutNotify(sound == 1 ? 1.0F : 0.0F);
    show(MusicOnText, music != 1);
    if (MusicSlider) MusicSlider->setValueWithoutNotify(music == 1 ? 1.0F : 0.0F);
}

void GamesceneSetting::ApplySound(int off) {
    show(SoundOnText, off == 0);
    if (auto* gm = Gamemanager::manager.get())
        if (auto* source = gm->audiosource.get()) source->setMute(off != 0);
}

void GamesceneSetting::OnSoundSliderValueChaanges(float value) {
    const int a = static_cast<int>(value);
    ApplySound(a);
    store_.setInt("Sound", a);
}

void GamesceneSetting::OnMusicSliderValueChaanged(float value) {
    const int a = static_cast<int>(value);
    show(MusicOnText, a == 0);
    store_.setInt("Music", a);
}

void GamesceneSetting::Animate(SceneObject& frame, const SceneObject& to, float scale) {
    auto& tw = runtime().tweens();
    mysequence1.append(tw.move(frame, to.worldPosition(), kPanelSeconds).ease(MoveStyle1))
        .join(tw.scale(frame, {scale, scale}, kPanelSeconds).ease(MoveStyle1));
}

void GamesceneSetting::OpenFrom(SceneObject& frame, const SceneObject& from, const SceneObject& to) {
    frame.scale = {kClosedScale, kClosedScale};
    frame.setWorldPosition(from.worldPosition());
    Animate(frame, to, 1.0F);
}

void GamesceneSetting::OnClickMenuButton() {
    if (const SceneObject* panel = MenuBGPanel.get(); panel && panel->activeSelf()) {
        OnClickMenuCrossButton();
        return;
    }
    show(BG, true);
    if (auto* gm = Gamemanager::manager.get()) show(gm->BG_2D, true);
    show(MenuBGPanel, true);
    SceneObject* frame = MenuBG.get();
    SceneObject* from = MenuBGInitPos.get();
    SceneObject* to = MenuBGFinalPos.get();
    if (frame && from && to) OpenFrom(*frame, *from, *to);
}

void GamesceneSetting::OnClickMenuCrossButton() {
    show(BG, false);
    SceneObject* frame = MenuBG.get();
    SceneObject* to = MenuBGInitPos.get();
    if (frame && to) Animate(*frame, *to, kClosedScale);
    runtime().tweens().delayedCall(kPanelSeconds, [panel = MenuBGPanel] { show(panel, false); });
}

void GamesceneSetting::OnClickSettingButton() {
    show(SettingsPanelOBj, true);
    SceneObject* frame = Settings.get();
    SceneObject* from = SettingsInitPos.get();
    SceneObject* to = SettingsFinalPos.get();
    if (frame && from && to) OpenFrom(*frame, *from, *to);
}

void GamesceneSetting::OnClickSettingCrossButton() {
    SceneObject* frame = Settings.get();
    SceneObject* to = SettingsInitPos.get();
    if (frame && to) Animate(*frame, *to, kClosedScale);
    runtime().tweens().delayedCall(kPanelSeconds, [panel = SettingsPanelOBj] { show(panel, false); });
}

void GamesceneSetting::OnClickExitButton() {
    if (auto* gm = Gamemanager::manager.get()) gm->OnClickBack();
}

}  // namespace mill
