// What every xcb caller here needs: replies freed on every path, and atoms
// looked up by name.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace morvane::xcb {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Owns a reply (null when the request failed).
template <typename T>
Reply<T> reply(T* pointer) {
  return Reply<T>(pointer, &std::free);
}

// The atom of `name`, made if the server has none yet; XCB_ATOM_NONE when
// the server did not answer.
inline xcb_atom_t intern(xcb_connection_t* connection, std::string_view name) {
  const auto answer = reply(xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
      nullptr));
  return answer ? answer->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace morvane::xcb
