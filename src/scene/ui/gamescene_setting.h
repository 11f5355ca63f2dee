// The in-game menu over the board: its panel, the settings panel with the
// sound and music switches, and the exit entry.
#pragma once

#include "platform/controls.h"
#include "platform/object.h"
#include "platform/store/settings.h"
#include "platform/tween.h"
#include "scene/ui/audio_switch.h"
#include "scene/ui/panel_motion.h"

namespace mill {

class GamesceneSetting : public Behaviour {
public:
    explicit GamesceneSetting(mill::Settings& store) : store_(store) {}

    Ref<Slider> SoundSlider, MusicSlider;       // two-position switches: 0 on, 1 off
    Ref<SceneObject> SoundOnText, MusicOnText;  // shown while on
    Ref<SceneObject> BG;                        // the menu's backdrop
    Ref<SceneObject> MenuBGPanel, MenuBG, MenuBGInitPos, MenuBGFinalPos;
    Ref<SceneObject> SettingsPanelOBj, Settings, SettingsInitPos, SettingsFinalPos;
    Ease MoveStyle1 = Ease::OutBack;  // easing of every panel animation
    Sequence mysequence1;             // shared by the panel animations

    void awake() override;
    void start() override;
    // The back key.
    void update() override;

    // The back key closes the top-most panel: OK on a result, then the
    // settings, the menu, the leave confirmation; with none open it asks
    // before leaving.
    void OnBack();

    // Toggles the menu.
    void OnClickMenuButton();
    // Closes the menu, and the match's backdrop unless another panel needs it.
    void OnClickMenuCrossButton();
    void OnClickSettingButton();
    void OnClickSettingCrossButton();
    void OnSoundSliderValueChaanges(float value);
    void OnMusicSliderValueChaanged(float value);
    // The leave confirmation of the match controller.
    void OnClickExitButton();

private:
    AudioSwitch SoundSwitch() const;  // mutes the match controller's sounds
    AudioSwitch MusicSwitch() const;  // only recorded here: the music plays in the menu
    PanelMotion Motion();
    PanelParts MenuPanel() const;
    PanelParts SettingsPanel() const;

    mill::Settings& store_;
};

}  // namespace mill
