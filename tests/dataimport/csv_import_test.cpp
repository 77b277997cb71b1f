// The CSV converter's core: dialects and faults, labels, scaling, the
// split, and the rows read on threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include "dataimport/csv_import.h"
#include "dataimport/csv_reader.h"

namespace quorvel::dataimport {
namespace {

// One import to try: `output` decides how the row is judged. When it is set, the import must
// succeed and `labels` is compared with the label list. When it is null, the import must fail and
// `labels` is compared with the error text instead.
struct Case {
  const char* name;
  std::string csv;
  std::function<void(ImportOptions&)> set;  // null: the defaults
  const char* output;  // the training set expected, or null for a refusal
  const char* labels;  // the label list expected (with an output), or the refusal's message
};

// Used where a case wants default options. The loop calls `set` without testing it, and calling an
// empty std::function throws std::bad_function_call.
void no_change(ImportOptions&) {}

TEST(CsvImport, DialectsAndFaults) {
  // Successful imports come first, refusals after them. Labels become one 0/1 column per class, in
  // sorted order and not in order of appearance: "dog" precedes "cat" in the first case, yet cat
  // has the first class column, so dog is written as 0 1. With `classes` set the order is numeric,
  // so 2 comes before 10.
  const Case cases[] = {
      {"header, commas, a label column", "x,y,kind\n1,2,dog\n3,4.5,cat\n5,6,dog\n", no_change,
       "1 2 0 1\n3 4.5 1 0\n5 6 0 1\n", "cat\ndog\n"},
      {"no header, semicolons, a numeric target", "1;2;0.5\n3;4;-1e-3\n", no_change, "1 2 0.5\n3 4 -0.001\n", ""},
      {"tabs, quoted fields, blanks kept out of numbers", "\"a\"\t\"b\"\t\"t\"\n \"1\"\t2 \t\"x y\"\n3\t4\tz\n",
       no_change, "1 2 1 0\n3 4 0 1\n", "x y\nz\n"},
      {"a quoted label holding the delimiter and a doubled quote", "a,b\n1,\"p,\"\"q\"\"\"\n2,r\n", no_change,
       "1 1 0\n2 0 1\n", "p,\"q\"\nr\n"},
      {"CR LF, blank lines, a byte-order mark", "\xEF\xBB\xBF" "a,b\r\n\r\n1,2\r\n   \r\n3,4", no_change,
       "1 2\n3 4\n", ""},
      {"a count line naming the classes", "3,2,cat,dog\n1,2,0\n3,4,1\n5,6,0\n", no_change,
       "1 2 1 0\n3 4 0 1\n5 6 1 0\n", "cat\ndog\n"},
      {"a count line without names, then a header", "2,2,\n\"A\",\"B\",\"T\"\n1,2,3\n4,5,6\n", no_change,
       "1 2 3\n4 5 6\n", ""},
      {"class numbers", "a,c\n1,10\n2,2\n3,10\n", [](ImportOptions& o) { o.classes = true; }, "1 0 1\n2 1 0\n3 0 1\n",
       "2\n10\n"},
      {"columns by name and number, one left out", "id,t,a,b\n7,1,2,3\n8,0,4,5\n",
       [](ImportOptions& o) {
         o.ignored = {"id"};
         // A column number counts from 1 over the file's own columns, ignored ones included. Here
         // "2" is t, behind the ignored id, so the first row 7,1,2,3 is written as 2 3 1, with the
         // target moved to the end.
         o.targets = {"2"};
       },
       "2 3 1\n4 5 0\n", ""},
      {"a production file leaves the target out", "a,b,k\n1,2,x\n3,4,y\n",
       [](ImportOptions& o) { o.productions = true; }, "1 2\n3 4\n", ""},
      {"the header forced on", "1,2\n3,4\n", [](ImportOptions& o) { o.header = HeaderRule::present; }, "3 4\n", ""},

      {"a bad row in the middle", "a,b,c\n1,2,x\n3,1.2.3,y\n5,6,x\n", no_change, nullptr,
       "line 3, column 2 (b): \"1.2.3\" is not a number"},
      {"a missing value", "a,b,c\n1,,x\n", no_change, nullptr, "line 2, column 2 (b): no value"},
      {"a ragged last line", "a,b,c\n1,2,x\n\n3,4", no_change, nullptr,
       "line 4 has 2 fields where the header has 3 (column 3 (c) is missing)"},
      {"a longer row, no header", "1,2\n3,4,5\n", no_change, nullptr, "line 2 has 3 fields where the first row has 2 (column 3 is past the last)"},
      {"an empty file", "", no_change, nullptr, "the file holds no rows"},
      {"blank lines only", "\n\r\n  \n", no_change, nullptr, "the file holds no rows"},
      {"a header only", "a,b\n", no_change, nullptr, "the file holds no rows after its first lines"},
      {"a label column given as an input", "a,b,c\n1,2,x\n", [](ImportOptions& o) { o.inputs = {"a", "c"}; o.targets = {"b"}; },
       nullptr, "line 2, column 3 (c): \"x\" is not a number (a column of labels can only be the target)"},
      {"an input that is not finite", "a,b\ninf,1\n", no_change, nullptr, "line 2, column 1 (a): \"inf\" is not a finite number"},
      {"a quote inside a field", "a,b\n1,2\n3,4\"\n", no_change, nullptr,
       "line 3: a quote inside a field that is not quoted, or text after a closing quote"},
      {"a quoted field the file ends in", "a,b\n1,\"2\n3,4\n", no_change, nullptr,
       "line 2: a quoted field that the file ends in"},
      {"a count line that does not match", "3,1,a,b\n1,0\n2,1\n", no_change, nullptr,
       "line 1 gives 3 rows, and the file holds 2"},
      {"a class number beyond the count line's names", "2,1,a,b\n1,0\n2,2\n", no_change, nullptr,
       "line 3, column 2: \"2\" is not a class number of line 1 (0 to 1)"},
      {"a class that is not a whole number", "a,c\n1,0.5\n", [](ImportOptions& o) { o.classes = true; }, nullptr,
       "line 2, column 2 (c): \"0.5\" is not a whole number (--classes)"},
      {"a label not in the list given", "a,c\n1,x\n2,w\n",
       [](ImportOptions& o) { o.labels_from = std::vector<std::string>{"x", "y"}; }, nullptr,
       "line 3, column 2 (c): \"w\" is not one of the labels given"},
      {"a column name not in the header", "a,b\n1,2\n", [](ImportOptions& o) { o.targets = {"z"}; }, nullptr,
       "no column is named \"z\""},
      {"one column", "1\n2\n", no_change, nullptr,
       "line 1 has one field, and a training set needs an input and a target column (is the delimiter ','? see --delimiter)"},
  };
  for (const Case& c : cases) {
    // Options and result are made anew for each case, so that no setting or output carries over
    // from the row before.
    ImportOptions options;
    c.set(options);
    ImportResult result;
    std::string error;
    const bool ok = import_csv(c.csv, options, result, error);
    if (c.output) {
      // A failed import stops the whole test here with its message, since the comparisons below
      // would have no output to judge.
      ASSERT_TRUE(ok) << c.name << ": " << error;
      EXPECT_EQ(joined(result.output), c.output) << c.name;
      EXPECT_EQ(result.labels, c.labels) << c.name;
    } else {
      EXPECT_FALSE(ok) << c.name;
      EXPECT_EQ(error, c.labels) << c.name;
    }
  }
}

TEST(CsvImport, DelimiterFoundFromTheFirstLines) {
  EXPECT_EQ(detect_delimiter("a,b,c\n1,2,3\n"), ',');
  EXPECT_EQ(detect_delimiter("a;b\n1,5;2,5\n"), ';');  // decimal commas beside the delimiter
  // The comma stands inside quotes and must not count as a delimiter.
  EXPECT_EQ(detect_delimiter("a\tb\n\"x,y\"\t2\n"), '\t');
  EXPECT_EQ(detect_delimiter("178,13,c0\n1;2;3\n4;5;6\n"), ';');  // the first line may differ
  // With no candidate in the text at all, the answer is a comma, which is also what the refusal of
  // a one-column file names.
  EXPECT_EQ(detect_delimiter("1\n2\n"), ',');
}

// `targets` counts columns written, not columns read: the single label column k holds x, y and z
// and so gives three. `rows` stays at the full 4 although a split of 0.25 holds one of them out.
TEST(CsvImport, SummaryCountsAndTheNetworkThatReadsIt) {
  ImportOptions options;
  options.split = 0.25;
  ImportResult r;
  std::string error;
  ASSERT_TRUE(import_csv("a,b,c,k\n1,2,3,x\n4,5,6,y\n7,8,9,z\n1,1,1,x\n", options, r, error)) << error;
  EXPECT_EQ(r.rows, 4u);
  EXPECT_EQ(r.columns, 4u);
  EXPECT_EQ(r.inputs, 3u);
  EXPECT_EQ(r.targets, 3u);
  EXPECT_EQ(r.classes, 3u);
  EXPECT_EQ(r.held_out_rows, 1u);
}

// Rows of numbers and a label, the same every time.
std::string numbered_rows(int rows, int columns) {
  std::string text;
  for (int c = 0; c < columns; ++c) {
    text += 'c';
    text += std::to_string(c);
    text += ',';
  }
  text += "label\n";
  // The generator is written out here so that each run gives the same text. Its state is unsigned
  // because the multiplication is meant to wrap, which would be undefined for a signed int.
  unsigned state = 12345;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      state = state * 1103515245u + 12345u;
      // The whole part lies between -1000 and 999, and one decimal digit follows. The first state
      // is 3554416254, whose upper 16 bits are 54236; that gives 236 - 1000 = -764, and the last
      // digit 4 makes the field "-764.4".
      text += std::to_string(static_cast<int>(state >> 16) % 2000 - 1000);
      text += '.';
      text += std::to_string(state % 10);
      text += ',';
    }
    // Each number above left a comma behind it, so the label completes the row. Labels repeat as
    // a, b, c by row number.
    text += r % 3 == 0 ? "a\n" : r % 3 == 1 ? "b\n" : "c\n";
  }
  return text;
}

