// A module's pin table: one row per pin, each holding what the host is told about the pin and the
// module's variable for it, so that a description and its variable cannot drift apart. A row is
// made by one of PinRows' functions, which take the variable with the type its data type needs: a
// stream pin's variable is a `float*` (the host writes its buffer address into it), a list pin's
// an `int16_t` (the host writes the chosen value); a MIDI pin has none.
//
//   const PinRow<Divider> Divider::kPins[PinCount] = {
//       PinRows<Divider>::streamIn("Clock", "0", &pinVariable<&Divider::clockBuffer>),
//       PinRows<Divider>::listIn("Divide", "2", "range 1,8", &pinVariable<&Divider::divide>),
//       PinRows<Divider>::streamOut("Out", &pinVariable<&Divider::outBuffer>),
//   };
//
// Row k describes host pin k. A table of a module's own fields is a static member of the module,
// where its fields may be named.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "nalto/PinDescription.h"

namespace nalto {

template <class Module>
struct PinRow {
  const char* name;
  int32_t direction;                   // a PinDirection
  int32_t dataType;                    // a PinDataType
  const char* defaultText;             // null: the description's field is left alone
  const char* listText;                // null: the description's field is left alone
  float** (*bufferVariable)(Module&);  // DataStream rows: the module's buffer variable
  int16_t* (*listVariable)(Module&);   // DataList rows: the module's list variable

  // The address the description names as the pin's variable, or null for a MIDI pin.
  void* variableOf(Module& module) const {
    if (bufferVariable != nullptr) return bufferVariable(module);
    if (listVariable != nullptr) return listVariable(module);
    return nullptr;
  }
};

template <class Module>
struct PinRows {
  using Row = PinRow<Module>;
  using Buffer = float** (*)(Module&);
  using List = int16_t* (*)(Module&);

  static constexpr Row streamIn(const char* name, const char* defaultText, Buffer variable) {
    return {name, DirectionIn, DataStream, defaultText, nullptr, variable, nullptr};
  }
  static constexpr Row streamOut(const char* name, Buffer variable) {
    return {name, DirectionOut, DataStream, nullptr, nullptr, variable, nullptr};
  }
  static constexpr Row listIn(const char* name, const char* defaultText, const char* listText,
                              List variable) {
    return {name, DirectionIn, DataList, defaultText, listText, nullptr, variable};
  }
  static constexpr Row midiIn(const char* name) {
    return {name, DirectionIn, DataMidi, nullptr, nullptr, nullptr, nullptr};
  }
  static constexpr Row midiOut(const char* name) {
    return {name, DirectionOut, DataMidi, nullptr, nullptr, nullptr, nullptr};
  }
};

namespace detail {
// The class and the type of a pointer to a member field or routine.
template <class Member>
struct MemberOf;
template <class ClassType, class MemberType>
struct MemberOf<MemberType ClassType::*> {
  using Owner = ClassType;
  using Type = MemberType;
};
}  // namespace detail

// &pinVariable<&Module::field>: the address of one of the module's fields, for a row.
template <auto Field>
typename detail::MemberOf<decltype(Field)>::Type* pinVariable(
    typename detail::MemberOf<decltype(Field)>::Owner& module) {
  return &(module.*Field);
}

// &pinVariable<&Module::array, k>: the address of element k of one of the module's array fields.
template <auto Field, std::size_t Index>
std::remove_extent_t<typename detail::MemberOf<decltype(Field)>::Type>* pinVariable(
    typename detail::MemberOf<decltype(Field)>::Owner& module) {
  static_assert(Index < std::extent_v<typename detail::MemberOf<decltype(Field)>::Type>,
                "the pin's element lies inside the array");
  return &(module.*Field)[Index];
}

// Writes the row's variable, direction, data type and name, and the texts the row has; nothing
// else, so a host's own values in the other fields stay as they were.
template <class Module>
void describeFromRow(const PinRow<Module>& row, Module& module, PinDescription& description) {
  description.valueAddress = row.variableOf(module);
  description.direction = row.direction;
  description.dataType = row.dataType;
  description.name = row.name;
  if (row.defaultText != nullptr) description.defaultText = row.defaultText;
  if (row.listText != nullptr) description.listText = row.listText;
}

// The whole of a module's describePin: row `index` of the table, or false without writing
// anything for an index that is not one of the table's, negative ones included.
template <class Module, std::size_t PinCount>
bool describePinFromTable(const PinRow<Module> (&table)[PinCount], int32_t index, Module& module,
                          PinDescription& description) {
  if (index < 0 || static_cast<std::size_t>(index) >= PinCount) return false;
  describeFromRow(table[index], module, description);
  return true;
}

}  // namespace nalto
