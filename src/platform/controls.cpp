/*
 * Turns presses, drags, keys and typed text into control state, and draws that state each frame.
 * User input takes the same path as code: it ends in setValue, setIsOn or setText, which store the
 * new state first and then raise onValueChanged, so a listener reads the new value. Setting an
 * equal value raises nothing, so two controls that mirror each other settle instead of looping.
 * Drawing only reads state, and which field has the focus is kept by the runtime.
 */
#include "platform/controls.h"

#include <algorithm>
#include <cmath>

#include "platform/runtime.h"

namespace mill {
namespace {

// Counts UTF-8 characters (bytes that do not continue a sequence).
std::size_t characters(const std::string& s) {
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U; }));
}

// Pops continuation bytes up to and including the lead byte, so "é" (C3 A9) loses both its bytes
// and "a" its one.
void eraseLastCharacter(std::string& s) {
    while (!s.empty()) {
        const auto c = static_cast<unsigned char>(s.back());
        s.pop_back();
        if ((c & 0xC0U) != 0x80U) break;
    }
}

// The smaller of the two scales sets the radius: 10 at scale (2, 1) stays 10. Mirrored (negative)
// scales count by their size.
float cornerOf(const SceneObject& o, const Placement& at) {
    return o.visual.cornerRadius * std::min(std::abs(at.scale.x), std::abs(at.scale.y));
}

}  // namespace

// --- Button

void Button::click() {
    if (interactable && object().activeInHierarchy()) onClick();
}

void Button::onPointerDown(const PointerEvent&) { pressed_ = interactable; }

void Button::onPointerUp(const PointerEvent& e) {
    // Cleared even when the release lies outside, or the pressed tint would stay. `interactable`
    // is tested again because it may have changed since the press.
    const bool wasPressed = pressed_;
    pressed_ = false;
    if (wasPressed && e.inside && interactable) onClick();
}

void Button::draw(Canvas& canvas, const Placement& at) const {
    if (!interactable)
        canvas.fillRoundRect(at.box, cornerOf(object(), at), colors.disabled.faded(at.alpha));
    else if (pressed_)
        canvas.fillRoundRect(at.box, cornerOf(object(), at), colors.pressed.faded(at.alpha));
}

// --- Slider

float Slider::clamped(float v) const {
    // std::clamp needs its low bound first, so a slider with minValue above maxValue has its ends
    // ordered here.
    v = std::clamp(v, std::min(minValue, maxValue), std::max(minValue, maxValue));
    return wholeNumbers ? std::round(v) : v;
}

void Slider::setValue(float v) {
    v = clamped(v);
    if (v == value_) return;
    value_ = v;
    onValueChanged(v);
}

void Slider::setValueWithoutNotify(float v) { value_ = clamped(v); }

void Slider::follow(const PointerEvent& e) {
    if (!interactable || !draggable) return;
    // The knob's centre travels between half a box height from either end, so a 200 x 40 box at x
    // 0 has a span of 160, and a press at x 100 gives (100 - 20) / 160 = 0.5. A box no wider than
    // it is high has no span and gives minValue.
    const Rect box = object().placement().box;
    const float knob = box.h / 2.0F;
    const float span = box.w - 2.0F * knob;
    const float t = span > 0.0F ? std::clamp((e.position.x - box.x - knob) / span, 0.0F, 1.0F) : 0.0F;
    setValue(lerp(minValue, maxValue, t));
}

void Slider::draw(Canvas& canvas, const Placement& at) const {
    const Rect& b = at.box;
    const float knob = b.h / 2.0F;
    const float trackH = b.h * 0.36F;
    const Rect track{b.x + knob / 2.0F, b.y + (b.h - trackH) / 2.0F, b.w - knob, trackH};
    const float range = maxValue - minValue;
    // An empty range would divide by zero; its knob rests at the left. Otherwise this reverses
    // follow(), which keeps the knob under the finger.
    const float t = range != 0.0F ? (value_ - minValue) / range : 0.0F;
    const float knobX = b.x + knob + t * (b.w - 2.0F * knob);
    canvas.fillRoundRect(track, trackH / 2.0F, colors.track.faded(at.alpha));
    canvas.fillRoundRect({track.x, track.y, knobX - track.x, trackH}, trackH / 2.0F, colors.fill.faded(at.alpha));
    canvas.fillCircle({knobX, b.y + knob}, knob * 0.9F, colors.knob.faded(at.alpha),
                      Shadow{{0.0F, 2.0F}, 6.0F, Color{0, 0, 0, 90}.faded(at.alpha)});
    if (!interactable) canvas.fillRoundRect(b, knob, ControlColors{}.disabled.faded(at.alpha));
}

