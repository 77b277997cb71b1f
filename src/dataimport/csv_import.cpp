/*
 * Turns delimited text into the network's training, held-out or production texts, one line a row.
 * The first three records are read alone to settle which lines are a count line or a header and
 * which columns are inputs and targets. That layout is then fixed, and a row sink checks and
 * converts every data row against it into parts, one per stretch of the text. Parts stay in file
 * order, so a part's first row plus a local row number is the global row that the held-out flags
 * and label nodes are indexed by. Labels, the held-out choice and the scaling need all the rows,
 * so they are worked out between reading and writing.
 */
#include "dataimport/csv_import.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <exception>
#include <map>
#include <random>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "base/scan.h"
#include "dataimport/csv_reader.h"

namespace quorvel::dataimport {

namespace {

constexpr std::size_t kMostNodes = 32767;  // a layer's nodes are counted in 16 bits

// A field as a number, as the training-set reader reads one.
bool read_number(std::string_view field, float& value) {
  // The quick reader counts only when it used up the whole field. Anything it does not take in
  // full goes to parse_whole_float, which also knows hexadecimal, inf and nan, so callers that
  // need a finite value must check for it themselves. An empty field is not a number.
  std::size_t length = 0;
  if (read_plain_float(field, true, value, length) != FloatForm::other && length == field.size()) return true;
  return !field.empty() && parse_whole_float(std::string(field), value);
}

// The first records, kept until the layout is known.
struct Head {
  std::vector<Record> records;
};

// Gathers copies of the records and never stops the reader; import_csv decides when there are
// enough of them.
class HeadSink : public RecordSink {
 public:
  explicit HeadSink(Head& head) : head_(head) {}
  bool take(const Record& record) override {
    head_.records.push_back(record);
    return true;
  }

 private:
  Head& head_;
};

// Which column is what, decided from the first records.
struct Layout {
  // Every data row must have exactly this many fields. When names is not empty it has this size
  // too, so a column index below width is valid in both.
  std::size_t width = 0;
  std::vector<std::string> names;  // the header's, or empty
  // Zero-based column indexes, in the order the numbers are written out: with a list given, the
  // order of the list, not of the file.
  std::vector<std::size_t> inputs;
  std::vector<std::size_t> targets;  // none for a production file
  // Set for any single target column, numeric or not. Whether its texts become labels is decided
  // only after all the rows are read.
  bool text_target = false;          // one target column, its text kept for labels
  bool count_line = false;
  std::uint64_t count_rows = 0;
  std::vector<std::string> count_names;  // class names of the count line
};

// Columns are counted from 0 in the code and from 1 in messages: index 2 with the name len gives
// "column 3 (len)".
std::string column_text(const Layout& layout, std::size_t c) {
  std::string text = "column " + std::to_string(c + 1);
  if (!layout.names.empty() && !layout.names[c].empty()) text += " (" + layout.names[c] + ")";
  return text;
}

// A field as a message shows it: its first 40 characters, a control
// character as '?'.
std::string quoted(std::string_view field) {
  constexpr std::size_t kShown = 40;
  std::string text = "\"";
  // The cast matters where char is signed: a byte of 0x80 or more would be negative, pass the test
  // below 0x20 and show as '?'.
  for (const char ch : field.substr(0, kShown)) text += static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f ? '?' : ch;
  return text + (field.size() > kShown ? "...\"" : "\"");
}

// The rows of a share of the text, read on one thread.
struct Part {
  std::vector<float> inputs;   // layout.inputs.size() a row
  std::vector<float> targets;  // layout.targets.size() a row (a text target: its value when a number)
  std::string target_text;     // a text target's fields, one after another
  // Where each row's text stops in target_text. The rows cat and dog give "catdog" with ends 3 and
  // 6, so row 1 is the 3 characters from 3 on.
  std::vector<std::size_t> target_ends;
  // The line of each row. It is filled last for a row, so its size counts only the rows that were
  // taken in full.
  std::vector<std::uint64_t> lines;
  bool targets_numeric = true;  // every text target read as a number
  std::string error;  // the first fault: "line <error_line>" and this
  std::uint64_t error_line = 0;
  // The caller passes what must be added to reach the file's numbering: 0 for the head, whose
  // lines are already the file's, and the part's starting line for the others. The error text
  // brings its own leading blank or comma.
  std::string message(std::uint64_t first_line) const {
    return "line " + std::to_string(first_line + error_line) + error;
  }
  std::size_t rows() const { return lines.size(); }
  // The view points into target_text, so it holds only while the part is neither changed nor
  // moved.
  std::string_view target(std::size_t row) const {
    const std::size_t begin = row == 0 ? 0 : target_ends[row - 1];
    return std::string_view(target_text).substr(begin, target_ends[row] - begin);
  }
};

// Checks one record at a time against the layout and appends its values to a part. A false from
// take means that the part's error and error_line are set, and the whole import then fails, so the
// values of a half-taken row are never used. It keeps references only: the layout, options and
// part must outlive it.
class RowSink : public RecordSink {
 public:
  RowSink(const Layout& layout, const ImportOptions& options, Part& part)
      : layout_(layout), options_(options), part_(part) {}

