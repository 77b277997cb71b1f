// Reading the records of a CSV text with libcsv: quoted fields (a quote
// doubled inside them), any one-character delimiter, CR, LF or CR LF line
// ends, blank lines skipped, and the line each record starts on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct csv_parser;

namespace quorvel::dataimport {

// One record: its fields and the line it starts on.
struct Record {
  std::string text;               // the fields' characters, one after another
  std::vector<std::size_t> ends;  // where each field ends in text
  std::uint64_t line = 0;         // the line the record starts on, from 1
  std::size_t size() const { return ends.size(); }
  std::string_view field(std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : ends[i - 1];
    return std::string_view(text).substr(begin, ends[i] - begin);
  }
};

// The delimiter of a text's first lines: comma, semicolon or tab. The one
// found on every line sampled but perhaps the first (a title or count
// line) wins, tab before semicolon before comma (a file delimited by
// semicolons may hold commas in its values); else the one seen most; a
// comma when there is none.
char detect_delimiter(std::string_view text);

// Takes each record the reader completes; returns false to stop reading.
class RecordSink {
 public:
  virtual ~RecordSink() = default;
  virtual bool take(const Record& record) = 0;
};

// Records read from text fed piece by piece. A fault in the quoting (a
// quote inside a field that is not quoted, text after a closing quote, a
// quoted field the text ends in) stops the reading with a message and its
// line.
class RecordReader {
 public:
  RecordReader(char delimiter, std::uint64_t first_line);
  ~RecordReader();
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  // Reads `text`, handing each complete record to `sink`. False when a
  // fault was met or the sink stopped the reading.
  bool feed(std::string_view text, RecordSink& sink);
  // The end of the text: the last record, when no line end followed it.
  bool finish(RecordSink& sink);

  bool faulted() const { return !fault_.empty(); }
  const std::string& fault() const { return fault_; }
  std::uint64_t fault_line() const { return fault_line_; }
  // The line reached: the line after the last line end read.
  std::uint64_t line() const { return line_; }
  // True when the last text fed ended with the end of a record or of a
  // blank line (so the next text starts a record).
  bool between_records() const { return ended_; }

  // For the parser's callbacks.
  void on_field(const char* data, std::size_t size);
  void on_record_end(int c);

 private:
  csv_parser* parser_;
  RecordSink* sink_ = nullptr;
  Record record_;
  std::uint64_t line_;
  bool after_cr_ = false;  // the last line end was a CR: an LF right after it is the same line end
  bool ended_ = false;     // the last event of the text fed was a line end
  bool stopped_ = false;
  std::string fault_;
  std::uint64_t fault_line_ = 0;
};

}  // namespace quorvel::dataimport
