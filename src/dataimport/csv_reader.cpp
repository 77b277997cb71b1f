/*
 * Guesses a text's delimiter by counting candidates in its first lines, and turns libcsv's
 * callbacks into whole records with line numbers. Each feed runs the parser, whose callbacks
 * gather fields in one reused record and hand it to the sink when the record ends. The line count
 * also advances for line ends inside quoted fields. A finish after the last feed delivers a record
 * without a line end and notices an open quote.
 */
#include "dataimport/csv_reader.h"

#include <csv.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <new>

namespace quorvel::dataimport {

namespace {

void field_callback(void* data, std::size_t size, void* reader) {
  static_cast<RecordReader*>(reader)->on_field(static_cast<const char*>(data), size);
}

void record_callback(int c, void* reader) { static_cast<RecordReader*>(reader)->on_record_end(c); }

// With a tab delimiter only blanks are trimmed from unquoted fields.
int is_blank_only(unsigned char c) { return c == ' '; }

}  // namespace

char detect_delimiter(std::string_view text) {
  constexpr std::array<char, 3> kCandidates{'\t', ';', ','};
  constexpr int kSampleLines = 10;
  // Counts on each line of the sample, outside quoted fields.
  std::vector<std::array<int, 3>> counts;
  std::array<int, 3> line{};
  bool quoted = false;
  bool any = false;
  for (std::size_t i = 0; i < text.size() && static_cast<int>(counts.size()) < kSampleLines; ++i) {
    const char c = text[i];
    // A doubled quote inside a quoted field flips the state twice and so leaves it quoted.
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && (c == '\n' || c == '\r')) {
      // Blank lines do not use up the sample, nor does the LF of a CR LF, which looks like one.
      if (any) counts.push_back(line);
      line = {};
      any = false;
      continue;
    } else if (!quoted) {
      for (std::size_t k = 0; k < kCandidates.size(); ++k) line[k] += c == kCandidates[k];
    }
    any = any || (c != ' ' && c != '\t');
  }
  if (any && static_cast<int>(counts.size()) < kSampleLines) counts.push_back(line);
  for (std::size_t k = 0; k < kCandidates.size(); ++k) {
    // With the lines "3,2", "1;2" and "3;4" the first is passed over, and the semicolon wins.
    const std::size_t from = counts.size() > 1 ? 1 : 0;
    bool everywhere = from < counts.size();
    for (std::size_t l = from; l < counts.size(); ++l) everywhere = everywhere && counts[l][k] > 0;
    if (everywhere) return kCandidates[k];
  }
  std::array<long, 3> total{};
  for (const auto& l : counts) {
    for (std::size_t k = 0; k < kCandidates.size(); ++k) total[k] += l[k];
  }
  // max_element keeps the first of equal totals, so a tie goes to the tab, then the semicolon.
  const auto most = std::max_element(total.begin(), total.end());
  return *most > 0 ? kCandidates[static_cast<std::size_t>(most - total.begin())] : ',';
}

RecordReader::RecordReader(char delimiter, std::uint64_t first_line) : parser_(new csv_parser), line_(first_line) {
  // Strict quoting; every line end reported, so that lines can be counted.
  if (csv_init(parser_, CSV_STRICT | CSV_STRICT_FINI | CSV_REPALL_NL) != 0) throw std::bad_alloc();
  csv_set_delim(parser_, static_cast<unsigned char>(delimiter));
  if (delimiter == '\t') csv_set_space_func(parser_, is_blank_only);
}

RecordReader::~RecordReader() {
  csv_free(parser_);
  delete parser_;
}

void RecordReader::on_field(const char* data, std::size_t size) {
  ended_ = false;
  if (stopped_) return;
  if (record_.ends.empty()) {
    record_.text.clear();
    record_.line = line_;
  }
  record_.text.append(data, size);
  // The fields "ab", "" and "c" give the text "abc" with the ends 2, 2 and 3.
  record_.ends.push_back(record_.text.size());
  // Line ends inside a quoted field.
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      if (!after_cr_) ++line_;
      after_cr_ = false;
    } else {
      if (data[i] == '\r') ++line_;
      after_cr_ = data[i] == '\r';
    }
  }
  // A CR that ends a quoted field and an LF after the closing quote are two line ends, not one.
  after_cr_ = false;
}

void RecordReader::on_record_end(int c) {
  ended_ = true;
  if (!record_.ends.empty() && !stopped_) {
    // The record is reused for the next one, so the sink must copy what it keeps.
    stopped_ = !sink_->take(record_);
    record_.ends.clear();
  }
  if (c == '\n') {
    if (!after_cr_) ++line_;
    after_cr_ = false;
  } else if (c == '\r') {
    ++line_;
    after_cr_ = true;
  }
}

bool RecordReader::feed(std::string_view text, RecordSink& sink) {
  if (stopped_ || faulted()) return false;
  sink_ = &sink;
  ended_ = false;
  const std::size_t done = csv_parse(parser_, text.data(), text.size(), field_callback, record_callback, this);
  if (done < text.size() && !stopped_) {
    if (csv_error(parser_) != CSV_EPARSE) throw std::bad_alloc();  // no room for a field
    // The faulty field never reached on_field, so this is the line that field starts on.
    fault_line_ = line_;
    fault_ = "a quote inside a field that is not quoted, or text after a closing quote";
  }
  return !stopped_ && !faulted();
}

bool RecordReader::finish(RecordSink& sink) {
  if (stopped_ || faulted()) return false;
  sink_ = &sink;
  if (csv_fini(parser_, field_callback, record_callback, this) != 0 || csv_error(parser_) == CSV_EPARSE) {
    if (!stopped_) {
      fault_line_ = line_;
      fault_ = "a quoted field that the file ends in";
    }
  }
  return !stopped_ && !faulted();
}

}  // namespace quorvel::dataimport
