// The window under load, offscreen: a big single-line result written into
// the result box and painted once; a conversion command from the source box
// to the result box; a paste-convert-copy chain on big clipboard text, from
// the click to the result painted and on the clipboard.
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>
#include <memory>
#include <string>

#include "commands.h"
#include "main_window.h"
#include "mixed_text.h"
#include "qt_text.h"
#include "window_description.h"

namespace {

using morvane::MainWindow;

// Built by the first benchmark that needs it, and gone before the
// application: Qt's objects must not outlive it into the exit handlers.
std::unique_ptr<MainWindow> the_window;

MainWindow& shown_window() {
  if (the_window == nullptr) {
    the_window = morvane::create_main_window();
    morvane::show_main_window(*the_window);
    QApplication::processEvents();
  }
  return *the_window;
}

// One unbroken line of "\u4e2d" escapes, `bytes` long: the shape of every
// encoder's output, with no break opportunity anywhere.
std::u16string escape_line(std::size_t bytes) {
  std::u16string text;
  text.reserve(bytes);
  while (text.size() + 6 <= bytes) text += u"\\u4e2d";
  return text;
}

void write_result_and_paint(benchmark::State& state) {
  MainWindow& window = shown_window();
  QWidget& widget = window.edit_box(morvane::control::kResultBox);
  const std::u16string text = escape_line(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    window.set_box_text(morvane::control::kResultBox, text);
    widget.repaint();
  }
  window.set_box_text(morvane::control::kResultBox, {});
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Random CJK and ASCII, every script change a new run for the text layout:
// the hard case for both boxes.
QString alternating_text(std::size_t bytes) {
  return morvane::to_qstring(morvane::bench::mixed_text(bytes / 2));  // 2 bytes a unit on average
}

// Chinese prose with a few ASCII words and digits in it, as usually copied.
QString prose_text(std::size_t bytes) {
  const QString sentence = QString::fromUtf8(
      "这是一段用于测量的中文文字，其中夹杂着 English words、数字 12345 和标点符号。");
  const auto sentence_bytes = static_cast<std::size_t>(sentence.toUtf8().size());
  return sentence.repeated(static_cast<qsizetype>(bytes / sentence_bytes));
}

void chain_ascii(benchmark::State& state, QString (*make_text)(std::size_t)) {
  MainWindow& window = shown_window();
  auto* button = window.findChild<QAbstractButton*>(
      morvane::qstring_from_utf8(morvane::control::kAsciiChainButton));
  const QString input = make_text(static_cast<std::size_t>(state.range(0)));
  QClipboard* clipboard = QGuiApplication::clipboard();
  for (auto _ : state) {
    state.PauseTiming();
    clipboard->setText(input, QClipboard::Clipboard);
    state.ResumeTiming();
    button->click();
    window.repaint();
  }
  state.counters["input_bytes"] = static_cast<double>(input.toUtf8().size());
  state.counters["result_chars"] =
      static_cast<double>(clipboard->text(QClipboard::Clipboard).size());
  window.set_box_text(morvane::control::kSourceBox, {});
  window.set_box_text(morvane::control::kResultBox, {});
}

// The command path alone: the source box's text through the host into the
// result box, without painting.
void convert_command(benchmark::State& state) {
  MainWindow& window = shown_window();
  window.set_box_text(morvane::control::kSourceBox,
                      morvane::bench::mixed_text(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) morvane::convert_with<"ASCII">(window);
  window.set_box_text(morvane::control::kSourceBox, {});
  window.set_box_text(morvane::control::kResultBox, {});
}

// The paste button on big clipboard text, until the source box is painted.
void paste_and_paint(benchmark::State& state, QString (*make_text)(std::size_t)) {
  MainWindow& window = shown_window();
  auto* button = window.findChild<QAbstractButton*>(
      morvane::qstring_from_utf8(morvane::control::kPasteButton));
  QString input = make_text(static_cast<std::size_t>(state.range(0)));
  QGuiApplication::clipboard()->setText(input, QClipboard::Clipboard);
  input.clear();
  for (auto _ : state) {
    button->click();
    window.repaint();
  }
  window.set_box_text(morvane::control::kSourceBox, {});
  QGuiApplication::clipboard()->clear();
}

// "a" and 400 000 combining acute accents.
QString combining_text(std::size_t /*bytes*/) {
  return QString("a") + QString(QChar(0x0301)).repeated(400'000);
}

// One step of the user's on boxes holding 10 MB of mixed text and its
// 39 M-unit ASCII escapes, each followed by a repaint.
enum class Step {
  kKeyInSource,
  kCtrlEndInResult,
  kPageDownInResult,
  kTypeOverSelection,
  kShiftRightInResult,
  kSelectAllInSource,
  kClickInResult
};

void step_on_big_boxes(benchmark::State& state, Step step) {
  MainWindow& window = shown_window();
  auto* source = &window.edit_box(morvane::control::kSourceBox);
  auto* result = &window.edit_box(morvane::control::kResultBox);
  window.set_box_text(morvane::control::kSourceBox, morvane::bench::mixed_text(6'564'812));
  morvane::convert_with<"ASCII">(window);
  state.counters["result_units"] = static_cast<double>(result->text().size());
  const qsizetype middle = result->text().size() / 2;
  for (auto _ : state) {
    switch (step) {
      case Step::kKeyInSource:
        source->setFocus();
        QTest::keyClick(source, Qt::Key_X);
        source->repaint();
        break;
      case Step::kCtrlEndInResult:
        result->setFocus();
        result->set_selection(0, 0);
        QTest::keyClick(result, Qt::Key_End, Qt::ControlModifier);
        result->repaint();
        break;
      case Step::kPageDownInResult:
        result->setFocus();
        QTest::keyClick(result, Qt::Key_PageDown);
        result->repaint();
        break;
      case Step::kTypeOverSelection:
        result->setFocus();
        result->set_selection(middle, middle + 1000);
        QTest::keyClick(result, Qt::Key_X);
        result->repaint();
        break;
      case Step::kShiftRightInResult:
        result->setFocus();
        QTest::keyClick(result, Qt::Key_Right, Qt::ShiftModifier);
        result->repaint();
        break;
      case Step::kSelectAllInSource:
        source->setFocus();
        QTest::keyClick(source, Qt::Key_A, Qt::ControlModifier);
        source->repaint();
        break;
      case Step::kClickInResult:
        result->setFocus();
        QTest::mouseClick(result->viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(200, 100));
        result->repaint();
        break;
    }
  }
  window.set_box_text(morvane::control::kSourceBox, {});
  window.set_box_text(morvane::control::kResultBox, {});
}

}  // namespace

BENCHMARK_CAPTURE(paste_and_paint, alternating, alternating_text)
    ->Arg(1 << 20)
    ->Arg(10 << 20)
    ->Arg(100 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(paste_and_paint, combining_marks, combining_text)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK_CAPTURE(step_on_big_boxes, key_in_source, Step::kKeyInSource)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(step_on_big_boxes, ctrl_end_in_result, Step::kCtrlEndInResult)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(step_on_big_boxes, page_down_in_result, Step::kPageDownInResult)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(step_on_big_boxes, type_over_selection, Step::kTypeOverSelection)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(step_on_big_boxes, shift_right_in_result, Step::kShiftRightInResult)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(step_on_big_boxes, select_all_in_source, Step::kSelectAllInSource)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(step_on_big_boxes, shift_click_in_result, Step::kClickInResult)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

BENCHMARK(convert_command)
    ->Arg(1 << 20)
    ->Arg(4 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

BENCHMARK_CAPTURE(chain_ascii, prose, prose_text)
    ->Arg(1 << 20)
    ->Arg(4 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(chain_ascii, alternating, alternating_text)
    ->Arg(1 << 20)
    ->Arg(4 << 20)
    ->Arg(10 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK(write_result_and_paint)
    ->Arg(1 << 20)
    ->Arg(6 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  the_window.reset();
  return 0;
}
