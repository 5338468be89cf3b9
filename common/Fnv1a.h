#pragma once
// 64-bit FNV-1a. Every catalogue, repository and cache key of the plug-in is this hash of an
// id string; it stands in for the MSVC std::hash<std::string> the keys were first made with
// (libstdc++'s std::hash is a different function and would miss every stored key).
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tessaran {

inline constexpr std::uint64_t kFnv1aOffsetBasis = 0xcbf29ce484222325ull;
inline constexpr std::uint64_t kFnv1aPrime = 0x100000001b3ull;

constexpr std::uint64_t fnv1a_64(const void* data, std::size_t size,
                                 std::uint64_t hash = kFnv1aOffsetBasis) noexcept {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= kFnv1aPrime;
  }
  return hash;
}

constexpr std::uint64_t fnv1a_64(std::string_view text) noexcept {
  std::uint64_t hash = kFnv1aOffsetBasis;
  for (char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= kFnv1aPrime;
  }
  return hash;
}

}  // namespace tessaran
