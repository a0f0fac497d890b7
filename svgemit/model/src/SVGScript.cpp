/*
 * Copies and compares script state functions by value, duplicating the objects behind their owned
 * lists, so a copy can be changed without touching its source.
 */
#include "svgmodel/SVGScript.h"

namespace {
// Appends without clearing, so the target must start empty, as in the copy constructor. Items must
// not be null.
template <class T>
void CopyItems(std::vector<std::unique_ptr<T>>& to, const std::vector<std::unique_ptr<T>>& from) {
  to.reserve(from.size());
  for (const auto& item : from) to.push_back(std::make_unique<T>(*item));
}
// Compares item by item, so the same items in another order are unequal.
template <class T>
bool ItemsEqual(const std::vector<std::unique_ptr<T>>& a, const std::vector<std::unique_ptr<T>>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (*a[i] != *b[i]) return false;
  return true;
}
}  // namespace

svgJSStateFunction::svgJSStateFunction(const svgJSStateFunction& other) : name(other.name), state(other.state) {
  CopyItems(attributes, other.attributes);
  CopyItems(properties, other.properties);
  CopyItems(calls, other.calls);
}

bool svgJSStateFunction::operator==(const svgJSStateFunction& o) const {
  return name == o.name && state == o.state && ItemsEqual(attributes, o.attributes) &&
         ItemsEqual(properties, o.properties) && ItemsEqual(calls, o.calls);
}
