#include "wayland_data_control.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

#include "ext-data-control-v1-client-protocol.h"
#include "selection_server.h"
#include "text_codec.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"
#include "x11_selection_owner.h"  // latin1_from_utf8

namespace morvane {
namespace {

using Clock = std::chrono::steady_clock;

// The text types in the order they are asked for; STRING is Latin-1, the
// others UTF-8 (a bare text/plain is UTF-8 on Wayland in practice).
constexpr std::array<std::string_view, 5> kTextTypes = {"text/plain;charset=utf-8", "UTF8_STRING",
                                                        "text/plain", "TEXT", "STRING"};
constexpr std::string_view kLatin1Type = "STRING";
// How long a requestor may leave its pipe unread before it is given up.
constexpr std::chrono::seconds kDeliveryIdle{10};

// The two protocols have the same shape; each is reached through these.
struct Ext {
  using Manager = ext_data_control_manager_v1;
  using Device = ext_data_control_device_v1;
  using Source = ext_data_control_source_v1;
  using Offer = ext_data_control_offer_v1;
  using DeviceListener = ext_data_control_device_v1_listener;
  using SourceListener = ext_data_control_source_v1_listener;
  using OfferListener = ext_data_control_offer_v1_listener;
  static const wl_interface* manager_interface() { return &ext_data_control_manager_v1_interface; }
  static Device* get_device(Manager* m, wl_seat* s) {
    return ext_data_control_manager_v1_get_data_device(m, s);
  }
  static Source* create_source(Manager* m) {
    return ext_data_control_manager_v1_create_data_source(m);
  }
  static void listen(Device* d, const DeviceListener* l, void* data) {
    ext_data_control_device_v1_add_listener(d, l, data);
  }
  static void listen(Source* s, const SourceListener* l, void* data) {
    ext_data_control_source_v1_add_listener(s, l, data);
  }
  static void listen(Offer* o, const OfferListener* l, void* data) {
    ext_data_control_offer_v1_add_listener(o, l, data);
  }
  static void set_selection(Device* d, Source* s) {
    ext_data_control_device_v1_set_selection(d, s);
  }
  static void set_primary_selection(Device* d, Source* s) {
    ext_data_control_device_v1_set_primary_selection(d, s);
  }
  static void offer(Source* s, const char* type) { ext_data_control_source_v1_offer(s, type); }
  static void receive(Offer* o, const char* type, int fd) {
    ext_data_control_offer_v1_receive(o, type, fd);
  }
  static void destroy(Manager* m) { ext_data_control_manager_v1_destroy(m); }
  static void destroy(Device* d) { ext_data_control_device_v1_destroy(d); }
  static void destroy(Source* s) { ext_data_control_source_v1_destroy(s); }
  static void destroy(Offer* o) { ext_data_control_offer_v1_destroy(o); }
};

struct Wlr {
  using Manager = zwlr_data_control_manager_v1;
  using Device = zwlr_data_control_device_v1;
  using Source = zwlr_data_control_source_v1;
  using Offer = zwlr_data_control_offer_v1;
  using DeviceListener = zwlr_data_control_device_v1_listener;
  using SourceListener = zwlr_data_control_source_v1_listener;
  using OfferListener = zwlr_data_control_offer_v1_listener;
  static const wl_interface* manager_interface() { return &zwlr_data_control_manager_v1_interface; }
  static Device* get_device(Manager* m, wl_seat* s) {
    return zwlr_data_control_manager_v1_get_data_device(m, s);
  }
  static Source* create_source(Manager* m) {
    return zwlr_data_control_manager_v1_create_data_source(m);
  }
  static void listen(Device* d, const DeviceListener* l, void* data) {
    zwlr_data_control_device_v1_add_listener(d, l, data);
  }
  static void listen(Source* s, const SourceListener* l, void* data) {
    zwlr_data_control_source_v1_add_listener(s, l, data);
  }
  static void listen(Offer* o, const OfferListener* l, void* data) {
    zwlr_data_control_offer_v1_add_listener(o, l, data);
  }
  static void set_selection(Device* d, Source* s) {
    zwlr_data_control_device_v1_set_selection(d, s);
  }
  static void set_primary_selection(Device* d, Source* s) {
    zwlr_data_control_device_v1_set_primary_selection(d, s);
  }
  static void offer(Source* s, const char* type) { zwlr_data_control_source_v1_offer(s, type); }
  static void receive(Offer* o, const char* type, int fd) {
    zwlr_data_control_offer_v1_receive(o, type, fd);
  }
  static void destroy(Manager* m) { zwlr_data_control_manager_v1_destroy(m); }
  static void destroy(Device* d) { zwlr_data_control_device_v1_destroy(d); }
  static void destroy(Source* s) { zwlr_data_control_source_v1_destroy(s); }
  static void destroy(Offer* o) { zwlr_data_control_offer_v1_destroy(o); }
};

struct Global {
  uint32_t name = 0;
  uint32_t version = 0;
};

// A connection to the compositor with the globals this code needs.
class Connection {
 public:
  Connection() : display_(wl_display_connect(nullptr)) {
    if (display_ == nullptr) return;
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &kRegistryListener, this);
    if (wl_display_roundtrip(display_) < 0) return;
    if (seat_.name != 0) {
      seat_proxy_ =
          static_cast<wl_seat*>(wl_registry_bind(registry_, seat_.name, &wl_seat_interface, 1));
    }
  }
  ~Connection() {
    if (seat_proxy_ != nullptr) wl_seat_destroy(seat_proxy_);
    if (registry_ != nullptr) wl_registry_destroy(registry_);
    if (display_ != nullptr) wl_display_disconnect(display_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The protocol to use, or why there is none.
  std::variant<DataControl, Failure> data_control(Selection selection) const {
    if (display_ == nullptr) {
      const char* name = std::getenv("WAYLAND_DISPLAY");
      return failure("cannot connect to the Wayland display \"" +
                     std::string(name != nullptr ? name : "") + "\"");
    }
    if (wl_display_get_error(display_) != 0) return failure("the Wayland compositor failed");
    if (ext_.name == 0 && wlr_.name == 0) {
      return failure(
          "the Wayland compositor offers no clipboard access for other programs: neither "
          "ext-data-control-v1 nor wlr-data-control (zwlr_data_control_manager_v1)");
    }
    if (seat_proxy_ == nullptr) return failure("the Wayland compositor has no seat");
    if (ext_.name != 0) return DataControl::kExt;
    if (selection == Selection::kPrimary && wlr_.version < 2) {
      return failure("the compositor's wlr-data-control (version 1) has no primary selection");
    }
    return DataControl::kWlr;
  }

  wl_display* display() const { return display_; }
  wl_seat* seat() const { return seat_proxy_; }

  // At the version this code was built for, at most: a newer compositor's
  // events would be messages it cannot read.
  template <typename P>
  typename P::Manager* bind() const {
    const Global& global = std::is_same_v<P, Ext> ? ext_ : wlr_;
    const auto version =
        std::min(global.version, static_cast<uint32_t>(P::manager_interface()->version));
    return static_cast<typename P::Manager*>(
        wl_registry_bind(registry_, global.name, P::manager_interface(), version));
  }

 private:
  static void on_global(void* data, wl_registry*, uint32_t name, const char* interface,
                        uint32_t version) {
    auto* self = static_cast<Connection*>(data);
    const std::string_view type = interface;
    Global* slot = nullptr;
    if (type == wl_seat_interface.name && self->seat_.name == 0) slot = &self->seat_;
    if (type == ext_data_control_manager_v1_interface.name) slot = &self->ext_;
    if (type == zwlr_data_control_manager_v1_interface.name) slot = &self->wlr_;
    if (slot != nullptr) *slot = {name, version};
  }
  static void on_global_remove(void*, wl_registry*, uint32_t) {}
  static constexpr wl_registry_listener kRegistryListener = {&on_global, &on_global_remove};

  wl_display* display_;
  wl_registry* registry_ = nullptr;
  wl_seat* seat_proxy_ = nullptr;
  Global seat_;
  Global ext_;
  Global wlr_;
};

// Bytes going to one requestor's pipe.
struct Delivery {
  int fd = -1;
  const std::string* bytes = nullptr;
  std::size_t sent = 0;
  Clock::time_point deadline;
};

// A seat's data device through protocol P: the offers it announces and,
// for the owner, the source it sets.
template <typename P>
class Device {
 public:
  Device(const Connection& connection, Selection selection)
      : connection_(connection), selection_(selection) {
    manager_ = connection.bind<P>();
    device_ = P::get_device(manager_, connection.seat());
    P::listen(device_, &kDeviceListener, this);
  }
  ~Device() {
    for (Delivery& delivery : deliveries_) ::close(delivery.fd);
    for (const auto& [offer, types] : offers_) P::destroy(offer);
    if (source_ != nullptr) P::destroy(source_);
    P::destroy(device_);
    P::destroy(manager_);
    wl_display_flush(connection_.display());
  }
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  ClipboardText read(const WaylandLimits& limits) {
    wl_display* display = connection_.display();
    if (wl_display_roundtrip(display) < 0) return failed("the Wayland compositor failed");
    typename P::Offer* offer = selection_ == Selection::kClipboard ? clipboard_ : primary_;
    if (offer == nullptr) return {ClipboardState::kNoText, {}, {}};
    const std::vector<std::string>& offered = offers_[offer];
    for (const std::string_view type : kTextTypes) {
      if (std::find(offered.begin(), offered.end(), type) == offered.end()) continue;
      std::array<int, 2> pipe{};
      if (::pipe2(pipe.data(), O_CLOEXEC) != 0) return failed(last_system_failure().text);
      P::receive(offer, std::string(type).c_str(), pipe[1]);
      wl_display_flush(display);
      ::close(pipe[1]);
      std::string bytes;
      const std::optional<std::string> why = read_all(pipe[0], limits, bytes);
      ::close(pipe[0]);
      if (why) return failed(*why);
      if (type == kLatin1Type) {
        std::u16string text(bytes.begin(), bytes.end());
        for (char16_t& unit : text) unit = static_cast<unsigned char>(unit);
        return {ClipboardState::kText, convert_utf16_to_utf8_with_replacement(text).text, {}};
      }
      return {ClipboardState::kText,
              convert_utf16_to_utf8_with_replacement(convert_utf8_to_utf16_with_replacement(bytes))
                  .text,
              {}};
    }
    return {ClipboardState::kNoText, {}, {}};
  }

  // Sets the selection to a source of `utf8`; the reason when the
  // compositor refused.
  MaybeFailure own(std::string_view utf8) {
    utf8_ = utf8;
    latin1_ = latin1_from_utf8(utf8);
    source_ = P::create_source(manager_);
    P::listen(source_, &kSourceListener, this);
    for (const std::string_view type : kTextTypes) {
      if (type != kLatin1Type || latin1_) P::offer(source_, std::string(type).c_str());
    }
    if (selection_ == Selection::kClipboard) {
      P::set_selection(device_, source_);
    } else {
      P::set_primary_selection(device_, source_);
    }
    if (wl_display_roundtrip(connection_.display()) < 0 || cancelled_ || finished_) {
      return failure("the Wayland compositor refused the selection");
    }
    return std::nullopt;
  }

  // Hands the text to every requestor until another client sets the
  // selection or the compositor goes.
  void serve() {
    wl_display* display = connection_.display();
    while (!cancelled_ && !finished_) {
      while (wl_display_prepare_read(display) != 0) {
        if (wl_display_dispatch_pending(display) < 0) return;
      }
      wl_display_flush(display);
      std::vector<pollfd> fds = {{wl_display_get_fd(display), POLLIN, 0}};
      Clock::time_point wake = Clock::now() + std::chrono::minutes(1);
      for (const Delivery& delivery : deliveries_) {
        fds.push_back({delivery.fd, POLLOUT, 0});
        wake = std::min(wake, delivery.deadline);
      }
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now()).count();
      const int ready =
          ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(wait, 0)));
      if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
        if (wl_display_read_events(display) < 0) return;
      } else {
        wl_display_cancel_read(display);
      }
      if (wl_display_dispatch_pending(display) < 0) return;
      deliver(fds);
    }
  }

 private:
  static ClipboardText failed(std::string reason) {
    return {ClipboardState::kFailed, {}, std::move(reason)};
  }

  // Reads until the owner closes its end; the reason when it cannot.
  static std::optional<std::string> read_all(int fd, const WaylandLimits& limits,
                                             std::string& bytes) {
    std::array<char, 65536> buffer{};
    for (;;) {
      if (!wait_until_readable(fd, Clock::now() + limits.idle)) {
        return "the owner of the selection stopped sending";
      }
      const ssize_t got = ::read(fd, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return last_system_failure().text;
      if (got == 0) return std::nullopt;
      if (static_cast<std::size_t>(got) > limits.max_bytes - bytes.size()) {
        return "the selection holds more than " + std::to_string(limits.max_bytes >> 20) + " MB";
      }
      bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
  }

  void deliver(const std::vector<pollfd>& fds) {
    const auto now = Clock::now();
    std::vector<int> done;
    for (std::size_t i = 1; i < fds.size(); ++i) {
      Delivery& delivery = deliveries_[i - 1];
      bool finished = delivery.deadline <= now;  // a requestor that stopped reading
      if ((fds[i].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
        const ssize_t written = ::write(
            delivery.fd, delivery.bytes->data() + delivery.sent,
            std::min<std::size_t>(delivery.bytes->size() - delivery.sent, std::size_t{1} << 20));
        if (written > 0) {
          delivery.sent += static_cast<std::size_t>(written);
          delivery.deadline = now + kDeliveryIdle;
        }
        finished = (written < 0 && errno != EAGAIN && errno != EINTR) ||
                   delivery.sent == delivery.bytes->size();
      }
      if (finished) done.push_back(delivery.fd);
    }
    for (const int fd : done) {
      ::close(fd);
      std::erase_if(deliveries_, [&](const Delivery& d) { return d.fd == fd; });
    }
  }

  static void on_data_offer(void* data, typename P::Device*, typename P::Offer* offer) {
    auto* self = static_cast<Device*>(data);
    self->offers_[offer];
    P::listen(offer, &kOfferListener, data);
  }
  // The previous offer of a selection goes when a new one comes.
  void replace(typename P::Offer*& current, typename P::Offer* offer, typename P::Offer* other) {
    if (current != nullptr && current != offer && current != other) {
      P::destroy(current);
      offers_.erase(current);
    }
    current = offer;
  }
  static void on_selection(void* data, typename P::Device*, typename P::Offer* offer) {
    auto* self = static_cast<Device*>(data);
    self->replace(self->clipboard_, offer, self->primary_);
  }
  static void on_primary_selection(void* data, typename P::Device*, typename P::Offer* offer) {
    auto* self = static_cast<Device*>(data);
    self->replace(self->primary_, offer, self->clipboard_);
  }
  static void on_finished(void* data, typename P::Device*) {
    static_cast<Device*>(data)->finished_ = true;
  }
  static void on_offer(void* data, typename P::Offer* offer, const char* type) {
    static_cast<Device*>(data)->offers_[offer].emplace_back(type);
  }
  static void on_send(void* data, typename P::Source*, const char* type, int32_t fd) {
    auto* self = static_cast<Device*>(data);
    const std::string* bytes =
        type == kLatin1Type && self->latin1_ ? &*self->latin1_ : &self->utf8_;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    self->deliveries_.push_back({fd, bytes, 0, Clock::now() + kDeliveryIdle});
  }
  static void on_cancelled(void* data, typename P::Source*) {
    static_cast<Device*>(data)->cancelled_ = true;
  }

  static constexpr typename P::DeviceListener kDeviceListener = {
      &on_data_offer, &on_selection, &on_finished, &on_primary_selection};
  static constexpr typename P::OfferListener kOfferListener = {&on_offer};
  static constexpr typename P::SourceListener kSourceListener = {&on_send, &on_cancelled};

  const Connection& connection_;
  const Selection selection_;
  typename P::Manager* manager_ = nullptr;
  typename P::Device* device_ = nullptr;
  typename P::Source* source_ = nullptr;
  typename P::Offer* clipboard_ = nullptr;
  typename P::Offer* primary_ = nullptr;
  std::map<typename P::Offer*, std::vector<std::string>> offers_;
  std::string utf8_;
  std::optional<std::string> latin1_;
  std::vector<Delivery> deliveries_;
  bool cancelled_ = false;
  bool finished_ = false;
};

}  // namespace

std::variant<DataControl, Failure> find_wayland_data_control(Selection selection) {
  const Connection connection;
  return connection.data_control(selection);
}

ClipboardText read_wayland_selection(Selection selection, const WaylandLimits& limits) {
  const Connection connection;
  const auto protocol = connection.data_control(selection);
  if (const Failure* failed = std::get_if<Failure>(&protocol)) {
    return {ClipboardState::kFailed, {}, failed->text};
  }
  if (std::get<DataControl>(protocol) == DataControl::kExt) {
    return Device<Ext>(connection, selection).read(limits);
  }
  return Device<Wlr>(connection, selection).read(limits);
}

SelectionOwnership own_wayland_selection(Selection selection, std::string_view utf8,
                                         const WaylandLimits& limits) {
  return start_selection_server(limits.ready, [&](const ReportOwnership& report) {
    const Connection connection;
    const auto protocol = connection.data_control(selection);
    if (const Failure* failed = std::get_if<Failure>(&protocol)) {
      report(*failed);
      return;
    }
    const auto serve = [&](auto& device) {
      const MaybeFailure failed = device.own(utf8);
      report(failed);
      if (!failed) device.serve();
    };
    if (std::get<DataControl>(protocol) == DataControl::kExt) {
      Device<Ext> device(connection, selection);
      serve(device);
    } else {
      Device<Wlr> device(connection, selection);
      serve(device);
    }
  });
}

}  // namespace morvane
