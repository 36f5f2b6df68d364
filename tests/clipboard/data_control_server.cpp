// A compositor double for the clipboard tests: a Wayland server with a seat
// and one data-control protocol (ext_data_control_manager_v1, or with
// --wlr zwlr_data_control_manager_v1) and nothing else. It starts owning the
// clipboard itself, with a text (or with --image an image/png only) and
// with --primary the selected text too, serves reads of them, and when a
// client sets the clipboard it reads the new text back as any program
// pasting would, and writes it to --out.
//
// Every step goes to standard error as one line, for the test to check:
//   bound INTERFACE VERSION
//   selection set by PID: TYPE...
//   read N bytes
//   receive TYPE
// It runs until SIGTERM or SIGINT.
//
// usage: data_control_server --socket NAME --out FILE [--wlr]
//                            [--advertise-version N] [--text TEXT | --image]
//                            [--primary TEXT]
#include <fcntl.h>
#include <unistd.h>
#include <wayland-server.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ext-data-control-v1-server-protocol.h"
#include "wlr-data-control-unstable-v1-server-protocol.h"

namespace {

// The two protocols are one on the wire (the same opcodes and arguments),
// so one implementation serves both; only the interfaces differ.
struct Interfaces {
  const wl_interface* manager;
  const wl_interface* device;
  const wl_interface* source;
  const wl_interface* offer;
};
constexpr Interfaces kExt = {
    &ext_data_control_manager_v1_interface, &ext_data_control_device_v1_interface,
    &ext_data_control_source_v1_interface, &ext_data_control_offer_v1_interface};
constexpr Interfaces kWlr = {
    &zwlr_data_control_manager_v1_interface, &zwlr_data_control_device_v1_interface,
    &zwlr_data_control_source_v1_interface, &zwlr_data_control_offer_v1_interface};

void log(const std::string& line) {
  std::cerr << line << std::endl;
}

// What a selection holds: the server's own content, or a client's source.
struct Content {
  std::vector<std::string> types;
  std::string bytes;              // the server's own, the same for every type
  wl_resource* source = nullptr;  // a client's
};

struct Source {
  std::vector<std::string> types;
  bool used = false;
};

enum Slot { kClipboard = 0, kPrimary = 1 };

struct Offer {
  Slot slot;
  unsigned generation;
};

struct Server {
  Interfaces interfaces = kExt;
  wl_display* display = nullptr;
  std::array<Content, 2> selections;
  std::array<unsigned, 2> generations{};
  std::vector<wl_resource*> devices;
  std::string out;
  // The client's text being read back.
  int reading = -1;
  std::string read;
  wl_event_source* read_source = nullptr;
};
Server server;

// Announces `slot` to one device: a new offer with its types, then the
// selection event (or a null one when the slot is empty).
void announce(wl_resource* device, Slot slot);

void announce_everywhere(Slot slot) {
  for (wl_resource* device : server.devices) announce(device, slot);
}

// Offers.

void offer_receive(wl_client*, wl_resource* resource, const char* type, int32_t fd) {
  const auto* offer = static_cast<const Offer*>(wl_resource_get_user_data(resource));
  const Content& content = server.selections[offer->slot];
  log(std::string("receive ") + type);
  const bool current = offer->generation == server.generations[offer->slot];
  const bool offered =
      std::find(content.types.begin(), content.types.end(), type) != content.types.end();
  if (current && offered && content.source != nullptr) {
    wl_resource_post_event(content.source, EXT_DATA_CONTROL_SOURCE_V1_SEND, type, fd);
  } else if (current && offered) {
    // A blocking write: the reader is another process, reading as it goes.
    for (std::string_view rest = content.bytes; !rest.empty();) {
      const ssize_t written = ::write(fd, rest.data(), rest.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(written));
    }
  }
  ::close(fd);
}

void destroy_resource(wl_client*, wl_resource* resource) {
  wl_resource_destroy(resource);
}

const struct ext_data_control_offer_v1_interface kOfferImplementation = {&offer_receive,
                                                                         &destroy_resource};

void free_offer(wl_resource* resource) {
  delete static_cast<Offer*>(wl_resource_get_user_data(resource));
}

void announce(wl_resource* device, Slot slot) {
  const int version = wl_resource_get_version(device);
  const uint32_t event = slot == kClipboard ? EXT_DATA_CONTROL_DEVICE_V1_SELECTION
                                            : EXT_DATA_CONTROL_DEVICE_V1_PRIMARY_SELECTION;
  // The wlroots protocol's version 1 has no primary selection.
  if (slot == kPrimary && server.interfaces.device == kWlr.device && version < 2) return;
  const Content& content = server.selections[slot];
  if (content.types.empty()) {
    wl_resource_post_event(device, event, nullptr);
    return;
  }
  wl_resource* offer =
      wl_resource_create(wl_resource_get_client(device), server.interfaces.offer, version, 0);
  if (offer == nullptr) {
    wl_resource_post_no_memory(device);
    return;
  }
  wl_resource_set_implementation(offer, &kOfferImplementation,
                                 new Offer{slot, server.generations[slot]}, &free_offer);
  wl_resource_post_event(device, EXT_DATA_CONTROL_DEVICE_V1_DATA_OFFER, offer);
  for (const std::string& type : content.types) {
    wl_resource_post_event(offer, EXT_DATA_CONTROL_OFFER_V1_OFFER, type.c_str());
  }
  wl_resource_post_event(device, event, offer);
}

// Reading a client's text back.

void finish_reading(bool whole) {
  wl_event_source_remove(server.read_source);
  server.read_source = nullptr;
  ::close(server.reading);
  server.reading = -1;
  if (!whole) {
    log("read failed: " + std::string(std::strerror(errno)));
    return;
  }
  // Written aside and renamed, so that the test sees it whole or not at all.
  const std::string partial = server.out + ".partial";
  FILE* file = std::fopen(partial.c_str(), "wb");
  if (file == nullptr ||
      std::fwrite(server.read.data(), 1, server.read.size(), file) != server.read.size()) {
    log("cannot write " + partial);
  }
  if (file != nullptr) std::fclose(file);
  std::rename(partial.c_str(), server.out.c_str());
  log("read " + std::to_string(server.read.size()) + " bytes");
}

int on_readable(int fd, uint32_t, void*) {
  std::array<char, 65536> buffer{};
  const ssize_t got = ::read(fd, buffer.data(), buffer.size());
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
  if (got <= 0) {
    finish_reading(got == 0);
    return 0;
  }
  server.read.append(buffer.data(), static_cast<std::size_t>(got));
  return 0;
}

// Asks the client's source for its UTF-8 text, as a program pasting does.
void read_back(wl_resource* source, const std::vector<std::string>& types) {
  constexpr std::string_view kText = "text/plain;charset=utf-8";
  if (std::find(types.begin(), types.end(), kText) == types.end()) {
    log("no " + std::string(kText) + " to read");
    return;
  }
  if (server.read_source != nullptr) finish_reading(false);
  std::array<int, 2> pipe{};
  if (::pipe2(pipe.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
    log("pipe: " + std::string(std::strerror(errno)));
    return;
  }
  wl_resource_post_event(source, EXT_DATA_CONTROL_SOURCE_V1_SEND, std::string(kText).c_str(),
                         pipe[1]);
  ::close(pipe[1]);  // the event carries a copy
  server.reading = pipe[0];
  server.read.clear();
  server.read_source = wl_event_loop_add_fd(wl_display_get_event_loop(server.display), pipe[0],
                                            WL_EVENT_READABLE, &on_readable, nullptr);
}

// Sources.

void source_offer(wl_client*, wl_resource* resource, const char* type) {
  auto* source = static_cast<Source*>(wl_resource_get_user_data(resource));
  if (source->used) {
    wl_resource_post_error(resource, EXT_DATA_CONTROL_SOURCE_V1_ERROR_INVALID_OFFER,
                           "offer after the source was set");
    return;
  }
  source->types.emplace_back(type);
}

const struct ext_data_control_source_v1_interface kSourceImplementation = {&source_offer,
                                                                           &destroy_resource};

// A source that goes takes its selection with it.
void free_source(wl_resource* resource) {
  for (const Slot slot : {kClipboard, kPrimary}) {
    if (server.selections[slot].source != resource) continue;
    server.selections[slot] = {};
    ++server.generations[slot];
    announce_everywhere(slot);
  }
  delete static_cast<Source*>(wl_resource_get_user_data(resource));
}

// Devices.

void set(wl_client* client, wl_resource* device, wl_resource* source_resource, Slot slot) {
  Content& content = server.selections[slot];
  if (source_resource == nullptr) {
    if (content.source != nullptr) {
      wl_resource_post_event(content.source, EXT_DATA_CONTROL_SOURCE_V1_CANCELLED);
    }
    content = {};
  } else {
    auto* source = static_cast<Source*>(wl_resource_get_user_data(source_resource));
    if (source->used) {
      wl_resource_post_error(device, EXT_DATA_CONTROL_DEVICE_V1_ERROR_USED_SOURCE,
                             "the source was already used");
      return;
    }
    source->used = true;
    if (content.source != nullptr && content.source != source_resource) {
      wl_resource_post_event(content.source, EXT_DATA_CONTROL_SOURCE_V1_CANCELLED);
    }
    content = {source->types, {}, source_resource};
    pid_t pid = 0;
    wl_client_get_credentials(client, &pid, nullptr, nullptr);
    std::string line = std::string(slot == kClipboard ? "selection" : "primary selection") +
                       " set by " + std::to_string(pid) + ":";
    for (const std::string& type : source->types) line += " " + type;
    log(line);
  }
  ++server.generations[slot];
  announce_everywhere(slot);
  if (slot == kClipboard && source_resource != nullptr) {
    read_back(source_resource, server.selections[slot].types);
  }
}

void device_set_selection(wl_client* client, wl_resource* device, wl_resource* source) {
  set(client, device, source, kClipboard);
}
void device_set_primary_selection(wl_client* client, wl_resource* device, wl_resource* source) {
  set(client, device, source, kPrimary);
}

const struct ext_data_control_device_v1_interface kDeviceImplementation = {
    &device_set_selection, &destroy_resource, &device_set_primary_selection};

void forget_device(wl_resource* resource) {
  std::erase(server.devices, resource);
}

// The manager.

void manager_create_data_source(wl_client* client, wl_resource* manager, uint32_t id) {
  wl_resource* source =
      wl_resource_create(client, server.interfaces.source, wl_resource_get_version(manager), id);
  if (source == nullptr) {
    wl_client_post_no_memory(client);
    return;
  }
  wl_resource_set_implementation(source, &kSourceImplementation, new Source, &free_source);
}

void manager_get_data_device(wl_client* client, wl_resource* manager, uint32_t id, wl_resource*) {
  wl_resource* device =
      wl_resource_create(client, server.interfaces.device, wl_resource_get_version(manager), id);
  if (device == nullptr) {
    wl_client_post_no_memory(client);
    return;
  }
  wl_resource_set_implementation(device, &kDeviceImplementation, nullptr, &forget_device);
  server.devices.push_back(device);
  announce(device, kClipboard);
  announce(device, kPrimary);
}

const struct ext_data_control_manager_v1_interface kManagerImplementation = {
    &manager_create_data_source, &manager_get_data_device, &destroy_resource};

void bind_manager(wl_client* client, void*, uint32_t version, uint32_t id) {
  log("bound " + std::string(server.interfaces.manager->name) + " " + std::to_string(version));
  wl_resource* manager =
      wl_resource_create(client, server.interfaces.manager, static_cast<int>(version), id);
  if (manager == nullptr) {
    wl_client_post_no_memory(client);
    return;
  }
  wl_resource_set_implementation(manager, &kManagerImplementation, nullptr, nullptr);
}

// A seat without input devices.

void seat_get_device(wl_client*, wl_resource* seat, uint32_t) {
  wl_resource_post_error(seat, WL_SEAT_ERROR_MISSING_CAPABILITY, "this seat has no input devices");
}

const struct wl_seat_interface kSeatImplementation = {&seat_get_device, &seat_get_device,
                                                      &seat_get_device, &destroy_resource};

void bind_seat(wl_client* client, void*, uint32_t version, uint32_t id) {
  log("bound wl_seat " + std::to_string(version));
  wl_resource* seat = wl_resource_create(client, &wl_seat_interface, static_cast<int>(version), id);
  if (seat == nullptr) {
    wl_client_post_no_memory(client);
    return;
  }
  wl_resource_set_implementation(seat, &kSeatImplementation, nullptr, nullptr);
  wl_seat_send_capabilities(seat, 0);
  if (version >= WL_SEAT_NAME_SINCE_VERSION) wl_seat_send_name(seat, "seat0");
}

int on_signal(int, void*) {
  wl_display_terminate(server.display);
  return 0;
}

Content text(std::string utf8) {
  return {{"text/plain;charset=utf-8", "text/plain"}, std::move(utf8), nullptr};
}

int usage() {
  std::cerr << "usage: data_control_server --socket NAME --out FILE [--wlr] "
               "[--advertise-version N] [--text TEXT | --image] [--primary TEXT]\n";
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  std::string socket;
  std::optional<int> advertised;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const bool has_value = i + 1 < argc;
    if (argument == "--socket" && has_value) {
      socket = argv[++i];
    } else if (argument == "--out" && has_value) {
      server.out = argv[++i];
    } else if (argument == "--wlr") {
      server.interfaces = kWlr;
    } else if (argument == "--advertise-version" && has_value) {
      advertised = std::atoi(argv[++i]);
    } else if (argument == "--text" && has_value) {
      server.selections[kClipboard] = text(argv[++i]);
    } else if (argument == "--primary" && has_value) {
      server.selections[kPrimary] = text(argv[++i]);
    } else if (argument == "--image") {
      server.selections[kClipboard] = {{"image/png"}, "\x89PNG\r\n\x1a\n", nullptr};
    } else {
      return usage();
    }
  }
  if (socket.empty() || server.out.empty()) return usage();

  server.display = wl_display_create();
  if (server.display == nullptr || wl_display_add_socket(server.display, socket.c_str()) != 0) {
    std::cerr << "data_control_server: cannot listen on " << socket << "\n";
    return 1;
  }
  // A newer version than the interface here knows stands in for a
  // compositor that has moved on: clients must bind what they know.
  wl_interface manager = *server.interfaces.manager;
  const int version = advertised.value_or(manager.version);
  manager.version = std::max(manager.version, version);
  if (wl_global_create(server.display, &wl_seat_interface, 7, nullptr, &bind_seat) == nullptr ||
      wl_global_create(server.display, &manager, version, nullptr, &bind_manager) == nullptr) {
    std::cerr << "data_control_server: cannot create the globals\n";
    return 1;
  }
  std::signal(SIGPIPE, SIG_IGN);  // a reader that went is its own business
  wl_event_loop* loop = wl_display_get_event_loop(server.display);
  wl_event_loop_add_signal(loop, SIGTERM, &on_signal, nullptr);
  wl_event_loop_add_signal(loop, SIGINT, &on_signal, nullptr);
  log("listening on " + socket);
  wl_display_run(server.display);
  wl_display_destroy_clients(server.display);
  wl_display_destroy(server.display);
  return 0;
}
