// The text box's automation element driven through its COM interfaces, as
// a screen reader's UI Automation reaches it, over a box of fixed-width
// characters wrapped every few units.
#include "text_box_automation.h"

#include <gtest/gtest.h>
#include <oleauto.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvane::win32 {
namespace {

constexpr int kUnitWidth = 10;
constexpr int kLineHeight = 20;

bool is_mark(char16_t unit) {
  return unit >= 0x0300 && unit <= 0x036f;
}
bool is_space(char16_t unit) {
  return unit == u' ' || unit == u'\t';
}
bool is_letter(char16_t unit) {
  return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
         (unit >= u'0' && unit <= u'9');
}

// A box of fixed-width units: lines break after "\n" and wrap every
// `wrap` units without splitting a character; a word is a run of letters,
// a run of spaces, or any other character alone.
class FakeBox final : public TextAccess {
 public:
  FakeBox(std::u16string text, std::size_t wrap, const wchar_t* window_class = L"STATIC")
      : wrap_(wrap) {
    window_ = CreateWindowExW(0, window_class, L"", WS_POPUP, 130, 70, 400, 300, nullptr, nullptr,
                              nullptr, nullptr);
    set_text(std::move(text));
  }
  ~FakeBox() override { DestroyWindow(window_); }

  void set_text(std::u16string text) {
    text_ = std::move(text);
    starts_ = {0};
    std::size_t column = 0;
    for (std::size_t p = 0; p < text_.size();) {
      const std::size_t next = next_character(p);
      const bool breaks = text_[next - 1] == u'\n';
      if (!breaks && column + (next - p) > wrap_ && column > 0) {
        starts_.push_back(p);
        column = 0;
      }
      column += next - p;
      p = next;
      if (breaks) {
        starts_.push_back(p);
        column = 0;
      }
    }
    visible_count_ = starts_.size();
  }
  void show_lines(std::size_t first, std::size_t count) {
    first_visible_ = first;
    visible_count_ = count;
  }
  [[nodiscard]] std::size_t rects_measured() const { return rects_measured_; }
  [[nodiscard]] std::size_t scrolled_to() const { return scrolled_to_; }

  [[nodiscard]] HWND window() const override { return window_; }
  [[nodiscard]] std::u16string_view text() const override { return text_; }
  [[nodiscard]] bool multi_line() const override { return true; }
  [[nodiscard]] std::pair<std::size_t, std::size_t> selection() const override {
    return selection_;
  }
  void select(std::size_t start, std::size_t end) override { selection_ = {start, end}; }
  [[nodiscard]] std::size_t line_count() const override { return starts_.size(); }
  [[nodiscard]] std::size_t line_of(std::size_t position) const override {
    return static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), position) -
                                    starts_.begin()) -
           1;
  }
  [[nodiscard]] std::size_t line_start(std::size_t line) const override { return starts_[line]; }
  [[nodiscard]] std::size_t first_visible_line() const override { return first_visible_; }
  [[nodiscard]] std::size_t visible_line_count() const override { return visible_count_; }
  [[nodiscard]] RECT character_rect(std::size_t position) const override {
    ++rects_measured_;
    const std::size_t line = line_of(position);
    if (position >= text_.size() || line < first_visible_ ||
        line >= first_visible_ + visible_count_) {
      return {};
    }
    const int column = static_cast<int>(position - starts_[line]);
    const int row = static_cast<int>(line - first_visible_);
    const int units = static_cast<int>(next_character(position) - position);
    return {column * kUnitWidth, row * kLineHeight, (column + units) * kUnitWidth,
            (row + 1) * kLineHeight};
  }
  [[nodiscard]] std::size_t character_at(POINT point) const override {
    const std::size_t row = static_cast<std::size_t>(std::max<LONG>(point.y, 0) / kLineHeight);
    const std::size_t line = std::min(first_visible_ + row, starts_.size() - 1);
    const std::size_t end = line + 1 < starts_.size() ? starts_[line + 1] : text_.size();
    std::size_t p =
        starts_[line] + static_cast<std::size_t>(std::max<LONG>(point.x, 0) / kUnitWidth);
    p = std::min(p, end);
    return p < text_.size() ? previous_character(next_character(p)) : p;
  }
  void scroll_to(std::size_t position) override { scrolled_to_ = position; }
  [[nodiscard]] std::size_t next_character(std::size_t p) const override {
    if (p >= text_.size()) return text_.size();
    const char16_t unit = text_[p++];
    if (unit == u'\r' && p < text_.size() && text_[p] == u'\n') return p + 1;
    if (unit >= 0xd800 && unit < 0xdc00 && p < text_.size()) ++p;
    while (p < text_.size() && is_mark(text_[p])) ++p;
    return p;
  }
  [[nodiscard]] std::size_t previous_character(std::size_t p) const override {
    if (p == 0) return 0;
    std::size_t q = std::min(p, text_.size()) - 1;
    while (q > 0 && is_mark(text_[q])) --q;
    const bool low = text_[q] >= 0xdc00 && text_[q] < 0xe000;
    if (q > 0 && low && text_[q - 1] >= 0xd800 && text_[q - 1] < 0xdc00) return q - 1;
    if (q > 0 && text_[q] == u'\n' && text_[q - 1] == u'\r') return q - 1;
    return q;
  }
  [[nodiscard]] std::pair<std::size_t, std::size_t> word_at(std::size_t p) const override {
    if (p >= text_.size()) return {p, p};
    const auto kind = [](char16_t unit) { return is_letter(unit) ? 1 : is_space(unit) ? 2 : 0; };
    const int here = kind(text_[p]);
    if (here == 0) return {p, next_character(p)};
    std::size_t start = p;
    std::size_t end = p;
    while (start > 0 && kind(text_[start - 1]) == here) --start;
    while (end < text_.size() && kind(text_[end]) == here) ++end;
    return {start, end};
  }

 private:
  HWND window_;
  std::u16string text_;
  std::size_t wrap_;
  std::vector<std::size_t> starts_;
  std::pair<std::size_t, std::size_t> selection_{0, 0};
  std::size_t first_visible_ = 0;
  std::size_t visible_count_ = 0;
  std::size_t scrolled_to_ = 0;
  mutable std::size_t rects_measured_ = 0;
};

