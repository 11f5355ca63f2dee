// Weak references to runtime-owned things (scene objects, behaviours): a
// reference to something that was destroyed, or left behind by an unloaded
// scene, reads as none.
#pragma once

#include <memory>

namespace mill {

template <class T>
class Ref;

// Base of everything a Ref can follow. end() makes every Ref to it read none.
class Lifetime {
public:
    Lifetime() = default;
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;
    // Whether end() has not been called yet.
    bool alive() const { return token_ != nullptr; }

protected:
    ~Lifetime() = default;
    void end() { token_.reset(); }

private:
    template <class T>
    friend class Ref;
    std::shared_ptr<const char> token_ = std::make_shared<const char>('\0');
};

// A weak reference: reads as the object while it lives, else as none.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}              // NOLINT: none converts to a reference
    Ref(T* object) : object_(object) {  // NOLINT: an object converts to a reference
        if (object) token_ = static_cast<const Lifetime*>(object)->token_;
    }
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.get())) {}  // NOLINT

    // The object, or nullptr when it is gone.
    T* get() const { return token_.expired() ? nullptr : object_; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }

    friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
    friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }

private:
    T* object_ = nullptr;
    std::weak_ptr<const char> token_;
};

}  // namespace mill
