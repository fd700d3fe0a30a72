/*
 * Draws the banner and the interstitial over the scenes from one persistent object that is built
 * on first use. An ad object shows its creative under its owner number, and only the current owner
 * can hide it again. An interstitial goes through shown, first drawn, closable and closed; the
 * time of the first drawing, kept in _openedAt, drives the steps in between. Taps leave through
 * actionHandler, which Get connects to the ad network.
 */
#include "ads/AdOverlay.h"

#include "ads/AdNetwork.h"
#include "ads/CreativeView.h"
#include "core/FrameClock.h"
#include "scene/SceneManager.h"
#include "scene/SceneObject.h"
#include "ui/Button.h"
#include "ui/Input.h"
#include "ui/Text.h"

namespace ads {
namespace {

scene::Ref<AdOverlay> g_overlay;

// Takes 0xRRGGBB: 0x242836 gives 36, 40 and 54, each divided by 255.
gfx::Color Hex(uint32_t rgb, float alpha = 1) {
    return {((rgb >> 16) & 0xff) / 255.0f, ((rgb >> 8) & 0xff) / 255.0f, (rgb & 0xff) / 255.0f,
            alpha};
}

double Now() {
    return core::FrameClock::Instance().TimeSinceStart();
}

}  // namespace

AdOverlay& AdOverlay::Get() {
    if (AdOverlay* existing = Existing())
        return *existing;
    scene::SceneObject* root = scene::SceneObject::Create("AdOverlay");
    root->Rect().Stretch();
    root->DontDestroyOnLoad();
    g_overlay = root->AddComponent<AdOverlay>();
    // May be set after the component is added, because the click handlers look it up only when a
    // tap comes.
    g_overlay->actionHandler = [](const AdAction& action) {
        AdNetwork::Instance().RunAction(action);
    };
    return *g_overlay.Get();
}

// An overlay that is being destroyed counts as absent, so Get builds a new one instead of
// returning a dying one.
AdOverlay* AdOverlay::Existing() {
    AdOverlay* overlay = g_overlay.Get();
    return overlay && !overlay->Object()->IsDestroying() ? overlay : nullptr;
}

void AdOverlay::Release() {
    if (AdOverlay* overlay = g_overlay.Get())
        scene::SceneObject::Destroy(overlay->Object());
    g_overlay = nullptr;
}

// Builds both adverts once and leaves them hidden; showing one later only swaps its sprite and
// action. The interstitial is created after the banner and the close button inside it, so each is
// drawn over what came before.
void AdOverlay::Awake() {
    scene::SceneObject* banner = scene::SceneObject::Create("Banner", Object());
    banner->Rect().SetAnchors({0, 0}, {1, 0});
    banner->Rect().pivot = {0.5f, 0};
    banner->Rect().sizeDelta = {0, BANNER_HEIGHT};
    _banner = banner->AddComponent<CreativeView>();
    banner->AddComponent<ui::Button>()->OnClick.Subscribe([this] {
        if (actionHandler)
            actionHandler(_bannerAction);
    });
    banner->SetActive(false);

    scene::SceneObject* inter = scene::SceneObject::Create("Interstitial", Object());
    inter->Rect().Stretch();
    _interstitial = inter->AddComponent<CreativeView>();
    inter->AddComponent<ui::Button>()->OnClick.Subscribe([this] {
        // The catalogue opens in the app, under this advert: the advert makes way for it
        // (closed, as by its button). A link opens in the browser and the advert stays.
        const AdAction action = _interstitialAction;
        // Closing runs the owner's callback, which may show another interstitial and replace the
        // stored action; the copy above keeps the one that was tapped.
        if (action.type == AdActionType::OpenCatalogue)
            CloseInterstitial();
        if (actionHandler)
            actionHandler(action);
    });
    scene::SceneObject* close = scene::SceneObject::Create("Close", inter);
    close->Rect().SetAnchors({1, 1}, {1, 1});
    close->Rect().pivot = {1, 1};
    close->Rect().sizeDelta = {112, 112};
    // Anchor and pivot are both the top right corner, so the button sits 32 units in from each
    // edge. Half of its size, 56, as corner radius makes it a circle.
    close->Rect().anchoredPosition = {-32, -32};
    auto* disc = close->AddComponent<ui::Image>();
    disc->SetColor(Hex(0x242836, 0.92f));
    disc->SetCornerRadius(56);
    _close = close->AddComponent<ui::Button>();
    _close->OnClick.Subscribe([this] { CloseInterstitial(); });
    scene::SceneObject* cross = scene::SceneObject::Create("X", close);
    cross->Rect().Stretch();
    auto* label = cross->AddComponent<ui::Text>();
    label->SetText("X");
    label->SetFontSize(56);
    label->SetBold(true);
    label->SetColor(Hex(0xE8EAF0));
    label->SetAlignment(ui::HAlign::Center, ui::VAlign::Middle);
    // Lets a tap on the letter reach the button beneath it.
    label->SetRaycastTarget(false);
    close->SetActive(false);
    inter->SetActive(false);
}

void AdOverlay::OnEnable() {
    // The back key closes a closable interstitial and goes no further: the key event is
    // seen before the frame in which the scene would read it.
    _keyToken = ui::Input::KeyChanged().Subscribe([this](const std::string& key, bool down) {
        if (down && (key == "Escape" || key == "escape") && CloseButtonShown()) {
            ui::Input::ConsumeBackKey();
            CloseInterstitial();
        }
    });
    _keySubscribed = true;
}

void AdOverlay::OnDisable() {
    if (_keySubscribed)
        ui::Input::KeyChanged().Unsubscribe(_keyToken);
    _keySubscribed = false;
}

void AdOverlay::Update() {
    // Objects made persistent later would otherwise be drawn over the adverts.
    scene::Scene& persistent = scene::SceneManager::Instance().PersistentScene();
    // The last root is drawn on top. The test avoids reordering when the overlay is already there.
    if (persistent.RootCount() > 0 && persistent.Root(persistent.RootCount() - 1) != Object())
        Object()->SetAsLastSibling();
    // The delay counts from the first drawing, not from the call to show: while _openedAt is -1
    // the button stays hidden however long that takes.
    if (InterstitialShown() && _openedAt >= 0 && !CloseButtonShown() &&
        Now() - _openedAt >= CLOSE_DELAY_SECONDS)
        _close->Object()->SetActive(true);
}

void AdOverlay::ShowBanner(Owner owner, std::shared_ptr<const gfx::Image> creative,
                           AdAction action) {
    // Takes over from whoever was shown. If owner 3 shows a banner and then owner 5 does, a later
    // HideBanner(3) does nothing and the banner of 5 stays.
    _bannerOwner = owner;
    _bannerAction = std::move(action);
    _banner->SetSprite(std::move(creative));
    _banner->Object()->SetActive(true);
}

void AdOverlay::HideBanner(Owner owner) {
    if (owner != _bannerOwner)
        return;
    _bannerOwner = 0;
    _banner->SetSprite(nullptr);
    _banner->Object()->SetActive(false);
}

bool AdOverlay::BannerShown() const {
    return _banner && _banner->Object()->ActiveSelf();
}

void AdOverlay::ShowInterstitial(Owner owner, std::shared_ptr<const gfx::Image> creative,
                                 AdAction action, std::function<void()> onOpened,
                                 std::function<void()> onClosed) {
    _interstitialOwner = owner;
    _interstitialAction = std::move(action);
    _onOpened = std::move(onOpened);
    _onClosed = std::move(onClosed);
    // Without this reset, the time of the previous interstitial could bring up the close button at
    // once.
    _openedAt = -1;
    _interstitial->SetSprite(std::move(creative));
    // Registered before the object becomes active, so the first drawing is not missed.
    _interstitial->NotifyWhenDrawn([this] { OnFirstDrawn(); });
    _close->Object()->SetActive(false);
    _interstitial->Object()->SetActive(true);
}

void AdOverlay::OnFirstDrawn() {
    _openedAt = Now();
    // Runs from a local, so a callback that hides the interstitial does not destroy the function
    // it is running in.
    if (auto opened = std::move(_onOpened))
        opened();
}

// The silent way out: both callbacks are dropped unrun. CloseInterstitial is the one that reports
// the closing.
void AdOverlay::HideInterstitial(Owner owner) {
    if (owner != _interstitialOwner)
        return;
    _interstitialOwner = 0;
    _onOpened = nullptr;
    _onClosed = nullptr;
    _openedAt = -1;
    _interstitial->NotifyWhenDrawn(nullptr);
    _interstitial->SetSprite(nullptr);
    _close->Object()->SetActive(false);
    _interstitial->Object()->SetActive(false);
}

bool AdOverlay::InterstitialShown() const {
    return _interstitial && _interstitial->Object()->ActiveSelf();
}

bool AdOverlay::CloseButtonShown() const {
    // The button's own flag is not enough: it counts as shown only while the interstitial around
    // it is active too.
    return _close && _close->Object()->ActiveInHierarchy();
}

void AdOverlay::CloseInterstitial() {
    if (!InterstitialShown())
        return;
    // Taken out first because hiding clears it, and called last so that the handler finds the
    // interstitial gone and can show another.
    auto closed = std::move(_onClosed);
    HideInterstitial(_interstitialOwner);
    if (closed)
        closed();
}

}  // namespace ads
