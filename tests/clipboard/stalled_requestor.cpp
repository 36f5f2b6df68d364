// A reader of the clipboard that stops half-way: it asks for UTF8_STRING,
// takes the first piece of a transfer in pieces (INCR) and then asks for no
// more, holding its window open. Prints "stalled" once it has stopped, or
// "whole" when the text came in one piece; it ends when killed.
// usage: stalled_requestor
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string_view>

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> reply(T* pointer) {
  return Reply<T>(pointer, &std::free);
}

xcb_atom_t intern(xcb_connection_t* c, std::string_view name) {
  const auto answer = reply(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.data()), nullptr));
  return answer ? answer->atom : xcb_atom_t{XCB_ATOM_NONE};
}

Reply<xcb_generic_event_t> wait_for(xcb_connection_t* c, uint8_t type) {
  while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
    if ((event->response_type & 0x7F) == type) return reply(event);
    std::free(event);
  }
  return reply<xcb_generic_event_t>(nullptr);
}

}  // namespace

int main() {
  int screen_number = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screen_number);
  if (xcb_connection_has_error(c) != 0) return 1;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_atom_t property = intern(c, "STALLED_TEXT");
  const xcb_atom_t incr = intern(c, "INCR");
  const xcb_window_t window = xcb_generate_id(c);
  const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, XCB_CW_EVENT_MASK, &events);
  xcb_convert_selection(c, window, intern(c, "CLIPBOARD"), intern(c, "UTF8_STRING"), property,
                        XCB_CURRENT_TIME);
  xcb_flush(c);
  const auto notify = wait_for(c, XCB_SELECTION_NOTIFY);
  if (!notify) return 1;
  // Deleting the INCR property asks for the first piece; after it, nothing.
  const auto answer = reply(xcb_get_property_reply(
      c, xcb_get_property(c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr));
  if (!answer || answer->type != incr) {
    std::cout << "whole" << std::endl;
  } else {
    xcb_flush(c);
    while (const auto event = wait_for(c, XCB_PROPERTY_NOTIFY)) {
      const auto& change = reinterpret_cast<const xcb_property_notify_event_t&>(*event);
      if (change.atom == property && change.state == XCB_PROPERTY_NEW_VALUE) break;
    }
    std::cout << "stalled" << std::endl;
  }
  pause();
  xcb_disconnect(c);
  return 0;
}
