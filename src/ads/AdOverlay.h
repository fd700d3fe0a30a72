#pragma once
// AdOverlay: the ad network's layer above every scene, on an object that survives scene
// changes and is kept the last root of the persistent scene, so it is drawn after and
// hit-tested before everything else. It holds at most one banner (the bottom 160 px of
// the reference canvas) and one interstitial (the whole canvas, swallowing every tap
// below it, with a close button that appears CLOSE_DELAY_SECONDS of frame-clock time
// after the advert was first drawn). Tapping an advert runs its action; an interstitial
// that opens the catalogue closes first. Main thread.

#include <cstdint>
#include <functional>
#include <memory>

#include "ads/AdAction.h"
#include "core/Event.h"
#include "gfx/Image.h"
#include "scene/Component.h"
#include "scene/Ref.h"

namespace ui {
class Button;
}

namespace ads {

class CreativeView;

class AdOverlay : public scene::Component {
  public:
    static constexpr float BANNER_HEIGHT = 160;
    static constexpr double CLOSE_DELAY_SECONDS = 2.0;

    // The overlay of the process, created (as "AdOverlay" in the persistent scene) when
    // first asked for.
    static AdOverlay& Get();
    // The overlay if it exists, else null.
    static AdOverlay* Existing();
    // Destroys the overlay (it is made again when next asked for).
    static void Release();

    using Owner = uint64_t;

    void ShowBanner(Owner owner, std::shared_ptr<const gfx::Image> creative, AdAction action);
    // Hides the banner if `owner` shows it.
    void HideBanner(Owner owner);
    bool BannerShown() const;
    Owner BannerOwner() const { return _bannerOwner; }

    // onOpened runs when the interstitial is first drawn, onClosed when it is closed by
    // its close button (or the back key once that button shows). Main thread.
    void ShowInterstitial(Owner owner, std::shared_ptr<const gfx::Image> creative, AdAction action,
                          std::function<void()> onOpened, std::function<void()> onClosed);
    // Takes the interstitial away without a closed notice, if `owner` shows it.
    void HideInterstitial(Owner owner);
    bool InterstitialShown() const;
    Owner InterstitialOwner() const { return _interstitialOwner; }
    bool CloseButtonShown() const;
    // What the close button does.
    void CloseInterstitial();

    // Runs the action of a tapped advert (set by AdNetwork).
    std::function<void(const AdAction&)> actionHandler;

  protected:
    void Awake() override;
    void Update() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    void OnFirstDrawn();

    scene::Ref<CreativeView> _banner;
    scene::Ref<CreativeView> _interstitial;
    scene::Ref<ui::Button> _close;
    Owner _bannerOwner = 0;
    Owner _interstitialOwner = 0;
    AdAction _bannerAction;
    AdAction _interstitialAction;
    std::function<void()> _onOpened;
    std::function<void()> _onClosed;
    double _openedAt = -1;
    core::Event<const std::string&, bool>::Token _keyToken = 0;
    bool _keySubscribed = false;
};

}  // namespace ads
