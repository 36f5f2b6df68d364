#include "x11_selection_owner.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "selection_server.h"
#include "text_codec.h"
#include "xcb_reply.h"

namespace morvane {
namespace {

using xcb::intern;
using xcb::Reply;
using xcb::reply;

using Clock = std::chrono::steady_clock;

// A transfer in pieces to one requestor's property.
struct Transfer {
  xcb_window_t requestor = XCB_NONE;
  xcb_atom_t property = XCB_ATOM_NONE;
  xcb_atom_t type = XCB_ATOM_NONE;
  const std::string* bytes = nullptr;
  std::size_t sent = 0;
  Clock::time_point deadline;
};

class Server {
 public:
  Server(Selection selection, std::string_view utf8, const X11OwnerLimits& limits)
      : limits_(limits), utf8_(utf8), latin1_(latin1_from_utf8(utf8)) {
    selection_name_ = selection == Selection::kClipboard ? "CLIPBOARD" : "PRIMARY";
  }
  ~Server() {
    if (connection_ != nullptr) xcb_disconnect(connection_);
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Connects and takes the selection; the reason when it cannot.
  MaybeFailure own() {
    int screen_number = 0;
    connection_ = xcb_connect(nullptr, &screen_number);
    if (xcb_connection_has_error(connection_) != 0) {
      const char* display = std::getenv("DISPLAY");
      return failure("cannot connect to the X display \"" +
                     std::string(display != nullptr ? display : "") + "\"");
    }
    xcb_connection_t* c = connection_;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem == 0) return failure("the X display has no screen");
    const xcb_screen_t* screen = screens.data;

    // Every name asked for at once: one round trip instead of one each.
    const std::array<std::pair<xcb_atom_t*, std::string_view>, 12> names = {{
        {&selection_, selection_name_},
        {&targets_, "TARGETS"},
        {&timestamp_, "TIMESTAMP"},
        {&multiple_, "MULTIPLE"},
        {&utf8_string_, "UTF8_STRING"},
        {&text_plain_utf8_, "text/plain;charset=utf-8"},
        {&incr_, "INCR"},
        {&atom_pair_, "ATOM_PAIR"},
        {&clipboard_manager_, "CLIPBOARD_MANAGER"},
        {&save_targets_, "SAVE_TARGETS"},
        {&own_property_, "MORVANE_SELECTION"},
        {&net_wm_pid_, "_NET_WM_PID"},
    }};
    std::array<xcb_intern_atom_cookie_t, names.size()> cookies{};
    for (std::size_t i = 0; i < names.size(); ++i) {
      cookies[i] = xcb_intern_atom(c, 0, static_cast<uint16_t>(names[i].second.size()),
                                   names[i].second.data());
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
      const auto answer = reply(xcb_intern_atom_reply(c, cookies[i], nullptr));
      if (!answer) return failure("the X server did not answer");
      *names[i].first = answer->atom;
    }

    window_ = xcb_generate_id(c);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, XCB_CW_EVENT_MASK, &events);
    // Tools that look for a selection's owner find the process by it.
    const uint32_t pid = static_cast<uint32_t>(::getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, net_wm_pid_, XCB_ATOM_CARDINAL, 32, 1,
                        &pid);

    // The selection is taken at a real time, never CurrentTime: a
    // property appended to our own window tells the server's clock.
    xcb_change_property(c, XCB_PROP_MODE_APPEND, window_, own_property_, XCB_ATOM_STRING, 8, 0, "");
    xcb_flush(c);
    const auto stamp = next_event(
        [&](const xcb_generic_event_t& event) {
          if ((event.response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
          const auto& change = reinterpret_cast<const xcb_property_notify_event_t&>(event);
          return change.window == window_ && change.atom == own_property_;
        },
        Clock::now() + limits_.ready);
    if (!stamp) return failure("the X server did not answer");
    acquired_ = reinterpret_cast<const xcb_property_notify_event_t&>(*stamp).time;

    xcb_set_selection_owner(c, window_, selection_, acquired_);
    const auto owner =
        reply(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection_), nullptr));
    if (!owner || owner->owner != window_) {
      return failure("another program kept the " + std::string(selection_name_) + " selection");
    }
    return std::nullopt;
  }

