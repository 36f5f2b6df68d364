#include "x11_selection_reader.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "text_codec.h"
#include "xcb_reply.h"

namespace morvane {
namespace {

using xcb::intern;
using xcb::Reply;
using xcb::reply;

using Clock = std::chrono::steady_clock;

// How a reply's type says its bytes are to be read.
enum class Encoding { kUtf8, kLatin1, kCompoundText, kUnreadable };

struct TextTarget {
  std::string_view name;
  // How a reply of this type is read; TEXT and text/plain name no encoding
  // and are answered in one of the others.
  Encoding encoding;
  // Asked for even when the owner lists no targets.
  bool common;
};

// The text targets in the order they are asked for.
constexpr std::array kTargets{
    TextTarget{"UTF8_STRING", Encoding::kUtf8, true},
    TextTarget{"text/plain;charset=utf-8", Encoding::kUtf8, false},
    TextTarget{"STRING", Encoding::kLatin1, true},
    TextTarget{"TEXT", Encoding::kUnreadable, false},
    TextTarget{"COMPOUND_TEXT", Encoding::kCompoundText, false},
    TextTarget{"text/plain", Encoding::kUnreadable, false},
};

class Connection {
 public:
  explicit Connection(const WaitForInput& wait)
      : connection_(xcb_connect(nullptr, &screen_number_)), wait_(wait) {}
  ~Connection() { xcb_disconnect(connection_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  [[nodiscard]] bool ok() const { return xcb_connection_has_error(connection_) == 0; }
  xcb_connection_t* get() const { return connection_; }

  xcb_screen_t* screen() const {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screen_number_ && it.rem > 0; ++i) xcb_screen_next(&it);
    return it.rem > 0 ? it.data : nullptr;
  }

  // The next event that `accept` takes, before `deadline`; null on timeout, a
  // broken connection, or when the caller gives up.
  template <typename Accept>
  Reply<xcb_generic_event_t> next_event(const Accept& accept, Clock::time_point deadline) const {
    for (;;) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        if (accept(*event)) return reply(event);
        std::free(event);
      }
      if (!ok() || Clock::now() >= deadline) break;
      if (!wait_(xcb_get_file_descriptor(connection_), deadline)) break;
    }
    return reply<xcb_generic_event_t>(nullptr);
  }

 private:
  int screen_number_ = 0;
  xcb_connection_t* connection_;
  const WaitForInput& wait_;
};

// The whole property, deleted as it is read; null when it cannot be read.
Reply<xcb_get_property_reply_t> take_property(xcb_connection_t* connection, xcb_window_t window,
                                              xcb_atom_t property) {
  auto value =
      reply(xcb_get_property_reply(connection,
                                   xcb_get_property(connection, 1, window, property,
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
                                   nullptr));
  xcb_flush(connection);
  return value;
}

std::string_view value_of(const xcb_get_property_reply_t& property) {
  auto* mutable_property = const_cast<xcb_get_property_reply_t*>(&property);
  return {static_cast<const char*>(xcb_get_property_value(mutable_property)),
          static_cast<std::size_t>(xcb_get_property_value_length(mutable_property))};
}

std::u16string latin1_to_utf16(std::string_view bytes) {
  std::u16string text(bytes.size(), u'\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]));
  }
  return text;
}

// Through Xlib, which knows the ISO 2022 sets; nothing when it cannot.
std::optional<std::u16string> compound_text_to_utf16(std::string_view bytes) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return std::nullopt;
  std::vector<unsigned char> copy(bytes.begin(), bytes.end());
  XTextProperty property{copy.data(), XInternAtom(display, "COMPOUND_TEXT", False), 8,
                         static_cast<unsigned long>(copy.size())};
  char** list = nullptr;
  int count = 0;
  const int status = Xutf8TextPropertyToTextList(display, &property, &list, &count);
  std::optional<std::u16string> text;
  if (status >= 0 && list != nullptr) {
    // The owner's zero bytes separate the pieces; they stay in the text.
    std::string utf8;
    for (int i = 0; i < count; ++i) {
      if (i > 0) utf8.push_back('\0');
      utf8.append(list[i]);
    }
    text = convert_utf8_to_utf16_with_replacement(utf8);
  }
  if (list != nullptr) XFreeStringList(list);
  XCloseDisplay(display);
  return text;
}

class Reader {
 public:
  Reader(Selection selection, const WaitForInput& wait, const SelectionLimits& limits)
      : selection_(selection), x_(wait), limits_(limits) {}

  ClipboardRead read() {
    if (!x_.ok()) return {};
    xcb_connection_t* c = x_.get();
    const xcb_screen_t* screen = x_.screen();
    if (screen == nullptr) return {};
    clipboard_ =
        selection_ == Selection::kPrimary ? xcb_atom_t{XCB_ATOM_PRIMARY} : intern(c, "CLIPBOARD");
    incr_ = intern(c, "INCR");
    property_ = intern(c, "MORVANE_SELECTION");
    const xcb_atom_t targets = intern(c, "TARGETS");
    for (std::size_t i = 0; i < kTargets.size(); ++i) {
      target_atoms_[i] = intern(c, kTargets[i].name);
    }

    const auto owner =
        reply(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard_), nullptr));
    if (!owner) return {};
    if (owner->owner == XCB_NONE) return {ClipboardState::kNoText, {}};

