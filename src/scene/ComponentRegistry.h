#pragma once
// ComponentRegistry: every component type that scene files may name registers here once:
// its type name, a factory, its fields (name -> setter from a JSON value) and its callable
// methods (name -> invoker with JSON arguments, used by authored listener lists). A type
// may name its base type: fields and methods are then inherited (looked up in the type,
// then its bases). The base type "Component" offers the field "enabled".
//
//   auto& r = scene::ComponentRegistry::Instance();
//   r.Register<Slider>("Slider")
//       .Field("minValue", &Slider::minValue)
//       .Property<float>("value", [](Slider& s, float v) { s.SetValue(v); })
//       .Enum("direction", &Slider::direction, {{"leftToRight", Dir::LeftToRight}, ...})
//       .Method("SetValue", &Slider::SetValue);
//   r.Register<SliderWithRefs, Slider>("SliderWithRefs").Field(...);
//
// Fields are applied in registration order (base fields first), whatever the order in
// the file. Register the same type again under the same name and the new registration
// replaces the old one (so registration functions may run more than once); a name taken
// by another type throws std::logic_error. Layers register from an explicit function
// (e.g. ui::RegisterComponents()) that the app calls at start-up; static registrars in
// static libraries would be dropped by the linker.

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <typeindex>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/QuoteText.h"
#include "scene/Component.h"
#include "scene/FieldTraits.h"

namespace scene {

struct FieldInfo {
    std::string name;
    std::function<void(Component&, const nlohmann::json&, FieldContext&)> set;
};

struct MethodInfo {
    std::string name;
    int arity = -1;  // number of arguments; -1 = any (the invoker checks)
    std::function<void(Component&, const nlohmann::json& args)> invoke;
};

class TypeInfo {
  public:
    std::string name;
    std::type_index type{typeid(void)};
    std::type_index baseType{typeid(void)};               // void: no base (besides "Component")
    std::function<std::unique_ptr<Component>()> factory;  // empty for abstract types
    std::function<bool(const Component&)> isInstance;
    std::vector<FieldInfo> fields;
    std::vector<MethodInfo> methods;

    // The registered base type, null at the top.
    const TypeInfo* Base() const;
    const FieldInfo* FindField(const std::string& field) const;
    const MethodInfo* FindMethod(const std::string& method) const;
    // Every field of the type with its bases', base fields first.
    std::vector<const FieldInfo*> AllFields() const;
};

namespace detail {
// Converts a value-typed argument of a method call.
template <class V>
V ArgFromJson(const nlohmann::json& v);
}  // namespace detail

template <class T>
class TypeBuilder {
  public:
    explicit TypeBuilder(TypeInfo& info) : _info(info) {}

    // A data member set straight from the file.
    template <class M>
    TypeBuilder& Field(const std::string& name, M T::*member) {
        return Custom(name, [member](T& t, const nlohmann::json& v, FieldContext& ctx) {
            FieldTraits<M>::Read(v, ctx, t.*member);
        });
    }
    // A number that must lie within lo..hi (an effect's parameter, a count, a pad id).
    template <class M>
    requires std::is_arithmetic_v<M> TypeBuilder& Field(const std::string& name, M T::*member,
                                                        double lo, double hi) {
        return Custom(name, [member, lo, hi](T& t, const nlohmann::json& v, FieldContext& ctx) {
            t.*member = ReadInRange<M>(v, ctx, lo, hi);
        });
    }
    template <class V>
    requires std::is_arithmetic_v<V> TypeBuilder& Property(const std::string& name,
                                                           std::function<void(T&, V)> setter,
                                                           double lo, double hi) {
        return Custom(name, [setter, lo, hi](T& t, const nlohmann::json& v, FieldContext& ctx) {
            setter(t, ReadInRange<V>(v, ctx, lo, hi));
        });
    }
    // A value passed to a setter (references are resolved before the setter runs).
    template <class V>
    TypeBuilder& Property(const std::string& name, std::function<void(T&, V)> setter) {
        return Custom(name, [setter](T& t, const nlohmann::json& v, FieldContext& ctx) {
            if constexpr (FieldTraits<V>::kDeferred) {
                auto holder = std::make_shared<V>();
                FieldTraits<V>::Read(v, ctx, *holder);
                T* target = &t;
                ctx.Defer([setter, holder, target] { setter(*target, *holder); });
            } else {
                V value{};
                FieldTraits<V>::Read(v, ctx, value);
                setter(t, std::move(value));
            }
        });
    }
    // An enumeration authored by name.
    template <class E>
    TypeBuilder& Enum(const std::string& name, E T::*member,
                      std::vector<std::pair<std::string, E>> names) {
        return Custom(name, [member, names](T& t, const nlohmann::json& v, FieldContext& ctx) {
            if (!v.is_string())
                ctx.Fail(std::string("bad value type: expected a string, got ") +
                         detail::JsonKind(v));
            const auto s = v.get<std::string>();
            for (auto& [n, e] : names)
                if (n == s) {
                    t.*member = e;
                    return;
                }
            std::string allowed;
            for (auto& [n, e] : names)
                allowed += (allowed.empty() ? "" : ", ") + n;
            ctx.Fail("unknown value " + core::QuoteText(s) + " (expected one of: " + allowed + ")");
        });
    }
    // Any setter.
    TypeBuilder& Custom(const std::string& name,
                        std::function<void(T&, const nlohmann::json&, FieldContext&)> set) {
        FieldInfo f{name, [set](Component& c, const nlohmann::json& v, FieldContext& ctx) {
                        set(static_cast<T&>(c), v, ctx);
                    }};
        for (auto& existing : _info.fields)
            if (existing.name == name) {
                existing = std::move(f);
                return *this;
            }
        _info.fields.push_back(std::move(f));
        return *this;
    }