TEST(CsvImport, SplitIsTheSameForASeedAndOtherForAnother) {
  const std::string csv = numbered_rows(50, 2);
  auto run = [&](std::uint64_t seed) {
    ImportOptions options;
    options.split = 0.2;
    options.seed = seed;
    ImportResult r;
    std::string error;
    EXPECT_TRUE(import_csv(csv, options, r, error)) << error;
    return r;
  };
  const ImportResult a = run(3);
  const ImportResult b = run(3);
  const ImportResult other = run(4);
  EXPECT_EQ(joined(a.held_out), joined(b.held_out));
  EXPECT_EQ(joined(a.output), joined(b.output));
  EXPECT_NE(joined(a.held_out), joined(other.held_out));
  EXPECT_EQ(a.held_out_rows, 10u);
  // Every row is in one part or the other, once.
  ImportOptions whole;
  ImportResult all;
  std::string error;
  ASSERT_TRUE(import_csv(csv, whole, all, error));
  // A multiset keeps repeated lines, so a row written twice or lost shows up even if another row
  // has the same text. It also drops the order, which a split need not keep.
  auto lines = [](const std::string& text) {
    std::multiset<std::string> out;
    // `e` is set inside the call and then moves `b` past the newline: for "1 2\n3 4\n" the pieces
    // start at 0 and 4, and the loop ends at 8. The text must end in a newline, because npos + 1
    // is 0 and the loop would start over.
    for (std::size_t b = 0, e; b < text.size(); b = e + 1) out.insert(text.substr(b, (e = text.find('\n', b)) - b));
    return out;
  };
  std::multiset<std::string> parts = lines(joined(a.output));
  for (const std::string& l : lines(joined(a.held_out))) parts.insert(l);
  EXPECT_EQ(parts, lines(joined(all.output)));
}

