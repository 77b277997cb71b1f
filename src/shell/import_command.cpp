/*
 * Converts a CSV file into a training set or a production file from the command line. The
 * arguments are parsed into one command, and combinations that contradict each other are refused
 * before any file is read. The conversion then loads the optional scale and label files, loads the
 * CSV, checks memory, converts, and gathers the outputs in a list whose names are compared with
 * the inputs and with one another before the first write. A wrong command line travels as an
 * exception and ends in status 2, while failures in the work itself return 1.
 */
#include "shell/import_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/mapped_file.h"
#include "base/memory.h"
#include "base/safe_replace.h"
#include "base/scan.h"
#include "base/threads.h"
#include "dataimport/csv_import.h"
#include "shell/options.h"

namespace quorvel {

namespace {

// The command line after parsing. An empty `held_out`, `scale_from` or `labels_from` means that
// the option was not given; `import` fills in a default `held_out` and the loaded parts of
// `options` later.
struct ImportCommand {
  std::string csv;
  std::string output;
  std::string held_out;
  std::string scale_from;
  std::string labels_from;
  dataimport::ImportOptions options;
};

// A wrong command line: the message and the usage on standard error.
struct UsageError {
  std::string message;
};

// Appends to `into`, so an option given twice adds to its list. Ranges are passed on whole:
// "2-4,7" gives "2-4" and "7". An empty item is refused wherever it stands; for "1," the second
// round starts at the end of the string and finds nothing.
void split_list(const std::string& value, std::vector<std::string>& into) {
  std::size_t begin = 0;
  for (;;) {
    const std::size_t comma = value.find(',', begin);
    const std::string item = value.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin);
    if (item.empty()) throw UsageError{"an empty column in \"" + value + "\""};
    into.push_back(item);
    if (comma == std::string::npos) return;
    begin = comma + 1;
  }
}

// Accepts a typed backslash and t as well as the word, since a real tab is awkward to pass through
// a shell. The quote and the line-end characters are refused because CSV gives them a meaning of
// their own.
char delimiter_of(const std::string& value) {
  if (value == "tab" || value == "\\t") return '\t';
  if (value.size() == 1 && value[0] != '"' && value[0] != '\n' && value[0] != '\r') return value[0];
  throw UsageError{"--delimiter takes one character or \"tab\", not \"" + value + "\""};
}

// Goes through the arguments once, collecting options and plain names, and checks how the options
// combine only after the loop, so their order on the command line does not matter for those
// checks. Throws UsageError at the first problem.
ImportCommand parse_import(int argc, char** argv) {
  ImportCommand c;
  dataimport::ImportOptions& o = c.options;
  std::vector<std::string> names;
  bool csv_given = false;
  bool options_end = false;
  bool split_given = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // A lone "-" and an empty argument are taken as names; "--" has two characters and goes on to
    // the test below, after which all the rest are names.
    if (options_end || arg.size() < 2 || arg[0] != '-') {
      names.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    // --name=value or --name value.
    std::optional<std::string> inline_value;
    // The split is at the first '=', so the value may hold more of them: "--delimiter==" gives the
    // option "--delimiter" and the value "=".
    if (const std::size_t eq = arg.find('='); arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
      inline_value = arg.substr(eq + 1);
      arg.resize(eq);
    }
    // Without an inline value this moves `i` on to the next argument, whatever that begins with,
    // so a branch must call it no more than once.
    auto value = [&]() -> std::string {
      if (inline_value) return *inline_value;
      if (i + 1 >= argc) throw UsageError{arg + " needs a value"};
      return argv[++i];
    };
    auto flag = [&](bool& b) {
      if (inline_value) throw UsageError{arg + " takes no value"};
      b = true;
    };
    // Fresh for each argument, so that `flag` can serve both spellings and `rule` reflects this
    // argument alone.
    bool header = false;
    bool no_header = false;
    if (arg == "--import-csv") {
      if (csv_given) throw UsageError{"--import-csv is given twice"};
      c.csv = value();
      csv_given = true;
    } else if (arg == "--inputs") {
      split_list(value(), o.inputs);
    } else if (arg == "--target") {
      split_list(value(), o.targets);
    } else if (arg == "--ignore") {
      split_list(value(), o.ignored);
    } else if (arg == "--productions") {
      flag(o.productions);
    } else if (arg == "--no-target") {
      flag(o.no_target);
    } else if (arg == "--classes") {
      flag(o.classes);
    } else if (arg == "--header" || arg == "--no-header") {
      flag(arg == "--header" ? header : no_header);
      const auto rule = header ? dataimport::HeaderRule::present : dataimport::HeaderRule::absent;
      // Repeating the same choice is accepted; only the opposite one, after the rule has left
      // `detect`, is an error.
      if (o.header != dataimport::HeaderRule::detect && o.header != rule) {
        throw UsageError{"--header and --no-header together"};
      }
      o.header = rule;
    } else if (arg == "--delimiter") {
      o.delimiter = delimiter_of(value());
    } else if (arg == "--scale") {
      flag(o.scale);
    } else if (arg == "--symmetric") {
      flag(o.symmetric);
      // Symmetric scaling implies scaling, which lets the later test against --scale-from look at
      // `scale` alone.
      o.scale = true;
    } else if (arg == "--scale-from") {
      c.scale_from = value();
    } else if (arg == "--labels-from") {
      c.labels_from = value();
    } else if (arg == "--split") {
      const std::string v = value();
      char* end = nullptr;
      o.split = std::strtod(v.c_str(), &end);
      // The range test is written as a negation so that "nan", which strtod accepts, fails it too.
      // Text left after the number, as in "0.2x", is caught by `end`, and both 0 and 1 are
      // refused.
      if (v.empty() || *end != '\0' || !(o.split > 0.0 && o.split < 1.0)) {
        throw UsageError{"--split takes a share of the rows between 0 and 1, not \"" + v + "\""};
      }
      split_given = true;
    } else if (arg == "--seed") {
      const std::string v = value();
      char* end = nullptr;
      // strtoull reports overflow through errno and does not reset it on success, so an old ERANGE
      // would otherwise refuse a good seed.
      errno = 0;
      const unsigned long long seed = std::strtoull(v.c_str(), &end, 10);
      // The test for a minus is needed because strtoull accepts "-1" and wraps it to
      // 18446744073709551615.
      if (v.empty() || v[0] == '-' || *end != '\0' || errno == ERANGE) {
        throw UsageError{"--seed takes a whole number from 0 to 18446744073709551615, not \"" + v + "\""};
      }
      o.seed = seed;
    } else if (arg == "--held-out") {
      c.held_out = value();
    } else {
      // Quotes the argument as typed, since `arg` may have lost its "=value" part by now.
      throw UsageError{"unknown option " + std::string(argv[i])};
    }
  }
  if (!csv_given) throw UsageError{"--import-csv needs the CSV file"};
  if (names.size() != 1) {
    throw UsageError{names.empty() ? "--import-csv needs the OUTPUT file" : "too many arguments: " + names[1]};
  }
  c.output = names[0];
  if (o.scale && !c.scale_from.empty()) throw UsageError{"--scale or --symmetric, and --scale-from, together"};
  if (o.no_target && !o.productions) throw UsageError{"--no-target is for a production file (--productions)"};
  if (o.no_target && !o.targets.empty()) throw UsageError{"--no-target and --target together"};
  if (o.productions && (o.classes || !c.labels_from.empty())) {
    throw UsageError{"--classes and --labels-from are for a training set, not --productions"};
  }
  // `split_given` records the option itself, so this does not depend on what `split` holds by
  // default.
  if (!c.held_out.empty() && !split_given) throw UsageError{"--held-out names the file of --split"};
  return c;
}

// `name` with its extension (if any) replaced by `suffix`, or with `suffix`
// inserted before it when `before_extension`.
std::string beside(const std::string& name, const std::string& suffix, bool before_extension) {
  // The dot must lie beyond the first character of the last path component: "run.1/out" and
  // ".data" have no extension and get the suffix at the end. For "a/set.txt", "-test" before the
  // extension gives "a/set-test.txt", and ".labels" in its place gives "a/set.labels".
  const std::size_t slash = name.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = name.rfind('.');
  const bool has_extension = dot != std::string::npos && dot > base;
  if (!has_extension) return name + suffix;
  return before_extension ? name.substr(0, dot) + suffix + name.substr(dot) : name.substr(0, dot) + suffix;
}

// A file's whole text: mapped when it can be, else read.
struct FileText {
  // `text` views either `map` or `read`, so it is valid only while this object lives. Copying or
  // moving the object could leave the view pointing at the old one, which is why it is filled
  // through a reference.
  MappedFile map;
  std::string read;
  std::string_view text;
};

// On false, the caller builds its message from errno.
bool read_whole(const std::string& name, FileText& file) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    // Set after the close, which may itself change errno. A directory has to be tested for because
    // opening one for reading succeeds.
    errno = EISDIR;
    return false;
  }
  file.map = MappedFile::map(fd, 0, 1);
  if (file.map.mapped()) {
    // The mapping outlasts the descriptor, so closing it here leaves the text readable.
    file.text = std::string_view(file.map.data(), file.map.size());
    ::close(fd);
    return true;
  }
  // Reached when there is no mapping, as with a pipe, whose size is not known beforehand; it is
  // read until a read returns zero.
  char block[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    // A signal that interrupts the read is no failure; the read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    file.read.append(block, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // Taken only once the string is complete, since appending may move its characters.
  file.text = file.read;
  return true;
}