    // A method taking the raw argument array.
    TypeBuilder& Method(const std::string& name,
                        std::function<void(T&, const nlohmann::json& args)> fn) {
        return AddMethod({name, -1, [fn](Component& c, const nlohmann::json& args) {
                              fn(static_cast<T&>(c), args);
                          }});
    }
    // A member function whose arguments (bool, numbers, strings, Color, Vector2) come
    // from the argument array; the result, if any, is dropped.
    template <class R, class... A>
    TypeBuilder& Method(const std::string& name, R (T::*fn)(A...)) {
        return AddMethod({name, static_cast<int>(sizeof...(A)),
                          [fn, name](Component& c, const nlohmann::json& args) {
                              CallWith(static_cast<T&>(c), fn, name, args,
                                       std::index_sequence_for<A...>{});
                          }});
    }

    TypeInfo& Info() { return _info; }

  private:
    template <class R, class... A, size_t... I>
    static void CallWith(T& t, R (T::*fn)(A...), const std::string& name,
                         const nlohmann::json& args, std::index_sequence<I...>) {
        if (!args.is_array() || args.size() < sizeof...(A))
            throw std::invalid_argument(name + ": expected " + std::to_string(sizeof...(A)) +
                                        " argument(s)");
        (t.*fn)(detail::ArgFromJson<std::decay_t<A>>(args[I])...);
    }
    TypeBuilder& AddMethod(MethodInfo m) {
        for (auto& existing : _info.methods)
            if (existing.name == m.name) {
                existing = std::move(m);
                return *this;
            }
        _info.methods.push_back(std::move(m));
        return *this;
    }
    template <class M>
    static M ReadInRange(const nlohmann::json& v, FieldContext& ctx, double lo, double hi) {
        M value{};
        FieldTraits<M>::Read(v, ctx, value);
        if (!(static_cast<double>(value) >= lo && static_cast<double>(value) <= hi))
            ctx.Fail("bad value: " + v.dump() + " is outside " + core::RangeText(lo, hi));
        return value;
    }

    TypeInfo& _info;
};

class ComponentRegistry {
  public:
    static ComponentRegistry& Instance();

    // Registers T under name; Base (a registered Component type) gives inherited fields
    // and methods. Abstract types (no default constructor) cannot be created from files.
    template <class T, class Base = Component>
    TypeBuilder<T> Register(const std::string& name) {
        static_assert(std::is_base_of_v<Component, T> && std::is_base_of_v<Base, T>);
        TypeInfo& info = Prepare(name, std::type_index(typeid(T)));
        info.baseType = std::type_index(typeid(Base));
        if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
            info.factory = [] { return std::unique_ptr<Component>(std::make_unique<T>()); };
        else
            info.factory = nullptr;
        info.isInstance = [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; };
        return TypeBuilder<T>(info);
    }

    const TypeInfo* Find(const std::string& name) const;
    const TypeInfo* Find(std::type_index type) const;
    // The registration of the component's exact type, else of its most derived
    // registered base type; null if none matches.
    const TypeInfo* FindFor(const Component& component) const;
    std::vector<std::string> Names() const;

    // Creates a component by type name; throws std::invalid_argument for an unknown or
    // abstract type.
    std::unique_ptr<Component> Create(const std::string& name) const;
    // The first component on the object that is of the named type or a subtype.
    Component* FindOn(const SceneObject& object, const std::string& typeName) const;

    // Calls a registered method (searched in the type and its bases) on a component.
    // Throws std::invalid_argument when the method is unknown.
    void Invoke(Component& component, const std::string& method,
                const nlohmann::json& args = nlohmann::json::array()) const;

  private:
    ComponentRegistry();
    TypeInfo& Prepare(const std::string& name, std::type_index type);

    std::map<std::string, std::unique_ptr<TypeInfo>> _byName;
    std::map<std::type_index, TypeInfo*> _byType;
};

namespace detail {
class ValueOnlyContext : public FieldContext {
  public:
    void Defer(std::function<void()>) override { Fail("references are not allowed here"); }
    SceneObject* FindObject(const std::string&) override {
        Fail("references are not allowed here");
    }
    Component* FindComponent(const std::string&, const std::string&) override {
        Fail("references are not allowed here");
    }
    SceneObject* Owner() override { return nullptr; }
};

template <class V>
V ArgFromJson(const nlohmann::json& v) {
    ValueOnlyContext ctx;
    V value{};
    try {
        FieldTraits<V>::Read(v, ctx, value);
    } catch (const FieldError& e) {
        throw std::invalid_argument(std::string("bad argument: ") + e.what());
    }
    return value;
}
}  // namespace detail

}  // namespace scene
