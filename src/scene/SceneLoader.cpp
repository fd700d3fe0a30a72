/*
 * Builds a detached object tree from a parsed prefab and places it under a parent or in the active
 * scene. A Builder walks the JSON depth first, creating objects and components and passing itself
 * to the field setters as their context. Work that needs other objects, such as binding listeners,
 * is queued with Defer and run once the tree is complete. Each nested prefab gets a Builder of its
 * own, which shares the stack of open prefab names and continues the depth count. Bad content ends
 * the build with a LoadError naming the file and the item.
 */
#include "scene/SceneLoader.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "core/QuoteText.h"
#include "scene/ComponentRegistry.h"
#include "scene/FieldTraits.h"
#include "scene/LoadError.h"
#include "scene/SceneManager.h"

namespace scene {

using nlohmann::json;

namespace detail {

// Gives a phrase that fits after "got " in an error message. The three JSON number types share one
// wording, since they look alike to whoever wrote the file.
const char* JsonKind(const json& v) {
    switch (v.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::object:
            return "an object";
        case json::value_t::array:
            return "an array";
        case json::value_t::string:
            return "a string";
        case json::value_t::boolean:
            return "a bool";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float:
            return "a number";
        default:
            return "an unsupported value";
    }
}

// Takes an object with exactly one key: {"object": "A", "x": 1} fails instead of losing "x"
// silently. The code relies on Fail throwing, because the last line reads the value without
// checking again.
std::string ReferencePath(const json& v, FieldContext& ctx, const char* key) {
    if (!v.is_object() || !v.contains(key) || !v[key].is_string() || v.size() != 1)
        ctx.Fail(std::string("bad value type: expected {\"") + key + "\": path}, got " +
                 JsonKind(v));
    return v[key].get<std::string>();
}

SceneObject* ResolveObjectRef(const std::string& path, FieldContext& ctx) {
    return ctx.FindObject(path);
}

// Accepts two forms. {"component": type, "path": path} names the type and checks that what it
// finds fits the field; {"object": path} takes the first component there that fits. An object with
// both "component" and "object" goes to the first form and fails on the unknown key "object".
Component* ResolveComponentRef(const json& v, FieldContext& ctx,
                               const std::function<Component*(SceneObject*)>& firstOfFieldType,
                               const std::function<bool(Component*)>& isFieldType) {
    if (v.is_object() && v.contains("component")) {
        for (auto& [k, value] : v.items())
            if (k != "component" && k != "path")
                ctx.Fail("unknown key " + core::QuoteText(k) + " in a component reference");
        if (!v["component"].is_string() || (v.contains("path") && !v["path"].is_string()))
            ctx.Fail("bad value type: expected {\"component\": type, \"path\": path}");
        const std::string type = v["component"].get<std::string>();
        const std::string path = v.value("path", std::string());
        Component* c = ctx.FindComponent(type, path);
        if (!isFieldType(c))
            ctx.Fail("component " + type + " at " + core::QuoteText(path) +
                     " does not fit this field");
        return c;
    }
    if (v.is_object() && v.contains("object")) {
        const std::string path = ReferencePath(v, ctx, "object");
        SceneObject* o = ctx.FindObject(path);
        Component* c = firstOfFieldType(o);
        if (!c)
            ctx.Fail("no component of this field's type on " + core::QuoteText(path));
        return c;
    }
    ctx.Fail("bad value type: expected a component reference, got " + std::string(JsonKind(v)));
}

// Replaces the authored entries of a list. The shape of each entry and its type name are checked
// at once; the target, the method and the argument count wait for the deferred step, because the
// target may not be built yet. That step keeps a pointer to the list, so the list must stay at its
// address until the queue has run.
void ReadListeners(const json& v, FieldContext& ctx, Listeners& out) {
    // Null empties the authored list, just as [] does; callbacks added by code stay in both cases.
    if (v.is_null()) {
        out.ClearAuthored();
        return;
    }
    if (!v.is_array())
        ctx.Fail("bad value type: expected a listener list, got " + std::string(JsonKind(v)));
    out.ClearAuthored();
    auto& registry = ComponentRegistry::Instance();
    for (size_t i = 0; i < v.size(); ++i) {
        FieldContext::Scope scope(ctx, "[" + std::to_string(i) + "]");
        const json& e = v[i];
        if (!e.is_object())
            ctx.Fail("bad value type: expected a listener {target, component, method, args}");
        for (auto& [k, value] : e.items())
            if (k != "target" && k != "component" && k != "method" && k != "args")
                ctx.Fail("unknown key " + core::QuoteText(k) + " in a listener");
        if (e.contains("target") && !e["target"].is_string())
            ctx.Fail("bad value type: \"target\" must be a path string");
        if (!e.contains("component") || !e["component"].is_string())
            ctx.Fail("a listener needs \"component\" (a type name)");
        if (!e.contains("method") || !e["method"].is_string())
            ctx.Fail("a listener needs \"method\" (a method name)");
        if (e.contains("args") && !e["args"].is_array())
            ctx.Fail("bad value type: \"args\" must be an array");
        const std::string target = e.value("target", std::string());
        const std::string type = e["component"].get<std::string>();
        const std::string method = e["method"].get<std::string>();
        std::optional<json> args;
        if (e.contains("args"))
            args = e["args"];
        const TypeInfo* named = registry.Find(type);
        if (!named)
            ctx.Fail("unknown component type " + core::QuoteText(type));
        Listeners* list = &out;
        // The strings and arguments are captured by copy because they are locals of this loop
        // round. The context is captured by reference, which holds because Run drains the queue
        // while the Builder still exists.
        ctx.Defer([&ctx, list, target, type, method, args, named] {
            Component* c = ctx.FindComponent(type, target);
            // The component's actual type is searched first, then the type named in the file. An
            // entry that names a base type can therefore use a method registered for the concrete
            // type.
            const TypeInfo* actual = ComponentRegistry::Instance().FindFor(*c);
            const MethodInfo* m = actual ? actual->FindMethod(method) : nullptr;
            if (!m)
                m = named->FindMethod(method);
            if (!m)
                ctx.Fail("unknown method " + core::QuoteText(method) + " on " + type);
            // A negative arity turns the check off. Without authored args the call receives the
            // invocation's arguments, whose number is not known at load time, so there is nothing
            // to compare.
            if (args && m->arity >= 0 && static_cast<int>(args->size()) != m->arity)
                ctx.Fail("method " + method + " takes " + std::to_string(m->arity) +
                         " argument(s), got " + std::to_string(args->size()));
            // The queue runs in the order it was filled, so entries are added in file order.
            list->AddAuthored({target, type, method, args, Ref<Component>(c), m->invoke});
        });
    }
}

}  // namespace detail

namespace {

// Keeps paths of the root's items free of a leading slash: the root's rect is "rect", that of
// "Pads" is "Pads/rect".
std::string Prefix(const std::string& objPath) {
    return objPath.empty() ? "" : objPath + "/";
}
std::string Join(const std::string& objPath, const std::string& name) {
    return objPath.empty() ? name : objPath + "/" + name;
}
std::string WhereText(const std::string& objPath) {
    return objPath.empty() ? "root" : objPath;
}

// A nested prefab names a file beside the including one, in the search directories, or an
// asset key: never a file outside them.
bool IsPrefabReference(std::string_view ref) {
    if (ref.empty() || ref.size() > 256 || ref.front() == '/')
        return false;
    size_t start = 0;
    // The test is <= so that a trailing slash produces one last, empty part: for "a/" the second
    // round starts at 2, equal to the size, and the reference is refused. "house/grid" passes,
    // while "house//grid" and "../grid" fail.
    while (start <= ref.size()) {
        size_t end = ref.find('/', start);
        if (end == std::string_view::npos)
            end = ref.size();
        const std::string_view part = ref.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    // The cast matters where char is signed: bytes from 0x80 up would be negative and count as
    // control characters, so non-ASCII UTF-8 names would be refused. The backslash is excluded
    // because it separates directories on Windows and the split above looks only for "/".
    for (char c : ref)
        if (static_cast<unsigned char>(c) < 0x20 || c == '\\' || c == 0x7F)
            return false;
    return true;
}

// Limits the chain of prefabs open inside one another, not the number of prefabs in a scene.
constexpr int kMaxNesting = 32;
// Objects below objects, counted through nested prefabs too: building, finding and
// destroying a tree go down it one call per level. Scenes use about a dozen.
constexpr int kMaxObjectDepth = 64;
// Counted in bytes, so a name in non-ASCII UTF-8 reaches the limit with fewer characters.
constexpr size_t kMaxNameBytes = 256;

// Builds one instance of one prefab and is meant for a single Run. While a field is being set,
// _item holds its path for error messages and _owner the object it belongs to; Defer saves both
// with the queued work. The prefab and the name stack are borrowed and must outlive the Builder.
class Builder final : public FieldContext {
  public:
    Builder(const Prefab& prefab, std::vector<std::string>& stack, int depth = 0)
        : _prefab(prefab), _stack(stack), _baseDepth(depth) {}

    // Builds the tree, publishes it in _root, then runs the queue. Until _root is set FindObject
    // fails, so a setter that needs another object has to look it up inside Defer. For a nested
    // prefab all this is finished before the including file changes the instance.
    std::unique_ptr<SceneObject> Run() {
        // The stack holds the prefabs being built at this moment, outermost first. Finding this
        // name among them means the include chain has come back to its start; using one prefab
        // twice side by side is fine, because its name is popped in between.
        for (const auto& name : _stack)
            if (name == _prefab.Name())
                throw LoadError(_prefab.Name(), "", "prefab includes itself");
        // With 32 names already open, the 33rd prefab is refused.
        if (static_cast<int>(_stack.size()) >= kMaxNesting)
            throw LoadError(_prefab.Name(), "", "prefabs nested too deeply");
        _stack.push_back(_prefab.Name());
        // Pops the name on every way out, exceptions included, so the shared stack matches the
        // Builders still running.
        struct Pop {
            std::vector<std::string>& s;
            ~Pop() { s.pop_back(); }
        } pop{_stack};
        auto root = BuildNode(_prefab.Json(), "", true, _baseDepth);
        _root = root.get();
        RunDeferred();
        return root;
    }

    void Defer(std::function<void()> fn) override {
        // The full path is stored as text now, because the field and its scopes are finished by
        // the time the work runs.
        _deferred.push_back({std::move(fn), _item + Where(), _owner});
    }
    SceneObject* FindObject(const std::string& path) override {
        // Paths start at this prefab's own root, so a nested prefab's references resolve the same
        // way wherever it is included.
        SceneObject* o = _root ? _root->Find(path) : nullptr;
        if (!o)
            Fail("missing reference path " + core::QuoteText(path));
        return o;
    }
    Component* FindComponent(const std::string& typeName, const std::string& path) override {
        SceneObject* o = FindObject(path);
        auto& registry = ComponentRegistry::Instance();
        // Checked separately so that a misspelt type gets a different message from a known type
        // the object does not have.
        if (!registry.Find(typeName))
            Fail("unknown component type " + core::QuoteText(typeName));
        Component* c = registry.FindOn(*o, typeName);
        if (!c)
            Fail("no component " + typeName + " at " + core::QuoteText(path));
        return c;
    }
    SceneObject* Owner() override { return _owner; }

  private:
    struct Pending {
        std::function<void()> fn;
        std::string item;
        SceneObject* owner;
    };

    [[noreturn]] void Error(const std::string& item, const std::string& detail) const {
        throw LoadError(_prefab.Name(), item, detail);
    }

    // "ui/grid.json" gives "grid". The result is used when the root has no "name" of its own.
    std::string DefaultRootName() const {
        std::string stem = std::filesystem::path(_prefab.Name()).stem().string();
        return stem.empty() ? "Prefab" : stem;
    }

    std::string Name(const json& j, const std::string& objPath) const {
        if (!j.is_string())
            Error(Prefix(objPath) + "name", "bad value type: expected a string");
        const auto& name = j.get_ref<const std::string&>();
        if (name.size() > kMaxNameBytes)
            Error(Prefix(objPath) + "name", "longer than " + std::to_string(kMaxNameBytes) +
                                                " bytes: " + core::QuoteText(name));
        return name;
    }

    // Creates an object with its components and then its children, each child being complete with
    // its subtree before it is adopted. The tree is held by unique_ptr throughout, so an error at
    // any level frees what was built so far.
    std::unique_ptr<SceneObject> BuildNode(const json& j, const std::string& objPath, bool isRoot,
                                           int depth) {
        if (!j.is_object())
            Error(objPath, "expected an object, got " + std::string(detail::JsonKind(j)));
        // The outermost root has depth 0, so depth 64 is still accepted and 65 is not.
        if (depth > kMaxObjectDepth)
            Error(objPath, "objects nested deeper than " + std::to_string(kMaxObjectDepth) +
                               " levels (nested prefabs included)");
        // Must come before the key check: a nested prefab takes "overrides" but neither
        // "components" nor "children", and has its own list of keys.
        if (j.contains("prefab"))
            return BuildNested(j, objPath, depth);
        static const std::set<std::string> kKeys = {"name", "active", "rect", "components",
                                                    "children"};
        for (auto& [k, v] : j.items())
            if (!kKeys.count(k))
                Error(objPath, "unknown key " + core::QuoteText(k));
        std::string name = isRoot ? DefaultRootName() : "Object";
        if (j.contains("name"))
            name = Name(j["name"], objPath);
        auto obj = SceneObject::CreateDetached(name);
        if (j.contains("active")) {
            if (!j["active"].is_boolean())
                Error(Prefix(objPath) + "active", "bad value type: expected a bool");
            obj->SetActive(j["active"].get<bool>());
        }
        if (j.contains("rect"))
            ApplyRect(*obj, j["rect"], Prefix(objPath) + "rect");
        if (j.contains("components")) {
            const json& comps = j["components"];
            if (!comps.is_array())
                Error(Prefix(objPath) + "components", "bad value type: expected an array");
            for (size_t i = 0; i < comps.size(); ++i)
                ApplyComponent(*obj, comps[i],
                               Prefix(objPath) + "components[" + std::to_string(i) + "]");
        }
        if (j.contains("children")) {
            const json& kids = j["children"];
            if (!kids.is_array())
                Error(Prefix(objPath) + "children", "bad value type: expected an array");
            for (size_t k = 0; k < kids.size(); ++k) {
                const json& kj = kids[k];
                std::string childPath = Prefix(objPath) + "children[" + std::to_string(k) + "]";
                // Error paths use the child's name when it is a string of acceptable length and
                // otherwise its index, such as "Pads/children[2]". A bad name is not reported
                // here; building the child does that, with the index path.
                if (kj.is_object() && kj.contains("name") && kj["name"].is_string() &&
                    kj["name"].get_ref<const std::string&>().size() <= kMaxNameBytes)
                    childPath = Join(objPath, kj["name"].get<std::string>());
                obj->AdoptChild(BuildNode(kj, childPath, false, depth + 1));
            }
        }
        return obj;
    }

    std::unique_ptr<SceneObject> BuildNested(const json& j, const std::string& objPath, int depth) {
        static const std::set<std::string> kKeys = {"prefab", "name", "active", "rect",
                                                    "overrides"};
        for (auto& [k, v] : j.items())
            if (!kKeys.count(k))
                Error(objPath, "unknown key " + core::QuoteText(k) + " in a nested prefab");
        if (!j["prefab"].is_string())
            Error(Prefix(objPath) + "prefab", "bad value type: expected a file or key");
        const std::string ref = j["prefab"].get<std::string>();
        if (!IsPrefabReference(ref))
            Error(Prefix(objPath) + "prefab",
                  "bad prefab reference " + core::QuoteText(ref) +
                      " (a relative file name or an asset key: no \"..\", no absolute path)");
        std::shared_ptr<const Prefab> nested;
        try {
            // Searches beside the including file first. A failure is reported again as an error of
            // this file, at the item holding the reference.
            nested = Prefab::Find(ref, _prefab.BaseDir());
        } catch (const LoadError& e) {
            Error(Prefix(objPath) + "prefab",
                  "cannot load prefab " + core::QuoteText(ref) + ": " + e.what());
        }
        std::unique_ptr<SceneObject> inst;
        try {
            // The depth is passed on without adding one, since the nested root takes the place of
            // this node.
            Builder inner(*nested, _stack, depth);
            inst = inner.Run();
        } catch (const LoadError& e) {
            // Compares the exact text thrown in Run, so the two strings must stay equal. It
            // matches only direct inclusion. If A includes B and B includes A, B's Builder catches
            // the error first and appends its own place, so A then sees a different detail and
            // appends its place as well.
            if (e.File() == _prefab.Name() && e.Detail() == "prefab includes itself")
                Error(Prefix(objPath) + "prefab",
                      "prefab " + core::QuoteText(ref) + " includes itself");
            throw LoadError(
                e.File(), e.ItemPath(),
                e.Detail() + " (in " + _prefab.Name() + ": " + WhereText(objPath) + ")");
        }
        // Applied after the nested prefab is finished, so values given here replace those of its
        // root. Overrides come last and can change them again.
        if (j.contains("name"))
            inst->SetName(Name(j["name"], objPath));
        if (j.contains("active")) {
            if (!j["active"].is_boolean())
                Error(Prefix(objPath) + "active", "bad value type: expected a bool");
            inst->SetActive(j["active"].get<bool>());
        }
        if (j.contains("rect"))
            ApplyRect(*inst, j["rect"], Prefix(objPath) + "rect");
        if (j.contains("overrides"))
            ApplyOverrides(*inst, j["overrides"], Prefix(objPath) + "overrides");
        return inst;
    }

    // Changes objects inside a finished nested prefab, addressed by paths from its root. It can
    // alter what is there but adds no objects or components. The nested prefab's own references
    // and listeners are already bound by now.
    void ApplyOverrides(SceneObject& inst, const json& ov, const std::string& item) {
        if (!ov.is_object())
            Error(item, "bad value type: expected an object of paths");
        auto& registry = ComponentRegistry::Instance();
        for (auto& [path, change] : ov.items()) {
            const std::string at = item + "[" + core::QuoteText(path) + "]";
            SceneObject* target = inst.Find(path);
            if (!target)
                Error(at, "missing override path " + core::QuoteText(path));
            if (!change.is_object())
                Error(at, "bad value type: expected an object");
            for (auto& [k, v] : change.items()) {
                if (k == "active") {
                    if (!v.is_boolean())
                        Error(at + ".active", "bad value type: expected a bool");
                    target->SetActive(v.get<bool>());
                } else if (k == "name") {
                    if (!v.is_string())
                        Error(at + ".name", "bad value type: expected a string");
                    if (v.get_ref<const std::string&>().size() > kMaxNameBytes)
                        Error(at + ".name", "longer than " + std::to_string(kMaxNameBytes) +
                                                " bytes: " + core::QuoteText(v.get<std::string>()));
                    target->SetName(v.get<std::string>());
                } else if (k == "rect") {
                    ApplyRect(*target, v, at + ".rect");
                } else if (k == "components") {
                    if (!v.is_object())
                        Error(at + ".components", "bad value type: expected {Type: {fields}}");
                    for (auto& [type, fields] : v.items()) {
                        const std::string citem = at + ".components." + core::ShortenText(type, 64);
                        if (!registry.Find(type))
                            Error(citem, "unknown component type");
                        Component* c = registry.FindOn(*target, type);
                        if (!c)
                            Error(citem, "no component " + type + " on " + core::QuoteText(path));
                        // Uses the field list of the component's actual type, even when the
                        // override names a base type. The context is the including Builder, so
                        // references in these fields resolve from the including prefab's root and
                        // not from the nested one's.
                        ApplyFields(*c, *registry.FindFor(*c), fields, citem, target);
                    }
                } else {
                    Error(at, "unknown key " + core::QuoteText(k) + " in an override");
                }
            }
        }
    }

    void ApplyComponent(SceneObject& obj, const json& cj, const std::string& itemBase) {
        if (!cj.is_object())
            Error(itemBase, "expected a component {\"type\", \"fields\"}");
        for (auto& [k, v] : cj.items())
            if (k != "type" && k != "fields" && k != "enabled")
                Error(itemBase, "unknown key " + core::QuoteText(k));
        if (!cj.contains("type") || !cj["type"].is_string())
            Error(itemBase, "a component needs \"type\" (a type name)");
        const std::string type = cj["type"].get<std::string>();
        const std::string item = itemBase + " (" + core::ShortenText(type, 64) + ")";
        auto& registry = ComponentRegistry::Instance();
        const TypeInfo* info = registry.Find(type);
        if (!info)
            Error(item, "unknown component type");
        // A type registered without a factory can still be named in references and overrides; it
        // just cannot be created from a file.
        if (!info->factory)
            Error(item, "component type cannot be created from a file");
        // The object owns the component from here on, so if a later field fails, the component is
        // freed with the tree.
        Component* c = obj.AttachComponent(info->factory());
        if (cj.contains("enabled")) {
            if (!cj["enabled"].is_boolean())
                Error(item + ".enabled", "bad value type: expected a bool");
            c->SetEnabled(cj["enabled"].get<bool>());
        }
        if (cj.contains("fields"))
            ApplyFields(*c, *info, cj["fields"], item, &obj);
    }

    void ApplyFields(Component& c, const TypeInfo& info, const json& fields,
                     const std::string& item, SceneObject* owner) {
        if (fields.is_null())
            return;
        if (!fields.is_object())
            Error(item, "bad value type: \"fields\" must be an object");
        // Checks all names before the first setter runs, so a misspelt field is reported ahead of
        // any bad value.
        for (auto& [k, v] : fields.items())
            if (!info.FindField(k))
                Error(item + "." + core::ShortenText(k, 64), "unknown field");
        // Fields are set in the order AllFields gives, not the order in the file. A setter may
        // therefore count on earlier fields of that list, whatever way the JSON is written.
        for (const FieldInfo* f : info.AllFields()) {
            auto it = fields.find(f->name);
            if (it == fields.end())
                continue;
            const std::string fieldItem = item + "." + f->name;
            _item = fieldItem;
            _owner = owner;
            try {
                f->set(c, *it, *this);
            } catch (const FieldError& e) {
                // Where() holds the part below the field: "[3]" turns "components[1]
                // (Colors).Pads" into "components[1] (Colors).Pads[3]".
                Error(fieldItem + e.Where(), e.what());
            } catch (const LoadError&) {
                // Already names its file and item. This handler must stay ahead of the
                // std::exception one, which would catch it too and wrap it a second time.
                throw;
            } catch (const std::exception& e) {
                Error(fieldItem, std::string("bad value: ") + e.what());
            }
        }
        _item.clear();
        _owner = nullptr;
    }

    void ApplyRect(SceneObject& obj, const json& rj, const std::string& item) {
        if (!rj.is_object())
            Error(item, "bad value type: expected an object");
        // Serves as both the list of accepted keys and the order of application. The offsets
        // follow pivot, anchoredPosition and sizeDelta because their setters compute from those
        // fields. With pivot 0.5 and size 100, offsetMin 10 first gives size 40 and position 30;
        // offsetMax -10 then gives size -20 and position 0.
        static const std::vector<std::string> kOrder = {
            "anchorMin", "anchorMax", "pivot", "anchoredPosition", "sizeDelta", "offsetMin",
            "offsetMax", "z",         "scale", "rotation"};
        for (auto& [k, v] : rj.items())
            if (std::find(kOrder.begin(), kOrder.end(), k) == kOrder.end())
                Error(item + "." + core::ShortenText(k, 64), "unknown field");
        RectTransform& rt = obj.Rect();
        for (const auto& key : kOrder) {
            // A missing key leaves its value alone, so a nested prefab or an override can change a
            // single rect field and keep the others.
            auto it = rj.find(key);
            if (it == rj.end())
                continue;
            _item = item + "." + key;
            try {
                Vector2 v2;
                float f = 0;
                if (key == "z" || key == "rotation") {
                    FieldTraits<float>::Read(*it, *this, f);
                    (key == "z" ? rt.z : rt.rotation) = f;
                } else if (key == "scale") {
                    FieldTraits<Vector3>::Read(*it, *this, rt.localScale);
                } else {
                    FieldTraits<Vector2>::Read(*it, *this, v2);
                    if (key == "anchorMin")
                        rt.anchorMin = v2;
                    else if (key == "anchorMax")
                        rt.anchorMax = v2;
                    else if (key == "pivot")
                        rt.pivot = v2;
                    else if (key == "anchoredPosition")
                        rt.anchoredPosition = v2;
                    else if (key == "sizeDelta")
                        rt.sizeDelta = v2;
                    else if (key == "offsetMin")
                        rt.SetOffsetMin(v2);
                    else
                        rt.SetOffsetMax(v2);
                }
            } catch (const FieldError& e) {
                Error(_item + e.Where(), e.what());
            }
        }
        _item.clear();
    }

    void RunDeferred() {
        // Goes by index up to the current size, so work queued by a running task is done in this
        // same pass.
        for (size_t i = 0; i < _deferred.size(); ++i) {
            Pending d = _deferred[i];  // copy: running it may append more
            // Brings back the place saved by Defer, so that errors and Owner() inside the task
            // refer to the field that queued it.
            _item = d.item;
            _owner = d.owner;
            try {
                d.fn();
            } catch (const FieldError& e) {
                Error(d.item + e.Where(), e.what());
            } catch (const LoadError&) {
                throw;
            } catch (const std::exception& e) {
                Error(d.item, std::string("bad value: ") + e.what());
            }
        }
        _deferred.clear();
        _item.clear();
        _owner = nullptr;
    }

    const Prefab& _prefab;
    // One stack for the whole Build call, shared by the Builders of all nested prefabs.
    std::vector<std::string>& _stack;
    int _baseDepth = 0;
    // Does not own the tree; Run hands ownership to its caller.
    SceneObject* _root = nullptr;
    SceneObject* _owner = nullptr;
    std::string _item;
    std::vector<Pending> _deferred;
};

}  // namespace

std::unique_ptr<SceneObject> SceneLoader::Build(const Prefab& prefab) {
    // Starts empty for each call, so the inclusion and nesting checks cover one build at a time.
    std::vector<std::string> stack;
    Builder builder(prefab, stack);
    return builder.Run();
}

SceneObject* SceneLoader::Instantiate(const Prefab& prefab, SceneObject* parent,
                                      bool worldPositionStays) {
    // The tree is complete before it is attached, so a load that fails leaves the parent or the
    // active scene as it was. worldPositionStays has an effect only when there is a parent.
    auto tree = Build(prefab);
    if (parent)
        return parent->AdoptChild(std::move(tree), worldPositionStays);
    return SceneManager::Instance().ActiveScene().AddRoot(std::move(tree));
}

SceneObject* SceneLoader::Instantiate(const std::string& fileOrKey, SceneObject* parent,
                                      bool worldPositionStays) {
    // There is no including file here, so only the search directories and the resolver are asked.
    auto prefab = Prefab::Find(fileOrKey);
    return Instantiate(*prefab, parent, worldPositionStays);
}

SceneObject* SceneLoader::Instantiate(const nlohmann::json& prefabJson, SceneObject* parent,
                                      bool worldPositionStays) {
    // Has no base directory, so prefabs nested in inline JSON are found through the search
    // directories or the resolver. The name in parentheses stands in for the file name in error
    // messages.
    Prefab prefab(prefabJson, "(inline prefab)");
    return Instantiate(prefab, parent, worldPositionStays);
}

}  // namespace scene
