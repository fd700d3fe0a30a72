// The XY touch zone: finger position to filter cutoff and resonance, the markers that follow
// the finger, held inside the zone, and release.
#include <gtest/gtest.h>

#include <algorithm>

#include "EngineHarness.h"
#include "PadGridFixture.h"
#include "engine/SoundEngineController.h"
#include "presets/RegisterComponents.h"
#include "presets/XYTouchZone.h"
#include "scene/SceneManager.h"
#include "services/AnalyticsEvents.h"
#include "services/AnalyticsPlatform.h"
#include "services/SecondaryAnalyticsBackend.h"
#include "ui/RegisterComponents.h"

namespace presetstest {
namespace {

using engine::FxType;

// Records the names of the analytics events instead of writing them.
class RecordingBackend : public services::SecondaryAnalyticsBackend {
  public:
    // Appends in call order and drops the parameters, so a test can compare the whole sequence,
    // repeats included.
    void ReportEvent(const std::string& name, const services::AnalyticsParameters&) override {
        events.push_back(name);
    }
    void Flush() override {}
    std::vector<std::string> events;
};

// Each test gets its own engine and a small scene with one zone. Gestures go straight to the
// zone's handlers, and the outcome is read back from the engine's filter unit and from the
// markers' rectangles.
class XYTouchZoneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The scene manager is a singleton that outlives a test, so it is reset here and again in
        // TearDown.
        scene::SceneManager::Instance().ResetForTests();
        ui::RegisterComponents();
        presets::RegisterComponents();
        h.MakeEngine(8, 6, 120);
        screen = scene::SceneObject::Create("Screen");
        screen->Rect().Stretch();
        host = screen->AddComponent<TestHost>();
        host->engine = &h.Engine();
        // The zone spans canvas x 100..500, y 200..500, pivot at its lower-left corner.
        zoneObject = scene::SceneObject::Create("XY", screen);
        // Both anchors sit on the parent's lower-left corner, so sizeDelta is the plain size: 100
        // + 400 and 200 + 300 give the far edges.
        auto& r = zoneObject->Rect();
        r.anchorMin = r.anchorMax = {0, 0};
        r.pivot = {0, 0};
        r.anchoredPosition = {100, 200};
        r.sizeDelta = {400, 300};
        auto marker = [&](const char* name, scene::Vector2 size, scene::Vector2 at) {
            auto* o = scene::SceneObject::Create(name, zoneObject);
            o->Rect().anchorMin = o->Rect().anchorMax = {0, 0};
            o->Rect().sizeDelta = size;
            o->Rect().anchoredPosition = at;
            o->Rect().z = 4;
            return o;
        };
        dot = marker("Dot", {40, 40}, {20, 20});
        // Each line is centred on the zone along its length: 300 tall at y 150, 400 wide at x 200.
        // It spans the zone, and only its other coordinate has to follow the finger.
        vLine = marker("VLine", {4, 300}, {30, 150});
        hLine = marker("HLine", {400, 4}, {200, 40});
        zone = zoneObject->AddComponent<presets::XYTouchZone>();
        // The references have to be in place before the update below, which runs Start.
        zone->dot = dot;
        zone->verticalLine = vLine;
        zone->horizontalLine = hLine;
        zone->LaunchpadController = host;
        scene::SceneManager::Instance().UpdateAll();  // Start
    }
    // Runs before the members are destroyed, so the scene is reset while the engine that the host
    // points to still exists.
    void TearDown() override { scene::SceneManager::Instance().ResetForTests(); }

    // Down, drag and up belong to one gesture when they share the pointer id; a second finger is
    // played by passing another id.
    scene::PointerEvent At(float x, float y, int pointer = 1) {
        scene::PointerEvent e;
        e.pointerId = pointer;
        e.position = {x, y};
        return e;
    }
    // Index 0 is the cutoff and 1 the resonance. The initial -1 lies outside both expected ranges,
    // so a read that writes nothing fails the comparison.
    float Param(int index) {
        float v = -1;
        h.Engine().FxUnit(FxType::XYFilter).GetParameterFloat(index, &v);
        return v;
    }
    bool Bypassed() {
        bool b = false;
        h.Engine().FxUnit(FxType::XYFilter).GetBypass(&b);
        return b;
    }
    // The dot's whole rectangle lies within the zone's.
    void ExpectDotInside() {
        const scene::Rect d = dot->Rect().CanvasRectBounds();
        const scene::Rect z = zoneObject->Rect().CanvasRectBounds();
        // The tolerance absorbs float rounding: a held dot touches the edge exactly, as with its
        // centre at 120 and its left side at 100.
        EXPECT_GE(d.x, z.x - 1e-3);
        EXPECT_GE(d.y, z.y - 1e-3);
        EXPECT_LE(d.x + d.width, z.x + z.width + 1e-3);
        EXPECT_LE(d.y + d.height, z.y + z.height + 1e-3);
    }
    // False as soon as one marker is hidden, so tests that expect all of them hidden check each
    // one separately.
    bool MarkersShown() { return dot->ActiveSelf() && vLine->ActiveSelf() && hLine->ActiveSelf(); }