  bool take(const Record& r) override {
    if (r.size() != layout_.width) {
      std::string what = " has " + std::to_string(r.size()) + " fields where " +
                         (layout_.names.empty() ? "the first row has " : "the header has ") +
                         std::to_string(layout_.width);
      // The first missing column has the row's own size as its index. With a width of 4 and a row
      // of 3 fields, column_text(3) names column 4, which is within names because the size is
      // below the width.
      if (r.size() < layout_.width) {
        what += " (" + column_text(layout_, r.size()) + " is missing)";
      } else {
        what += " (column " + std::to_string(layout_.width + 1) + " is past the last)";
      }
      return fail(r.line, what);
    }
    for (std::size_t c : layout_.inputs) {
      float v = 0.0f;
      if (!number(r, c, v, true)) return false;
      part_.inputs.push_back(v);
    }
    if (layout_.text_target) {
      const std::size_t c = layout_.targets[0];
      const std::string_view field = r.field(c);
      if (field.empty()) return fail(r.line, where(r, c) + "no value");
      float v = 0.0f;
      // With classes the number is written back in its plain form, so that 7, +7 and 07 are one
      // class and not three. The float pushed below stays 0 and is not used, since classes always
      // lead to label nodes.
      if (options_.classes) {
        long long k = 0;
        if (!parse_whole_integer(std::string(field), -(1LL << 62), 1LL << 62, k)) {
          return fail(r.line, where(r, c) + quoted(field) + " is not a whole number (--classes)");
        }
        part_.target_text += std::to_string(k);
      } else {
        // Labels are kept one to a line in the labels text, and parse_label_list splits on line
        // ends, so a label with one inside would come back as two.
        if (field.find_first_of("\r\n") != std::string_view::npos) {
          return fail(r.line, where(r, c) + "a label may not hold a line end");
        }
        // Once one field fails, the rest of the part is no longer parsed and its values stay 0.
        // That does no harm: a single part with this flag false makes the whole column a column of
        // labels, and the numbers are then ignored.
        part_.targets_numeric = part_.targets_numeric && read_number(field, v) && std::isfinite(v);
        part_.target_text += field;
      }
      part_.target_ends.push_back(part_.target_text.size());
      part_.targets.push_back(v);
    } else {
      for (std::size_t c : layout_.targets) {
        float v = 0.0f;
        if (!number(r, c, v, false)) return false;
        part_.targets.push_back(v);
      }
    }
    part_.lines.push_back(r.line);
    return true;
  }

 private:
  // A message's text after "line N".
  std::string where(const Record&, std::size_t c) const { return ", " + column_text(layout_, c) + ": "; }

  bool number(const Record& r, std::size_t c, float& v, bool input) {
    const std::string_view field = r.field(c);
    if (field.empty()) return fail(r.line, where(r, c) + "no value");
    if (!read_number(field, v)) {
      std::string what = where(r, c) + quoted(field) + " is not a number";
      // A field that starts with a letter is probably a label in the wrong place, so the message
      // adds where labels are allowed.
      if (std::isalpha(static_cast<unsigned char>(field[0]))) {
        what += input ? " (a column of labels can only be the target)"
                      : " (labels are taken in a single target column)";
      }
      return fail(r.line, what);
    }
    // The fields inf and nan do read as numbers, but are refused here. The minimum and maximum
    // taken for the scaling rely on finite inputs.
    if (!std::isfinite(v)) return fail(r.line, where(r, c) + quoted(field) + " is not a finite number");
    return true;
  }

  bool fail(std::uint64_t line, std::string what) {
    part_.error = std::move(what);
    part_.error_line = line;
    return false;
  }

