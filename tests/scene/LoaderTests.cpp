// Scene/prefab files: fields of every kind, references by path, listener lists, nested
// prefabs with overrides, instantiation, registry inheritance, and load errors that name
// the file and the item.

#include <gmock/gmock.h>

#include <fstream>

#include "SceneTestSupport.h"
#include "core/Async.h"
#include "scene/LoadError.h"
#include "scene/SceneLoader.h"
#include "support/ParamName.h"
#include "support/TempDir.h"

using nlohmann::json;
using scene::LoadError;
using scene::Prefab;
using scene::SceneLoader;
using scene::SceneObject;
using testing::ElementsAre;
using testing::HasSubstr;

namespace scenetest {
namespace {

// Adds a temporary directory to the scene fixture, so that tests can write prefab files that refer
// to each other by relative path. Googletest builds a new fixture for each test, so each starts
// with its own directory object.
class Loader : public SceneTest {
  protected:
    // Creates missing folders first, because opening a stream does not, and names like
    // "ui/button.json" need one. The stream is a temporary that closes at the end of its
    // statement, so the text is on disk before a loader opens the file.
    void Write(const std::string& rel, const std::string& text) {
        auto path = dir / rel;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    std::string Path(const std::string& rel) { return (dir / rel).string(); }
    testsupport::TempDir dir;
};

TEST_F(Loader, SetsFieldsOfEveryKind) {
    // The resolver receives the key from the file and the C++ type the caller asks for. The only
    // Get in this test asks for std::string, hence the type check inside.
    scene::AssetRef::SetResolver([](const std::string& key, std::type_index type) {
        EXPECT_EQ(type, std::type_index(typeid(std::string)));
        return std::make_shared<const std::string>("asset:" + key);
    });
    auto* root = SceneLoader::Instantiate(json::parse(R"({
      "name": "Root",
      "components": [ { "type": "Widget", "fields": {
        "size": 12.5, "count": 3, "flag": true, "text": "Kick", "color": "#FF000080",
        "offset": [4, -2], "numbers": [1, 2, 3], "palette": ["#000000", "#FFFFFF"],
        "mode": "fast", "sprite": {"asset": "ui/pad"}, "sounds": [{"asset": "a"}, {"asset": "b"}],
        "value": 5, "valueMax": 2 } } ]
    })"),
                                          nullptr);
    auto* w = root->GetComponent<Widget>();
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w->size, 12.5f);
    EXPECT_EQ(w->count, 3);
    EXPECT_TRUE(w->flag);
    EXPECT_EQ(w->text, "Kick");
    EXPECT_FLOAT_EQ(w->color.r, 1);
    EXPECT_FLOAT_EQ(w->color.g, 0);
    // The last two digits of #FF000080 are the alpha: 0x80 is 128, so 128 / 255, about 0.502.
    EXPECT_NEAR(w->color.a, 128 / 255.0, 1e-6);
    EXPECT_EQ(w->offset, (scene::Vector2{4, -2}));
    EXPECT_THAT(w->numbers, ElementsAre(1, 2, 3));
    ASSERT_EQ(w->palette.size(), 2u);
    // A colour with six digits is opaque: #FFFFFF reads back with FF added as its alpha.
    EXPECT_EQ(w->palette[1].ToHex(), "#FFFFFFFF");
    EXPECT_EQ(w->mode, Mode::Fast);
    // Fields apply in registration order: valueMax (2) before value (5), whatever the file.
    EXPECT_FLOAT_EQ(w->value, 2);
    // The key can be read without resolving the asset; Get on the next line is what calls the
    // resolver.
    EXPECT_EQ(w->sprite.Key(), "ui/pad");
    EXPECT_EQ(*w->sprite.Get<std::string>(), "asset:ui/pad");
    ASSERT_EQ(w->sounds.size(), 2u);
    EXPECT_EQ(w->sounds[1].Key(), "b");
}

TEST_F(Loader, AssetReferencesResolveLazilyAndOnce) {
    int calls = 0;
    scene::AssetRef::SetResolver([&](const std::string& key, std::type_index) {
        ++calls;
        return std::make_shared<const std::string>(key);
    });
    auto* root = SceneLoader::Instantiate(
        json::parse(
            R"({"components": [{"type": "Widget", "fields": {"sprite": {"asset": "k"}}}]})"),
        nullptr);
    // Loading stores only the key. A missing asset would therefore not show up at load time but at
    // the first Get.
    EXPECT_EQ(calls, 0);
    auto* w = root->GetComponent<Widget>();
    EXPECT_EQ(*w->sprite.Get<std::string>(), "k");
    EXPECT_EQ(*w->sprite.Get<std::string>(), "k");
    // Two Gets but one call: the reference keeps what the resolver returned.
    EXPECT_EQ(calls, 1);
}

// Paths start at the root object of the file, and an empty path means the root itself. The widget
// sits on the root and names objects that appear later in the text, so references can only be
// filled in once the children exist.
TEST_F(Loader, ReferencesByPathResolveAfterTheWholeFileIsBuiltAndBeforeAwake) {
    auto* root = SceneLoader::Instantiate(json::parse(R"({
      "name": "Screen",
      "components": [ { "type": "Widget", "fields": {
        "target": {"object": "Later/Deep"}, "targets": [{"object": ""}, {"object": "Later"}],
        "peer": {"component": "Widget", "path": "Later/Deep"},
        "weakPeer": {"object": "Later/Deep"},
        "propertyTarget": {"object": "Later"} } } ],
      "children": [ { "name": "Later", "children": [
          { "name": "Deep", "components": [ { "type": "Widget" } ] } ] } ]
    })"),
                                          nullptr);
    auto* w = root->GetComponent<Widget>();
    SceneObject* deep = root->Find("Later/Deep");
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(w->target, deep);
    // The widget noted during Awake whether its target was set. This pins the order build,
    // resolve, wake; waking objects as they are built would leave the target empty at that point.
    EXPECT_TRUE(w->targetSeenInAwake);
    EXPECT_THAT(w->targets, ElementsAre(root, root->Find("Later")));
    // A reference to a component names the type and the path. The weak one below gives only an
    // object, and the component of the field's own type is looked up there.
    EXPECT_EQ(w->peer, deep->GetComponent<Widget>());
    EXPECT_EQ(w->weakPeer.Get(), deep->GetComponent<Widget>());
    EXPECT_EQ(w->propertyTarget, root->Find("Later"));
    deep->Destroy();
    Scenes().ProcessDestroyQueue();
    // The weak reference notices that its target is gone as soon as the queue has been processed.
    EXPECT_FALSE(w->weakPeer);
}

