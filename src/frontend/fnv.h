#pragma once
// FNV-1a: the cheap, stable 64-bit hash the caches key their entries by (a
// text and its style in memory, a picture file's bytes on disk).
#include <cstddef>
#include <cstdint>

namespace orb::frontend {

inline constexpr uint64_t kFnvBasis = 0xcbf29ce484222325ull;

inline uint64_t Fnv1a(const void* data, size_t n, uint64_t h = kFnvBasis) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}

// The eight bytes of `v`, lowest first, whatever the machine's byte order.
inline uint64_t Fnv1a(uint64_t h, uint64_t v) {
  for (int i = 0; i < 8; ++i) h = (h ^ ((v >> (i * 8)) & 0xff)) * 0x100000001b3ull;
  return h;
}

}  // namespace orb::frontend
