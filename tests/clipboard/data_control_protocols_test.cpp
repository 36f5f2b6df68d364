// The two vendored data-control protocols must stay one protocol under two
// names: the same requests and events in the same order with the same
// arguments, so that one code path serves both (ext_ is the wlroots
// protocol's version 2 adopted by wayland-protocols).
#include <gtest/gtest.h>
#include <wayland-util.h>

#include <string>
#include <string_view>

#include "ext-data-control-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace {

// A signature without the version that introduced the message.
std::string_view without_since(std::string_view signature) {
  while (!signature.empty() && signature.front() >= '0' && signature.front() <= '9') {
    signature.remove_prefix(1);
  }
  return signature;
}

std::string unprefixed(const wl_interface* interface) {
  if (interface == nullptr) return "";
  std::string name = interface->name;
  for (const std::string_view prefix : {"zwlr_", "ext_"}) {
    if (name.starts_with(prefix)) return name.substr(prefix.size());
  }
  return name;
}

void expect_same_messages(const wl_message* ext, int ext_count, const wl_message* wlr,
                          int wlr_count, const char* what) {
  ASSERT_EQ(ext_count, wlr_count) << what;
  for (int i = 0; i < ext_count; ++i) {
    SCOPED_TRACE(std::string(what) + " " + ext[i].name);
    EXPECT_STREQ(ext[i].name, wlr[i].name);
    const std::string_view signature = without_since(ext[i].signature);
    EXPECT_EQ(signature, without_since(wlr[i].signature));
    // Every argument refers to the same interface, under its own prefix
    // ('?' marks the next argument as nullable; it is no argument itself).
    std::size_t argument = 0;
    for (const char type : signature) {
      if (type == '?') continue;
      EXPECT_EQ(unprefixed(ext[i].types[argument]), unprefixed(wlr[i].types[argument]));
      ++argument;
    }
  }
}

struct Pair {
  const wl_interface* ext;
  const wl_interface* wlr;
};

TEST(DataControlProtocols, AreTheSameOnTheWire) {
  for (const Pair& pair :
       {Pair{&ext_data_control_manager_v1_interface, &zwlr_data_control_manager_v1_interface},
        Pair{&ext_data_control_device_v1_interface, &zwlr_data_control_device_v1_interface},
        Pair{&ext_data_control_source_v1_interface, &zwlr_data_control_source_v1_interface},
        Pair{&ext_data_control_offer_v1_interface, &zwlr_data_control_offer_v1_interface}}) {
    SCOPED_TRACE(pair.ext->name);
    EXPECT_EQ(unprefixed(pair.ext), unprefixed(pair.wlr));
    EXPECT_EQ(pair.ext->version, 1);
    expect_same_messages(pair.ext->methods, pair.ext->method_count, pair.wlr->methods,
                         pair.wlr->method_count, "request");
    expect_same_messages(pair.ext->events, pair.ext->event_count, pair.wlr->events,
                         pair.wlr->event_count, "event");
  }
  // The primary selection came with the wlroots protocol's version 2.
  EXPECT_EQ(zwlr_data_control_device_v1_interface.version, 2);
  EXPECT_EQ(std::string_view(zwlr_data_control_device_v1_interface.methods[2].name),
            "set_primary_selection");
  EXPECT_EQ(std::string_view(zwlr_data_control_device_v1_interface.methods[2].signature), "2?o");
}

}  // namespace