TEST_F(Loader, ListenersCallMethodsOnTheirTargets) {
    const int reportedBefore = core::UnhandledErrors::ReportedCount();
    auto* root = SceneLoader::Instantiate(json::parse(R"({
      "components": [ { "type": "Widget", "fields": { "onClick": [
          {"target": "Sink", "component": "Receiver", "method": "Ping"},
          {"target": "Sink", "component": "Receiver", "method": "Boom"},
          {"target": "Sink", "component": "Receiver", "method": "Say", "args": ["hi", 3]},
          {"target": "Sink", "component": "Receiver", "method": "SetValue"} ] } } ],
      "children": [ { "name": "Sink", "components": [ { "type": "Receiver" } ] } ]
    })"),
                                          nullptr);
    auto* w = root->GetComponent<Widget>();
    int codeCalls = 0;
    // A listener added from code sees the event's arguments as a JSON array, even when there is
    // just one. The token is needed to remove it again.
    auto token = w->onClick.Add([&](const json& args) {
        ++codeCalls;
        EXPECT_EQ(args, json::array({0.5}));
    });
    w->onClick.Invoke1(0.5);
    auto* sink = root->Find("Sink")->GetComponent<Receiver>();
    // Boom throws and is reported instead of being passed on to the caller, so the listeners after
    // it still run.
    EXPECT_THAT(sink->calls, ElementsAre("Ping", "Say hi 3", "SetValue 0.500000"));
    EXPECT_EQ(codeCalls, 1);
    EXPECT_EQ(core::UnhandledErrors::ReportedCount(), reportedBefore + 1);  // Boom

    // With the code listener removed and the sink destroyed, nothing is left to call, so both
    // counters must keep their values.
    w->onClick.Remove(token);
    root->Find("Sink")->Destroy();
    Scenes().ProcessDestroyQueue();
    w->onClick.Invoke1(1.0);  // the target is gone: nothing is called, nothing fails
    EXPECT_EQ(codeCalls, 1);
    EXPECT_EQ(core::UnhandledErrors::ReportedCount(), reportedBefore + 1);
    // Registered methods can also be called by name.
    auto* other = SceneObject::Create("Other")->AddComponent<Receiver>();
    // The integer 2 is converted to the method's floating-point parameter, which is why it is
    // logged as 2.000000.
    scene::ComponentRegistry::Instance().Invoke(*other, "SetValue", json::array({2}));
    EXPECT_THAT(other->calls, ElementsAre("SetValue 2.000000"));
    // Called directly, an unknown name throws to the caller, unlike the failing listener above,
    // whose exception was only reported.
    EXPECT_THROW(scene::ComponentRegistry::Instance().Invoke(*other, "Nope"),
                 std::invalid_argument);
}

