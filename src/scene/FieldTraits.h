/*
 * Turns JSON into typed fields through one static Read per type, chosen at compile time by the
 * field's type. Plain values are checked and written at once. References are written later: Read
 * queues a function that holds the address of the destination and fills it when the loader runs
 * its deferred work. The destination and the context must therefore stay in place until then. Fail
 * throws, so code after a check can assume that the check passed. kDeferred tells callers such as
 * TypeBuilder::Property that the value may not be ready when Read returns.
 */
#pragma once
// FieldTraits<M>: how a JSON value of a scene file becomes a C++ field of type M.
// Supported: bool, integers, float/double, std::string, Color ("#RRGGBB[AA]"), Vector2
// ([x, y]), Vector3 ([x, y] or [x, y, z]), std::vector<X> of any supported X, AssetRef
// ({"asset": key}), SceneObject* / Ref<SceneObject> ({"object": path}), pointers and Refs
// to components ({"component": type, "path": path}, or {"object": path} for the first
// component of the field's type there), Listeners (a listener list). null sets an empty
// reference. Reference types are filled in after the whole file is built (kDeferred).

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/BoundedJson.h"
#include "core/QuoteText.h"

#include "scene/AssetRef.h"
#include "scene/Color.h"
#include "scene/FieldContext.h"
#include "scene/Listeners.h"
#include "scene/Ref.h"
#include "scene/SceneObject.h"
#include "scene/Vector2.h"

