#pragma once
// MonoSingleton<T>: a scene component of which one instance is found or created on demand
// and survives scene changes. T derives from MonoSingleton<T> and calls Initialize() when
// it is created (Awake). Once an instance has been deactivated, or the application quits,
// Instance() returns null with a warning for the rest of the run. Main thread.

#include <mutex>
#include <string>
#include <vector>

#include "core/Log.h"
#include "framework/TypeName.h"
#include "scene/Component.h"
#include "scene/Ref.h"
#include "scene/SceneManager.h"
#include "scene/SceneObject.h"

namespace framework {

template <class T>
class MonoSingleton : public scene::Component {
  public:
    // A flag callers may raise while a scene change is under way (nothing here raises it).
    static inline bool changingScene = false;
    // Set once an instance was deactivated or the application quit; never cleared.
    static inline bool applicationIsQuitting = false;

    static bool isQuittingOrChangingScene() { return applicationIsQuitting || changingScene; }

    static T* Instance() {
        if (applicationIsQuitting) {
            core::Log::Warning("[Singleton] Instance '" + FullTypeName<T>() +
                               "' already destroyed on application quit. Won't create again - "
                               "returning null.");
            return nullptr;
        }
        std::lock_guard guard(_lock);
        if (!_instance) {
            std::vector<T*> found = scene::SceneManager::Instance().FindActiveComponents<T>();
            _instance = found.empty() ? nullptr : found.front();
            if (found.size() >= 2) {
                core::Log::Error(
                    "[Singleton] Something went really wrong  - there should never be more "
                    "than 1 singleton! Reopening the scene might fix it.");
            } else if (found.empty()) {
                scene::SceneObject* object = scene::SceneObject::Create("");
                T* created = object->AddComponent<T>();
                _instance = created;
                object->SetName(ShortTypeName<T>());
                object->DontDestroyOnLoad();
            }
        }
        return _instance.Get();
    }

    // Tests: forget the instance and clear both flags.
    static void ResetForTests() {
        _instance.Reset();
        changingScene = false;
        applicationIsQuitting = false;
    }

  protected:
    // Makes this component the instance unless a live one exists (the newcomer is then
    // left alone), and lets its object survive scene changes.
    void Initialize() {
        if (_instance)
            return;
        _instance = static_cast<T*>(this);
        Object()->DontDestroyOnLoad();
    }

    void OnDisable() override { applicationIsQuitting = true; }
    void OnApplicationQuit() override { applicationIsQuitting = true; }

  private:
    static inline scene::Ref<T> _instance;
    static inline std::recursive_mutex _lock;
};

}  // namespace framework