TEST_F(Loader, FieldsAndMethodsAreInheritedFromBaseRegistrations) {
    auto* root = SceneLoader::Instantiate(json::parse(R"({
      "components": [ { "type": "LoopPad", "fields": {"bars": 4, "label": "Bass", "soundId": 7} } ]
    })"),
                                          nullptr);
    // Looking up the base class finds the derived component, so code can ask for PadBase without
    // knowing which pad the file created.
    auto* pad = root->GetComponent<PadBase>();
    ASSERT_NE(pad, nullptr);
    auto* loop = dynamic_cast<LoopPad*>(pad);
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->label, "Bass");
    EXPECT_EQ(loop->soundId, 7);
    EXPECT_EQ(loop->bars, 4);
    // The file lists bars first, yet it is applied last: the order follows the chain of
    // registrations, not the text. A setter in a derived type can therefore count on the base
    // fields being set.
    EXPECT_THAT(loop->order, ElementsAre("label", "soundId", "bars"));  // base fields first
    EXPECT_EQ(loop->TypeName(), "LoopPad");
    // Lookup by registered name follows the same chain, so one LoopPad answers to SoundPad and
    // PadBase as well, while an unrelated type gives null.
    EXPECT_EQ(scene::ComponentRegistry::Instance().FindOn(*root, "SoundPad"), loop);
    EXPECT_EQ(scene::ComponentRegistry::Instance().FindOn(*root, "PadBase"), loop);
    EXPECT_EQ(scene::ComponentRegistry::Instance().FindOn(*root, "Widget"), nullptr);
}

TEST_F(Loader, RectAndActiveFlagsAreRead) {
    auto* root = SceneLoader::Instantiate(json::parse(R"({
      "name": "Root", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
      "children": [
        {"name": "Hidden", "active": false},
        {"name": "Box", "rect": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
                                  "anchoredPosition": [10, 20], "sizeDelta": [30, 40], "z": 2,
                                  "scale": [2, 2], "rotation": 0}},
        {"name": "Inset", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1],
                                    "offsetMin": [5, 6], "offsetMax": [-7, -8]}} ]
    })"),
                                          nullptr);
    // The file's flag becomes the object's own flag, so it holds whatever state the parents are
    // in.
    EXPECT_FALSE(root->Find("Hidden")->ActiveSelf());
    // Both anchors and the pivot are at [0, 0], so Box starts at its anchored position and the
    // scale only makes it grow away from there: x stays 10 and the width is 30 * 2 = 60.
    const auto box = root->Find("Box")->Rect().CanvasRectBounds();
    EXPECT_FLOAT_EQ(box.x, 10);
    EXPECT_FLOAT_EQ(box.width, 60);
    EXPECT_FLOAT_EQ(root->Find("Box")->Rect().z, 2);
    // The anchors stretch Inset over its parent, which itself fills the 1080 by 1920 canvas. The
    // offsets move the edges inwards: the width loses 5 + 7 = 12 and the height 6 + 8 = 14.
    const auto inset = root->Find("Inset")->Rect().CanvasRectBounds();
    EXPECT_FLOAT_EQ(inset.x, 5);
    EXPECT_FLOAT_EQ(inset.y, 6);
    EXPECT_FLOAT_EQ(inset.width, 1080 - 12);
    EXPECT_FLOAT_EQ(inset.height, 1920 - 14);
}