TEST(CsvImport, ScalingWrittenAndReadBackGivesTheSameNumbers) {
  // The first file's scaling, applied to a second file holding some of
  // its rows and one beyond its range.
  ImportOptions first;
  first.scale = true;
  // Maps onto -1 to 1. Column q runs from 0.1 to 30, so 10 becomes 2 * 9.9 / 29.9 - 1, about
  // -0.3378, and in column p the middle value 3 becomes 0.
  first.symmetric = true;
  ImportResult a;
  std::string error;
  ASSERT_TRUE(import_csv("p,q,k\n2,10,x\n4,30,y\n3,0.1,x\n", first, a, error)) << error;
  EXPECT_EQ(joined(a.output), "-1 -0.33779263 1 0\n1 1 0 1\n0 -1 1 0\n");
  EXPECT_EQ(a.scaling, "# Input scaling: each input column's minimum and maximum, mapped to the range.\n"
                       "range -1 1\n2 4 p\n0.1 30 q\n");
  ImportOptions second;
  // The optional must hold a Scaling before parse_scaling can fill it. `scale` and `symmetric`
  // stay unset, as the range comes from the scaling text.
  second.scale_from.emplace();
  ASSERT_TRUE(parse_scaling(a.scaling, *second.scale_from, error)) << error;
  second.labels_from = parse_label_list(a.labels);
  ImportResult b;
  ASSERT_TRUE(import_csv("p,q,k\n4,30,y\n2,10,x\n5,0.1,x\n", second, b, error)) << error;
  // The 5 in column p lies above the stored maximum of 4 and is carried on along the same line, 2
  // * (5 - 2) / 2 - 1 = 2, not clamped to 1.
  EXPECT_EQ(joined(b.output), "1 1 0 1\n-1 -0.33779263 1 0\n2 -1 1 0\n");
  EXPECT_EQ(b.scaling, "");  // nothing new to write
  EXPECT_EQ(b.labels, "");

  // Another file's columns are refused.
  ImportResult c;
  // The number of inputs agrees here, so the refusal rests on the name alone. The next call has
  // too few inputs and is refused for the count.
  EXPECT_FALSE(import_csv("p,r,k\n4,30,y\n", second, c, error));
  EXPECT_EQ(error, "input 2 is \"r\" here and \"q\" in the scaling given");
  EXPECT_FALSE(import_csv("p,k\n4,y\n", second, c, error));
  EXPECT_EQ(error, "the scaling given is for 2 inputs; the file has 1");
}