    enginetest::EngineHarness h;
    scene::SceneObject* screen = nullptr;
    scene::SceneObject* zoneObject = nullptr;
    scene::SceneObject *dot = nullptr, *vLine = nullptr, *hLine = nullptr;
    TestHost* host = nullptr;
    presets::XYTouchZone* zone = nullptr;
};

TEST_F(XYTouchZoneTest, StartsIdleWithHiddenMarkers) {
    EXPECT_FALSE(dot->ActiveSelf());
    EXPECT_FALSE(vLine->ActiveSelf());
    EXPECT_FALSE(hLine->ActiveSelf());
    EXPECT_TRUE(Bypassed());
    EXPECT_TRUE(zone->HandlesPointer());
}

TEST_F(XYTouchZoneTest, CornersAndCentreGiveTheirCutoffAndResonance) {
    struct Case {
        const char* name;
        float px, py;
        float x, y, cutoff, resonance;
    };
    // The finger's share of the zone gives the values: cutoff is 10 + 21990 * x * x, resonance 1 +
    // 3 * y. At the centre x and y are 0.5, hence 5507.5 and 2.5.
    for (const Case& c :
         {Case{"lower-left", 100, 200, 0, 0, 10, 1}, Case{"upper-right", 500, 500, 1, 1, 22000, 4},
          Case{"centre", 300, 350, 0.5f, 0.5f, 5507.5f, 2.5f}}) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(zone->OnPointerDown(At(c.px, c.py)));
        EXPECT_TRUE(MarkersShown());
        EXPECT_FALSE(Bypassed());
        EXPECT_NEAR(zone->x, c.x, 1e-5);
        EXPECT_NEAR(zone->y, c.y, 1e-5);
        EXPECT_NEAR(Param(0), c.cutoff, 0.01);
        EXPECT_NEAR(Param(1), c.resonance, 1e-4);
        // The dot sits under the finger, held 20 units (half its size) from the edges so
        // that all of it stays inside; each line crosses it, keeping its other coordinate.
        const float ex = std::clamp(c.px, 120.0f, 480.0f), ey = std::clamp(c.py, 220.0f, 480.0f);
        ExpectDotInside();
        // The values follow the finger, not the held dot: at the lower-left corner x is 0 although
        // the dot stands at 120, which would be 0.05.
        const auto d = dot->Rect().CanvasPivot();
        EXPECT_NEAR(d.x, ex, 1e-3);
        EXPECT_NEAR(d.y, ey, 1e-3);
        EXPECT_NEAR(vLine->Rect().CanvasPivot().x, ex, 1e-3);
        EXPECT_NEAR(vLine->Rect().CanvasPivot().y, 200 + 150, 1e-3);
        EXPECT_NEAR(hLine->Rect().CanvasPivot().x, 100 + 200, 1e-3);
        EXPECT_NEAR(hLine->Rect().CanvasPivot().y, ey, 1e-3);
        // SetUp placed the markers at z 4, so a 0 here shows that the touch changed it.
        EXPECT_EQ(dot->Rect().z, 0);
        EXPECT_EQ(vLine->Rect().z, 0);
        EXPECT_EQ(hLine->Rect().z, 0);
        EXPECT_TRUE(zone->OnPointerUp(At(c.px, c.py)));
    }
}