TEST_F(Loader, NestedPrefabsWithOverrides) {
    // The inner prefab has references of its own, a target and a listener that both name Label.
    // Two instances of it in one panel show whether such paths stay within their instance.
    Write("ui/button.json", R"({
      "name": "Button",
      "components": [ { "type": "Widget", "fields": {
          "target": {"object": "Label"},
          "onClick": [{"target": "Label", "component": "Receiver", "method": "Ping"}] } } ],
      "children": [ { "name": "Label", "components": [
          { "type": "Text", "fields": {"text": "Button", "color": "#FFFFFF"} },
          { "type": "Receiver" } ] },
        { "name": "Icon" } ]
    })");
    // The prefab is used twice, once with and once without the .json ending. Override keys are
    // paths inside the prefab, with "" for its root. The listener in the override names Sink,
    // which exists only in this outer file, so override paths must be resolved from the panel and
    // not from the button.
    Write("panel.json", R"({
      "name": "Panel",
      "children": [
        { "prefab": "ui/button", "name": "Ok",
          "overrides": { "Label": { "components": { "Text": { "text": "OK" } } },
                         "Icon": { "active": false },
                         "": { "components": { "Widget": { "onClick": [
                             {"target": "Sink", "component": "Receiver", "method": "Ping"} ] } } } } },
        { "prefab": "ui/button.json", "name": "Cancel", "active": false,
          "rect": {"anchoredPosition": [0, -100]} },
        { "name": "Sink", "components": [ { "type": "Receiver" } ] } ]
    })");
    auto* panel = SceneLoader::Instantiate(*Prefab::FromFile(Path("panel.json")), nullptr);
    SceneObject* ok = panel->Find("Ok");
    SceneObject* cancel = panel->Find("Cancel");
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(cancel, nullptr);
    // The instance takes the name given by the outer file, so it is found as Ok, not as Button.
    EXPECT_EQ(ok->Find("Label")->GetComponent<Text>()->text, "OK");
    EXPECT_EQ(cancel->Find("Label")->GetComponent<Text>()->text, "Button");
    // An override replaces just the fields it names: the text changed, the colour is still the
    // prefab's.
    EXPECT_EQ(ok->Find("Label")->GetComponent<Text>()->color.ToHex(), "#FFFFFFFF");
    EXPECT_FALSE(ok->Find("Icon")->ActiveSelf());
    // Overrides for Ok must not reach the other instance, which would happen if they were written
    // into prefab data that both share.
    EXPECT_TRUE(cancel->Find("Icon")->ActiveSelf());
    EXPECT_FALSE(cancel->ActiveSelf());
    // Keys beside "prefab", such as active and rect, apply to the root of the instance.
    EXPECT_FLOAT_EQ(cancel->Rect().anchoredPosition.y, -100);
    // The prefab's own references point into its own instance.
    EXPECT_EQ(ok->GetComponent<Widget>()->target, ok->Find("Label"));
    EXPECT_EQ(cancel->GetComponent<Widget>()->target, cancel->Find("Label"));
    // The override's listener targets the outer file's object.
    ok->GetComponent<Widget>()->onClick.Invoke();
    // Cancel is inactive, but invoking its event still calls the listener.
    cancel->GetComponent<Widget>()->onClick.Invoke();
    // One Ping, from Ok. Cancel kept the prefab's listener and pinged its own label instead.
    EXPECT_THAT(panel->Find("Sink")->GetComponent<Receiver>()->calls, ElementsAre("Ping"));
    EXPECT_THAT(cancel->Find("Label")->GetComponent<Receiver>()->calls, ElementsAre("Ping"));
    // An overridden listener list replaces the old one rather than adding to it; otherwise Ok's
    // label would have been pinged too.
    EXPECT_TRUE(ok->Find("Label")->GetComponent<Receiver>()->calls.empty());
}

