#pragma once
// LoadError: a scene or prefab file that cannot be loaded. The message names the file and
// the path of the bad item, e.g.
//   "grid.json: Pads/Pad 3/components[1] (Colors).PadActiveColr: unknown field".
// FieldError is what field setters throw; the loader turns it into a LoadError.

#include <stdexcept>
#include <string>

namespace scene {

class LoadError : public std::runtime_error {
  public:
    LoadError(std::string file, std::string itemPath, std::string detail)
        : std::runtime_error(Compose(file, itemPath, detail)),
          _file(std::move(file)),
          _itemPath(std::move(itemPath)),
          _detail(std::move(detail)) {}

    const std::string& File() const { return _file; }
    const std::string& ItemPath() const { return _itemPath; }
    const std::string& Detail() const { return _detail; }

  private:
    static std::string Compose(const std::string& file, const std::string& item,
                               const std::string& detail) {
        return item.empty() ? file + ": " + detail : file + ": " + item + ": " + detail;
    }
    std::string _file, _itemPath, _detail;
};

// A bad field value; `where` is the part below the field (e.g. "[3]") or empty.
class FieldError : public std::runtime_error {
  public:
    FieldError(std::string where, const std::string& message)
        : std::runtime_error(message), _where(std::move(where)) {}
    const std::string& Where() const { return _where; }

  private:
    std::string _where;
};

}  // namespace scene