    // An input-only window to receive the transfer; it goes with the connection.
    window_ = xcb_generate_id(c);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, XCB_CW_EVENT_MASK, &events);

    std::vector<xcb_atom_t> offered;
    const std::optional<Reply<xcb_get_property_reply_t>> listed = convert(targets);
    if (!listed) return {};
    if (*listed && (*listed)->type == XCB_ATOM_ATOM && (*listed)->format == 32) {
      const std::string_view list = value_of(**listed);
      offered.resize(list.size() / sizeof(xcb_atom_t));
      std::copy_n(list.data(), offered.size() * sizeof(xcb_atom_t),
                  reinterpret_cast<char*>(offered.data()));
    } else {
      // An owner that lists nothing may still answer the common forms.
      for (std::size_t i = 0; i < kTargets.size(); ++i) {
        if (kTargets[i].common) offered.push_back(target_atoms_[i]);
      }
    }

    bool any_text_target = false;
    for (const xcb_atom_t target : target_atoms_) {
      if (target == XCB_ATOM_NONE ||
          std::find(offered.begin(), offered.end(), target) == offered.end()) {
        continue;
      }
      any_text_target = true;
      std::optional<std::u16string> text;
      if (!read_target(target, text)) return {};
      if (text) return {ClipboardState::kText, std::move(*text)};
    }
    // Text offered but none of it readable is a failure, not an empty clipboard.
    return any_text_target ? ClipboardRead{} : ClipboardRead{ClipboardState::kNoText, {}};
  }

 private:
  // The property the owner answered with: null when it refused, nothing when
  // no answer came in time.
  std::optional<Reply<xcb_get_property_reply_t>> convert(xcb_atom_t target) {
    xcb_connection_t* c = x_.get();
    xcb_convert_selection(c, window_, clipboard_, target, property_, XCB_CURRENT_TIME);
    xcb_flush(c);
    const auto notify = x_.next_event(
        [&](const xcb_generic_event_t& event) {
          if ((event.response_type & 0x7F) != XCB_SELECTION_NOTIFY) return false;
          const auto& selection = reinterpret_cast<const xcb_selection_notify_event_t&>(event);
          return selection.requestor == window_ && selection.target == target;
        },
        Clock::now() + limits_.idle);
    if (!notify) return std::nullopt;
    const auto& selection = reinterpret_cast<const xcb_selection_notify_event_t&>(*notify);
    if (selection.property == XCB_ATOM_NONE) {
      return Reply<xcb_get_property_reply_t>(nullptr, &std::free);
    }
    auto value = take_property(c, window_, property_);
    if (!value) return std::nullopt;
    return value;
  }

  // False when the read must fail; otherwise `text` is set when the owner's
  // answer could be decoded, and left empty to try the next target.
  bool read_target(xcb_atom_t target, std::optional<std::u16string>& text) {
    auto answer = convert(target);
    if (!answer) return false;
    if (!*answer) return true;  // refused: the next form may do
    const xcb_atom_t type = (*answer)->type;
    std::string bytes;
    if (type != incr_) {
      if (!append((*answer)->type, value_of(**answer), type, bytes)) return false;
      text = decode(type, bytes);
      return true;
    }
    // Large texts come in pieces: each new value of the property is the next
    // piece, and an empty one ends the transfer. Deleting a piece asks for the
    // next.
    answer->reset();
    xcb_atom_t piece_type = XCB_ATOM_NONE;
    for (;;) {
      const auto event = x_.next_event(
          [&](const xcb_generic_event_t& e) {
            if ((e.response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
            const auto& change = reinterpret_cast<const xcb_property_notify_event_t&>(e);
            return change.window == window_ && change.atom == property_ &&
                   change.state == XCB_PROPERTY_NEW_VALUE;
          },
          Clock::now() + limits_.idle);
      if (!event) return false;
      const auto piece = take_property(x_.get(), window_, property_);
      if (!piece) return false;
      if (piece_type == XCB_ATOM_NONE) piece_type = piece->type;
      const std::string_view value = value_of(*piece);
      if (value.empty()) break;
      if (!append(piece->type, value, piece_type, bytes)) return false;
    }
    text = decode(piece_type, bytes);
    return true;
  }

  // False when the pieces disagree on their type or the text grows too long.
  bool append(xcb_atom_t type, std::string_view value, xcb_atom_t first_type,
              std::string& bytes) const {
    if (type != first_type || value.size() > limits_.max_bytes - bytes.size()) return false;
    bytes.append(value);
    return true;
  }

  std::optional<std::u16string> decode(xcb_atom_t type, std::string_view bytes) const {
    switch (encoding_of(type)) {
      case Encoding::kUtf8:
        return convert_utf8_to_utf16_with_replacement(bytes);
      case Encoding::kLatin1:
        return latin1_to_utf16(bytes);
      case Encoding::kCompoundText:
        return compound_text_to_utf16(bytes);
      case Encoding::kUnreadable:
        break;
    }
    return std::nullopt;
  }

  [[nodiscard]] Encoding encoding_of(xcb_atom_t type) const {
    if (type == XCB_ATOM_NONE) return Encoding::kUnreadable;
    for (std::size_t i = 0; i < kTargets.size(); ++i) {
      if (type == target_atoms_[i]) return kTargets[i].encoding;
    }
    return Encoding::kUnreadable;
  }

  Selection selection_;
  Connection x_;
  const SelectionLimits& limits_;
  xcb_window_t window_ = XCB_NONE;
  xcb_atom_t clipboard_ = XCB_ATOM_NONE;  // the selection read
  xcb_atom_t incr_ = XCB_ATOM_NONE;
  xcb_atom_t property_ = XCB_ATOM_NONE;
  std::array<xcb_atom_t, kTargets.size()> target_atoms_{};
};

}  // namespace

ClipboardRead read_x11_selection(Selection selection, const WaitForInput& wait,
                                 const SelectionLimits& limits) {
  Reader reader(selection, wait, limits);
  return reader.read();
}

}  // namespace morvane