TEST_F(Loader, InstantiateUnderAParentWakesWithTheParent) {
    Write("item.json", R"({"name": "Item", "components": [{"type": "Probe"}]})");
    // The search path is what lets the short key "item" be found without a directory.
    Prefab::AddSearchPath(dir.Path());
    auto* list = SceneObject::Create("List");
    auto* first = scene::Instantiate("item", list);
    EXPECT_THAT(TakeJournal(), ElementsAre("Item.Awake", "Item.OnEnable"));
    EXPECT_EQ(first->Parent(), list);
    list->SetActive(false);
    // Drops the OnDisable that the first item logged when the list was switched off.
    TakeJournal();
    // The second item is built and attached under an inactive parent, so it stays asleep for now.
    auto* second = scene::Instantiate("item.json", list);
    EXPECT_THAT(TakeJournal(), testing::IsEmpty());
    EXPECT_EQ(second->GetSiblingIndex(), 1);
    list->SetActive(true);
    // Both objects are called Item, so only the order tells them apart: the first has been awake
    // before and is just enabled, the second wakes and is then enabled.
    EXPECT_THAT(TakeJournal(), ElementsAre("Item.OnEnable", "Item.Awake", "Item.OnEnable"));
}

TEST_F(Loader, PrefabKeysGoThroughTheResolver) {
    // Returning null means the key is unknown; the loader turns that into a LoadError.
    Prefab::SetResolver([](const std::string& key) -> std::shared_ptr<const Prefab> {
        if (key != "house/grid")
            return nullptr;
        return Prefab::FromText(R"({"name": "Grid"})", "presets/house/grid.json");
    });
    auto* grid = scene::Instantiate("house/grid", nullptr);
    EXPECT_EQ(grid->Name(), "Grid");
    // A try block instead of EXPECT_THROW, because the contents of the exception are checked. FAIL
    // ends the test if nothing was thrown.
    try {
        scene::Instantiate("trap/grid", nullptr);
        FAIL() << "expected a LoadError";
    } catch (const LoadError& e) {
        // No file was found for this key, so the error carries the key itself in place of a file
        // name.
        EXPECT_EQ(e.File(), "trap/grid");
        EXPECT_THAT(e.what(), HasSubstr("prefab not found"));
    }
}

// One broken file and the message it must produce. The struct holds bare pointers, so the texts
// must live as long as the tests do.
struct ErrorCase {
    // Also becomes the test's name through ParamName, so it must be different for each case in a
    // table.
    const char* what;
    const char* file;  // contents of grid.json
    // Compared as a substring, so a case may give just the part that matters.
    const char* message;
};

// Combines the file helpers of Loader with a parameter. Both tables below run through the one test
// body.
class LoaderErrors : public Loader, public testing::WithParamInterface<ErrorCase> {};

TEST_P(LoaderErrors, NameTheFileAndTheItemAndLeaveNothingBehind) {
    const ErrorCase& c = GetParam();
    // These helper files are written for every case, though just a few refer to them: a good
    // prefab for the override cases, one that includes itself, and one with a misspelt field.
    Write("ui/button.json", R"({"name": "Button", "children": [{"name": "Label",
        "components": [{"type": "Text"}]}]})");
    Write("loop.json", R"({"children": [{"prefab": "loop.json"}]})");
    Write("bad/child.json", R"({"components": [{"type": "Text", "fields": {"colr": "#FFF"}}]})");
    Write("grid.json", c.file);
    // The parent is active, so an object attached to it too early would wake and show up in the
    // journal.
    auto* parent = SceneObject::Create("Parent");
    TakeJournal();
    try {
        // Parsing is inside the try block as well, because cases such as invalid JSON can fail
        // before anything is built.
        SceneLoader::Instantiate(*Prefab::FromFile(Path("grid.json")), parent);
        FAIL() << c.what << ": expected a LoadError";
    } catch (const LoadError& e) {
        EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.what;
    }
    EXPECT_EQ(parent->ChildCount(), 0u) << c.what;
    // The one root is the parent made above: a half-built tree must not remain as a second root
    // either.
    EXPECT_EQ(Scenes().ActiveScene().RootCount(), 1u) << c.what;
    // The first case has a valid Probe ahead of the broken component, so this would catch a loader
    // that wakes components before the whole file has been accepted.
    EXPECT_THAT(TakeJournal(), testing::IsEmpty()) << c.what;  // no hook ran
}