  const Layout& layout_;
  const ImportOptions& options_;
  Part& part_;
};

// Runs f(0) ... f(count - 1) on up to `threads` threads; an exception
// thrown by one is thrown here.
template <class F>
void run_parts(int count, int threads, F f) {
  if (threads <= 1 || count <= 1) {
    for (int i = 0; i < count; ++i) f(i);
    return;
  }
  // Each run writes only its own slot, so no lock is needed. An exception that left a thread's
  // function would end the program, hence the catch inside run.
  std::vector<std::exception_ptr> failures(static_cast<std::size_t>(count));
  auto run = [&](int i) {
    try {
      f(i);
    } catch (...) {
      failures[static_cast<std::size_t>(i)] = std::current_exception();
    }
  };
  std::vector<std::thread> workers;
  int i = 0;
  try {
    for (; i < count; ++i) workers.emplace_back(run, i);
  } catch (const std::system_error&) {
    // No thread to be had (an address-space limit, a process limit): the
    // rest run here.
    for (; i < count; ++i) run(i);
  }
  // All threads are joined before anything is thrown: they use f and failures by reference, and
  // destroying a thread that is still joinable ends the program. With several failures the one of
  // the lowest index is thrown.
  for (std::thread& w : workers) w.join();
  for (const std::exception_ptr& e : failures) {
    if (e) std::rethrow_exception(e);
  }
}

bool whole_number(std::string_view field, long long& value) {
  // The upper bound of 2^62 leaves room to add 1 or to convert to an unsigned type without
  // overflow.
  return !field.empty() && parse_whole_integer(std::string(field), 0, 1LL << 62, value);
}

// An empty field counts as a word, while inf and nan count as numbers. Both header detection and
// the count line test depend on this.
bool is_word(std::string_view field) {
  float v = 0.0f;
  return !read_number(field, v);
}

// A count line: two whole numbers (the rows, the input columns), then the
// class names or nothing.
bool count_line_of(const Record& first, const Record* next, Layout& layout) {
  long long rows = 0;
  long long features = 0;
  if (!next || first.size() < 2 || !whole_number(first.field(0), rows) || !whole_number(first.field(1), features)) {
    return false;
  }
  // The second number must fit the next row: "150,4,setosa,versicolor,virginica" before rows of 5
  // fields passes, as 4 + 1 = 5. A first record of just two numbers is never taken for a count
  // line, since it could as well be a data row.
  if (static_cast<std::size_t>(features) + 1 != next->size() || first.size() < 3) return false;
  // After the numbers: the class names, or empty fields up to the rows' width.
  bool names = false;
  for (std::size_t i = 2; i < first.size(); ++i) {
    if (!is_word(first.field(i))) return false;
    names = names || !first.field(i).empty();
  }
  // With no names the line must have been padded with empty fields to the rows' width: "150,4,,,"
  // before rows of 5 fields. The layout is written only after this last test, so a false leaves it
  // unchanged.
  if (!names && first.size() != next->size()) return false;
  layout.count_line = true;
  layout.count_rows = static_cast<std::uint64_t>(rows);
  for (std::size_t i = 2; i < first.size(); ++i) {
    if (!first.field(i).empty()) layout.count_names.emplace_back(first.field(i));
  }
  return true;
}

bool header_of(const Record& first, const Record* next) {
  // With a single record there is nothing to compare with, so it is a header only if none of its
  // fields is a number.
  if (!next) {
    for (std::size_t c = 0; c < first.size(); ++c) {
      if (!is_word(first.field(c))) return false;
    }
    return true;
  }
  // One column with a word above a number is enough: "len,kind" over "1.5,cat" is a header because
  // of its first column. A file with words in every column shows no such pair and is read as
  // having no header, unless the options say otherwise.
  for (std::size_t c = 0; c < std::min(first.size(), next->size()); ++c) {
    if (is_word(first.field(c)) && !is_word(next->field(c))) return true;
  }
  return false;
}

// The columns a list names, each once, in the order given.
bool resolve_columns(const std::vector<std::string>& list, const Layout& layout, std::vector<std::size_t>& out,
                     std::string& error) {
  for (const std::string& item : list) {
    std::vector<std::size_t> found;
    long long a = 0;
    long long b = 0;
    // The search starts at the second character, so a leading '-' does not split the item. The
    // item "2-4" gives columns 2, 3 and 4, while "a-b" fails the number tests and is looked up as
    // a name.
    const std::size_t dash = item.find('-', 1);
    // Numbers are tried before names, so a column whose header is itself a whole number is reached
    // by its position, not by that name.
    if (whole_number(item, a)) {
      found.push_back(static_cast<std::size_t>(a));
    } else if (dash != std::string::npos && whole_number(item.substr(0, dash), a) &&
               whole_number(item.substr(dash + 1), b) && a <= b) {
      for (long long k = a; k <= b; ++k) found.push_back(static_cast<std::size_t>(k));
    } else {
      if (layout.names.empty()) {
        error = "the file has no header: name the column \"" + item + "\" by its number";
        return false;
      }
      const auto count = std::count(layout.names.begin(), layout.names.end(), item);
      if (count != 1) {
        error = count == 0 ? "no column is named \"" + item + "\"" : "more than one column is named \"" + item + "\"";
        return false;
      }
      const auto at = std::find(layout.names.begin(), layout.names.end(), item) - layout.names.begin();
      out.push_back(static_cast<std::size_t>(at));
      continue;
    }
    // Items count from 1 and indexes from 0, so 0 is refused here before the subtraction.
    for (std::size_t k : found) {
      if (k < 1 || k > layout.width) {
        error = "there is no column " + std::to_string(k) + ": the file has " + std::to_string(layout.width);
        return false;
      }
      out.push_back(k - 1);
    }
  }
  // Duplicates are looked for in a sorted copy, because out must keep the order given. This also
  // catches a column named once by number and once by name, or two ranges that overlap.
  std::vector<std::size_t> sorted = out;
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
    error = column_text(layout, *std::adjacent_find(sorted.begin(), sorted.end())) + " is named twice";
    return false;
  }
  return true;
}

// Fills layout.inputs and layout.targets from the options. It needs width and names to be settled,
// and must run before any row is read by a RowSink.
bool choose_columns(const ImportOptions& o, Layout& layout, std::string& error) {
  std::vector<std::size_t> ignored;
  if (!resolve_columns(o.ignored, layout, ignored, error)) return false;
  auto contains = [](const std::vector<std::size_t>& v, std::size_t c) {
    return std::find(v.begin(), v.end(), c) != v.end();
  };
  std::vector<std::size_t> targets;
  if (o.no_target) {
    assert(o.productions);
  } else if (o.targets.empty()) {
    // Without a list the last column is the target. This holds for a production file too unless
    // no_target is set: the column is then kept out of the default inputs.
    targets.push_back(layout.width - 1);
  } else if (!resolve_columns(o.targets, layout, targets, error)) {
    return false;
  }
  if (o.inputs.empty()) {
    for (std::size_t c = 0; c < layout.width; ++c) {
      if (!contains(targets, c) && !contains(ignored, c)) layout.inputs.push_back(c);
    }
  } else if (!resolve_columns(o.inputs, layout, layout.inputs, error)) {
    return false;
  }
  for (std::size_t c : layout.inputs) {
    if (contains(ignored, c)) {
      error = column_text(layout, c) + " is both an input and left out";
      return false;
    }
  }
  if (layout.inputs.empty()) {
    error = "no column is left for the inputs";
    return false;
  }
  // For a production file the targets found above serve only to leave columns out. layout.targets
  // stays empty, so those fields are not read or checked.
  if (!o.productions) {
    for (std::size_t c : targets) {
      if (contains(layout.inputs, c) || contains(ignored, c)) {
        error = column_text(layout, c) + (contains(ignored, c) ? " is both the target and left out"
                                                                : " is both an input and a target (name the target with --target)");
        return false;
      }
    }
    layout.targets = targets;
    layout.text_target = targets.size() == 1;
  }
  if (o.classes && !layout.text_target) {
    error = o.productions ? "--classes is for a training set" : "--classes needs a single target column";
    return false;
  }
  if (layout.inputs.size() > kMostNodes) {
    error = std::to_string(layout.inputs.size()) + " inputs: a layer has at most 32767 nodes";
    return false;
  }
  return true;
}

// Shuffles 0 .. n-1 with Fisher and Yates' method; each draw below a bound
// by rejection, so that the order depends on the seed alone.
std::vector<std::size_t> shuffled(std::size_t n, std::uint64_t seed) {
  // The standard fixes the output of mt19937_64 but not that of its distributions, so the draws
  // are reduced by hand to give the same order on every platform.
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  std::mt19937_64 random(seed);
  for (std::size_t i = n; i > 1; --i) {
    const std::uint64_t bound = i;
    // Dropping the lowest draws leaves a count that bound divides, so all remainders are equally
    // likely. For a bound of 3, 2^64 mod 3 is 1: only the draw 0 is rejected.
    const std::uint64_t least = (0 - bound) % bound;  // 2^64 mod bound: draws below it are rejected
    std::uint64_t r = random();
    while (r < least) r = random();
    std::swap(order[i - 1], order[static_cast<std::size_t>(r % bound)]);
  }
  return order;
}

// The rows of the text after the head, on threads when the text is long
// and holds no quote (so that every line end ends a record).
bool read_rows(std::string_view rest, std::uint64_t first_line, char delimiter, const Layout& layout,
               const ImportOptions& o, std::vector<Part>& all, std::string& error) {
  const std::size_t least = std::max<std::size_t>(o.least_per_thread, 1);
  int count = 1;
  // At twice the least size the division below gives at least 2, so a split always makes more than
  // one part. With 8 threads and a text of 5 times the least size, there are 5 parts.
  if (o.threads > 1 && rest.size() >= 2 * least && std::memchr(rest.data(), '"', rest.size()) == nullptr) {
    count = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(o.threads), rest.size() / least));
  }
  std::vector<std::size_t> bounds{0};
  for (int k = 1; k < count; ++k) {
    // Each cut moves on to just after the next line end, so no row is split. When a long line runs
    // past the next even cut, the maximum keeps the bounds from going backwards, and a part may
    // come out empty.
    std::size_t b = std::max(bounds.back(), rest.size() / static_cast<std::size_t>(count) * static_cast<std::size_t>(k));
    const std::size_t end = rest.find('\n', b);
    b = end == std::string_view::npos ? rest.size() : end + 1;
    bounds.push_back(b);
  }
  bounds.push_back(rest.size());
  std::vector<Part> parts(static_cast<std::size_t>(count));
  std::vector<std::uint64_t> lines(static_cast<std::size_t>(count));
  std::vector<std::string> faults(static_cast<std::size_t>(count));
  std::vector<std::uint64_t> fault_lines(static_cast<std::size_t>(count));
  // Each part counts its lines from 0; they are made the file's below.
  run_parts(count, o.threads, [&](int k) {
    const std::size_t i = static_cast<std::size_t>(k);
    RecordReader reader(delimiter, 0);
    RowSink sink(layout, o, parts[i]);
    if (reader.feed(rest.substr(bounds[i], bounds[i + 1] - bounds[i]), sink)) reader.finish(sink);
    lines[i] = reader.line();
    faults[i] = reader.fault();
    fault_lines[i] = reader.fault_line();
  });
  std::uint64_t base = first_line;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    Part& part = parts[i];
    if (!faults[i].empty() || !part.error.empty()) {
      // A part's messages count its lines from 0: they are rewritten with the file's.
      error = faults[i].empty() ? part.message(base)
                                : "line " + std::to_string(base + fault_lines[i]) + ": " + faults[i];
      return false;
    }
    for (std::uint64_t& l : part.lines) l += base;
    all.push_back(std::move(part));
    base += lines[i];
  }
  return true;
}

