/*
 * Gives the scroll view on the same object its rows: how many there are, how to build one and what
 * to write into it. Start hands this component to the scroll view as its adapter, and OnDestroy
 * takes it back. Building and filling are separate steps, so one row object can be bound again to
 * another index. The child names in the prefab and those looked up in BindRowView must match.
 */
#include "app/GalleryList.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "gfx/Color.h"
#include "scene/ComponentRegistry.h"
#include "scene/SceneLoader.h"
#include "scene/SceneObject.h"
#include "ui/Image.h"
#include "ui/ScrollView.h"
#include "ui/Text.h"

namespace app {

namespace {

const char* const kHues[] = {"#FF4D5E", "#FF8A3D", "#FFD23F", "#3DDC84",
                             "#2EC4D6", "#4D7CFF", "#9B5DE5", "#F15BB5"};

const nlohmann::json& RowPrefab() {
    // Parsed once, on the first call, and shared by the rows created after that.
    static const nlohmann::json prefab = nlohmann::json::parse(R"({
      "name": "Row",
      "components": [ { "type": "Image", "fields": { "color": "#242836FF", "cornerRadius": 12 } } ],
      "children": [
        { "name": "Dot",
          "rect": { "anchorMin": [0, 0.5], "anchorMax": [0, 0.5], "pivot": [0, 0.5],
                    "anchoredPosition": [32, 0], "sizeDelta": [24, 24] },
          "components": [ { "type": "Image", "fields": { "color": "#FF4D5EFF", "cornerRadius": 12 } } ] },
        { "name": "Label",
          "rect": { "anchorMin": [0, 0], "anchorMax": [1, 1], "offsetMin": [80, 0], "offsetMax": [-200, 0] },
          "components": [ { "type": "Text", "fields": { "text": "Row", "fontSize": 36,
                            "color": "#E8EAF0FF", "alignment": "middle-left" } } ] },
        { "name": "Value",
          "rect": { "anchorMin": [1, 0], "anchorMax": [1, 1], "pivot": [1, 0.5],
                    "anchoredPosition": [-32, 0], "sizeDelta": [200, 0] },
          "components": [ { "type": "Text", "fields": { "text": "", "fontSize": 30,
                            "color": "#9AA0B2FF", "alignment": "middle-right" } } ] }
      ] })");
    return prefab;
}

}  // namespace

void GalleryList::Register() {
    scene::ComponentRegistry::Instance()
        .Register<GalleryList>("GalleryList")
        .Field("itemCount", &GalleryList::itemCount, 0, 100000)
        .Field("prefix", &GalleryList::prefix);
}

void GalleryList::Start() {
    if (auto* scroll = Object()->GetComponent<ui::ScrollView>())
        scroll->SetAdapter(this);
}

void GalleryList::OnDestroy() {
    // The adapter is cleared only while it is still this component, so one that was set later by
    // someone else stays in place.
    if (auto* scroll = Object()->GetComponent<ui::ScrollView>();
        scroll && scroll->Adapter() == this)
        scroll->SetAdapter(nullptr);
}

scene::SceneObject* GalleryList::CreateRowView(scene::SceneObject& content, int) {
    return scene::SceneLoader::Instantiate(RowPrefab(), &content);
}

void GalleryList::BindRowView(scene::SceneObject& row, int index) {
    row.SetName(fmt::format("Row {}", index));
    if (auto* label = row.Find("Label") ? row.Find("Label")->GetComponent<ui::Text>() : nullptr)
        label->SetText(fmt::format("{} {}", prefix, index + 1));
    // Made-up minutes and seconds that depend only on the index, so a rebound row shows the same
    // value again: index 20 gives 140 / 60 = 2 and 740 % 60 = 20, shown as "2:20".
    if (auto* value = row.Find("Value") ? row.Find("Value")->GetComponent<ui::Text>() : nullptr)
        value->SetText(fmt::format("{}:{:02d}", (index * 7) / 60 % 10, (index * 37) % 60));
    // The 8 is the number of entries in kHues and must change with it. Index 9 takes entry 1.
    if (auto* dot = row.Find("Dot") ? row.Find("Dot")->GetComponent<ui::Image>() : nullptr)
        dot->SetColor(gfx::Color::FromHex(kHues[index % 8]));
}

}  // namespace app