// Messages give the file, the path of the item, the component's index and type, the field, then
// the problem. The root's name is not part of the path: "Pads/Pad 3" lies below Grid. In a nested
// prefab the inner file is named first, followed by where it was included. For the invalid JSON
// case the text has 16 characters, so column 17 is the position just past its end.
const ErrorCase kErrorCases[] = {
    {"unknown field",
     R"({"name": "Grid", "children": [{"name": "Pads", "children": [{"name": "Pad 3",
        "components": [{"type": "Probe"}, {"type": "Colors", "fields": {"PadActiveColr": "#FFFFFF"}}]}]}]})",
     "grid.json: Pads/Pad 3/components[1] (Colors).PadActiveColr: unknown field"},
    {"unknown type", R"({"children": [{"name": "A", "components": [{"type": "Nope"}]}]})",
     "grid.json: A/components[0] (Nope): unknown component type"},
    {"abstract type", R"({"components": [{"type": "PadBase"}]})",
     "grid.json: components[0] (PadBase): component type cannot be created from a file"},
    {"bad value type", R"({"components": [{"type": "Widget", "fields": {"count": "three"}}]})",
     "grid.json: components[0] (Widget).count: bad value type: expected an integer, got a string"},
    {"bad array element",
     R"({"components": [{"type": "Widget", "fields": {"palette": ["#000000", "red"]}}]})",
     "grid.json: components[0] (Widget).palette[1]: bad colour \"red\""},
    {"unknown enum value", R"({"components": [{"type": "Widget", "fields": {"mode": "medium"}}]})",
     "grid.json: components[0] (Widget).mode: unknown value \"medium\" (expected one of: slow, "
     "fast)"},
    {"missing reference path",
     R"({"children": [{"name": "A", "components": [{"type": "Widget", "fields": {"target": {"object": "B/C"}}}]}]})",
     "grid.json: A/components[0] (Widget).target: missing reference path \"B/C\""},
    {"missing component",
     R"({"components": [{"type": "Widget", "fields": {"peer": {"component": "Widget", "path": "X"}}}],
        "children": [{"name": "X"}]})",
     "grid.json: components[0] (Widget).peer: no component Widget at \"X\""},
    {"listener target missing",
     R"({"components": [{"type": "Widget", "fields": {"onClick": [
        {"target": "Sink", "component": "Receiver", "method": "Ping"}]}}]})",
     "grid.json: components[0] (Widget).onClick[0]: missing reference path \"Sink\""},
    {"listener method unknown",
     R"({"components": [{"type": "Receiver"}, {"type": "Widget", "fields": {"onClick": [
        {"component": "Receiver", "method": "Pong"}]}}]})",
     "grid.json: components[1] (Widget).onClick[0]: unknown method \"Pong\" on Receiver"},
    {"listener arity",
     R"({"components": [{"type": "Receiver"}, {"type": "Widget", "fields": {"onClick": [
        {"component": "Receiver", "method": "Say", "args": ["x"]}]}}]})",
     "grid.json: components[1] (Widget).onClick[0]: method Say takes 2 argument(s), got 1"},
    {"unknown object key", R"({"name": "Grid", "childs": []})",
     "grid.json: unknown key \"childs\""},
    {"bad rect", R"({"children": [{"name": "A", "rect": {"pivot": [0.5]}}]})",
     "grid.json: A/rect.pivot: bad value type: expected [x, y]"},
    {"missing nested prefab", R"({"children": [{"prefab": "ui/nope", "name": "Ok"}]})",
     "grid.json: Ok/prefab: cannot load prefab \"ui/nope\""},
    {"bad override path",
     R"({"children": [{"prefab": "ui/button", "name": "Ok", "overrides": {"Lable": {"active": false}}}]})",
     "grid.json: Ok/overrides[\"Lable\"]: missing override path \"Lable\""},
    {"bad override field",
     R"({"children": [{"prefab": "ui/button", "name": "Ok",
        "overrides": {"Label": {"components": {"Text": {"txt": "x"}}}}}]})",
     "grid.json: Ok/overrides[\"Label\"].components.Text.txt: unknown field"},
    {"error inside a nested prefab", R"({"children": [{"prefab": "bad/child", "name": "Kid"}]})",
     "child.json: components[0] (Text).colr: unknown field (in "},
    {"self-including prefab", R"({"children": [{"prefab": "loop.json"}]})", "includes itself"},
    {"invalid JSON", R"({"name": "Grid",)", "grid.json: line 1, column 17: not valid JSON"},
};

