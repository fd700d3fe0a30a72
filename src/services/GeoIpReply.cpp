#include "services/GeoIpReply.h"

#include "core/BoundedJson.h"
#include "core/QuoteText.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace services {

namespace {

// What the lookup reads from a reply: for each of the two names, the first member of that
// name in document order, wherever it is nested. A streaming scan, so document order is
// kept (a parsed nlohmann::json object sorts its keys) and nesting depth is bounded
// without recursion.
class GeoReplyScan : public nlohmann::json_sax<nlohmann::json> {
  public:
    explicit GeoReplyScan(int maxDepth) : _maxDepth(maxDepth) {}
    struct Member {
        bool seen = false;
        bool isString = false;
        std::string value;
    };
    Member countryCode;
    Member region;
    bool tooDeep = false;
    std::string parseError;

    bool null() override { return Value(nullptr); }
    bool boolean(bool) override { return Value(nullptr); }
    bool number_integer(number_integer_t) override { return Value(nullptr); }
    bool number_unsigned(number_unsigned_t) override { return Value(nullptr); }
    bool number_float(number_float_t, const string_t&) override { return Value(nullptr); }
    bool string(string_t& val) override { return Value(&val); }
    bool binary(binary_t&) override { return Value(nullptr); }
    bool start_object(std::size_t) override { return Open(); }
    bool key(string_t& val) override {
        _key = val;
        _keyPending = true;
        return true;
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(); }
    bool end_array() override { return Close(); }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& ex) override {
        parseError = "not JSON at byte " + std::to_string(position) + ": " +
                     core::JsonErrorReason(ex.what());
        return false;
    }

  private:
    // A value (a scalar, or the start of an array or object) that follows a key is that
    // member's value.
    bool Value(const std::string* text) {
        if (_keyPending) {
            _keyPending = false;
            Member* member = _key == "countryCode" ? &countryCode
                             : _key == "region"    ? &region
                                                   : nullptr;
            if (member && !member->seen) {
                member->seen = true;
                member->isString = text != nullptr;
                if (text)
                    member->value = *text;
            }
        }
        return true;
    }
    bool Open() {
        Value(nullptr);
        if (++_depth > _maxDepth) {
            tooDeep = true;
            return false;
        }
        return true;
    }
    bool Close() {
        --_depth;
        return true;
    }

    int _maxDepth;
    std::string _key;
    bool _keyPending = false;
    int _depth = 0;
};
}  // namespace

std::string GeoIpReply::Read(const std::string& body, int maxDepth, std::string& countryCode,
                             std::string& region) {
    GeoReplyScan scan(maxDepth);
    bool parsed = false;
    try {
        parsed = nlohmann::json::sax_parse(body, &scan);
    } catch (const std::exception& e) {
        return "not JSON: " + core::JsonErrorReason(e.what());
    }
    if (scan.tooDeep)
        return "nested deeper than " + std::to_string(maxDepth) + " levels";
    if (!parsed)
        return scan.parseError.empty() ? "not JSON" : scan.parseError;
    for (auto [name, member] :
         {std::pair{"countryCode", &scan.countryCode}, std::pair{"region", &scan.region}}) {
        if (!member->seen)
            return std::string("no \"") + name + "\" member";
        if (!member->isString)
            return std::string("\"") + name + "\" is not a string";
    }
    // Codes are a few letters (ISO 3166); anything longer is not one.
    constexpr size_t kMaxCodeLength = 16;
    for (auto [name, member] :
         {std::pair{"countryCode", &scan.countryCode}, std::pair{"region", &scan.region}})
        if (member->value.size() > kMaxCodeLength)
            return std::string("\"") + name + "\" is not a code: " + core::QuoteText(member->value);
    countryCode = scan.countryCode.value;
    region = scan.region.value;
    return "";
}

}  // namespace services
