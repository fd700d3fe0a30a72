#pragma once
// Ref<T>: a weak reference to a scene object or component. It reads as null once its
// target has been destroyed, so holders never touch freed objects.

#include <memory>

namespace scene {

// Shared between an object and the references to it; cleared when the object is freed.
struct LifeToken {
    bool alive = true;
};

template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    // T is SceneObject or a Component subtype (anything with Life()).
    Ref(T* target) : _target(target), _life(target ? target->Life() : nullptr) {}

    T* Get() const { return (_life && _life->alive) ? _target : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& o) const { return Get() == o.Get(); }
    bool operator==(const T* p) const { return Get() == p; }
    void Reset() {
        _target = nullptr;
        _life.reset();
    }

  private:
    T* _target = nullptr;
    std::shared_ptr<const LifeToken> _life;
};

}  // namespace scene
