#pragma once
// MyImageToggleButton: an on/off button that shows its state by swapping the picture of
// the image on its object. It reacts when the pointer goes down; the state changes before
// the listeners run. SetActive(state, false) changes only the state and the picture (used
// to show stored choices); with true it runs the matching listener even when the state
// did not change.

#include "scene/AssetRef.h"
#include "scene/Component.h"
#include "scene/Listeners.h"
#include "scene/Ref.h"
#include "ui/Image.h"

namespace widgets {

class MyImageToggleButton : public scene::Component {
  public:
    scene::AssetRef activeSprite;
    scene::AssetRef inactiveSprite;
    scene::Listeners onActivate;
    scene::Listeners onDeactivate;

    void SetActive(bool isActive, bool invokeListener);
    bool IsActive() const { return _isActive; }
    ui::Image* GetImage() const { return _image.Get(); }

    bool HandlesPointer() const override { return true; }
    bool OnPointerDown(const scene::PointerEvent&) override;

  protected:
    void Awake() override;
    void Start() override { UpdateImage(); }

  private:
    void UpdateImage();
    scene::Ref<ui::Image> _image;
    bool _isActive = false;
};

}  // namespace widgets
