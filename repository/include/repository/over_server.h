#pragma once

#include <cstdint>

// An editor's save laid over the record as the server holds it now: only what the user changed
// since the editor opened (`base` is what it opened with, `mine` what it holds now) replaces the
// server's value; everything else, another member's change included, stays as the server has it.

namespace repository {

template <class T>
T overServer(const T& base, const T& mine, const T& server) {
  return mine == base ? server : mine;
}

// A bit mask merged bit by bit: the bits the user toggled take the user's value, the others the
// server's.
inline std::int64_t bitsOverServer(std::int64_t base, std::int64_t mine, std::int64_t server) {
  const std::int64_t toggled = base ^ mine;
  return (server & ~toggled) | (mine & toggled);
}

}  // namespace repository
