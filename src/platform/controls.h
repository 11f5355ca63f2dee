// Screen controls, attached to scene objects as behaviours. The object's own
// Visual is the control's face (a button's rounded box and label); the
// control draws its moving parts over it and catches presses in its box.
//
//   Panel/image, label: a plain object with a Visual (shape, image, text).
//   Button     interactable, onClick (a press released over it)
//   Slider     value in [minValue, maxValue], onValueChanged; draggable can be switched off
//   Toggle     isOn, onValueChanged
//   TextField  text, placeholder, password masking, onValueChanged, onEndEdit
//   makeBackdrop  a box that blocks taps to what lies beneath
// A group fades together through its parent's alpha.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/event.h"
#include "platform/object.h"

namespace mill {

// Shared colours of the controls' moving parts.
struct ControlColors {
    Color track{58, 62, 78, 255};
    Color fill{255, 183, 77, 255};
    Color knob{250, 250, 250, 255};
    Color pressed{0, 0, 0, 60};
    Color disabled{40, 40, 48, 130};
    Color placeholder{160, 164, 178, 255};
};

class Button : public Behaviour {
public:
    // A button that is not interactable still blocks presses but does nothing.
    bool interactable = true;
    ControlColors colors;
    Event<> onClick;

    // Clicks it from code, as a press would (nothing when not interactable or hidden).
    void click();

    bool catchesPointer() const override { return true; }
    void onPointerDown(const PointerEvent&) override;
    void onPointerUp(const PointerEvent& e) override;
    void draw(Canvas& canvas, const Placement& at) const override;

private:
    bool pressed_ = false;
};

class Slider : public Behaviour {
public:
    float minValue = 0.0F;
    float maxValue = 1.0F;
    bool wholeNumbers = false;
    bool interactable = true;
    // Off: presses and drags leave the value alone (behaviours on the object still see them).
    bool draggable = true;
    ControlColors colors;
    Event<float> onValueChanged;

    float value() const { return value_; }
    // Sets the value (kept in range) and calls onValueChanged when it changed.
    void setValue(float v);
    void setValueWithoutNotify(float v);

    bool catchesPointer() const override { return true; }
    void onPointerDown(const PointerEvent& e) override { follow(e); }
    void onPointerDrag(const PointerEvent& e) override { follow(e); }
    void draw(Canvas& canvas, const Placement& at) const override;

private:
    float clamped(float v) const;
    void follow(const PointerEvent& e);
    float value_ = 0.0F;
};

class Toggle : public Behaviour {
public:
    bool interactable = true;
    ControlColors colors;
    Event<bool> onValueChanged;

    bool isOn() const { return on_; }
    // Sets the state and calls onValueChanged when it changed.
    void setIsOn(bool on);

    bool catchesPointer() const override { return true; }
    void onPointerUp(const PointerEvent& e) override;
    void draw(Canvas& canvas, const Placement& at) const override;

private:
    bool on_ = false;
};

class TextField : public Behaviour {
public:
    std::string placeholder;
    bool password = false;           // shows one bullet per character
    std::size_t characterLimit = 0;  // 0: no limit (characters, not bytes)
    // Whether a typed character (one UTF-8 sequence) is taken; none: every one.
    std::function<bool(std::string_view character)> accepts;
    bool interactable = true;
    TextStyle style{30.0F, {40, 42, 54, 255}, Align::Start, Align::Center};
    ControlColors colors;
    Event<const std::string&> onValueChanged;
    Event<const std::string&> onEndEdit;  // focus left (Enter or a press elsewhere)

    const std::string& text() const { return text_; }
    // Sets the text and calls onValueChanged when it changed.
    void setText(std::string text);
    bool focused() const;
    // What is drawn: the text, its bullets, or the placeholder.
    std::string shownText() const;

    bool catchesPointer() const override { return true; }
    void onPointerUp(const PointerEvent& e) override;
    void onTextInput(const std::string& typed) override;
    void onKey(Key key) override;
    void onFocusLost() override { onEndEdit(text_); }
    void draw(Canvas& canvas, const Placement& at) const override;

private:
    std::string text_;
};

// Makes `object` a backdrop: a tinted box over the whole screen (centred on it)
// that blocks taps beneath while shown.
void makeBackdrop(SceneObject& object, Color tint = {0, 0, 0, 150});

}  // namespace mill