// ValuesIn copies the structs, not the texts they point to.
INSTANTIATE_TEST_SUITE_P(Cases, LoaderErrors, testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return testsupport::ParamName(info.param.what); });

// Hostile files: each is refused with the file, the place and the limit, quoting the
// outside text shortened and escaped.
const std::string kDeepArrays = std::string(100000, '[');
// The key is far longer than a readable message. It is valid JSON, so the refusal comes from the
// check for unknown keys and not from the parser.
const std::string kLongKey = "{\"" + std::string(100000, 'k') + "\": 1}";
// Only the first 40 characters are quoted, followed by the full length in bytes, so the error
// stays short however long the key is.
const std::string kLongKeyMessage =
    "grid.json: unknown key \"" + std::string(40, 'k') + "...\" (100000 bytes)";
// 300 characters, above the limit of 256 bytes for a name.
const std::string kLongName = "{\"children\": [{\"name\": \"" + std::string(300, 'n') + "\"}]}";
// Takes c_str() of the strings above, which must therefore be defined first, since globals in one
// source file are initialised in order. The 65th bracket is the first one past 64 levels, hence
// column 65. 4294967297 is 2^32 + 1 and would become 1 if cut to 32 bits. 1e999 does not fit even
// a double and is refused while parsing; 1e300 does, but not a float, so it is the field that
// refuses it. The same goes for 1e39, as a float ends near 3.4e38.
const ErrorCase kFaultCases[] = {
    {"deep nesting", kDeepArrays.c_str(),
     "grid.json: line 1, column 65: nested deeper than 64 levels"},
    {"overflowing number", R"({"components": [{"type": "Widget", "fields": {"size": 1e999}}]})",
     "grid.json: a number out of range: \"1e999\""},
    {"int wraps at 32 bits",
     R"({"components": [{"type": "Widget", "fields": {"count": 4294967297}}]})",
     "(Widget).count: bad value: 4294967297 is outside -2147483648..2147483647"},
    {"int from a huge float", R"({"components": [{"type": "Widget", "fields": {"count": 1e300}}]})",
     "(Widget).count: bad value: 1e+300 is outside -2147483648..2147483647"},
    {"float too large", R"({"components": [{"type": "Widget", "fields": {"size": 1e300}}]})",
     "(Widget).size: bad value: 1e+300 is too large for this field"},
    {"vector element too large",
     R"({"components": [{"type": "Widget", "fields": {"offset": [1e39, 0]}}]})",
     "(Widget).offset: bad value: 1e+39 is too large for this field"},
    {"megabyte-long key", kLongKey.c_str(), kLongKeyMessage.c_str()},
    {"binary bytes", "{\"name\": \"\xFF\xFE\"}",
     "ill-formed UTF-8 byte after \"{\\\"name\\\": \\\"\\xFF\""},
    {"long name", kLongName.c_str(), "children[0]/name: longer than 256 bytes: \"nnnn"},
    {"prefab outside the tree", R"({"children": [{"prefab": "../../etc/passwd"}]})",
     "children[0]/prefab: bad prefab reference \"../../etc/passwd\""},
    {"absolute prefab path", R"({"children": [{"prefab": "/etc/passwd"}]})",
     "bad prefab reference"},
};