// The same file, when both exist.
bool same_file(const std::string& a, const std::string& b) {
  // Equal names match even when no such file exists yet, which catches two new outputs under one
  // name. Otherwise device and inode decide, so links to one file are recognised under different
  // names.
  if (a == b) return true;
  struct stat sa {};
  struct stat sb {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Does the work of a parsed command. The command is not const because the loaded scaling, the
// labels, the thread count and the default held-out name are stored back into it.
int import(ImportCommand& c, std::FILE* out, std::FILE* err) {
  auto refuse = [&](const std::string& message) {
    std::fprintf(err, "quorvel: %s\n", message.c_str());
    return 1;
  };
  dataimport::ImportOptions& o = c.options;
  // The small side files are loaded before the CSV, so a bad one is refused before the larger work
  // begins.
  if (!c.scale_from.empty()) {
    FileText file;
    if (!read_whole(c.scale_from, file)) return refuse("cannot read " + c.scale_from + ": " + std::strerror(errno));
    dataimport::Scaling scaling;
    std::string error;
    if (!dataimport::parse_scaling(file.text, scaling, error)) return refuse(c.scale_from + ": " + error);
    o.scale_from = std::move(scaling);
  }
  if (!c.labels_from.empty()) {
    FileText file;
    if (!read_whole(c.labels_from, file)) return refuse("cannot read " + c.labels_from + ": " + std::strerror(errno));
    o.labels_from = dataimport::parse_label_list(file.text);
    // An empty list is refused here, because a list that is present but holds nothing could place
    // no label.
    if (o.labels_from->empty()) return refuse(c.labels_from + " holds no labels");
  }
  FileText csv;
  if (!read_whole(c.csv, csv)) return refuse("cannot read " + c.csv + ": " + std::strerror(errno));
  o.threads = allowed_threads();
  // The rows' numbers and the text written take about twice the CSV file
  // (three times when scaled numbers take more digits than the file's),
  // and each row some 32 bytes of its own (its line, its label's place):
  // checked first, so that a file too large is refused at once. What the
  // estimate misses is refused as it runs out, with nothing written.
  const auto lines = static_cast<std::uint64_t>(std::count(csv.text.begin(), csv.text.end(), '\n'));
  // For 1,000,000 bytes in 20,000 lines this gives 2,640,000 bytes unscaled and 3,640,000 scaled.
  const std::uint64_t need = static_cast<std::uint64_t>(csv.text.size()) * (o.scale || o.scale_from ? 3 : 2) + lines * 32;
  if (const Status room = memory::fits(need); !room) return refuse(c.csv + ": " + room.message());
  if (memory::address_space_limited()) {
    // Each thread past the first reserves its stack and an allocator arena,
    // which count against an address-space limit: as many as the room left.
    constexpr std::uint64_t kPerThread = std::uint64_t{72} << 20;
    const std::uint64_t available = memory::available_bytes(need);
    // Compared before subtracting, since the unsigned difference would wrap to a huge number when
    // the room is short.
    const std::uint64_t spare = available > need + memory::kWorkingRoom ? available - need - memory::kWorkingRoom : 0;
    // One thread is always granted. With 300 MiB to spare, four more fit at 72 MiB each, so at
    // most five run, or fewer if `threads` was already lower.
    o.threads = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(o.threads), 1 + spare / kPerThread));
  }

  dataimport::ImportResult result;
  std::string error;
  if (!dataimport::import_csv(csv.text, o, result, error)) return refuse(c.csv + ": " + error);

  // The files to write, the main output last; none may be a file read.
  struct Output {
    // One file to write: its pieces are views, written one after another, and `what` is the count
    // shown in the summary.
    std::string name;
    std::vector<std::string_view> text;
    std::string what;
  };
  // The views point into the strings of `result`, which must therefore stay unchanged until the
  // files are written.
  auto pieces = [](const std::vector<std::string>& parts) {
    return std::vector<std::string_view>(parts.begin(), parts.end());
  };
  std::vector<Output> outputs;
  if (o.split > 0.0) {
    if (c.held_out.empty()) c.held_out = beside(c.output, "-test", true);
    outputs.push_back({c.held_out, pieces(result.held_out), plural(result.held_out_rows, "row", "rows")});
  }
  if (!result.labels.empty()) {
    outputs.push_back({beside(c.output, ".labels", false), {result.labels}, plural(result.classes, "label", "labels")});
  }
  if (!result.scaling.empty()) {
    outputs.push_back({beside(c.output, ".scale", false), {result.scaling}, plural(result.inputs, "column", "columns")});
  }
  // The held-out rows went to their own file, so 100 rows with 20 held out are reported here as
  // 80.
  outputs.push_back({c.output, pieces(result.output), plural(result.rows - result.held_out_rows, "row", "rows")});
  // The whole list is checked before the first write, so a clash of names leaves the existing
  // files as they were.
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    for (const std::string* read : {&c.csv, &c.scale_from, &c.labels_from}) {
      if (!read->empty() && same_file(outputs[i].name, *read)) {
        return refuse(outputs[i].name + " is a file read: the output would replace it");
      }
    }
    // Looking only at earlier entries compares each pair once.
    for (std::size_t j = 0; j < i; ++j) {
      if (same_file(outputs[i].name, outputs[j].name)) return refuse(outputs[i].name + " is named for two outputs");
    }
  }
  // Names the outputs already replaced, so that a failure part of the way through can tell the
  // user which files are new.
  std::string written;
  for (const Output& file : outputs) {
    Status saved;
    {
      // Ctrl-C and the like wait until the file is written.
      const HoldEndingSignals hold;
      saved = replace_file_with(file.name, [&](int fd) {
        for (const std::string_view piece : file.text) {
          // Stops at the first piece that fails and reports it to the replace through the return
          // value.
          if (!write_all(fd, piece.data(), piece.size())) return false;
        }
        return true;
      });
    }
    if (!saved) {
      // Picks wording for where the replace failed; the system's reason is added from the saved
      // error, not from errno.
      std::string message = saved.kind() == Status::Kind::cannot_open     ? "cannot create "
                            : saved.kind() == Status::Kind::folder_closed ? "the folder takes no new file: cannot replace "
                                                                       : "cannot write ";
      message += file.name + ": " + std::strerror(saved.error());
      if (!written.empty()) message += " (written before it: " + written + ")";
      return refuse(message);
    }
    written += (written.empty() ? "" : ", ") + file.name;
  }

  // The summary: what was read, and the network that reads it.
  std::string line = c.csv + ": " + plural(result.rows, "row", "rows") + " of " +
                     plural(result.columns, "column", "columns") + ": " + plural(result.inputs, "input", "inputs");
  if (o.productions) {
    line += "; a network of " + std::to_string(result.inputs) + " input nodes reads it";
  } else {
    // A class count of zero means the targets are plain columns, and they are counted instead.
    line += ", " + (result.classes ? plural(result.classes, "class", "classes")
                                   : plural(result.targets, "target", "targets"));
    line += "; a network of " + std::to_string(result.inputs) + " ... " + std::to_string(result.targets) +
            " nodes reads it";
  }
  std::fprintf(out, "%s\n", line.c_str());
  std::string files = "wrote";
  // Goes backwards so that the main output, written last, is named first, as in "wrote a.txt (80
  // rows), a.scale (4 columns)". The condition tests `i` before lowering it, so the unsigned index
  // never wraps inside the body.
  for (std::size_t i = outputs.size(); i-- > 0;) {
    files += " " + outputs[i].name + " (" + outputs[i].what + ")" + (i > 0 ? "," : "");
  }
  std::fprintf(out, "%s\n", files.c_str());
  // The files are written; a summary that is lost is said all the same.
  return status_after_writing(out, err);
}

}  // namespace