// A COM pointer that releases what it holds.
template <typename Interface>
class Held {
 public:
  Held() = default;
  explicit Held(Interface* object) : object_(object) {}
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    if (object_ != nullptr) object_->Release();
  }
  Interface* operator->() const { return object_; }
  Interface* get() const { return object_; }
  Interface** put() { return &object_; }
  void** put_void() { return reinterpret_cast<void**>(&object_); }

 private:
  Interface* object_ = nullptr;
};

using Range = Held<uia::ITextRangeProvider>;

std::u16string text_of(uia::ITextRangeProvider* range, int max_length = -1) {
  BSTR text = nullptr;
  EXPECT_EQ(range->GetText(max_length, &text), S_OK);
  std::u16string result(reinterpret_cast<const char16_t*>(text), SysStringLen(text));
  SysFreeString(text);
  return result;
}

// Ranges out of a SAFEARRAY of them, which it destroys.
std::vector<std::u16string> texts_of(SAFEARRAY* array) {
  std::vector<std::u16string> texts;
  LONG low = 0;
  LONG high = -1;
  SafeArrayGetLBound(array, 1, &low);
  SafeArrayGetUBound(array, 1, &high);
  for (LONG i = low; i <= high; ++i) {
    Held<IUnknown> item;
    EXPECT_EQ(SafeArrayGetElement(array, &i, item.put()), S_OK);
    Range range;
    EXPECT_EQ(item->QueryInterface(uia::kTextRangeProviderId, range.put_void()), S_OK);
    texts.push_back(text_of(range.get()));
  }
  SafeArrayDestroy(array);
  return texts;
}

class TextBoxAutomationTest : public ::testing::Test {
 protected:
  void make(std::u16string text, std::size_t wrap = 40) {
    automation_.reset();
    box_ = std::make_unique<FakeBox>(std::move(text), wrap);
    // Without a display Wine makes no window, and screen places mean nothing.
    ASSERT_NE(box_->window(), nullptr) << "no window: is there a display?";
    automation_ = std::make_unique<TextBoxAutomation>(*box_, u"Input");
  }

  Held<uia::ITextProvider> text_pattern() {
    Held<IUnknown> pattern;
    EXPECT_EQ(automation_->element()->GetPatternProvider(UIA_TextPatternId, pattern.put()), S_OK);
    Held<uia::ITextProvider> provider;
    EXPECT_EQ(pattern->QueryInterface(uia::kTextProviderId, provider.put_void()), S_OK);
    return Held<uia::ITextProvider>(std::exchange(*provider.put(), nullptr));
  }

  // A range over [start, end), which may split a character: the box's
  // selection read back, then put back to the caret at 0.
  Range range(std::size_t start, std::size_t end) {
    box_->select(start, end);
    SAFEARRAY* selection = nullptr;
    EXPECT_EQ(text_pattern()->GetSelection(&selection), S_OK);
    box_->select(0, 0);
    LONG index = 0;
    Held<IUnknown> item;
    EXPECT_EQ(SafeArrayGetElement(selection, &index, item.put()), S_OK);
    SafeArrayDestroy(selection);
    uia::ITextRangeProvider* made = nullptr;
    EXPECT_EQ(item->QueryInterface(uia::kTextRangeProviderId, reinterpret_cast<void**>(&made)),
              S_OK);
    return Range(made);
  }

  std::unique_ptr<FakeBox> box_;
  std::unique_ptr<TextBoxAutomation> automation_;
};

TEST_F(TextBoxAutomationTest, DocumentRangeHoldsTheTextAndGetTextStopsAtMaxLength) {
  make(u"first line\r\nsecond \U0001F600");
  Range document;
  ASSERT_EQ(text_pattern()->get_DocumentRange(document.put()), S_OK);
  const std::u16string whole(box_->text());
  const struct {
    int max_length;
    std::u16string expected;
  } cases[] = {{-1, whole}, {0, u""}, {5, u"first"}, {1000, whole}};
  for (const auto& c : cases) {
    EXPECT_EQ(text_of(document.get(), c.max_length), c.expected) << c.max_length;
  }
  BSTR ignored = nullptr;
  EXPECT_EQ(document->GetText(-2, &ignored), E_INVALIDARG);
}

// A one-unit range at `start`, moved by `count` units: the units it moved
// and the text it then holds.
struct MoveCase {
  const char* name;
  std::u16string text;
  std::size_t wrap;
  uia::TextUnit unit;
  std::size_t start;
  int count;
  int moved;
  std::u16string expected;
};

void PrintTo(const MoveCase& c, std::ostream* out) {
  *out << c.name;
}

class MoveByUnit : public TextBoxAutomationTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveByUnit, ExpandsThenMovesWholeUnits) {
  const MoveCase& c = GetParam();
  make(c.text, c.wrap);
  Range moving = range(c.start, c.start);
  ASSERT_EQ(moving->ExpandToEnclosingUnit(c.unit), S_OK);
  int moved = 99;
  ASSERT_EQ(moving->Move(c.unit, c.count, &moved), S_OK);
  EXPECT_EQ(moved, c.moved);
  EXPECT_EQ(text_of(moving.get()), c.expected);
}

const std::u16string kCharacters = u"中\U0001F600e\u0301\r\nA";
const std::u16string kWords = u"one  two,three";
const std::u16string kWrapped = u"abcdefghij\nxyz";  // wrapped every 4: abcd efgh ij\n xyz

