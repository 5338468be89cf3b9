#pragma once
// Writing and reading share one field list where they are symmetric: `fields` takes the
// record as const (writing) or mutable (reading).
#include <concepts>
#include <type_traits>

#include "framework/states/json/Serializers.h"

#define NVP(key, field) cereal::make_nvp(key, field)

namespace tessaran::states {

template <class T, class U>
concept RecordOf = std::same_as<std::remove_const_t<T>, U>;

}  // namespace tessaran::states

#define TESSARAN_SYMMETRIC_JSON(Type)                                                                     \
  void save(JsonOut& ar, const Type& r, std::uint32_t version) { fields(ar, r, version); }             \
  void load(JsonIn& ar, Type& r, std::uint32_t version) { fields(ar, r, version); }
