// Every procedure in the procedure table at 1 M and 4 M UTF-16 units of mixed
// CJK/ASCII text: bare, through ScriptHost::Run on UTF-16 (the window's path),
// through Run on narrow text (the UTF-8 crossing both ways), and from UTF-8
// to UTF-8 in the command line's pieces where the record has a byte form;
// and the command line's "decode" beside "reconvert".
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <string_view>

#include "conversion_script.h"
#include "mixed_text.h"
#include "script_host.h"
#include "text_codec.h"
#include "text_decoder.h"

namespace {

using morvane::ConversionScript;

// Decoders get what their encoder made, so they have real work to do.
std::u16string input_for(std::string_view name, std::size_t units) {
  std::u16string text = morvane::bench::mixed_text(units);
  const char* encoder = name == "reconvert" || name == "decode" ? "ASCII"
                        : name == "decodeURL"                   ? "encodeURL"
                                                                : nullptr;
  if (encoder != nullptr) text = morvane::find_conversion_script(encoder)->run(text).text;
  return text;
}

void bare(benchmark::State& state, const ConversionScript* procedure) {
  const std::u16string input = input_for(procedure->name, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    morvane::ConvertResult result = procedure->run(input);
    benchmark::DoNotOptimize(result.text.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <typename Text>
void through_host(benchmark::State& state, const ConversionScript* procedure) {
  morvane::ScriptHost host;
  host.AddCode(procedure->source);
  const std::u16string units = input_for(procedure->name, static_cast<std::size_t>(state.range(0)));
  Text argument;
  if constexpr (std::is_same_v<Text, std::string>) {
    argument = morvane::convert_utf16_to_utf8_with_replacement(units).text;
  } else {
    argument = units;
  }
  for (auto _ : state) {
    auto result = host.Run(procedure->name, argument);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void bytes(benchmark::State& state, const ConversionScript* procedure) {
  const std::string input =
      morvane::convert_utf16_to_utf8_with_replacement(
          input_for(procedure->name, static_cast<std::size_t>(state.range(0))))
          .text;
  constexpr std::size_t kPiece = std::size_t{1} << 18;
  for (auto _ : state) {
    const std::unique_ptr<morvane::ByteConverter> converter = procedure->make_byte_converter();
    for (std::size_t at = 0; at <= input.size(); at += kPiece) {
      const std::string_view piece = std::string_view(input).substr(at, kPiece);
      if (!converter->convert(piece, at + kPiece > input.size())) state.SkipWithError("failed");
      benchmark::DoNotOptimize(converter->output().data());
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void register_for(const char* kind, const ConversionScript& procedure,
                  void (*run)(benchmark::State&, const ConversionScript*)) {
  benchmark::RegisterBenchmark((std::string(kind) + "/" + std::string(procedure.name)).c_str(), run,
                               &procedure)
      ->Arg(1 << 20)
      ->Arg(4 << 20)
      ->Unit(benchmark::kMillisecond);
}

// The command line's "decode" on what "ASCII" made, whole and from UTF-8: it
// stands beside "reconvert" on the same input.
const ConversionScript kDecode{"decode",
                               "",
                               [](std::u16string_view text) {
                                 return morvane::ConvertResult::success(morvane::decode_text(text));
                               },
                               false,
                               morvane::make_text_decoder_converter,
                               morvane::make_text_decoder_byte_converter};

const bool registered = [] {
  for (const ConversionScript& procedure : morvane::conversion_scripts()) {
    register_for("bare", procedure, bare);
    register_for("run_utf16", procedure, through_host<std::u16string>);
    register_for("run_utf8", procedure, through_host<std::string>);
    if (procedure.make_byte_converter != nullptr) register_for("bytes", procedure, bytes);
  }
  register_for("bare", kDecode, bare);
  register_for("bytes", kDecode, bytes);
  return true;
}();

}  // namespace