INSTANTIATE_TEST_SUITE_P(
    Units, MoveByUnit,
    ::testing::Values(
        MoveCase{"han", kCharacters, 40, uia::kCharacter, 0, 0, 0, u"中"},
        MoveCase{"surrogate_pair", kCharacters, 40, uia::kCharacter, 0, 1, 1, u"\U0001F600"},
        MoveCase{"inside_pair", kCharacters, 40, uia::kCharacter, 2, 0, 0, u"\U0001F600"},
        MoveCase{"letter_and_mark", kCharacters, 40, uia::kCharacter, 0, 2, 2, u"e\u0301"},
        MoveCase{"cr_lf", kCharacters, 40, uia::kCharacter, 0, 3, 3, u"\r\n"},
        MoveCase{"last", kCharacters, 40, uia::kCharacter, 0, 4, 4, u"A"},
        MoveCase{"past_the_end", kCharacters, 40, uia::kCharacter, 0, 9, 4, u"A"},
        MoveCase{"back_over_cr_lf", kCharacters, 40, uia::kCharacter, 7, -2, -2, u"e\u0301"},
        MoveCase{"back_past_the_start", kCharacters, 40, uia::kCharacter, 3, -5, -2, u"中"},
        MoveCase{"word", kWords, 40, uia::kWord, 1, 0, 0, u"one"},
        MoveCase{"next_word_is_the_gap", kWords, 40, uia::kWord, 0, 1, 1, u"  "},
        MoveCase{"second_word", kWords, 40, uia::kWord, 0, 2, 2, u"two"},
        MoveCase{"punctuation_alone", kWords, 40, uia::kWord, 5, 1, 1, u","},
        MoveCase{"word_back", kWords, 40, uia::kWord, 12, -2, -2, u"two"},
        MoveCase{"wrapped_line", kWrapped, 4, uia::kLine, 5, 0, 0, u"efgh"},
        MoveCase{"line_with_its_break", kWrapped, 4, uia::kLine, 5, 1, 1, u"ij\n"},
        MoveCase{"last_line", kWrapped, 4, uia::kLine, 0, 7, 3, u"xyz"},
        MoveCase{"line_back", kWrapped, 4, uia::kLine, 12, -3, -3, u"abcd"},
        MoveCase{"paragraph_over_wraps", kWrapped, 4, uia::kParagraph, 5, 0, 0, u"abcdefghij\n"},
        MoveCase{"caret_at_the_end_on_the_last_line", kWrapped, 4, uia::kLine, 14, 0, 0, u"xyz"},
        MoveCase{"between_cr_and_lf", kCharacters, 40, uia::kParagraph, 6, 0, 0,
                 u"中\U0001F600e\u0301\r\n"},
        MoveCase{"next_paragraph", kWrapped, 4, uia::kParagraph, 5, 1, 1, u"xyz"},
        MoveCase{"paragraph_after_cr_lf", kCharacters, 40, uia::kParagraph, 0, 1, 1, u"A"},
        MoveCase{"document", kWrapped, 4, uia::kDocument, 5, 0, 0, kWrapped},
        MoveCase{"no_second_document", kWrapped, 4, uia::kDocument, 5, 1, 0, kWrapped},
        MoveCase{"format_is_the_document", kWords, 40, uia::kFormat, 3, 0, 0, kWords}),
    [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

TEST_F(TextBoxAutomationTest, MoveEndpointByUnitCountsBoundariesAndCollapsesWhenPassed) {
  make(kWords);
  const struct {
    uia::Endpoint endpoint;
    uia::TextUnit unit;
    int count;
    int moved;
    std::u16string expected;
  } cases[] = {
      {uia::kEnd, uia::kWord, 1, 1, u"two,"},        // [4, 9) ends at the comma's end
      {uia::kEnd, uia::kWord, 10, 2, u"two,three"},  // stops at the end of the text
      {uia::kStart, uia::kWord, -1, -1, u"  two"},   // back to the gap's start
      {uia::kStart, uia::kCharacter, 4, 4, u""},     // passes the end: both at 9
      {uia::kEnd, uia::kCharacter, -6, -6, u""},     // passes the start: both at 2
      {uia::kStart, uia::kDocument, -1, -1, u"one  two"},
  };
  for (const auto& c : cases) {
    Range moving = range(5, 8);  // "two"
    int moved = 0;
    ASSERT_EQ(moving->MoveEndpointByUnit(c.endpoint, c.unit, c.count, &moved), S_OK);
    EXPECT_EQ(moved, c.moved) << std::string(c.expected.begin(), c.expected.end());
    EXPECT_EQ(text_of(moving.get()), c.expected);
  }
}

TEST_F(TextBoxAutomationTest, DegenerateRangeMovesAsACaretAndMayReachTheEnd) {
  make(u"ab");
  Range caret = range(0, 0);
  int moved = 0;
  ASSERT_EQ(caret->Move(uia::kCharacter, 5, &moved), S_OK);
  EXPECT_EQ(moved, 2);
  EXPECT_EQ(text_of(caret.get()), u"");
  Range end = range(2, 2);
  BOOL same = FALSE;
  ASSERT_EQ(caret->Compare(end.get(), &same), S_OK);
  EXPECT_TRUE(same);
}

TEST_F(TextBoxAutomationTest, CompareEndpointsOrdersPositions) {
  make(u"0123456789");
  Range a = range(2, 5);
  Range b = range(4, 8);
  const struct {
    uia::Endpoint mine;
    uia::Endpoint theirs;
    int sign;
  } cases[] = {{uia::kStart, uia::kStart, -1},
               {uia::kEnd, uia::kStart, 1},
               {uia::kEnd, uia::kEnd, -1},
               {uia::kStart, uia::kEnd, -1}};
  for (const auto& c : cases) {
    int order = 7;
    ASSERT_EQ(a->CompareEndpoints(c.mine, b.get(), c.theirs, &order), S_OK);
    EXPECT_EQ(order, c.sign);
    ASSERT_EQ(b->CompareEndpoints(c.theirs, a.get(), c.mine, &order), S_OK);
    EXPECT_EQ(order, -c.sign);
  }
  Range clone;
  ASSERT_EQ(a->Clone(clone.put()), S_OK);
  int order = 7;
  ASSERT_EQ(a->CompareEndpoints(uia::kEnd, clone.get(), uia::kEnd, &order), S_OK);
  EXPECT_EQ(order, 0);
  ASSERT_EQ(b->MoveEndpointByRange(uia::kStart, a.get(), uia::kStart), S_OK);
  EXPECT_EQ(text_of(b.get()), u"234567");
}

TEST_F(TextBoxAutomationTest, SelectSetsTheBoxSelectionAndGetSelectionReadsIt) {
  make(u"hello world");
  Range word = range(6, 11);
  ASSERT_EQ(box_->selection(), (std::pair<std::size_t, std::size_t>{0, 0}));
  ASSERT_EQ(word->Select(), S_OK);
  EXPECT_EQ(box_->selection(), (std::pair<std::size_t, std::size_t>{6, 11}));

  box_->select(1, 4);
  SAFEARRAY* selection = nullptr;
  ASSERT_EQ(text_pattern()->GetSelection(&selection), S_OK);
  EXPECT_EQ(texts_of(selection), std::vector<std::u16string>{u"ell"});

  box_->select(3, 3);  // the caret: an empty range where it stands
  ASSERT_EQ(text_pattern()->GetSelection(&selection), S_OK);
  EXPECT_EQ(texts_of(selection), std::vector<std::u16string>{u""});

  Range other = range(0, 5);
  EXPECT_EQ(other->AddToSelection(), uia::kInvalidOperation);
  ASSERT_EQ(other->ScrollIntoView(FALSE), S_OK);
  EXPECT_EQ(box_->scrolled_to(), 5U);
}

TEST_F(TextBoxAutomationTest, RangeFromPointFindsTheCharacterUnderAScreenPoint) {
  make(kWrapped, 4);
  const struct {
    POINT client;
    std::u16string expected;
  } cases[] = {{{2 * kUnitWidth + 3, kLineHeight + 5}, u"g"},
               {{1, 1}, u"a"},
               {{3 * kUnitWidth + 9, 3 * kLineHeight + 1}, u""}};  // past "xyz": its end
  for (const auto& c : cases) {
    POINT screen = c.client;
    ClientToScreen(box_->window(), &screen);
    Range found;
    ASSERT_EQ(text_pattern()->RangeFromPoint({screen.x + 0.2, screen.y + 0.2}, found.put()), S_OK);
    EXPECT_EQ(text_of(found.get()), u"");
    found->ExpandToEnclosingUnit(uia::kCharacter);
    EXPECT_EQ(text_of(found.get()), c.expected);
  }
}

// Left, top, right and bottom of each rectangle.
using Box = std::array<LONG, 4>;

std::vector<Box> rectangles_of(uia::ITextRangeProvider* range) {
  SAFEARRAY* array = nullptr;
  EXPECT_EQ(range->GetBoundingRectangles(&array), S_OK);
  std::vector<Box> rects;
  double* numbers = nullptr;
  SafeArrayAccessData(array, reinterpret_cast<void**>(&numbers));
  for (ULONG i = 0; i + 4 <= array->rgsabound[0].cElements; i += 4) {
    rects.push_back({static_cast<LONG>(numbers[i]), static_cast<LONG>(numbers[i + 1]),
                     static_cast<LONG>(numbers[i] + numbers[i + 2]),
                     static_cast<LONG>(numbers[i + 1] + numbers[i + 3])});
  }
  SafeArrayUnaccessData(array);
  SafeArrayDestroy(array);
  return rects;
}

TEST_F(TextBoxAutomationTest, BoundingRectanglesGiveOnePerVisibleLineOnScreen) {
  make(kWrapped, 4);
  POINT origin{0, 0};
  ClientToScreen(box_->window(), &origin);
  const auto on_screen = [&origin](int left, int row, int units) {
    return Box{origin.x + left * kUnitWidth, origin.y + row * kLineHeight,
               origin.x + (left + units) * kUnitWidth, origin.y + (row + 1) * kLineHeight};
  };
  // "cd" on the first line, "ef" on the second.
  EXPECT_EQ(rectangles_of(range(2, 6).get()),
            (std::vector{on_screen(2, 0, 2), on_screen(0, 1, 2)}));
  // "ij\n": the break has no width.
  EXPECT_EQ(rectangles_of(range(8, 11).get()), std::vector{on_screen(0, 2, 2)});
  // The caret: no width, before its character or after the last one.
  EXPECT_EQ(rectangles_of(range(5, 5).get()), std::vector{on_screen(1, 1, 0)});
  EXPECT_EQ(rectangles_of(range(14, 14).get()), std::vector{on_screen(3, 3, 0)});
  // Scrolled by one line, two lines shown: the first line of the range is
  // off screen, the second is at the top.
  box_->show_lines(1, 2);
  EXPECT_EQ(rectangles_of(range(2, 6).get()), std::vector{on_screen(0, 0, 2)});
}

TEST_F(TextBoxAutomationTest, BoundingRectanglesOfALongTextMeasureOnlyTheVisibleLines) {
  std::u16string long_text;
  for (int line = 0; line < 20000; ++line) long_text += u"0123456789abcdefghijklmnopqrstuvwxyz\n";
  make(long_text, 40);
  box_->show_lines(10000, 30);
  Range document;
  ASSERT_EQ(text_pattern()->get_DocumentRange(document.put()), S_OK);
  EXPECT_EQ(rectangles_of(document.get()).size(), 30U);
  EXPECT_LE(box_->rects_measured(), 2U * 30U);
}

TEST_F(TextBoxAutomationTest, EndpointsAreClampedWhenTheTextShrinks) {
  make(u"hello world");
  Range document;
  ASSERT_EQ(text_pattern()->get_DocumentRange(document.put()), S_OK);
  Range tail = range(6, 11);
  box_->set_text(u"hi");
  EXPECT_EQ(text_of(document.get()), u"hi");
  EXPECT_EQ(text_of(tail.get()), u"");
  Range now;
  ASSERT_EQ(text_pattern()->get_DocumentRange(now.put()), S_OK);
  BOOL same = FALSE;
  ASSERT_EQ(document->Compare(now.get(), &same), S_OK);
  EXPECT_TRUE(same);
  int moved = 0;
  ASSERT_EQ(tail->MoveEndpointByUnit(uia::kStart, uia::kCharacter, -1, &moved), S_OK);
  EXPECT_EQ(moved, -1);
  EXPECT_EQ(text_of(tail.get()), u"i");
  EXPECT_EQ(rectangles_of(tail.get()).size(), 1U);
}

TEST_F(TextBoxAutomationTest, FindTextSearchesInsideTheRange) {
  make(u"Abc abc ABC");
  Range document;
  ASSERT_EQ(text_pattern()->get_DocumentRange(document.put()), S_OK);
  const struct {
    BOOL backward;
    BOOL ignore_case;
    std::size_t at;  // where the found range starts; npos: nothing found
  } cases[] = {{FALSE, FALSE, 4}, {TRUE, FALSE, 4}, {FALSE, TRUE, 0}, {TRUE, TRUE, 8}};
  BSTR wanted = SysAllocString(L"abc");
  for (const auto& c : cases) {
    Range found;
    ASSERT_EQ(document->FindText(wanted, c.backward, c.ignore_case, found.put()), S_OK);
    ASSERT_NE(found.get(), nullptr);
    Range expected = range(c.at, c.at + 3);
    BOOL same = FALSE;
    ASSERT_EQ(found->Compare(expected.get(), &same), S_OK);
    EXPECT_TRUE(same) << c.backward << c.ignore_case;
  }
  Range outside;
  ASSERT_EQ(range(5, 11)->FindText(wanted, FALSE, FALSE, outside.put()), S_OK);
  EXPECT_EQ(outside.get(), nullptr);  // "bc ABC": only the other case
  SysFreeString(wanted);
}

TEST_F(TextBoxAutomationTest, ElementIsAnEditWithItsNameAndValue) {
  make(u"some text");
  IRawElementProviderSimple* element = automation_->element();
  const auto property = [element](PROPERTYID id) {
    VARIANT value;
    EXPECT_EQ(element->GetPropertyValue(id, &value), S_OK);
    return value;
  };
  VARIANT control_type = property(UIA_ControlTypePropertyId);
  EXPECT_EQ(control_type.vt, VT_I4);
  EXPECT_EQ(control_type.lVal, uia::kEditControlType);
  VARIANT name = property(UIA_NamePropertyId);
  ASSERT_EQ(name.vt, VT_BSTR);
  EXPECT_STREQ(name.bstrVal, L"Input");
  VariantClear(&name);
  VARIANT password = property(UIA_IsPasswordPropertyId);
  EXPECT_EQ(password.vt, VT_BOOL);
  EXPECT_EQ(password.boolVal, VARIANT_FALSE);
  VARIANT focusable = property(UIA_IsKeyboardFocusablePropertyId);
  EXPECT_EQ(focusable.boolVal, VARIANT_TRUE);

  ProviderOptions options{};
  ASSERT_EQ(element->get_ProviderOptions(&options), S_OK);
  EXPECT_TRUE(options & ProviderOptions_ServerSideProvider);
  EXPECT_TRUE(options & ProviderOptions_UseComThreading);

  Held<IUnknown> pattern;
  ASSERT_EQ(element->GetPatternProvider(UIA_ValuePatternId, pattern.put()), S_OK);
  Held<uia::IValueProvider> value;
  ASSERT_EQ(pattern->QueryInterface(uia::kValueProviderId, value.put_void()), S_OK);
  BSTR text = nullptr;
  ASSERT_EQ(value->get_Value(&text), S_OK);
  EXPECT_STREQ(text, L"some text");
  SysFreeString(text);
  EXPECT_EQ(value->SetValue(L"other"), uia::kNotSupported);
  Held<IUnknown> none;
  ASSERT_EQ(element->GetPatternProvider(10000 /* Invoke */, none.put()), S_OK);
  EXPECT_EQ(none.get(), nullptr);
}

TEST_F(TextBoxAutomationTest, VisibleRangesHoldTheLinesShown) {
  make(kWrapped, 4);
  box_->show_lines(1, 2);
  SAFEARRAY* visible = nullptr;
  ASSERT_EQ(text_pattern()->GetVisibleRanges(&visible), S_OK);
  EXPECT_EQ(texts_of(visible), std::vector<std::u16string>{u"efghij\n"});
  box_->show_lines(3, 5);  // the last line, and room below it
  ASSERT_EQ(text_pattern()->GetVisibleRanges(&visible), S_OK);
  EXPECT_EQ(texts_of(visible), std::vector<std::u16string>{u"xyz"});
}

TEST_F(TextBoxAutomationTest, RangeAnswersForItsElementItsAttributesAndNoChildren) {
  make(u"plain");
  Range whole = range(0, 5);
  VARIANT read_only;
  ASSERT_EQ(whole->GetAttributeValue(uia::kIsReadOnlyAttribute, &read_only), S_OK);
  EXPECT_EQ(read_only.vt, VT_BOOL);
  EXPECT_EQ(read_only.boolVal, VARIANT_FALSE);
  VARIANT font_name;  // not kept: the reserved "not supported" object
  ASSERT_EQ(whole->GetAttributeValue(40005, &font_name), S_OK);
  ASSERT_EQ(font_name.vt, VT_UNKNOWN);
  EXPECT_NE(font_name.punkVal, nullptr);
  VariantClear(&font_name);

  Held<IRawElementProviderSimple> enclosing;
  ASSERT_EQ(whole->GetEnclosingElement(enclosing.put()), S_OK);
  EXPECT_EQ(enclosing.get(), automation_->element());
  SAFEARRAY* children = nullptr;
  ASSERT_EQ(whole->GetChildren(&children), S_OK);
  EXPECT_EQ(texts_of(children), std::vector<std::u16string>{});
  Range from_child;
  EXPECT_EQ(text_pattern()->RangeFromChild(enclosing.get(), from_child.put()), E_INVALIDARG);
  uia::SupportedTextSelection selection = uia::kNoSelection;
  ASSERT_EQ(text_pattern()->get_SupportedTextSelection(&selection), S_OK);
  EXPECT_EQ(selection, uia::kSingleSelection);
}

TEST_F(TextBoxAutomationTest, AnswerLeavesOtherObjectIdsToTheSystem) {
  make(u"x");
  EXPECT_EQ(automation_->answer(0, static_cast<LPARAM>(OBJID_CLIENT)), 0);
  EXPECT_EQ(automation_->answer(0, static_cast<LPARAM>(OBJID_WINDOW)), 0);
}

TEST_F(TextBoxAutomationTest, HeldObjectsReportTheElementGoneOnceTheBoxIsDestroyed) {
  make(u"gone soon");
  Range held;
  ASSERT_EQ(text_pattern()->get_DocumentRange(held.put()), S_OK);
  Held<uia::ITextProvider> pattern = text_pattern();
  IRawElementProviderSimple* element = automation_->element();
  element->AddRef();
  automation_.reset();
  box_.reset();

  BSTR text = nullptr;
  EXPECT_EQ(held->GetText(-1, &text), uia::kElementNotAvailable);
  EXPECT_EQ(text, nullptr);
  int moved = 0;
  EXPECT_EQ(held->Move(uia::kWord, 1, &moved), uia::kElementNotAvailable);
  EXPECT_EQ(held->Select(), uia::kElementNotAvailable);
  Range other;
  EXPECT_EQ(pattern->get_DocumentRange(other.put()), uia::kElementNotAvailable);
  VARIANT name;
  EXPECT_EQ(element->GetPropertyValue(UIA_NamePropertyId, &name), uia::kElementNotAvailable);
  element->Release();
}

// The client side of UI Automation, as far as the test reaches into it:
// each interface declared up to the last method called, in its table's order.
struct IUIAutomationTextRange : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Clone(void**) = 0;
  virtual HRESULT STDMETHODCALLTYPE Compare(void*, BOOL*) = 0;
  virtual HRESULT STDMETHODCALLTYPE CompareEndpoints(int, void*, int, int*) = 0;
  virtual HRESULT STDMETHODCALLTYPE ExpandToEnclosingUnit(int) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindAttribute(int, VARIANT, BOOL, void**) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindText(BSTR, BOOL, BOOL, void**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAttributeValue(int, VARIANT*) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBoundingRectangles(SAFEARRAY**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetEnclosingElement(void**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetText(int, BSTR*) = 0;
};
struct IUIAutomationTextPattern : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE RangeFromPoint(POINT, void**) = 0;
  virtual HRESULT STDMETHODCALLTYPE RangeFromChild(void*, void**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSelection(void**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetVisibleRanges(void**) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DocumentRange(IUIAutomationTextRange**) = 0;
};
struct IUIAutomationElement : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetFocus() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY**) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindFirst(int, void*, void**) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindAll(int, void*, void**) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindFirstBuildCache(int, void*, void*, void**) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindAllBuildCache(int, void*, void*, void**) = 0;
  virtual HRESULT STDMETHODCALLTYPE BuildUpdatedCache(void*, void**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCurrentPropertyValue(int, VARIANT*) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCurrentPropertyValueEx(int, BOOL, VARIANT*) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCachedPropertyValue(int, VARIANT*) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCachedPropertyValueEx(int, BOOL, VARIANT*) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCurrentPatternAs(int, REFIID, void**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCachedPatternAs(int, REFIID, void**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCurrentPattern(int, IUnknown**) = 0;
};
struct IUIAutomation : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CompareElements(void*, void*, BOOL*) = 0;
  virtual HRESULT STDMETHODCALLTYPE CompareRuntimeIds(SAFEARRAY*, SAFEARRAY*, BOOL*) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRootElement(void**) = 0;
  virtual HRESULT STDMETHODCALLTYPE ElementFromHandle(HWND, IUIAutomationElement**) = 0;
};
constexpr CLSID kAutomationClass{
    0xff48dba4, 0x60ef, 0x4201, {0xaa, 0x87, 0x54, 0x10, 0x3e, 0xef, 0x59, 0x4e}};
constexpr IID kAutomationId{
    0x30cbe57d, 0xd9d0, 0x452a, {0xab, 0x13, 0x7a, 0xc5, 0xac, 0x48, 0x25, 0xee}};
constexpr IID kTextPatternId{
    0x32eba289, 0x3583, 0x42c9, {0x9c, 0x59, 0x3b, 0x6d, 0x9a, 0x1e, 0x9b, 0x6a}};

// What a client thread reached: the step it stopped at and why, and what it
// read.
struct ClientRun {
  HWND window = nullptr;
  const char* step = "not started";
  HRESULT failure = S_OK;
  std::u16string name;
  int control_type = 0;
  std::u16string text;
  HANDLE ready = nullptr;   // set by a client that waits for the box to act
  std::vector<int> events;  // the ids of the events it heard

  // Records the step; true when it failed.
  bool failed(const char* at, HRESULT result) {
    step = at;
    failure = result;
    return FAILED(result);
  }
  [[nodiscard]] bool done() const { return step == std::string_view("done"); }
};

std::u16string text_of(const VARIANT& value) {
  return value.vt == VT_BSTR ? std::u16string(reinterpret_cast<const char16_t*>(value.bstrVal),
                                              SysStringLen(value.bstrVal))
                             : std::u16string();
}

// A screen reader's way: the CUIAutomation object, the element of the
// window, its Text pattern, the document range's text.
void read_through_automation_object(ClientRun& run) {
  Held<IUIAutomation> automation;
  Held<IUIAutomationElement> element;
  Held<IUnknown> pattern;
  Held<IUIAutomationTextPattern> text_pattern;
  Held<IUIAutomationTextRange> document;
  VARIANT name;
  VariantInit(&name);
  BSTR text = nullptr;
  if (!run.failed("CoCreateInstance(CUIAutomation)",
                  CoCreateInstance(kAutomationClass, nullptr, CLSCTX_INPROC_SERVER, kAutomationId,
                                   automation.put_void())) &&
      !run.failed("ElementFromHandle", automation->ElementFromHandle(run.window, element.put())) &&
      !run.failed("GetCurrentPropertyValue(Name)",
                  element->GetCurrentPropertyValue(UIA_NamePropertyId, &name)) &&
      !run.failed("GetCurrentPattern(Text)",
                  element->GetCurrentPattern(UIA_TextPatternId, pattern.put())) &&
      !run.failed("GetCurrentPattern(Text) gave nothing", pattern.get() ? S_OK : E_NOINTERFACE) &&
      !run.failed("QueryInterface(IUIAutomationTextPattern)",
                  pattern->QueryInterface(kTextPatternId, text_pattern.put_void())) &&
      !run.failed("get_DocumentRange", text_pattern->get_DocumentRange(document.put())) &&
      !run.failed("GetText", document->GetText(-1, &text))) {
    run.step = "done";
    run.name = text_of(name);
    run.text.assign(reinterpret_cast<const char16_t*>(text), SysStringLen(text));
  }
  SysFreeString(text);
  VariantClear(&name);
}

// UI Automation's flat client functions, which Wine implements for nodes
// and properties (not for patterns): the element's node from the window.
void read_through_node(ClientRun& run) {
  const HMODULE core =
      LoadLibraryExW(L"uiautomationcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (run.failed("LoadLibrary(uiautomationcore)",
                 core ? S_OK : HRESULT_FROM_WIN32(GetLastError()))) {
    return;
  }
  using Node = void*;
  const auto find = [core](const char* name) {
    return reinterpret_cast<void (*)()>(GetProcAddress(core, name));
  };
  const auto node_from_handle =
      reinterpret_cast<HRESULT(WINAPI*)(HWND, Node*)>(find("UiaNodeFromHandle"));
  const auto property_value =
      reinterpret_cast<HRESULT(WINAPI*)(Node, PROPERTYID, VARIANT*)>(find("UiaGetPropertyValue"));
  const auto release = reinterpret_cast<BOOL(WINAPI*)(Node)>(find("UiaNodeRelease"));
  if (run.failed("GetProcAddress(UiaNodeFromHandle...)",
                 node_from_handle && property_value && release ? S_OK : E_NOTIMPL)) {
    return;
  }
  Node node = nullptr;
  if (run.failed("UiaNodeFromHandle", node_from_handle(run.window, &node))) return;
  VARIANT name;
  VARIANT control_type;
  VariantInit(&name);
  VariantInit(&control_type);
  if (!run.failed("UiaGetPropertyValue(Name)", property_value(node, UIA_NamePropertyId, &name)) &&
      !run.failed("UiaGetPropertyValue(ControlType)",
                  property_value(node, UIA_ControlTypePropertyId, &control_type))) {
    run.step = "done";
    run.name = text_of(name);
    run.control_type = control_type.vt == VT_I4 ? control_type.lVal : 0;
  }
  VariantClear(&name);
  VariantClear(&control_type);
  release(node);
}

// What UIAutomationCoreApi.h declares for events, which mingw-w64's copy
// lacks.
struct UiaCondition {
  int type;  // 0: true
};
struct UiaCacheRequest {
  UiaCondition* view;
  int scope;  // 1: the element only
  PROPERTYID* properties;
  int property_count;
  PATTERNID* patterns;
  int pattern_count;
  int mode;  // 1: full
};
struct UiaEventArgs {
  int type;
  int event_id;
};
using EventCallback = void(WINAPI*)(UiaEventArgs*, SAFEARRAY*, BSTR);

// The callback has no context: what it heard goes here.
std::vector<int> heard_events;
HANDLE event_heard = nullptr;

void WINAPI hear_event(UiaEventArgs* event, SAFEARRAY* data, BSTR) {
  heard_events.push_back(event->event_id);
  if (data != nullptr) SafeArrayDestroy(data);
  SetEvent(event_heard);
}

// A screen reader following the typing: listens to the element's text and
// selection events while the box reports one change of each.
void listen_to_text_events(ClientRun& run) {
  const HMODULE core =
      LoadLibraryExW(L"uiautomationcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  const auto find = [core](const char* name) {
    return reinterpret_cast<void (*)()>(GetProcAddress(core, name));
  };
  using Node = void*;
  using Event = void*;
  const auto node_from_handle =
      reinterpret_cast<HRESULT(WINAPI*)(HWND, Node*)>(find("UiaNodeFromHandle"));
  const auto add_event =
      reinterpret_cast<HRESULT(WINAPI*)(Node, EVENTID, EventCallback, int, PROPERTYID*, int,
                                        UiaCacheRequest*, Event*)>(find("UiaAddEvent"));
  const auto remove_event = reinterpret_cast<HRESULT(WINAPI*)(Event)>(find("UiaRemoveEvent"));
  const auto release = reinterpret_cast<BOOL(WINAPI*)(Node)>(find("UiaNodeRelease"));
  if (run.failed("GetProcAddress(UiaAddEvent...)",
                 node_from_handle && add_event && remove_event && release ? S_OK : E_NOTIMPL)) {
    return;
  }
  Node node = nullptr;
  if (run.failed("UiaNodeFromHandle", node_from_handle(run.window, &node))) return;
  UiaCondition everything{0};
  UiaCacheRequest request{&everything, 1, nullptr, 0, nullptr, 0, 1};
  Event listening[2] = {};
  const EVENTID ids[2] = {uia::kTextChangedEvent, uia::kTextSelectionChangedEvent};
  bool added = true;
  for (int i = 0; i < 2 && added; ++i) {
    added = !run.failed(
        "UiaAddEvent", add_event(node, ids[i], hear_event, 1, nullptr, 0, &request, &listening[i]));
  }
  if (added) {
    SetEvent(run.ready);
    while (heard_events.size() < 2 && WaitForSingleObject(event_heard, 10000) == WAIT_OBJECT_0) {
    }
    run.events = heard_events;
    run.step = "done";
  }
  for (Event event : listening) {
    if (event != nullptr) remove_event(event);
  }
  release(node);
}

// The box's window answers WM_GETOBJECT as the real box does.
LRESULT CALLBACK answering_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_GETOBJECT) {
    auto* automation =
        reinterpret_cast<TextBoxAutomation*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (automation != nullptr) {
      const LRESULT answered = automation->answer(w, l);
      if (answered != 0) return answered;
    }
  }
  return DefWindowProcW(window, message, w, l);
}

struct ClientThread {
  void (*read)(ClientRun&);
  ClientRun* run;
};

DWORD WINAPI run_client(void* parameter) {
  const ClientThread& thread = *static_cast<ClientThread*>(parameter);
  if (thread.run->failed("CoInitializeEx", CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
    return 0;
  }
  thread.read(*thread.run);
  CoUninitialize();
  return 0;
}

const std::u16string kClientText = u"read \U0001F600 aloud\r\nsecond line";

// A client on a thread of its own reads a box on this one, which pumps
// messages for the window as the program's does. False when the client did
// not return in time (it is left behind).
bool read_beside_a_box(void (*read)(ClientRun&), ClientRun& run,
                       void (*when_ready)(TextBoxAutomation&) = nullptr) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = answering_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"MorvaneAnsweringBox";
  RegisterClassW(&window_class);
  FakeBox box(kClientText, 40, window_class.lpszClassName);
  TextBoxAutomation automation(box, u"Input");
  SetWindowLongPtrW(box.window(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&automation));
  ShowWindow(box.window(), SW_SHOWNOACTIVATE);
  run.window = box.window();
  static ClientThread thread;
  thread = {read, &run};
  const HANDLE client = CreateThread(nullptr, 0, run_client, &thread, 0, nullptr);
  if (client == nullptr) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool finished = false;
  while (!finished && std::chrono::steady_clock::now() < deadline) {
    const HANDLE waits[2] = {client, run.ready};
    const DWORD woke = MsgWaitForMultipleObjects(run.ready ? 2 : 1, waits, FALSE, 100, QS_ALLINPUT);
    finished = woke == WAIT_OBJECT_0;
    if (woke == WAIT_OBJECT_0 + 1 && when_ready != nullptr) when_ready(automation);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  CloseHandle(client);
  SetWindowLongPtrW(box.window(), GWLP_USERDATA, 0);
  return finished;
}

class TextBoxAutomationClient : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr))); }
  void TearDown() override { OleUninitialize(); }
};