TEST_F(XYTouchZoneTest, DraggingOutsideHoldsTheEdgeValueAndKeepsTheDotInside) {
    zone->OnPointerDown(At(300, 350));
    EXPECT_TRUE(zone->OnDrag(At(400, 425)));  // x 0.75, y 0.75
    // The square matters here: a linear rule would give 16502.5 at x 0.75 instead of 12379.375.
    EXPECT_NEAR(Param(0), 0.5625f * 21990 + 10, 0.01);

    struct Case {
        float px, py, cutoff, resonance;
        float dotX, dotY;  // where the dot's centre ends up (canvas)
    };
    // One gesture runs through all the cases without a release, so each drag starts from the held
    // state of the one before.
    for (const Case& c : {Case{900, 425, 22000, 3.25f, 480, 425},  // past the right edge
                          Case{0, 425, 10, 3.25f, 120, 425},       // past the left edge
                          Case{400, 1000, 0.5625f * 21990 + 10, 4, 400, 480},
                          Case{400, 0, 0.5625f * 21990 + 10, 1, 400, 220},
                          Case{-50, 2000, 10, 4, 120, 480}}) {  // past a corner
        SCOPED_TRACE(c.px);
        EXPECT_TRUE(zone->OnDrag(At(c.px, c.py)));
        EXPECT_NEAR(Param(0), c.cutoff, 0.01);
        EXPECT_NEAR(Param(1), c.resonance, 1e-4);
        EXPECT_FALSE(Bypassed());
        ExpectDotInside();
        EXPECT_NEAR(dot->Rect().CanvasPivot().x, c.dotX, 1e-3);
        EXPECT_NEAR(dot->Rect().CanvasPivot().y, c.dotY, 1e-3);
        EXPECT_NEAR(vLine->Rect().CanvasPivot().x, c.dotX, 1e-3);
        EXPECT_NEAR(hLine->Rect().CanvasPivot().y, c.dotY, 1e-3);
        // The raw position is kept, not limited.
        EXPECT_NEAR(zone->x, (c.px - 100) / 400, 1e-5);
        // Limiting has to come before squaring: at canvas x 0 the raw x is -0.25, whose square
        // would lift the cutoff to about 1384 instead of 10.
        EXPECT_NEAR(zone->y, (c.py - 200) / 300, 1e-5);
    }
}

TEST_F(XYTouchZoneTest, ReleaseHidesTheMarkersAndBypassesTheFilter) {
    zone->OnPointerDown(At(200, 300));
    // Without an open filter at this point, the bypass expected after the release would prove
    // nothing.
    ASSERT_FALSE(Bypassed());
    // Another finger does not take over or end the gesture.
    EXPECT_TRUE(zone->OnPointerDown(At(450, 450, 2)));
    EXPECT_TRUE(zone->OnPointerUp(At(450, 450, 2)));
    EXPECT_FALSE(Bypassed());
    // Still the first finger's (200 - 100) / 400; the second one at 450 would have given 0.875.
    EXPECT_NEAR(zone->x, 0.25f, 1e-5);
    EXPECT_TRUE(zone->OnPointerUp(At(200, 300)));
    EXPECT_FALSE(dot->ActiveSelf());
    EXPECT_FALSE(vLine->ActiveSelf());
    EXPECT_FALSE(hLine->ActiveSelf());
    EXPECT_TRUE(Bypassed());
}

TEST_F(XYTouchZoneTest, HidingTheZoneWhileTouchedEndsTheGesture) {
    zone->OnPointerDown(At(200, 300));
    // No pointer-up is sent, so hiding alone has to bypass the filter, and showing the zone again
    // must not bring the dot back.
    zoneObject->SetActive(false);
    EXPECT_TRUE(Bypassed());
    zoneObject->SetActive(true);
    EXPECT_FALSE(dot->ActiveSelf());
}

TEST_F(XYTouchZoneTest, EachShowingIsReportedToAnalytics) {
    auto backend = std::make_shared<RecordingBackend>();
    services::AnalyticsPlatform::SetBackends(nullptr, backend, nullptr);
    // The zone is already showing after SetUp, before the recorder was installed, so it is hidden
    // first. Two hide and show pairs then give two events, and hiding adds none.
    zoneObject->SetActive(false);
    zoneObject->SetActive(true);
    zoneObject->SetActive(false);
    zoneObject->SetActive(true);
    // The backends are static state, so the recorder is taken out before the check; the local
    // pointer keeps its events readable.
    services::AnalyticsPlatform::SetBackends(nullptr, nullptr, nullptr);
    EXPECT_EQ(backend->events,
              (std::vector<std::string>(2, services::AnalyticsEvents::LAUNCHPAD_XY_OPENED)));
}

}  // namespace
}  // namespace presetstest