namespace scene {

namespace detail {
// Reads {"object": path} / {"component": type, "path": path}; implemented by the loader.
void ReadListeners(const nlohmann::json& v, FieldContext& ctx, Listeners& out);
std::string ReferencePath(const nlohmann::json& v, FieldContext& ctx, const char* key);
// The two callbacks carry the field's C++ type into this non-template function: one finds the
// first matching component on an object, the other tests a component already found.
Component* ResolveComponentRef(const nlohmann::json& v, FieldContext& ctx,
                               const std::function<Component*(SceneObject*)>& firstOfFieldType,
                               const std::function<bool(Component*)>& isFieldType);
SceneObject* ResolveObjectRef(const std::string& path, FieldContext& ctx);
const char* JsonKind(const nlohmann::json& v);
}  // namespace detail

// Enable exists so that specialisations can match whole families of types with enable_if. As there
// is no general definition, an unsupported type stops the build instead of failing at load time.
template <class M, class Enable = void>
struct FieldTraits;  // unsupported field type: specialise or use a custom field

// Only true and false are accepted; the numbers 0 and 1 are type errors.
template <>
struct FieldTraits<bool> {
    static constexpr bool kDeferred = false;
    static void Read(const nlohmann::json& v, FieldContext& ctx, bool& out) {
        if (!v.is_boolean())
            ctx.Fail(std::string("bad value type: expected a bool, got ") + detail::JsonKind(v));
        out = v.get<bool>();
    }
};

// Covers the integral types except bool, which has its own specialisation. A number written as a
// float passes when it has no fraction, so 3.0 is read as 3 while 3.5 is refused.
template <class I>
struct FieldTraits<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>>> {
    static constexpr bool kDeferred = false;
    static void Read(const nlohmann::json& v, FieldContext& ctx, I& out) {
        if (!v.is_number() ||
            (v.is_number_float() && v.get<double>() != std::floor(v.get<double>())))
            ctx.Fail(std::string("bad value type: expected an integer, got ") +
                     detail::JsonKind(v));
        // Gives negative input to an unsigned field a plainer message than the range text below.
        if constexpr (std::is_unsigned_v<I>)
            if (v.get<double>() < 0)
                ctx.Fail("bad value: expected a number of 0 or more");
        // Checked against the field's own type: a value that does not fit is an error, not
        // another value.
        constexpr int64_t lo = static_cast<int64_t>(std::numeric_limits<I>::min());
        // The limits are held as int64_t, so the upper bound of a 64-bit unsigned field is capped
        // at INT64_MAX; its real maximum would not fit. For uint8_t the range is simply 0..255,
        // and 300 is reported as outside it.
        constexpr int64_t hi = std::numeric_limits<I>::max() > static_cast<uint64_t>(INT64_MAX)
                                   ? INT64_MAX
                                   : static_cast<int64_t>(std::numeric_limits<I>::max());
        try {
            out = static_cast<I>(core::IntegerIn(v, "", lo, hi));
        } catch (const core::JsonFieldError&) {
            // Reported again through the context so that the error carries the position inside the
            // field, for example "[2]" for an array element.
            ctx.Fail("bad value: " + v.dump() + " is outside " + std::to_string(lo) + ".." +
                     std::to_string(hi));
        }
    }
};

template <class F>
struct FieldTraits<F, std::enable_if_t<std::is_floating_point_v<F>>> {
    static constexpr bool kDeferred = false;
    static void Read(const nlohmann::json& v, FieldContext& ctx, F& out) {
        if (!v.is_number())
            ctx.Fail(std::string("bad value type: expected a number, got ") + detail::JsonKind(v));
        const double d = v.get<double>();
        // Written as a negated <= so that NaN, for which comparisons are false, is refused along
        // with infinity. The test must come before the cast, since converting a double beyond
        // float's range is undefined. For a float field 1e39 fails here, while a double field
        // accepts it.
        if (!(std::fabs(d) <= static_cast<double>(std::numeric_limits<F>::max())))
            ctx.Fail("bad value: " + v.dump() + " is too large for this field");
        out = static_cast<F>(d);
    }
};

template <>
struct FieldTraits<std::string> {
    static constexpr bool kDeferred = false;
    static void Read(const nlohmann::json& v, FieldContext& ctx, std::string& out) {
        if (!v.is_string())
            ctx.Fail(std::string("bad value type: expected a string, got ") + detail::JsonKind(v));
        out = v.get<std::string>();
    }
};

template <>
struct FieldTraits<Color> {
    static constexpr bool kDeferred = false;
    static void Read(const nlohmann::json& v, FieldContext& ctx, Color& out) {
        if (!v.is_string())
            ctx.Fail(std::string("bad value type: expected a colour \"#RRGGBB[AA]\", got ") +
                     detail::JsonKind(v));
        // The parser returns an empty result for text it cannot read, and out is assigned only
        // after that has been ruled out.
        auto c = Color::TryParseHex(v.get<std::string>());
        if (!c)
            ctx.Fail("bad colour " + core::QuoteText(v.get<std::string>()) +
                     " (expected #RRGGBB or #RRGGBBAA)");
        out = *c;
    }
};

template <>
struct FieldTraits<Vector2> {
    static constexpr bool kDeferred = false;
    static void Read(const nlohmann::json& v, FieldContext& ctx, Vector2& out) {
        // The array test and the size test come first because they make the indexing that follows
        // valid. Going through the float reader afterwards applies its range check to both
        // coordinates.
        if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
            ctx.Fail("bad value type: expected [x, y]");
        FieldTraits<float>::Read(v[0], ctx, out.x);
        FieldTraits<float>::Read(v[1], ctx, out.y);
    }
};

template <>
struct FieldTraits<Vector3> {
    static constexpr bool kDeferred = false;
    static void Read(const nlohmann::json& v, FieldContext& ctx, Vector3& out) {
        if (!v.is_array() || v.size() < 2 || v.size() > 3)
            ctx.Fail("bad value type: expected [x, y] or [x, y, z]");
        for (auto& e : v)
            if (!e.is_number())
                ctx.Fail("bad value type: expected [x, y] or [x, y, z]");
        FieldTraits<float>::Read(v[0], ctx, out.x);
        FieldTraits<float>::Read(v[1], ctx, out.y);
        // With two elements z is left untouched, so [1, 2] keeps whatever z the field already had,
        // normally its default.
        if (v.size() == 3)
            FieldTraits<float>::Read(v[2], ctx, out.z);
    }
};

template <>
struct FieldTraits<AssetRef> {
    static constexpr bool kDeferred = false;
    static void Read(const nlohmann::json& v, FieldContext& ctx, AssetRef& out) {
        if (v.is_null()) {
            out = AssetRef();
            return;
        }
        // contains must be tested before the lookup, because operator[] on a const JSON object
        // requires the key to exist. The size test refuses additional keys, so {"asset": "a", "x":
        // 1} is an error.
        if (!v.is_object() || !v.contains("asset") || !v["asset"].is_string() || v.size() != 1)
            ctx.Fail("bad value type: expected an asset reference {\"asset\": key}");
        out = AssetRef(v["asset"].get<std::string>());
    }
};

// The target may be an object that has not been built yet, so only the path is read now and the
// lookup waits. A null needs no lookup and is written immediately.
template <>
struct FieldTraits<SceneObject*> {
    static constexpr bool kDeferred = true;
    static void Read(const nlohmann::json& v, FieldContext& ctx, SceneObject*& out) {
        if (v.is_null()) {
            out = nullptr;
            return;
        }
        std::string path = detail::ReferencePath(v, ctx, "object");
        SceneObject** slot = &out;
        // The path is captured by value because the local is gone when this runs. The slot and ctx
        // are captured by address, so the field must not move and the context must still exist by
        // then.
        ctx.Defer([&ctx, slot, path] { *slot = detail::ResolveObjectRef(path, ctx); });
    }
};

// Takes the same route as the raw pointer above, but the result is assigned through Ref, and null
// resets it.
template <>
struct FieldTraits<Ref<SceneObject>> {
    static constexpr bool kDeferred = true;
    static void Read(const nlohmann::json& v, FieldContext& ctx, Ref<SceneObject>& out) {
        if (v.is_null()) {
            out.Reset();
            return;
        }
        std::string path = detail::ReferencePath(v, ctx, "object");
        Ref<SceneObject>* slot = &out;
        ctx.Defer([&ctx, slot, path] { *slot = detail::ResolveObjectRef(path, ctx); });
    }
};

namespace detail {
// Looks the component up at once, so it belongs inside a deferred function, when the objects
// exist. The final cast turns the Component pointer into the field's type and passes a null result
// through as null.
template <class C>
C* ReadComponentRefNow(const nlohmann::json& v, FieldContext& ctx) {
    return dynamic_cast<C*>(ResolveComponentRef(
        v, ctx, [](SceneObject* o) -> Component* { return o->GetComponent<C>(); },
        [](Component* c) { return dynamic_cast<C*>(c) != nullptr; }));
}
}  // namespace detail

// Applies to pointers to Component or a class derived from it, so C must be a complete type where
// the field is registered. Only the outer shape is checked while reading; the keys are examined
// when the reference is resolved.
template <class C>
struct FieldTraits<C*, std::enable_if_t<std::is_base_of_v<Component, C>>> {
    static constexpr bool kDeferred = true;
    static void Read(const nlohmann::json& v, FieldContext& ctx, C*& out) {
        if (v.is_null()) {
            out = nullptr;
            return;
        }
        if (!v.is_object())
            ctx.Fail("bad value type: expected a component reference");
        C** slot = &out;
        // Copies the JSON, since v is only a reference and may not outlive this call.
        auto value = v;
        ctx.Defer([&ctx, slot, value] { *slot = detail::ReadComponentRefNow<C>(value, ctx); });
    }
};

// The same deferred lookup as for raw component pointers, stored through a Ref.
template <class C>
struct FieldTraits<Ref<C>, std::enable_if_t<std::is_base_of_v<Component, C>>> {
    static constexpr bool kDeferred = true;
    static void Read(const nlohmann::json& v, FieldContext& ctx, Ref<C>& out) {
        if (v.is_null()) {
            out.Reset();
            return;
        }
        if (!v.is_object())
            ctx.Fail("bad value type: expected a component reference");
        Ref<C>* slot = &out;
        auto value = v;
        ctx.Defer([&ctx, slot, value] { *slot = detail::ReadComponentRefNow<C>(value, ctx); });
    }
};

// The list format is handled entirely by ReadListeners. Being marked deferred makes a Property of
// this type keep the list in a shared holder and queue its setter, instead of calling the setter
// straight away.
template <>
struct FieldTraits<Listeners> {
    static constexpr bool kDeferred = true;
    static void Read(const nlohmann::json& v, FieldContext& ctx, Listeners& out) {
        detail::ReadListeners(v, ctx, out);
    }
};

// Deferred exactly when its element type is, and this carries through nested vectors. Null is not
// accepted here; an empty array gives an empty vector.
template <class X>
struct FieldTraits<std::vector<X>> {
    static constexpr bool kDeferred = FieldTraits<X>::kDeferred;
    static void Read(const nlohmann::json& v, FieldContext& ctx, std::vector<X>& out) {
        if (!v.is_array())
            ctx.Fail(std::string("bad value type: expected an array, got ") + detail::JsonKind(v));
        // Clearing before the resize makes the elements fresh defaults, so nothing from the
        // field's earlier contents survives where an element reader leaves a part unset, such as z
        // of a Vector3.
        out.clear();
        out.resize(v.size());  // sized once: deferred element slots stay valid
        for (size_t i = 0; i < v.size(); ++i) {
            // Adds the index to error positions until the end of this iteration. Nested vectors
            // stack their parts, so a bad value in the first element of the second inner array is
            // reported at "[1][0]".
            FieldContext::Scope scope(ctx, "[" + std::to_string(i) + "]");
            // std::vector<bool> packs its elements and returns a proxy that cannot bind to bool&,
            // so the value goes through a local variable. That works because bool is read
            // immediately and leaves no deferred slot behind.
            if constexpr (std::is_same_v<X, bool>) {
                bool b = false;
                FieldTraits<bool>::Read(v[i], ctx, b);
                out[i] = b;
            } else {
                FieldTraits<X>::Read(v[i], ctx, out[i]);
            }
        }
    }
};

}  // namespace scene
