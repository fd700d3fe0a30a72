// Scene layer costs: one UpdateAll over many live components, building a 64-pad grid
// prefab from JSON, and computing canvas rectangles deep in a tree.

#include <benchmark/benchmark.h>

#include <string>

#include "scene/ComponentRegistry.h"
#include "scene/SceneLoader.h"
#include "scene/SceneManager.h"

namespace {

// Its update is a single increment, so the update benchmark measures the walk over the components
// rather than their work. The other members are targets for the fields in the JSON.
class Ticker : public scene::Component {
  public:
    int ticks = 0;
    std::string label;
    scene::Color color;
    scene::SceneObject* target = nullptr;

  protected:
    void Update() override { ++ticks; }
};

// Called by both benchmarks that use Ticker, since a filter may run one without the other.
void Register() {
    scene::ComponentRegistry::Instance()
        .Register<Ticker>("Ticker")
        .Field("label", &Ticker::label)
        .Field("color", &Ticker::color)
        .Field("target", &Ticker::target);
}

void BM_UpdateAll(benchmark::State& state) {
    auto& sm = scene::SceneManager::Instance();
    sm.ResetForTests();
    Register();
    auto* root = scene::SceneObject::Create("Root");
    for (int i = 0; i < state.range(0); ++i)
        scene::SceneObject::Create("Item " + std::to_string(i), root)->AddComponent<Ticker>();
    for (auto _ : state)
        sm.UpdateAll();
    // Counts component updates, not passes: 500 iterations over 1000 objects are 500000 items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    sm.ResetForTests();
}
BENCHMARK(BM_UpdateAll)->Arg(100)->Arg(1000);

// Describes 130 objects (the grid, its "Pads" node, 64 pads and 64 labels) with 128 Tickers. Each
// pad's target names its own label by a path that starts below the root, and that label is
// described later in the text than the reference to it.
std::string GridJson() {
    std::string pads;
    for (int i = 0; i < 64; ++i) {
        // Commas go between entries only; JSON allows none after the last.
        if (i)
            pads += ",";
        pads += R"({"name": "Pad )" + std::to_string(i) +
                R"(", "rect": {"anchorMin": [0, 0], "anchorMax": [0, 0], "sizeDelta": [120, 120]},
              "components": [{"type": "Ticker", "fields": {"label": "Pad", "color": "#FF8000FF",
                              "target": {"object": "Pads/Pad )" +
                std::to_string(i) + R"(/Label"}}}],
              "children": [{"name": "Label", "components": [{"type": "Ticker"}]}]})";
    }
    return R"({"name": "Grid", "children": [{"name": "Pads", "children": [)" + pads + "]}]}";
}

void BM_BuildGrid(benchmark::State& state) {
    scene::SceneManager::Instance().ResetForTests();
    Register();
    const std::string text = GridJson();
    // Parsing is timed together with building, and so is the release of both results at the end of
    // each iteration.
    for (auto _ : state) {
        auto prefab = scene::Prefab::FromText(text, "grid.json");
        auto tree = scene::SceneLoader::Build(*prefab);
        benchmark::DoNotOptimize(tree.get());
    }
}
BENCHMARK(BM_BuildGrid)->Unit(benchmark::kMicrosecond);

void BM_CanvasRectDepth(benchmark::State& state) {
    auto& sm = scene::SceneManager::Instance();
    sm.ResetForTests();
    scene::SceneObject* o = scene::SceneObject::Create("Root");
    o->Rect().Stretch();
    for (int i = 0; i < state.range(0); ++i) {
        o = scene::SceneObject::Create("Level", o);
        // Each level's anchors span 80 % of its parent on both axes, so ten levels span about
        // 0.8^10 = 11 % of the root. After the loop o is the deepest object, the one measured.
        o->Rect().anchorMin = {0.1f, 0.1f};
        o->Rect().anchorMax = {0.9f, 0.9f};
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(o->Rect().CanvasRectBounds());
    sm.ResetForTests();
}
BENCHMARK(BM_CanvasRectDepth)->Arg(4)->Arg(10);

}  // namespace

BENCHMARK_MAIN();
