// Where the window goes and how big its client area is, without a window.
#include "placement.h"

#include <gtest/gtest.h>

#include "support/test_text.h"

namespace morvane {
namespace {

struct CentringCase {
  const char* name;
  Size screen;
  Point place;
};

class CentredPlaceTest : public testing::TestWithParam<CentringCase> {};

TEST_P(CentredPlaceTest, CentresTheWholeWindowTruncatingTowardZero) {
  EXPECT_EQ(centred_place(GetParam().screen, {800, 500}), GetParam().place);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, CentredPlaceTest,
    testing::Values(CentringCase{"s1024x768", {1024, 768}, {112, 134}},
                    CentringCase{"s640x480_partly_off", {640, 480}, {-80, -10}},
                    CentringCase{"s1920x1080", {1920, 1080}, {560, 290}},
                    CentringCase{"odd_sizes_truncate", {1023, 767}, {111, 133}},
                    CentringCase{"one_short", {799, 499}, {0, 0}},
                    CentringCase{"three_short", {797, 497}, {-1, -1}}),
    test::row_name);

TEST(ClientSizeTest, FrameMarginsComeOffTheWholeSize) {
  EXPECT_EQ(client_size_within({800, 500}, {0, 0, 0, 0}), (Size{800, 500}));
  EXPECT_EQ(client_size_within({800, 500}, {4, 30, 5, 6}), (Size{791, 464}));
}

}  // namespace
}  // namespace morvane