// --- Toggle

void Toggle::setIsOn(bool on) {
    if (on == on_) return;
    on_ = on;
    onValueChanged(on);
}

void Toggle::onPointerUp(const PointerEvent& e) {
    if (e.inside && interactable) setIsOn(!on_);
}

void Toggle::draw(Canvas& canvas, const Placement& at) const {
    const Rect& b = at.box;
    const float r = b.h / 2.0F;
    canvas.fillRoundRect(b, r, (on_ ? colors.fill : colors.track).faded(at.alpha));
    const float knobX = on_ ? b.x + b.w - r : b.x + r;
    canvas.fillCircle({knobX, b.y + r}, r * 0.82F, colors.knob.faded(at.alpha),
                      Shadow{{0.0F, 2.0F}, 5.0F, Color{0, 0, 0, 80}.faded(at.alpha)});
    if (!interactable) canvas.fillRoundRect(b, r, colors.disabled.faded(at.alpha));
}

// --- TextField

void TextField::setText(std::string text) {
    // Neither characterLimit nor `accepts` is applied here; they bind typed input only.
    if (text == text_) return;
    text_ = std::move(text);
    onValueChanged(text_);
}

bool TextField::focused() const { return runtime().focus() == this; }

std::string TextField::shownText() const {
    // Tested before `password`, so the placeholder stays readable in a password field.
    if (text_.empty()) return placeholder;
    if (!password) return text_;
    std::string bullets;
    for (std::size_t i = 0; i < characters(text_); ++i) bullets += "\u2022";
    return bullets;
}

void TextField::onPointerUp(const PointerEvent& e) {
    if (e.inside && interactable) runtime().setFocus(this);
}

void TextField::onTextInput(const std::string& typed) {
    // Builds the result in a copy, so a run of several characters raises onValueChanged once.
    std::string next = text_;
    for (std::size_t i = 0; i < typed.size();) {
        std::size_t end = i + 1;
        while (end < typed.size() && (static_cast<unsigned char>(typed[end]) & 0xC0U) == 0x80U) ++end;
        // Counted against what was taken so far: with limit 5, "abcd" plus "xyz" becomes "abcdx".
        // Refused characters use up no room.
        if (characterLimit > 0 && characters(next) >= characterLimit) break;
        const std::string_view character = std::string_view(typed).substr(i, end - i);
        if (!accepts || accepts(character)) next.append(character);
        i = end;
    }
    setText(std::move(next));
}

void TextField::onKey(Key key) {
    if (key == Key::Backspace) {
        std::string next = text_;
        eraseLastCharacter(next);
        setText(std::move(next));
    } else if (key == Key::Enter) {
        runtime().setFocus(nullptr);
    }
}

void TextField::draw(Canvas& canvas, const Placement& at) const {
    constexpr float kPadding = 18.0F;
    const Rect inner{at.box.x + kPadding, at.box.y, at.box.w - 2.0F * kPadding, at.box.h};
    TextStyle s = style;
    s.size *= std::abs(at.scale.y);
    s.color = (text_.empty() ? colors.placeholder : style.color).faded(at.alpha);
    canvas.pushClip(at.box);
    const std::string shown = shownText();
    canvas.text(shown, inner, s);
    // The caret shows for the first half of each second. An empty field puts it at the start, not
    // after the placeholder, and long text holds it at the inner right edge.
    if (focused() && std::fmod(runtime().time().unscaledTime, 1.0) < 0.5) {
        const float width = text_.empty() ? 0.0F : canvas.measureText(shown, s.size, s.bold).x;
        const float x = std::min(inner.x + width + 2.0F, inner.x + inner.w);
        canvas.line({x, at.box.y + at.box.h * 0.22F}, {x, at.box.y + at.box.h * 0.78F}, 3.0F,
                    style.color.faded(at.alpha));
    }
    canvas.popClip();
}

// --- backdrop

void makeBackdrop(SceneObject& object, Color tint) {
    object.size = {kLogicalWidth, kLogicalHeight};
    object.visual.shape = Visual::Shape::Rect;
    object.visual.fill = tint;
    object.tap = TapArea::box();
    object.setWorldPosition({kLogicalWidth / 2.0F, kLogicalHeight / 2.0F});
}

}  // namespace mill
