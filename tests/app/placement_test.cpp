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

struct WorkAreaCase {
  const char* name;
  Place work_area;
  Size window;
  Point place;
};

class CentredOnWorkAreaTest : public testing::TestWithParam<WorkAreaCase> {};

TEST_P(CentredOnWorkAreaTest, CentresButKeepsTheTitleBarOnTheWorkArea) {
  EXPECT_EQ(centred_on_work_area(GetParam().work_area, GetParam().window), GetParam().place);
}

INSTANTIATE_TEST_SUITE_P(
    WorkAreas, CentredOnWorkAreaTest,
    testing::Values(
        WorkAreaCase{"whole_screen", {0, 0, 1024, 768}, {800, 500}, {112, 134}},
        WorkAreaCase{"task_bar_below", {0, 0, 1024, 728}, {800, 500}, {112, 114}},
        WorkAreaCase{"task_bar_above", {0, 40, 1024, 728}, {800, 500}, {112, 154}},
        WorkAreaCase{"task_bar_left_odd", {63, 0, 961, 768}, {800, 500}, {143, 134}},
        WorkAreaCase{"second_monitor", {1920, -200, 1280, 1024}, {800, 500}, {2160, 62}},
        WorkAreaCase{"as_tall", {0, 0, 1280, 1000}, {1600, 1000}, {-160, 0}},
        WorkAreaCase{"one_taller_truncates_to_top", {0, 0, 1280, 999}, {1600, 1000}, {-160, 0}},
        WorkAreaCase{"taller_192dpi_on_1280x800", {0, 0, 1280, 800}, {1600, 1000}, {-160, 0}},
        WorkAreaCase{"taller_below_a_top_bar", {0, 40, 1280, 760}, {1600, 1000}, {-160, 40}},
        WorkAreaCase{"taller_monitor_above", {0, -1024, 1280, 984}, {1600, 1000}, {-160, -1024}}),
    test::row_name);

TEST(ClientSizeTest, FrameMarginsComeOffTheWholeSize) {
  EXPECT_EQ(client_size_within({800, 500}, {0, 0, 0, 0}), (Size{800, 500}));
  EXPECT_EQ(client_size_within({800, 500}, {4, 30, 5, 6}), (Size{791, 464}));
}

struct GrowCase {
  const char* name;
  int needed_height;
  Place expected;
};

class GrownToFitTest : public testing::TestWithParam<GrowCase> {};

// A label at (700, 271) 80 x 56 between a button above (ending at y = 88)
// and one below (from y = 337); a box beside it shares no column.
TEST_P(GrownToFitTest, TakesTheFreeSpaceBelowThenAbove) {
  const Place label{700, 271, 80, 56};
  const Place others[] = {label, {702, 337, 65, 35}, {600, 55, 90, 400}, {700, 56, 80, 32}};
  const Place grown = grown_to_fit(label, GetParam().needed_height, others, 470);
  EXPECT_EQ(grown.left, GetParam().expected.left);
  EXPECT_EQ(grown.top, GetParam().expected.top);
  EXPECT_EQ(grown.width, GetParam().expected.width);
  EXPECT_EQ(grown.height, GetParam().expected.height);
}

INSTANTIATE_TEST_SUITE_P(
    Heights, GrownToFitTest,
    testing::Values(GrowCase{"fits_stays", 40, {700, 271, 80, 56}},
                    GrowCase{"grows_down_as_needed", 60, {700, 271, 80, 60}},
                    GrowCase{"down_to_the_button_then_up", 90, {700, 247, 80, 90}},
                    GrowCase{"never_past_the_button_above", 400, {700, 88, 80, 249}}),
    test::row_name);

TEST(GrownToFitTest, NothingAroundStopsAtTheClientArea) {
  const Place label{10, 400, 100, 30};
  const Place grown = grown_to_fit(label, 600, {}, 470);
  EXPECT_EQ(grown.top, 0);
  EXPECT_EQ(grown.height, 470);
}

}  // namespace
}  // namespace morvane
