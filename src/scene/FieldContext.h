#pragma once
// FieldContext: what a field setter may ask of the loader while a file is read. References
// to objects and components are resolved after the whole file is built: a setter calls
// Defer, and inside the deferred function FindObject / FindComponent look paths up
// relative to the file's root. Errors (Fail, or a failed lookup) carry the item's path.

#include <functional>
#include <string>
#include <vector>

#include "scene/LoadError.h"

namespace scene {

class Component;
class SceneObject;

class FieldContext {
  public:
    virtual ~FieldContext() = default;

    // Runs fn once every object of the file exists and every field is set.
    virtual void Defer(std::function<void()> fn) = 0;
    // Valid inside deferred functions: the object at path under the file's root ("" = the
    // root); throws FieldError "missing reference path" when there is none.
    virtual SceneObject* FindObject(const std::string& path) = 0;
    // The first component of the registered type (or a subtype) on the object at path.
    virtual Component* FindComponent(const std::string& typeName, const std::string& path) = 0;
    // The object that owns the field being set.
    virtual SceneObject* Owner() = 0;

    // Throws FieldError for the current item (with the array position, if any).
    [[noreturn]] void Fail(const std::string& message) const { throw FieldError(Where(), message); }

    // Marks a position below the field ("[3]", ".x") while it lives.
    class Scope {
      public:
        Scope(FieldContext& ctx, std::string part) : _ctx(ctx) {
            _ctx._where.push_back(std::move(part));
        }
        ~Scope() { _ctx._where.pop_back(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        FieldContext& _ctx;
    };

    std::string Where() const {
        std::string s;
        for (auto& p : _where)
            s += p;
        return s;
    }

  private:
    std::vector<std::string> _where;
};

}  // namespace scene