// The labels of a text target, node by node, and each row's node; false
// with `error` at a row whose label cannot be placed.
bool make_labels(const std::vector<Part>& parts, const Layout& layout, const ImportOptions& o,
                 std::vector<std::string>& labels, std::vector<std::uint32_t>& node, std::string& error) {
  const std::size_t c = layout.targets[0];
  node.clear();
  auto fail = [&](const Part& part, std::size_t row, const std::string& what) {
    error = "line " + std::to_string(part.lines[row]) + ", " + column_text(layout, c) + ": " + what;
    return false;
  };
  if (o.labels_from || !layout.count_names.empty()) {
    // A list given: the labels are its, in its order. A count line's names
    // name the class numbers 0, 1, ...
    labels = o.labels_from ? *o.labels_from : layout.count_names;
    // The keys are views into labels, which must not change while the index is in use. If a label
    // is listed twice, emplace keeps the first, so its rows go to the lower node.
    std::unordered_map<std::string_view, std::uint32_t> index;
    for (std::size_t k = 0; k < labels.size(); ++k) index.emplace(labels[k], static_cast<std::uint32_t>(k));
    for (const Part& part : parts) {
      for (std::size_t row = 0; row < part.rows(); ++row) {
        const std::string_view text = part.target(row);
        if (o.labels_from) {
          const auto at = index.find(text);
          if (at == index.end()) return fail(part, row, quoted(text) + " is not one of the labels given");
          node.push_back(at->second);
        } else {
          // The field is a class number here, not a name: with three names on the count line, 0 to
          // 2 are accepted. A class that no row uses still keeps its node.
          long long k = 0;
          if (!whole_number(text, k) || static_cast<std::size_t>(k) >= labels.size()) {
            return fail(part, row, quoted(text) + " is not a class number of line 1 (0 to " +
                                       std::to_string(labels.size() - 1) + ")");
          }
          node.push_back(static_cast<std::uint32_t>(k));
        }
      }
    }
    return true;
  }
  // Sorted: class numbers by value, words by their bytes.
  std::unordered_map<std::string_view, std::uint32_t> index;
  // Distinct texts in the order first met, as views into the parts' target_text. Until they are
  // ranked below, node holds positions in this list.
  std::vector<std::string_view> seen;
  for (const Part& part : parts) {
    for (std::size_t row = 0; row < part.rows(); ++row) {
      const auto [at, added] = index.emplace(part.target(row), static_cast<std::uint32_t>(seen.size()));
      if (added) seen.push_back(at->first);
      node.push_back(at->second);
    }
  }
  std::vector<std::uint32_t> order(seen.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = static_cast<std::uint32_t>(k);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    // The texts were written by std::to_string in RowSink, so stoll can read them. By value 2, 9,
    // 10 stay in that order, where a comparison of bytes would put 10 first.
    if (o.classes) return std::stoll(std::string(seen[a])) < std::stoll(std::string(seen[b]));
    return seen[a] < seen[b];
  });
  // order lists old positions by new place, and rank is its inverse. If cat, dog, ant were seen in
  // that order, order is 2, 0, 1 and rank is 1, 2, 0, so a cat row moves from node 0 to node 1.
  std::vector<std::uint32_t> rank(seen.size());
  for (std::size_t k = 0; k < order.size(); ++k) rank[order[k]] = static_cast<std::uint32_t>(k);
  labels.clear();
  for (std::uint32_t k : order) labels.emplace_back(seen[k]);
  for (std::uint32_t& n : node) n = rank[n];
  return true;
}

