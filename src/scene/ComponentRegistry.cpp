/*
 * Keeps one description per component type, indexed by name and by C++ type, and answers lookups
 * against it. The name map owns the descriptions and the type map only points into it, so Prepare
 * fills both together. Inheritance is not stored as a tree: each description holds its base's type
 * index, and Base() resolves that through the registry when asked, so a base may be registered
 * after its subtypes. Field and method lookups, as well as the fallback for unregistered types,
 * walk that chain.
 */
#include "scene/ComponentRegistry.h"

#include <stdexcept>

#include "core/QuoteText.h"

namespace scene {

const TypeInfo* TypeInfo::Base() const {
    // A type that names itself as base counts as having none. Registering Component through the
    // default Base argument would produce that, and without this test the loops over Base() would
    // never end.
    if (baseType == std::type_index(typeid(void)) || baseType == type)
        return nullptr;
    return ComponentRegistry::Instance().Find(baseType);
}

// The search runs from the type towards its bases, so a subtype's entry hides a base entry of the
// same name. The pointer refers into the fields vector and dies when the type is registered again.
const FieldInfo* TypeInfo::FindField(const std::string& field) const {
    for (const TypeInfo* t = this; t; t = t->Base())
        for (auto& f : t->fields)
            if (f.name == field)
                return &f;
    return nullptr;
}

const MethodInfo* TypeInfo::FindMethod(const std::string& method) const {
    for (const TypeInfo* t = this; t; t = t->Base())
        for (auto& m : t->methods)
            if (m.name == method)
                return &m;
    return nullptr;
}

// With base fields [enabled, a] and subtype fields [b, enabled], the result is [enabled, a, b],
// where enabled is the subtype's entry in the base's position. An override therefore changes the
// setter but not the order of application.
std::vector<const FieldInfo*> TypeInfo::AllFields() const {
    std::vector<const TypeInfo*> chain;
    for (const TypeInfo* t = this; t && chain.size() < 64; t = t->Base())
        chain.push_back(t);
    std::vector<const FieldInfo*> out;
    // The chain was collected from subtype to base, so it is walked backwards to put base fields
    // first.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (auto& f : (*it)->fields) {
            bool replaced = false;
            for (auto& existing : out)
                if (existing->name == f.name) {
                    existing = &f;  // a subtype's own setter for an inherited field
                    replaced = true;
                }
            if (!replaced)
                out.push_back(&f);
        }
    return out;
}

ComponentRegistry& ComponentRegistry::Instance() {
    static ComponentRegistry instance;
    return instance;
}

// Runs inside the initialisation of the static in Instance(), so nothing here may call Instance()
// again. No factory is set, which makes Create("Component") throw.
ComponentRegistry::ComponentRegistry() {
    TypeInfo& base = Prepare("Component", std::type_index(typeid(Component)));
    base.baseType = std::type_index(typeid(void));
    base.isInstance = [](const Component&) { return true; };
    TypeBuilder<Component>(base).Property<bool>(
        "enabled", [](Component& c, bool enabled) { c.SetEnabled(enabled); });
}

// Returns the description to fill in, whose fields and methods are empty at that point. Register
// then sets the base, factory and instance test.
TypeInfo& ComponentRegistry::Prepare(const std::string& name, std::type_index type) {
    if (auto it = _byName.find(name); it != _byName.end()) {
        if (it->second->type != type)
            throw std::logic_error("component type name \"" + name +
                                   "\" is already registered for another type");
        // Re-registration replaces the old description.
        TypeInfo& info = *it->second;
        // The object itself is kept, so the pointer in _byType and any TypeInfo pointer held
        // elsewhere stay valid. Clearing drops entries that the new registration no longer lists.
        info.fields.clear();
        info.methods.clear();
        return info;
    }
    if (auto it = _byType.find(type); it != _byType.end())
        throw std::logic_error("component type \"" + name + "\" is already registered as \"" +
                               it->second->name + "\"");
    auto info = std::make_unique<TypeInfo>();
    info->name = name;
    info->type = type;
    // Taken before the move, which leaves info null.
    TypeInfo* raw = info.get();
    _byName[name] = std::move(info);
    _byType[type] = raw;
    return *raw;
}

const TypeInfo* ComponentRegistry::Find(const std::string& name) const {
    auto it = _byName.find(name);
    return it == _byName.end() ? nullptr : it->second.get();
}

const TypeInfo* ComponentRegistry::Find(std::type_index type) const {
    auto it = _byType.find(type);
    return it == _byType.end() ? nullptr : it->second;
}

const TypeInfo* ComponentRegistry::FindFor(const Component& component) const {
    if (const TypeInfo* exact = Find(std::type_index(typeid(component))))
        return exact;
    // The most derived registered type the component is an instance of.
    const TypeInfo* best = nullptr;
    // Starts below zero so that a match at depth 0, such as "Component" itself, can win. If
    // SliderWithRefs derives from Slider and Slider from Component, their depths are 2, 1 and 0,
    // and an unregistered subclass of SliderWithRefs gets the description with depth 2.
    int bestDepth = -1;
    for (auto& [name, info] : _byName) {
        if (!info->isInstance || !info->isInstance(component))
            continue;
        int depth = 0;
        for (const TypeInfo* t = info->Base(); t && depth < 64; t = t->Base())
            ++depth;
        // Strictly greater, so between equal depths the first name in map order is kept.
        if (depth > bestDepth) {
            best = info.get();
            bestDepth = depth;
        }
    }
    return best;
}

std::vector<std::string> ComponentRegistry::Names() const {
    std::vector<std::string> out;
    for (auto& [name, info] : _byName)
        out.push_back(name);
    return out;
}

std::unique_ptr<Component> ComponentRegistry::Create(const std::string& name) const {
    const TypeInfo* info = Find(name);
    if (!info)
        throw std::invalid_argument("unknown component type " + core::QuoteText(name));
    if (!info->factory)
        throw std::invalid_argument("component type " + core::QuoteText(name) +
                                    " cannot be created");
    return info->factory();
}

Component* ComponentRegistry::FindOn(const SceneObject& object, const std::string& typeName) const {
    const TypeInfo* info = Find(typeName);
    if (!info || !info->isInstance)
        return nullptr;
    // Components are tested in their order on the object, and isInstance also accepts subtypes.
    for (size_t i = 0; i < object.ComponentCount(); ++i)
        if (info->isInstance(*object.ComponentAt(i)))
            return object.ComponentAt(i);
    return nullptr;
}

void ComponentRegistry::Invoke(Component& component, const std::string& method,
                               const nlohmann::json& args) const {
    // The description found is one the component is an instance of, which the static_cast inside
    // the registered invokers relies on.
    const TypeInfo* info = FindFor(component);
    const MethodInfo* m = info ? info->FindMethod(method) : nullptr;
    if (!m)
        throw std::invalid_argument("unknown method " + core::QuoteText(method) + " on " +
                                    component.TypeName());
    m->invoke(component, args);
}

}  // namespace scene
