#include "x11_paste.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "xcb_reply.h"

namespace morvane {
namespace {

using xcb::reply;

constexpr xcb_keysym_t kControlL = 0xFFE3;
constexpr xcb_keysym_t kLowerV = 0x0076;

bool is_pressed(const xcb_query_keymap_reply_t& keys, xcb_keycode_t code) {
  return (keys.keys[code / 8] >> (code % 8) & 1) != 0;
}

// The first keycode that gives `keysym` without a shift level.
xcb_keycode_t keycode_of(xcb_connection_t* c, const xcb_setup_t* setup, xcb_keysym_t keysym) {
  const xcb_keycode_t first = setup->min_keycode;
  const auto count = static_cast<std::uint8_t>(setup->max_keycode - first + 1);
  const auto map =
      reply(xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, first, count), nullptr));
  if (!map) return 0;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
  const int per_code = map->keysyms_per_keycode;
  for (int i = 0; i < count; ++i) {
    if (syms[i * per_code] == keysym) return static_cast<xcb_keycode_t>(first + i);
  }
  return 0;
}

void fake(xcb_connection_t* c, std::uint8_t type, xcb_keycode_t code) {
  xcb_test_fake_input(c, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

}  // namespace

MaybeFailure paste_into_focused_window_x11() {
  int screen = 0;
  std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
      xcb_connect(nullptr, &screen), &xcb_disconnect);
  xcb_connection_t* c = connection.get();
  if (xcb_connection_has_error(c) != 0) return failure("cannot reach the X display to paste");
  const auto extension =
      reply(xcb_test_get_version_reply(c, xcb_test_get_version(c, 2, 1), nullptr));
  if (!extension) return failure("the X server has no XTest extension to paste with");
  const xcb_setup_t* setup = xcb_get_setup(c);
  const xcb_keycode_t control = keycode_of(c, setup, kControlL);
  const xcb_keycode_t v = keycode_of(c, setup, kLowerV);
  if (control == 0 || v == 0)
    return failure("the keyboard map has no Control or V key to paste with");

  // The modifier keys held down now, released for the paste.
  std::vector<xcb_keycode_t> held;
  const auto keys = reply(xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr));
  const auto modifiers =
      reply(xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
  if (keys && modifiers) {
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(modifiers.get());
    const int length = xcb_get_modifier_mapping_keycodes_length(modifiers.get());
    for (int i = 0; i < length; ++i) {
      if (codes[i] != 0 && is_pressed(*keys, codes[i])) held.push_back(codes[i]);
    }
  }
  for (const xcb_keycode_t code : held) fake(c, XCB_KEY_RELEASE, code);
  fake(c, XCB_KEY_PRESS, control);
  fake(c, XCB_KEY_PRESS, v);
  fake(c, XCB_KEY_RELEASE, v);
  fake(c, XCB_KEY_RELEASE, control);
  for (const xcb_keycode_t code : held) fake(c, XCB_KEY_PRESS, code);
  // A round trip: the server has taken every key before the connection goes.
  if (!reply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr))) {
    return failure("the X display went away while pasting");
  }
  return {};
}

}  // namespace morvane
