// A stand-in clipboard manager for the tests: it owns CLIPBOARD_MANAGER,
// and on a SAVE_TARGETS request fetches the clipboard's text through
// MULTIPLE (as managers do), writes it to the file named by its argument,
// answers the request and takes the clipboard over with the saved text.
// Prints "ready" once it owns CLIPBOARD_MANAGER, and the targets the owner
// asked it to keep.
// usage: clipboard_manager_standin SAVED_FILE
#include <xcb/xcb.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> reply(T* pointer) {
  return Reply<T>(pointer, &std::free);
}

xcb_connection_t* c = nullptr;

xcb_atom_t intern(std::string_view name) {
  const auto answer = reply(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.data()), nullptr));
  return answer ? answer->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::string name_of(xcb_atom_t atom) {
  const auto answer = reply(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr));
  if (!answer) return "?";
  return {xcb_get_atom_name_name(answer.get()),
          static_cast<std::size_t>(xcb_get_atom_name_name_length(answer.get()))};
}

Reply<xcb_get_property_reply_t> property(xcb_window_t window, xcb_atom_t atom) {
  return reply(xcb_get_property_reply(
      c, xcb_get_property(c, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 24), nullptr));
}

// The next event of `type`, the others dropped; null when the display goes.
Reply<xcb_generic_event_t> wait_for(uint8_t type) {
  while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
    if ((event->response_type & 0x7F) == type) return reply(event);
    std::free(event);
  }
  return reply<xcb_generic_event_t>(nullptr);
}

void notify(const xcb_selection_request_event_t& request, xcb_atom_t property) {
  xcb_selection_notify_event_t answer{};
  answer.response_type = XCB_SELECTION_NOTIFY;
  answer.time = request.time;
  answer.requestor = request.requestor;
  answer.selection = request.selection;
  answer.target = request.target;
  answer.property = property;
  xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&answer));
  xcb_flush(c);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: clipboard_manager_standin SAVED_FILE\n";
    return 64;
  }
  int screen_number = 0;
  c = xcb_connect(nullptr, &screen_number);
  if (xcb_connection_has_error(c) != 0) return 1;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_atom_t clipboard = intern("CLIPBOARD");
  const xcb_atom_t manager = intern("CLIPBOARD_MANAGER");
  const xcb_atom_t save_targets = intern("SAVE_TARGETS");
  const xcb_atom_t multiple = intern("MULTIPLE");
  const xcb_atom_t atom_pair = intern("ATOM_PAIR");
  const xcb_atom_t targets = intern("TARGETS");
  const xcb_atom_t utf8_string = intern("UTF8_STRING");
  const xcb_atom_t pairs_property = intern("STANDIN_PAIRS");
  const xcb_atom_t text_property = intern("STANDIN_TEXT");
  const xcb_atom_t targets_property = intern("STANDIN_TARGETS");

  const xcb_window_t window = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
  xcb_set_selection_owner(c, window, manager, XCB_CURRENT_TIME);
  const auto owner =
      reply(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, manager), nullptr));
  if (!owner || owner->owner != window) return 1;
  std::cout << "ready" << std::endl;

  std::string saved;
  while (const auto event = wait_for(XCB_SELECTION_REQUEST)) {
    const auto& request = reinterpret_cast<const xcb_selection_request_event_t&>(*event);
    if (request.selection == clipboard) {  // ours once saved: serve the copy
      if (request.target == utf8_string) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                            utf8_string, 8, static_cast<uint32_t>(saved.size()), saved.data());
        notify(request, request.property);
      } else if (request.target == targets) {
        const std::array<xcb_atom_t, 2> list = {targets, utf8_string};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                            XCB_ATOM_ATOM, 32, list.size(), list.data());
        notify(request, request.property);
      } else {
        notify(request, XCB_ATOM_NONE);
      }
      continue;
    }
    if (request.selection != manager || request.target != save_targets) {
      notify(request, XCB_ATOM_NONE);
      continue;
    }
    if (const auto keep = property(request.requestor, request.property);
        keep && keep->format == 32) {
      const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(keep.get()));
      std::cout << "asked to keep:";
      for (int i = 0; i < xcb_get_property_value_length(keep.get()) / 4; ++i) {
        std::cout << ' ' << name_of(atoms[i]);
      }
      std::cout << std::endl;
    }
    // Both the text and the list of targets in one MULTIPLE request.
    const std::array<xcb_atom_t, 4> pairs = {utf8_string, text_property, targets, targets_property};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, pairs_property, atom_pair, 32,
                        pairs.size(), pairs.data());
    xcb_convert_selection(c, window, clipboard, multiple, pairs_property, request.time);
    xcb_flush(c);
    const auto done = wait_for(XCB_SELECTION_NOTIFY);
    const auto& answer = reinterpret_cast<const xcb_selection_notify_event_t&>(*done);
    const auto answered = property(window, pairs_property);
    if (!done || answer.property != pairs_property || !answered ||
        xcb_get_property_value_length(answered.get()) != 16 ||
        static_cast<const xcb_atom_t*>(xcb_get_property_value(answered.get()))[1] !=
            text_property) {
      std::cout << "MULTIPLE was refused" << std::endl;
      notify(request, XCB_ATOM_NONE);
      continue;
    }
    const auto text = property(window, text_property);
    if (!text || text->type != utf8_string) {
      std::cout << "no UTF8_STRING in the MULTIPLE answer" << std::endl;
      notify(request, XCB_ATOM_NONE);
      continue;
    }
    saved.assign(static_cast<const char*>(xcb_get_property_value(text.get())),
                 static_cast<std::size_t>(xcb_get_property_value_length(text.get())));
    std::ofstream(argv[1], std::ios::binary) << saved;
    notify(request, request.property);
    xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
    xcb_flush(c);
  }
  xcb_disconnect(c);
  return 0;
}