// A scaling file's names: a name's line ends become blanks.
std::string one_line(std::string name) {
  for (char& ch : name) {
    if (ch == '\n' || ch == '\r') ch = ' ';
  }
  return name;
}

}  // namespace

// The pieces of an import's output are in file order, so plain concatenation gives the rows in
// their original order.
std::string joined(const std::vector<std::string>& pieces) {
  std::string text;
  for (const std::string& piece : pieces) text += piece;
  return text;
}

std::vector<std::string> parse_label_list(std::string_view text) {
  std::vector<std::string> labels;
  // A last line without a line end is still taken: end becomes the text's size, and begin then
  // passes it and ends the loop. Blank lines are dropped, so they do not use up a node.
  for (std::size_t begin = 0; begin < text.size();) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(begin, end - begin);
    begin = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) labels.emplace_back(line);
  }
  return labels;
}

bool import_csv(std::string_view text, const ImportOptions& o, ImportResult& result, std::string& error) {
  // Cleared first, and filled only after the last check that can fail, so a false return leaves an
  // empty result.
  result = ImportResult{};
  // A byte-order mark, as spreadsheets write one, is no part of the first field.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const char delimiter = o.delimiter ? o.delimiter : detect_delimiter(text);

  // The head: the first three records, fed a line at a time so that the
  // place where it ends is known.
  Head head;
  HeadSink head_sink(head);
  RecordReader head_reader(delimiter, 1);
  std::size_t consumed = 0;
  // Three records are enough for the longest opening: a count line, a header and the first data
  // row to compare it with. A quoted field may hold line ends, so the loop goes on until the
  // reader stands between records; the rest of the text then starts at a record.
  while (consumed < text.size() && (head.records.size() < 3 || !head_reader.between_records())) {
    std::size_t end = text.find('\n', consumed);
    end = end == std::string_view::npos ? text.size() : end + 1;
    head_reader.feed(text.substr(consumed, end - consumed), head_sink);
    consumed = end;
    if (head_reader.faulted()) {
      error = "line " + std::to_string(head_reader.fault_line()) + ": " + head_reader.fault();
      return false;
    }
  }
  const bool whole = consumed == text.size();
  // Only when the head took all the text can its last record still be waiting without a line end.
  // Otherwise that falls to the readers in read_rows.
  if (whole && !head_reader.finish(head_sink)) {
    error = "line " + std::to_string(head_reader.fault_line()) + ": " + head_reader.fault();
    return false;
  }
  if (head.records.empty()) {
    error = "the file holds no rows";
    return false;
  }

  Layout layout;
  std::size_t first_data = 0;
  const auto next_of = [&](std::size_t i) { return i + 1 < head.records.size() ? &head.records[i + 1] : nullptr; };
  if (count_line_of(head.records[0], next_of(0), layout)) first_data = 1;
  if (first_data < head.records.size()) {
    const Record& first = head.records[first_data];
    const bool header = o.header == HeaderRule::present ||
                        (o.header == HeaderRule::detect && header_of(first, next_of(first_data)));
    // The first line after the count line sets the width, whether it is a header or data; every
    // later row is held to it.
    layout.width = first.size();
    if (header) {
      for (std::size_t c = 0; c < first.size(); ++c) layout.names.emplace_back(first.field(c));
      ++first_data;
    }
  }
  if (first_data >= head.records.size()) {
    error = "the file holds no rows after its first lines";
    return false;
  }
  if (layout.width < 2 && !o.productions) {
    error = "line " + std::to_string(head.records[first_data].line) +
            " has one field, and a training set needs an input and a target column (is the delimiter '" +
            std::string(1, delimiter) + "'? see --delimiter)";
    return false;
  }
  if (!choose_columns(o, layout, error)) return false;

  // The head's rows, then the rest of the text, in parts.
  std::vector<Part> parts(1);
  {
    RowSink sink(layout, o, parts[0]);
    for (std::size_t i = first_data; i < head.records.size(); ++i) {
      if (!sink.take(head.records[i])) {
        error = parts[0].message(0);
        return false;
      }
    }
  }
  if (!whole && !read_rows(text.substr(consumed), head_reader.line(), delimiter, layout, o, parts, error)) {
    return false;
  }
  // Each part's first row among all the rows.
  std::vector<std::size_t> first_row;
  std::size_t rows = 0;
  bool targets_numeric = true;
  for (const Part& part : parts) {
    // A part's start is the number of rows before it: parts of 2, 50 and 48 rows start at 0, 2 and
    // 52.
    first_row.push_back(rows);
    rows += part.rows();
    targets_numeric = targets_numeric && part.targets_numeric;
  }
  if (layout.count_line && layout.count_rows != rows) {
    error = "line 1 gives " + std::to_string(layout.count_rows) + " rows, and the file holds " + std::to_string(rows);
    return false;
  }

  // The targets: labels, or numbers as they are.
  const std::size_t n_in = layout.inputs.size();
  std::vector<std::string> labels;
  std::vector<std::uint32_t> node;
  // A single target column becomes one node per label when the options or the count line ask for
  // it, or when any row's field is not a finite number. Otherwise its values are written as
  // numbers.
  const bool one_hot = layout.text_target && (o.classes || o.labels_from || !layout.count_names.empty() ||
                                              !targets_numeric);
  if (one_hot && !make_labels(parts, layout, o, labels, node, error)) return false;
  const std::size_t n_t = one_hot ? labels.size() : layout.targets.size();
  if (n_t > kMostNodes) {
    error = std::to_string(n_t) + (one_hot ? " classes" : " targets") + ": a layer has at most 32767 nodes";
    return false;
  }

  // The held-out rows.
  std::vector<char> held(rows, 0);
  std::size_t held_count = 0;
  if (o.split > 0.0) {
    // Rounded to the nearest whole row: a split of 0.2 holds out 1 of 7 rows (1.4) and 2 of 8
    // (1.6). Neither output may end up empty.
    held_count = static_cast<std::size_t>(std::floor(o.split * static_cast<double>(rows) + 0.5));
    if (held_count == 0 || held_count == rows) {
      error = "holding out " + std::to_string(held_count) + " of " + std::to_string(rows) +
              " rows leaves " + (held_count == 0 ? "no row to hold out" : "no row to train on");
      return false;
    }
    const std::vector<std::size_t> order = shuffled(rows, o.seed);
    // The shuffle only picks which rows are held out. Both outputs keep the rows in file order.
    for (std::size_t k = 0; k < held_count; ++k) held[order[k]] = 1;
  }

  // The scaling: found from the rows of the main output, or given.
  std::optional<Scaling> scaling;
  if (o.scale_from) {
    scaling = *o.scale_from;
    if (scaling->min.size() != n_in) {
      error = "the scaling given is for " + std::to_string(scaling->min.size()) + " inputs; the file has " +
              std::to_string(n_in);
      return false;
    }
    // Names are compared only where both sides have one. The file's name goes through one_line
    // first, as it does when a scaling is made, so a name with a line end still matches.
    for (std::size_t k = 0; k < n_in && !layout.names.empty(); ++k) {
      const std::string name = one_line(layout.names[layout.inputs[k]]);
      if (!scaling->names[k].empty() && !name.empty() && scaling->names[k] != name) {
        error = "input " + std::to_string(k + 1) + " is \"" + name + "\" here and \"" + scaling->names[k] +
                "\" in the scaling given";
        return false;
      }
    }
  } else if (o.scale) {
    Scaling s;
    s.low = o.symmetric ? -1.0f : 0.0f;
    s.high = 1.0f;
    s.min.assign(n_in, INFINITY);
    s.max.assign(n_in, -INFINITY);
    for (std::size_t p = 0; p < parts.size(); ++p) {
      for (std::size_t row = 0; row < parts[p].rows(); ++row) {
        // Held-out rows have no say in the ranges, so they remain data that the training has not
        // seen. At least one row is left to train on, so every minimum and maximum ends up finite.
        if (held[first_row[p] + row]) continue;
        const float* v = parts[p].inputs.data() + row * n_in;
        for (std::size_t k = 0; k < n_in; ++k) {
          s.min[k] = std::min(s.min[k], v[k]);
          s.max[k] = std::max(s.max[k], v[k]);
        }
      }
    }
    for (std::size_t k = 0; k < n_in; ++k) {
      s.names.push_back(layout.names.empty() ? std::string() : one_line(layout.names[layout.inputs[k]]));
    }
    // The text is made before s is moved from. A scaling that was given is applied below but not
    // written to the result again.
    result.scaling = scaling_text(s);
    scaling = std::move(s);
  }

  // The texts, a part of the rows on each thread.
  result.output.resize(parts.size());
  result.held_out.resize(parts.size());
  run_parts(static_cast<int>(parts.size()), o.threads, [&](int k) {
    const std::size_t p = static_cast<std::size_t>(k);
    const Part& part = parts[p];
    std::string& out_main = result.output[p];
    std::string& out_held = result.held_out[p];
    // Only a guess to save reallocations, about 10 characters an input and 2 a target; the strings
    // still grow when it is too low.
    out_main.reserve(part.rows() * (n_in * 10 + (o.productions ? 0 : n_t * 2)));
    // A row is made in a buffer of its own and appended whole: at most 24
    // characters and a separator a number.
    constexpr std::size_t kNumberRoom = 25;
    std::vector<char> line((n_in + (o.productions ? 0 : n_t)) * kNumberRoom);
    for (std::size_t row = 0; row < part.rows(); ++row) {
      // Reading node and held by this global index is sound because make_labels and first_row go
      // through the parts in the same order. The threads only read them, and each writes its own
      // two strings.
      const std::size_t g = first_row[p] + row;
      const float* v = part.inputs.data() + row * n_in;
      char* end = line.data();
      for (std::size_t j = 0; j < n_in; ++j) {
        const float x = scaling ? scale_value(v[j], scaling->min[j], scaling->max[j], scaling->low, scaling->high) : v[j];
        end = write_shortest(end, x);
        *end++ = ' ';
      }
      if (!o.productions) {
        for (std::size_t j = 0; j < n_t; ++j) {
          if (one_hot) {
            *end++ = node[g] == j ? '1' : '0';
          } else {
            end = write_shortest(end, part.targets[row * n_t + j]);
          }
          *end++ = ' ';
        }
      }
      // Turns the last separator into the line end. There is always one to replace, as
      // choose_columns refuses a layout with no inputs.
      end[-1] = '\n';
      assert(end <= line.data() + line.size());
      (held[g] ? out_held : out_main).append(line.data(), end);
    }
  });
  // A list given is not written again.
  if (one_hot && !o.productions && !o.labels_from) {
    for (const std::string& label : labels) result.labels += label + "\n";
  }
  result.rows = rows;
  result.columns = layout.width;
  result.inputs = n_in;
  result.targets = o.productions ? 0 : n_t;
  result.classes = one_hot ? labels.size() : 0;
  result.held_out_rows = held_count;
  return true;
}

}  // namespace quorvel::dataimport
