#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kit {

class CControlUI;

// The skin attributes of one kind of control, each name with the setter
// that reads its value. A kind's table holds the attributes it adds and
// refers to its base kind's table for the others, so every attribute is
// declared once, by the class that owns it, and a value is read only as the
// type its name calls for.
class AttributeTable {
 public:
  // Reads `value` and applies it to the control (of the table's kind);
  // false for a value it cannot read, which leaves the control unchanged.
  using Setter = std::function<bool(CControlUI& control, std::string_view value)>;

  // `base` is the base kind's table (null for the root kind); the names are
  // string literals.
  AttributeTable(const AttributeTable* base, std::initializer_list<std::pair<const std::string_view, Setter>> setters);

  // The setter of `name` in this kind or its base kinds; null for a name no
  // kind declares.
  const Setter* Find(std::string_view name) const;

 private:
  const AttributeTable* base_;
  std::map<std::string_view, Setter, std::less<>> setters_;
};

// A setter that stores the text as it stands in a member of `Control`.
template <typename Control>
AttributeTable::Setter TextAttribute(std::string Control::*member) {
  return [member](CControlUI& control, std::string_view value) {
    static_cast<Control&>(control).*member = std::string(value);
    return true;
  };
}

// A setter that reads the text with `parse` into a member of `Control`.
template <typename Control, typename Value>
AttributeTable::Setter ParsedAttribute(Value Control::*member, std::optional<Value> (*parse)(std::string_view)) {
  return [member, parse](CControlUI& control, std::string_view value) {
    const std::optional<Value> parsed = parse(value);
    if (!parsed) return false;
    static_cast<Control&>(control).*member = *parsed;
    return true;
  };
}

}  // namespace kit