TEST(CsvImport, ScalingFileFaultsNameTheLine) {
  Scaling s;
  std::string error;
  EXPECT_FALSE(parse_scaling("range 0 1\n1 x name\n", s, error));
  EXPECT_EQ(error, "line 2: expected a column's minimum and maximum, the minimum not above the maximum");
  EXPECT_FALSE(parse_scaling("# only\n1 2\n", s, error));
  EXPECT_EQ(error, "line 2: expected \"range LOW HIGH\" with LOW below HIGH");
  EXPECT_FALSE(parse_scaling("", s, error));
}

TEST(CsvImport, RowsReadOnThreadsAsOnOne) {
  // Parts of a kilobyte or more, so that the rows are read in many parts.
  // CR LF line ends and blank lines here and there, which the parts count.
  std::string csv;
  int line = 0;
  for (char ch : numbered_rows(4000, 4)) {
    if (ch == '\n' && ++line % 7 == 0) csv += '\r';
    csv += ch;
    if (ch == '\n' && line % 11 == 0) csv += "\n";
  }
  // `csv` is captured by reference, so the runs after the faulty row is inserted read the changed
  // text.
  auto run = [&](int threads, ImportResult& r, std::string& error) {
    ImportOptions options;
    options.threads = threads;
    options.least_per_thread = 1000;
    // Scaling needs each column's minimum and maximum over the whole file, so equal output also
    // shows that the parts' extremes were combined before numbers were written.
    options.scale = true;
    return import_csv(csv, options, r, error);
  };
  ImportResult one, many;
  std::string error;
  ASSERT_TRUE(run(1, one, error)) << error;
  ASSERT_TRUE(run(6, many, error)) << error;
  EXPECT_EQ(joined(one.output), joined(many.output));
  EXPECT_EQ(one.scaling, many.scaling);
  EXPECT_EQ(one.rows, 4000u);
  EXPECT_GT(many.output.size(), 4u);  // read in parts
  // A fault far into the file names the same line either way.
  const std::size_t at = csv.size() * 7 / 8;
  // Moves on to the start of the next line, so that the insertion adds a whole row and does not
  // cut one in two. The row has five fields like the header, which leaves "oops" as its only
  // fault.
  const std::size_t line_start = csv.find('\n', at) + 1;
  csv.insert(line_start, "1,2,3,oops,a\n");
  std::string error_one, error_many;
  EXPECT_FALSE(run(1, one, error_one));
  EXPECT_FALSE(run(6, many, error_many));
  EXPECT_EQ(error_one, error_many);
  // Newlines before the inserted row, plus one, give its line number counted from 1. Blank lines
  // are included, as they are in the importer's messages.
  const std::size_t fault_line =
      static_cast<std::size_t>(std::count(csv.begin(), csv.begin() + static_cast<long>(line_start), '\n')) + 1;
  EXPECT_EQ(error_one, "line " + std::to_string(fault_line) + ", column 4 (c3): \"oops\" is not a number (a column of labels can only be the target)");
}

}  // namespace
}  // namespace quorvel::dataimport