// The stream is a parameter because requested help goes to the normal output and the usage after
// an error goes to the error stream.
void print_import_usage(std::FILE* to) {
  std::fprintf(to,
               "Usage: quorvel --import-csv CSV-FILE [OPTION...] OUTPUT\n"
               "Converts a CSV file into a training set (or a production file) OUTPUT.\n"
               "\n"
               "Columns are named by header name, by number from 1, or as a range 2-5;\n"
               "lists are separated by commas.\n"
               "  --target COLS       the target columns (else the last column); a single\n"
               "                      target column of labels becomes one-hot targets, its\n"
               "                      labels listed in OUTPUT's name with .labels\n"
               "  --inputs COLS       the input columns (else all the others)\n"
               "  --ignore COLS       columns left out\n"
               "  --classes           the target column holds class numbers\n"
               "  --labels-from FILE  the labels, in node order, from a list written before\n"
               "                      (no list is written then)\n"
               "  --productions       write a production file: the inputs only\n"
               "  --no-target         with --productions: every column is an input\n"
               "  --header, --no-header  the first line is (is not) a header (else found)\n"
               "  --delimiter C       the delimiter: a character or \"tab\" (else found)\n"
               "  --scale             map each input column to [0, 1], and write each\n"
               "                      column's minimum and maximum to OUTPUT's name with .scale\n"
               "  --symmetric         the same to [-1, 1]\n"
               "  --scale-from FILE   scale as a .scale file written before says\n"
               "  --split F           hold out a share F of the rows (after a seeded shuffle)\n"
               "  --seed N            the shuffle's seed (else 1)\n"
               "  --held-out FILE     the held-out rows' file (else OUTPUT's name with -test)\n");
}

// Unlike --export, the option may stand anywhere before "--". The 13 characters compared include
// the '=', so a longer option name that merely starts the same way does not match.
bool is_import_command(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) return false;
    if (std::strcmp(argv[i], "--import-csv") == 0 || std::strncmp(argv[i], "--import-csv=", 13) == 0) return true;
  }
  return false;
}

int run_import_command(int argc, char** argv, std::FILE* out, std::FILE* err) {
  // Help is looked for ahead of parsing, so it is shown even when the other arguments are wrong or
  // incomplete.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) break;
    if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
      print_import_usage(out);
      return status_after_writing(out, err);
    }
  }
  try {
    ImportCommand command = parse_import(argc, argv);
    return import(command, out, err);
  } catch (const UsageError& e) {
    std::fprintf(err, "quorvel: %s\n", e.message.c_str());
    print_import_usage(err);
    return 2;
  } catch (const std::bad_alloc&) {
    std::fprintf(err, "quorvel: not enough memory to import the file; nothing was written\n");
    return 1;
  }
}

}  // namespace quorvel