  // Answers requests until another client takes the selection or the
  // display goes away.
  void serve() {
    if (selection_name_ == std::string_view("CLIPBOARD")) hand_to_manager();
    xcb_connection_t* c = connection_;
    for (;;) {
      xcb_flush(c);
      while (xcb_generic_event_t* raw = xcb_poll_for_event(c)) {
        const auto event = reply(raw);
        if (!handle(*event)) return;
      }
      if (xcb_connection_has_error(c) != 0) return;
      drop_stale_transfers();
      xcb_flush(c);
      wait_until_readable(xcb_get_file_descriptor(c), next_deadline());
    }
  }

 private:
  template <typename Accept>
  Reply<xcb_generic_event_t> next_event(const Accept& accept, Clock::time_point deadline) {
    for (;;) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        if (accept(*event)) return reply(event);
        std::free(event);
      }
      if (xcb_connection_has_error(connection_) != 0 ||
          !wait_until_readable(xcb_get_file_descriptor(connection_), deadline)) {
        return reply<xcb_generic_event_t>(nullptr);
      }
    }
  }

  // False once the selection is no longer ours.
  bool handle(const xcb_generic_event_t& event) {
    switch (event.response_type & 0x7F) {
      case 0: {  // an error: a requestor's window that went away ends its transfers
        const auto& error = reinterpret_cast<const xcb_generic_error_t&>(event);
        if (error.error_code == XCB_WINDOW) end_transfers_to(error.resource_id);
        return true;
      }
      case XCB_SELECTION_CLEAR: {
        const auto& clear = reinterpret_cast<const xcb_selection_clear_event_t&>(event);
        return clear.selection != selection_;
      }
      case XCB_SELECTION_REQUEST:
        answer_request(reinterpret_cast<const xcb_selection_request_event_t&>(event));
        return true;
      case XCB_PROPERTY_NOTIFY: {
        const auto& change = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (change.state == XCB_PROPERTY_DELETE) send_next_piece(change.window, change.atom);
        return true;
      }
      case XCB_SELECTION_NOTIFY: {
        const auto& notify = reinterpret_cast<const xcb_selection_notify_event_t&>(event);
        if (notify.requestor == window_ && notify.selection == clipboard_manager_) {
          manager_deadline_.reset();  // the manager has the text now, or refused it
          xcb_delete_property(connection_, window_, own_property_);
        }
        return true;
      }
      default:
        return true;
    }
  }

  void answer_request(const xcb_selection_request_event_t& request) {
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = XCB_ATOM_NONE;
    // Old clients name no property: the target doubles as one.
    const xcb_atom_t property =
        request.property != XCB_ATOM_NONE ? request.property : request.target;
    // A request made before we owned the selection is refused.
    const bool ours = request.selection == selection_ &&
                      (request.time == XCB_CURRENT_TIME || request.time >= acquired_);
    if (ours) {
      const bool answered =
          request.target == multiple_
              ? request.property != XCB_ATOM_NONE && answer_multiple(request.requestor, property)
              : answer(request.requestor, request.target, property);
      if (answered) notify.property = property;
    }
    xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&notify));
  }

  std::vector<xcb_atom_t> text_targets() const {
    std::vector<xcb_atom_t> list = {utf8_string_, text_plain_utf8_};
    if (latin1_) list.push_back(XCB_ATOM_STRING);
    return list;
  }

  // Writes one target into the requestor's property; false to refuse it.
  bool answer(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property) {
    xcb_connection_t* c = connection_;
    if (target == targets_) {
      std::vector<xcb_atom_t> list = {targets_, timestamp_, multiple_};
      for (const xcb_atom_t text : text_targets()) list.push_back(text);
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM, 32,
                          static_cast<uint32_t>(list.size()), list.data());
      return true;
    }
    if (target == timestamp_) {
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_INTEGER, 32, 1,
                          &acquired_);
      return true;
    }
    if (target == utf8_string_ || target == text_plain_utf8_) {
      send_text(requestor, property, target, utf8_);
      return true;
    }
    if (target == XCB_ATOM_STRING && latin1_) {
      send_text(requestor, property, XCB_ATOM_STRING, *latin1_);
      return true;
    }
    return false;
  }

  // MULTIPLE: the property lists (target, property) pairs; each pair that
  // cannot be answered gets None as its property.
  bool answer_multiple(xcb_window_t requestor, xcb_atom_t property) {
    xcb_connection_t* c = connection_;
    const auto pairs = reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, requestor, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16),
        nullptr));
    if (!pairs || pairs->format != 32) return false;
    const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(pairs.get()));
    std::vector<xcb_atom_t> list(values, values + xcb_get_property_value_length(pairs.get()) / 4);
    for (std::size_t i = 0; i + 1 < list.size(); i += 2) {
      const bool answered = list[i] != multiple_ && list[i + 1] != XCB_ATOM_NONE &&
                            answer(requestor, list[i], list[i + 1]);
      if (!answered) list[i + 1] = XCB_ATOM_NONE;
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property,
                        pairs->type != XCB_ATOM_NONE ? pairs->type : atom_pair_, 32,
                        static_cast<uint32_t>(list.size()), list.data());
    return true;
  }

  void send_text(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type,
                 const std::string& bytes) {
    xcb_connection_t* c = connection_;
    if (bytes.size() <= limits_.piece_bytes) {
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, type, 8,
                          static_cast<uint32_t>(bytes.size()), bytes.data());
      return;
    }
    // In pieces: the requestor deleting the INCR property asks for the first
    // piece, deleting each piece for the next, and an empty piece ends it.
    end_transfer(requestor, property);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, requestor, XCB_CW_EVENT_MASK, &events);
    const auto size = static_cast<uint32_t>(std::min<std::size_t>(bytes.size(), UINT32_MAX));
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, incr_, 32, 1, &size);
    transfers_.push_back(
        {requestor, property, type, &bytes, 0, Clock::now() + limits_.transfer_idle});
  }

  void send_next_piece(xcb_window_t window, xcb_atom_t property) {
    const auto it = std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer& t) {
      return t.requestor == window && t.property == property;
    });
    if (it == transfers_.end()) return;
    const std::size_t length = std::min(limits_.piece_bytes, it->bytes->size() - it->sent);
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, property, it->type, 8,
                        static_cast<uint32_t>(length), it->bytes->data() + it->sent);
    it->sent += length;
    it->deadline = Clock::now() + limits_.transfer_idle;
    if (length == 0) end_transfer(window, property);  // the empty piece has gone out
  }

  void end_transfer(xcb_window_t window, xcb_atom_t property) {
    std::erase_if(transfers_, [&](const Transfer& t) {
      return t.requestor == window && t.property == property;
    });
    stop_listening_unless_busy(window);
  }

  void end_transfers_to(xcb_window_t window) {
    std::erase_if(transfers_, [&](const Transfer& t) { return t.requestor == window; });
  }

  void stop_listening_unless_busy(xcb_window_t window) {
    const bool busy = std::any_of(transfers_.begin(), transfers_.end(),
                                  [&](const Transfer& t) { return t.requestor == window; });
    if (busy) return;
    const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &none);
  }

  // A requestor that stopped asking for pieces is given up.
  void drop_stale_transfers() {
    const auto now = Clock::now();
    std::vector<xcb_window_t> stale;
    for (const Transfer& t : transfers_) {
      if (t.deadline <= now) stale.push_back(t.requestor);
    }
    std::erase_if(transfers_, [&](const Transfer& t) { return t.deadline <= now; });
    for (const xcb_window_t window : stale) stop_listening_unless_busy(window);
    if (manager_deadline_ && *manager_deadline_ <= now) manager_deadline_.reset();
  }

  Clock::time_point next_deadline() const {
    // With nothing pending the loop still wakes now and then.
    Clock::time_point next = Clock::now() + std::chrono::minutes(1);
    for (const Transfer& t : transfers_) next = std::min(next, t.deadline);
    if (manager_deadline_) next = std::min(next, *manager_deadline_);
    return next;
  }

  // Asks a running clipboard manager to take a copy, as applications do on
  // exit; its requests and its answer arrive in the ordinary loop.
  void hand_to_manager() {
    xcb_connection_t* c = connection_;
    const auto manager = reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard_manager_), nullptr));
    if (!manager || manager->owner == XCB_NONE) return;
    // The targets worth keeping: the text forms only.
    const std::vector<xcb_atom_t> keep = text_targets();
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, own_property_, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(keep.size()), keep.data());
    xcb_convert_selection(c, window_, clipboard_manager_, save_targets_, own_property_, acquired_);
    manager_deadline_ = Clock::now() + limits_.manager;
  }

  const X11OwnerLimits& limits_;
  const std::string utf8_;
  const std::optional<std::string> latin1_;
  const char* selection_name_;
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t window_ = XCB_NONE;
  xcb_timestamp_t acquired_ = XCB_CURRENT_TIME;
  xcb_atom_t selection_ = XCB_ATOM_NONE;
  xcb_atom_t targets_ = XCB_ATOM_NONE;
  xcb_atom_t timestamp_ = XCB_ATOM_NONE;
  xcb_atom_t multiple_ = XCB_ATOM_NONE;
  xcb_atom_t utf8_string_ = XCB_ATOM_NONE;
  xcb_atom_t text_plain_utf8_ = XCB_ATOM_NONE;
  xcb_atom_t incr_ = XCB_ATOM_NONE;
  xcb_atom_t atom_pair_ = XCB_ATOM_NONE;
  xcb_atom_t clipboard_manager_ = XCB_ATOM_NONE;
  xcb_atom_t save_targets_ = XCB_ATOM_NONE;
  xcb_atom_t own_property_ = XCB_ATOM_NONE;
  xcb_atom_t net_wm_pid_ = XCB_ATOM_NONE;
  std::vector<Transfer> transfers_;
  std::optional<Clock::time_point> manager_deadline_;
};

}  // namespace

std::optional<std::string> latin1_from_utf8(std::string_view utf8) {
  std::string latin1;
  latin1.reserve(utf8.size());
  for (std::size_t offset = 0; offset < utf8.size();) {
    // ASCII runs, most of a text, are copied whole.
    const auto run_end = std::find_if(utf8.begin() + static_cast<std::ptrdiff_t>(offset),
                                      utf8.end(), [](char c) { return (c & 0x80) != 0; });
    const auto run = static_cast<std::size_t>(run_end - utf8.begin()) - offset;
    latin1.append(utf8.substr(offset, run));
    offset += run;
    if (offset == utf8.size()) break;
    const char32_t c = next_utf8_character(utf8, offset);
    if (c == kNotUtf8 || c > 0xFF) return std::nullopt;
    latin1.push_back(static_cast<char>(c));
  }
  return latin1;
}

SelectionOwnership own_x11_selection(Selection selection, std::string_view utf8,
                                     const X11OwnerLimits& limits) {
  return start_selection_server(limits.ready, [&](const ReportOwnership& report) {
    Server server(selection, utf8, limits);
    const MaybeFailure failed = server.own();
    report(failed);
    if (!failed) server.serve();
  });
}

}  // namespace morvane
