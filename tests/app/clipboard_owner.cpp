// A CLIPBOARD owner for the window tests, able to misbehave on purpose:
//   clipboard_owner [--targets A,B,..] [--type T] [--format 8|16|32]
//                   [--text S | --file PATH] [--delay MS] [--never-answer]
//                   [--incr PIECE_BYTES] [--piece-delay MS] [--die-after N]
//                   [--endless]
// prints "ready" once it owns the selection and ends when it loses it.
//   clipboard_owner --ping WINDOW --for MS
// sends _NET_WM_PING to a window every 20 ms (no window manager may run) and
// prints the longest wait for an answer in milliseconds, or "unanswered".
#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The single connection shared by every helper below; main sets it before any of them runs.
xcb_connection_t* c = nullptr;

// Interns `name`, creating the atom when it does not exist yet, and blocks for the reply; a failed
// reply gives XCB_ATOM_NONE.
xcb_atom_t atom(const std::string& name) {
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
  const xcb_atom_t a = r != nullptr ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(r);
  return a;
}

// incr of 0 sends the whole text in one property, any other value is the INCR piece size in bytes;
// format is the bits per unit; die_after of -1 never stops a transfer early.
struct Options {
  std::vector<std::string> targets{"UTF8_STRING"};
  std::string type;  // empty: the requested target
  int format = 8;
  std::string text;
  int delay_ms = 0;
  bool never_answer = false;
  std::size_t incr = 0;
  int piece_delay_ms = 0;
  long die_after = -1;
  bool endless = false;
  // XCB_NONE selects the clipboard owner; any window id selects ping mode instead.
  xcb_window_t ping = XCB_NONE;
  int ping_for_ms = 0;
};

// Two passes: the first splits flags from key and value pairs, the second applies the pairs in the
// map's key order. A repeated option keeps its last value, and when both --file and --text are
// given, --text is applied last and wins.
Options parse(int argc, char** argv) {
  Options o;
  std::map<std::string, std::string> values;
  for (int i = 1; i < argc; ++i) {
    const std::string key = argv[i];
    if (key == "--never-answer") {
      o.never_answer = true;
    } else if (key == "--endless") {
      o.endless = true;
    } else if (i + 1 < argc) {
      // Every option other than the two flags takes the next argument as its value, even one
      // starting with "--"; an unknown option is reported only in the second pass.
      values[key] = argv[++i];
    } else {
      std::fprintf(stderr, "clipboard_owner: %s needs a value\n", key.c_str());
      std::exit(2);
    }
  }
  for (const auto& [key, value] : values) {
    if (key == "--targets") {
      o.targets.clear();
      std::stringstream list(value);
      for (std::string t; std::getline(list, t, ',');) o.targets.push_back(t);
    } else if (key == "--type") {
      o.type = value;
    } else if (key == "--format") {
      o.format = std::stoi(value);
    } else if (key == "--text") {
      o.text = value;
    } else if (key == "--file") {
      std::ifstream in(value, std::ios::binary);
      // A file that cannot be opened gives an empty text.
      o.text.assign(std::istreambuf_iterator<char>(in), {});
    } else if (key == "--delay") {
      o.delay_ms = std::stoi(value);
    } else if (key == "--incr") {
      o.incr = std::stoul(value);
    } else if (key == "--piece-delay") {
      o.piece_delay_ms = std::stoi(value);
    } else if (key == "--die-after") {
      o.die_after = std::stol(value);
    } else if (key == "--ping") {
      // Base 0 accepts decimal, 0x hex or leading-zero octal window ids.
      o.ping = static_cast<xcb_window_t>(std::stoul(value, nullptr, 0));
    } else if (key == "--for") {
      o.ping_for_ms = std::stoi(value);
    } else {
      std::fprintf(stderr, "clipboard_owner: unknown option %s\n", key.c_str());
      std::exit(2);
    }
  }
  return o;
}

