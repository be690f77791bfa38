// Reading and writing a 1 MB document of mixed objects.
#include <benchmark/benchmark.h>

#include <string>

#include "json/completeness.h"
#include "json/reader.h"
#include "json/spacing.h"
#include "json/writer.h"

namespace {

// Appends records until their summed serialized size reaches target_bytes, counting one extra byte
// per record for the comma between array elements; the last record may go past the target. Each
// record is serialized once just to measure it, a cost paid only during setup.
vt::json::Value mixed_document(std::size_t target_bytes) {
  using vt::json::Array;
  using vt::json::Object;
  Array records;
  std::size_t written = 0;
  for (int i = 0; written < target_bytes; ++i) {
    Object record;
    record.insert_or_assign("id", i);
    record.insert_or_assign("name", "record number " + std::to_string(i));
    record.insert_or_assign("score", i * 0.37 + 0.001);
    record.insert_or_assign("active", i % 3 == 0);
    record.insert_or_assign("parent", nullptr);
    // Holds a newline, double quotes and a backslash, plus a two-byte UTF-8 character, so reading
    // and writing must deal with escapes and non-ASCII text.
    record.insert_or_assign("text", "line one\nline \"two\" with caf\xc3\xa9 and \\ slash /");
    record.insert_or_assign("tags",
                            Array{"alpha", "beta", static_cast<std::int64_t>(-i), 1e-7 * i});
    record.insert_or_assign("nested", Object{{"depth", 2}, {"values", Array{1, 2, 3, 4.5}}});
    written += vt::json::write(vt::json::Value(record)).size() + 1;
    records.emplace_back(std::move(record));
  }
  return vt::json::Value(std::move(records));
}

const vt::json::Value& document() {
  // 1 << 20 is 1,048,576 bytes. document() and document_text() are statics built on first use,
  // outside any timing loop.
  static const vt::json::Value value = mixed_document(1 << 20);
  return value;
}

const std::string& document_text() {
  static const std::string text = vt::json::write(document());
  return text;
}

void BM_Read(benchmark::State& state) {
  const std::string& text = document_text();
  for (auto _ : state) {
    auto value = vt::json::read(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Read);

void BM_Write(benchmark::State& state) {
  const vt::json::Value& value = document();
  std::string out;
  for (auto _ : state) {
    // clear keeps the string's storage, so iterations after the first can usually write without
    // growing the buffer.
    out.clear();
    vt::json::write_to(value, out);
    benchmark::DoNotOptimize(out.data());
  }
  // Bytes are counted from document_text, the output of write for this same value, which stands
  // for the size of each write_to result.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document_text().size()));
}
BENCHMARK(BM_Write);

void BM_AddSpaces(benchmark::State& state) {
  const std::string& text = document_text();
  for (auto _ : state) {
    std::string spaced = vt::json::add_spaces_to_json_encoding(text);
    benchmark::DoNotOptimize(spaced.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_AddSpaces);

// The document arriving in 16-byte pieces, as tool-call arguments do.
void BM_CompletenessChecker(benchmark::State& state) {
  const std::string& text = document_text();
  for (auto _ : state) {
    vt::json::CompletenessChecker checker;
    std::optional<std::size_t> at;
    // A fresh checker each iteration starts from an empty state. The loop stops at the first feed
    // that reports a position, or after the last piece; substr shortens the final piece when fewer
    // than 16 bytes remain.
    for (std::size_t offset = 0; offset < text.size() && !at; offset += 16) {
      at = checker.feed(std::string_view(text).substr(offset, 16));
    }
    benchmark::DoNotOptimize(at);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CompletenessChecker);

}  // namespace
