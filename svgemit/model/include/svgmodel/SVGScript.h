// Script state functions: set attributes and style properties of other
// elements and call further state functions when an event fires.
#pragma once

#include <memory>
#include <string>
#include <vector>

// Holds the actions of a script function as value records of plain strings: an attribute to set, a
// property to set, a further function to call. The state function owns three lists of these
// records through unique_ptr. Its constructor sets just the name and state, so the lists start
// empty and are filled afterwards through the public members. Records compare exactly, case
// included.
class svgJSAttrib {
public:
  svgJSAttrib(std::string e, std::string a, std::string v)
      : element_id(std::move(e)), attribute(std::move(a)), value(std::move(v)) {}
  svgJSAttrib(const svgJSAttrib&) = default;
  svgJSAttrib& operator=(const svgJSAttrib&) = default;
  virtual ~svgJSAttrib() = default;
  bool operator==(const svgJSAttrib& o) const {
    return element_id == o.element_id && attribute == o.attribute && value == o.value;
  }
  bool operator!=(const svgJSAttrib& o) const { return !(*this == o); }
  std::string element_id, attribute, value;
};

class svgJSProp {
public:
  svgJSProp(std::string e, std::string p, std::string v)
      : element_id(std::move(e)), property(std::move(p)), value(std::move(v)) {}
  svgJSProp(const svgJSProp&) = default;
  svgJSProp& operator=(const svgJSProp&) = default;
  virtual ~svgJSProp() = default;
  bool operator==(const svgJSProp& o) const {
    return element_id == o.element_id && property == o.property && value == o.value;
  }
  bool operator!=(const svgJSProp& o) const { return !(*this == o); }
  std::string element_id, property, value;
};

class svgJSFunc {
public:
  svgJSFunc(std::string n, std::string s) : name(std::move(n)), state(std::move(s)) {}
  svgJSFunc(const svgJSFunc&) = default;
  svgJSFunc& operator=(const svgJSFunc&) = default;
  virtual ~svgJSFunc() = default;
  bool operator==(const svgJSFunc& o) const { return name == o.name && state == o.state; }
  bool operator!=(const svgJSFunc& o) const { return !(*this == o); }
  std::string name, state;
};

class svgJSStateFunction {
public:
  svgJSStateFunction(std::string n, std::string s) : name(std::move(n)), state(std::move(s)) {}
  // Needs its own body because a vector of unique_ptr cannot be copied. No move constructor is
  // generated either, so std::move on a state function also copies through here.
  svgJSStateFunction(const svgJSStateFunction& other);
  svgJSStateFunction& operator=(const svgJSStateFunction&) = delete;
  virtual ~svgJSStateFunction() = default;
  // The vectors' own == would compare unique_ptr addresses, so a copy with one attribute would
  // differ from its source; records have to be compared through the pointers.
  bool operator==(const svgJSStateFunction& o) const;
  bool operator!=(const svgJSStateFunction& o) const { return !(*this == o); }

  std::string name;
  std::string state;
  std::vector<std::unique_ptr<svgJSAttrib>> attributes;
  std::vector<std::unique_ptr<svgJSProp>> properties;
  std::vector<std::unique_ptr<svgJSFunc>> calls;
};