// The next event, or null when `deadline` passes first.
xcb_generic_event_t* next_event(Clock::time_point deadline) {
  // Events already queued come first; a broken connection ends the process with 1, and otherwise
  // the loop waits on the socket until the deadline.
  for (;;) {
    if (xcb_generic_event_t* e = xcb_poll_for_event(c)) return e;
    if (xcb_connection_has_error(c) != 0) std::exit(1);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return nullptr;
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    // At most 1000 ms per wait so the deadline is checked again; rounding up above means a
    // deadline 0.3 ms away waits 1 ms instead of spinning with a zero timeout.
    poll(&fd, 1, static_cast<int>(std::min<long>(left.count(), 1000)));
  }
}

// Measures how long `o.ping` takes to answer each _NET_WM_PING, for up to ping_for_ms, and prints
// the longest wait or "unanswered".
int ping(const Options& o, xcb_screen_t* screen) {
  const xcb_atom_t protocols = atom("WM_PROTOCOLS");
  const xcb_atom_t net_wm_ping = atom("_NET_WM_PING");
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  // Selecting substructure redirect and notify on the root puts this connection where a window
  // manager would be, so the window's answer, sent back to the root, reaches it here.
  xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(o.ping_for_ms);
  std::chrono::milliseconds longest{0};
  bool unanswered = false;
  // Each ping carries its own serial, so an answer is matched to the ping that caused it.
  for (uint32_t serial = 1; Clock::now() < end; ++serial) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = o.ping;
    m.type = protocols;
    m.data.data32[0] = net_wm_ping;
    m.data.data32[1] = serial;
    m.data.data32[2] = o.ping;
    const Clock::time_point sent = Clock::now();
    xcb_send_event(c, 0, o.ping, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
    xcb_flush(c);
    bool answered = false;
    while (!answered) {
      // Up to five seconds per ping; events other than the answer are read and dropped.
      xcb_generic_event_t* e = next_event(sent + std::chrono::seconds(5));
      if (e == nullptr) break;
      // Masking with 0x7F clears the bit set on events sent through SendEvent, which is how the
      // answer arrives.
      if ((e->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
        const auto* r = reinterpret_cast<xcb_client_message_event_t*>(e);
        // A late answer to an earlier serial does not count.
        answered = r->data.data32[0] == net_wm_ping && r->data.data32[1] == serial;
      }
      std::free(e);
    }
    if (!answered) {
      unanswered = true;
      break;
    }
    // Rounded up, so an answer after 0.2 ms counts as 1 ms.
    longest = std::max(longest, std::chrono::ceil<std::chrono::milliseconds>(Clock::now() - sent));
    // Waiting for an event with a 20 ms deadline makes the pause; an event arriving sooner ends it
    // early and is freed unread.
    std::free(next_event(Clock::now() + std::chrono::milliseconds(20)));  // a pause between pings
  }
  // The run stops at the first ping left unanswered for five seconds, and only that outcome is
  // printed.
  if (unanswered) {
    std::puts("unanswered");
  } else {
    std::printf("%ld\n", static_cast<long>(longest.count()));
  }
  return 0;
}

// One selection request as answered: `property` is already the target when the requestor named no
// property.
struct Request {
  xcb_window_t requestor;
  xcb_atom_t selection, target, property;
  xcb_timestamp_t time;
};

// Tells the requestor the outcome; a property of XCB_ATOM_NONE is a refusal.
void notify(const Request& r, xcb_atom_t property) {
  xcb_selection_notify_event_t n{};
  n.response_type = XCB_SELECTION_NOTIFY;
  n.time = r.time;
  n.requestor = r.requestor;
  n.selection = r.selection;
  n.target = r.target;
  n.property = property;
  xcb_send_event(c, 0, r.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
  xcb_flush(c);
}

// The unit count is bytes divided by bytes per unit: eight bytes in format 32 are two units. main
// trims the text and piece size to whole units, so nothing is cut here.
void put(const Request& r, xcb_atom_t type, int format, const std::string& bytes) {
  const auto units = static_cast<uint32_t>(bytes.size() / static_cast<std::size_t>(format / 8));
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.requestor, r.property, type,
                      static_cast<uint8_t>(format), units, bytes.data());
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  int screen_number = 0;
  c = xcb_connect(nullptr, &screen_number);
  if (xcb_connection_has_error(c) != 0) return 1;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screen_number; ++i) xcb_screen_next(&it);
  xcb_screen_t* screen = it.data;
  // Ping mode returns before the clipboard is taken.
  if (o.ping != XCB_NONE) return ping(o, screen);

  const xcb_atom_t clipboard = atom("CLIPBOARD");
  const xcb_atom_t targets = atom("TARGETS");
  const xcb_atom_t incr = atom("INCR");
  // TARGETS comes first and then each requested target; the same list answers a TARGETS request
  // and decides which other targets are served.
  std::vector<xcb_atom_t> offered{targets};
  for (const std::string& t : o.targets) offered.push_back(atom(t));
  // XCB_ATOM_NONE means each reply is typed as the target that was asked for.
  const xcb_atom_t forced_type = o.type.empty() ? xcb_atom_t{XCB_ATOM_NONE} : atom(o.type);

  // What one request to the server may carry, less the request's own header.
  const std::size_t max_piece = xcb_get_maximum_request_length(c) * std::size_t{4} - 64;
  std::size_t piece_size = o.incr;
  // A piece larger than one request can carry is cut to the limit: a maximum request length of
  // 65535 four-byte units gives 262076 bytes.
  if (piece_size > max_piece) {
    std::fprintf(stderr, "clipboard_owner: pieces of %zu bytes, the server's limit\n", max_piece);
    piece_size = max_piece;
  }
  const std::size_t unit = static_cast<std::size_t>(o.format / 8);
  // Rounds the piece size and the text down to whole units: with format 32, --incr 10 gives 8 and
  // a 7-byte text keeps 4 bytes. --incr 3 with format 32 rounds to 0, which sends the whole text
  // without INCR.
  piece_size -= piece_size % unit;
  std::string text = o.text;
  text.resize(text.size() - text.size() % unit);

  const xcb_window_t window = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
  // Setting the owner has no reply, so ownership is confirmed by reading the owner back; any other
  // owner ends the process with 1.
  xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
  xcb_get_selection_owner_reply_t* owner =
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr);
  if (owner == nullptr || owner->owner != window) return 1;
  std::free(owner);
  // Flushed at once so a test waiting on the pipe sees "ready" as soon as the selection is owned.
  std::puts("ready");
  std::fflush(stdout);

  // One INCR transfer at a time: where it stands, and when the next piece goes.
  std::optional<Request> transfer;
  xcb_atom_t transfer_type = XCB_ATOM_NONE;
  // Byte offset of the next piece in `text`.
  std::size_t offset = 0;
  // Pieces sent over the whole run, not reset between transfers, so --die-after counts across
  // transfers.
  long pieces = 0;
  bool piece_wanted = false;
  Clock::time_point piece_at{};
  // A request held back by --delay, answered once delayed_at passes.
  std::optional<Request> delayed;
  Clock::time_point delayed_at{};
  std::string endless_piece;
  if (o.endless) {
    // The text, or "a" when it is empty, doubled until it reaches the piece size and then cut to
    // exactly that size: "ab" with pieces of 5 grows to "abababab" and becomes "ababa".
    endless_piece = text.empty() ? std::string(1, 'a') : text;
    while (endless_piece.size() < piece_size) endless_piece += endless_piece;
    endless_piece.resize(piece_size);
  }

  // Answers one request: TARGETS with the offered list, an unoffered target with a refusal, and
  // any other target either in one property or by starting an INCR transfer.
  const auto answer = [&](const Request& r) {
    // TARGETS is answered as ATOM with format 32, one unit per offered atom.
    if (r.target == targets) {
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.requestor, r.property, XCB_ATOM_ATOM, 32,
                          static_cast<uint32_t>(offered.size()), offered.data());
      notify(r, r.property);
      return;
    }
    if (std::find(offered.begin(), offered.end(), r.target) == offered.end()) {
      notify(r, XCB_ATOM_NONE);
      return;
    }
    const xcb_atom_t type = forced_type != XCB_ATOM_NONE ? forced_type : r.target;
    // Without --incr the whole text goes into the property in one request.
    if (piece_size == 0) {
      put(r, type, o.format, text);
      notify(r, r.property);
      return;
    }
    // Pieces are asked for by deleting the property; watch the requestor.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, r.requestor, XCB_CW_EVENT_MASK, &mask);
    // The INCR property holds the text size, clamped to what 32 bits can hold.
    const auto size = static_cast<uint32_t>(std::min<std::size_t>(text.size(), UINT32_MAX));
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.requestor, r.property, incr, 32, 1, &size);
    notify(r, r.property);
    // The first piece waits until the requestor deletes the INCR property.
    transfer = r;
    transfer_type = type;
    offset = 0;
  };

  for (;;) {
    // At most an hour, brought forward to the held answer and to the next piece, whichever is due
    // first.
    Clock::time_point deadline = Clock::now() + std::chrono::hours(1);
    if (delayed) deadline = std::min(deadline, delayed_at);
    if (piece_wanted) deadline = std::min(deadline, piece_at);
    xcb_generic_event_t* e = next_event(deadline);
    // A null event means a deadline passed, so both timers are checked against the clock here.
    if (e == nullptr) {
      if (delayed && Clock::now() >= delayed_at) {
        answer(*delayed);
        delayed.reset();
      }
      if (piece_wanted && Clock::now() >= piece_at && transfer) {
        piece_wanted = false;
        // --die-after N ends the process before piece N+1, leaving the requestor mid-transfer; 0
        // ends it before the first piece.
        if (o.die_after >= 0 && pieces >= o.die_after) return 0;
        // The endless piece is never empty, so such a transfer never ends.
        if (o.endless) {
          put(*transfer, transfer_type, o.format, endless_piece);
        } else {
          const std::string piece = text.substr(offset, piece_size);
          offset += piece.size();
          put(*transfer, transfer_type, o.format, piece);
          // The empty piece ends the transfer and lets new requests through: a 10-byte text in
          // pieces of 4 goes as 4, 4, 2 and then 0 bytes.
          if (piece.empty()) transfer.reset();
        }
        ++pieces;
        xcb_flush(c);
      }
      continue;
    }
    switch (e->response_type & 0x7F) {
      case XCB_SELECTION_CLEAR:
        // Losing the selection ends the program with 0.
        return 0;
      case XCB_SELECTION_REQUEST: {
        const auto* q = reinterpret_cast<xcb_selection_request_event_t*>(e);
        Request r{q->requestor, q->selection, q->target,
                  q->property == XCB_ATOM_NONE ? q->target : q->property, q->time};
        // With --never-answer the request gets no SelectionNotify at all.
        if (o.never_answer) break;
        // One transfer at a time; others are refused meanwhile.
        if (transfer || delayed) {
          notify(r, XCB_ATOM_NONE);
          break;
        }
        // TARGETS is answered at once even with --delay; only data requests wait.
        if (o.delay_ms > 0 && r.target != targets) {
          delayed = r;
          delayed_at = Clock::now() + std::chrono::milliseconds(o.delay_ms);
        } else {
          answer(r);
        }
        break;
      }
      case XCB_PROPERTY_NOTIFY: {
        const auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
        // Only deletion of the transfer's own property on its requestor asks for the next piece,
        // which goes out piece_delay_ms later.
        if (transfer && p->window == transfer->requestor && p->atom == transfer->property &&
            p->state == XCB_PROPERTY_DELETE) {
          piece_wanted = true;
          piece_at = Clock::now() + std::chrono::milliseconds(o.piece_delay_ms);
        }
        break;
      }
      default:
        break;
    }
    // Each event handled is freed here; the cases that return end the process instead.
    std::free(e);
  }
}