// Uses the same test body as the table before it, so these files too must leave the parent without
// children and run no hook.
INSTANTIATE_TEST_SUITE_P(Faults, LoaderErrors, testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return testsupport::ParamName(info.param.what); });

// Checks that the object depth is counted across files and does not start again at each nested
// prefab.
TEST_F(Loader, FaultsObjectsNestedThroughPrefabsStopAtTheDepthBound) {
    // Three files of 30 levels each: every file is within the JSON depth bound, the tree
    // they make together is not.
    auto chain = [](int levels, const std::string& bottom) {
        // Builds the text from outside in: opens one object and its children array per level, puts
        // the given item in the innermost array, then closes all levels. Each level costs two JSON
        // levels, so 30 levels and the item inside reach 2 * 30 + 1 = 61, just within the bound of
        // 64.
        std::string text;
        for (int i = 0; i < levels; ++i)
            text += "{\"name\": \"L" + std::to_string(i) + "\", \"children\": [";
        text += bottom;
        for (int i = 0; i < levels; ++i)
            text += "]}";
        return text;
    };
    // Each file's innermost item is the next file: a.json holds levels 1 to 30, b.json 31 to 60,
    // and c.json goes on from 61.
    Write("c.json", chain(30, "{}"));
    Write("b.json", chain(30, R"({"prefab": "c.json"})"));
    Write("a.json", chain(30, R"({"prefab": "b.json"})"));
    try {
        SceneLoader::Build(*Prefab::FromFile(Path("a.json")));
        FAIL() << "a 90-level tree was built";
    } catch (const LoadError& e) {
        EXPECT_THAT(e.what(), HasSubstr("objects nested deeper than 64 levels"));
        // Level 65 falls within c.json, so that is the file the error has to name, although the
        // load began with a.json.
        EXPECT_THAT(e.what(), HasSubstr("c.json"));
    }
    // Two files instead of three: 30 + 30 levels plus the empty object at the bottom make 61,
    // which must still load. This guards against a bound that is too strict.
    Write("ok.json", chain(30, R"({"prefab": "c.json"})"));
    EXPECT_NO_THROW(SceneLoader::Build(*Prefab::FromFile(Path("ok.json"))));
}

// A plain TEST without the scene fixture, since colours need no scene.
TEST(ColorParsing, HexFormsAndRejects) {
    struct Case {
        const char* text;
        bool ok;
        // The expected text after a round trip: upper case and always with alpha, so "#ff8000"
        // comes back as "#FF8000FF". It is left empty for rejected input, where it is never
        // compared.
        const char* hex;
    };
    // The rejected forms are a missing #, five digits, letters that are not hex digits, and an
    // empty text.
    const Case cases[] = {{"#242836FF", true, "#242836FF"},
                          {"#ff8000", true, "#FF8000FF"},
                          {"#00000000", true, "#00000000"},
                          {"242836", false, ""},
                          {"#12345", false, ""},
                          {"#GG0000", false, ""},
                          {"", false, ""}};
    for (const auto& c : cases) {
        auto color = scene::Color::TryParseHex(c.text);
        EXPECT_EQ(color.has_value(), c.ok) << c.text;
        // Guards the access: when parsing fails there is no colour to convert, and the check above
        // has already recorded any mismatch.
        if (color) {
            EXPECT_EQ(color->ToHex(), c.hex) << c.text;
        }
    }
    // FromHex is the throwing counterpart of TryParseHex, for callers that have no use for an
    // empty result.
    EXPECT_THROW(scene::Color::FromHex("nope"), std::invalid_argument);
    const auto mid = scene::Color::Lerp({0, 0, 0, 0}, {1, 1, 1, 1}, 0.5f);
    EXPECT_FLOAT_EQ(mid.g, 0.5f);
}

}  // namespace
}  // namespace scenetest