TEST_F(TextBoxAutomationClient, ReadsTheTextThroughTheTextPattern) {
  ClientRun run;
  ASSERT_TRUE(read_beside_a_box(read_through_automation_object, run))
      << "the client did not return, at " << run.step;
  if (!run.done() && run.step == std::string_view("CoCreateInstance(CUIAutomation)") &&
      run.failure == REGDB_E_CLASSNOTREG) {
    // Wine 8 has no CUIAutomation: its class factory is a stub, and so are
    // the flat functions of the Text pattern.
    GTEST_SKIP() << "no UI Automation client object here: CoCreateInstance(CUIAutomation) gave "
                    "HRESULT 0x"
                 << std::hex << static_cast<unsigned long>(run.failure);
  }
  ASSERT_TRUE(run.done()) << run.step << " failed: HRESULT 0x" << std::hex
                          << static_cast<unsigned long>(run.failure);
  EXPECT_EQ(run.name, u"Input");
  EXPECT_EQ(run.text, kClientText);
}

TEST_F(TextBoxAutomationClient, FindsTheEditElementFromTheWindow) {
  ClientRun run;
  ASSERT_TRUE(read_beside_a_box(read_through_node, run))
      << "the client did not return, at " << run.step;
  ASSERT_TRUE(run.done()) << run.step << " failed: HRESULT 0x" << std::hex
                          << static_cast<unsigned long>(run.failure);
  EXPECT_EQ(run.name, u"Input");
  EXPECT_EQ(run.control_type, uia::kEditControlType);
}

TEST_F(TextBoxAutomationClient, ListeningClientsHearTextAndSelectionChanges) {
  ClientRun run;
  run.ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  event_heard = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  heard_events.clear();
  const bool returned =
      read_beside_a_box(listen_to_text_events, run, [](TextBoxAutomation& automation) {
        automation.text_changed();
        automation.selection_changed();
      });
  CloseHandle(run.ready);
  CloseHandle(event_heard);
  ASSERT_TRUE(returned) << "the client did not return, at " << run.step;
  if (run.step == std::string_view("UiaAddEvent") && run.failure == E_NOTIMPL) {
    GTEST_SKIP() << "this system's UI Automation cannot listen: UiaAddEvent gave E_NOTIMPL";
  }
  ASSERT_TRUE(run.done()) << run.step << " failed: HRESULT 0x" << std::hex
                          << static_cast<unsigned long>(run.failure);
  std::sort(run.events.begin(), run.events.end());
  EXPECT_EQ(run.events,
            (std::vector<int>{uia::kTextSelectionChangedEvent, uia::kTextChangedEvent}));
}

}  // namespace
}  // namespace morvane::win32
