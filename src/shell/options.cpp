/*
 * Turns the command line into one of two outcomes: up to two file names for the interactive
 * session, or a finished job with an exit status. parse_options hands a whole import or export
 * command line to its own function first, then walks the other forms argument by argument and
 * stops at the first one that prints text or is wrong. Help and version text that was asked for
 * goes to `out` and ends through status_after_writing, so a failed write changes the status;
 * complaints about arguments go to `err` with status 2.
 */
#include "shell/options.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "base/version.h"
#include "lpci/dialogues/lpci.h"
#include "shell/command_line_export.h"
#include "shell/import_command.h"
#include "training/engine/kernels.h"

namespace quorvel {

namespace {

// An argument in a message: a line end as \n, other control characters
// in hexadecimal, so that the message stays one line.
void print_shown(std::FILE* to, const char* arg) {
  for (const char* p = arg; *p; ++p) {
    // Through unsigned char, a byte such as 0xe9 is 233 and is written as it stands. Where char is
    // signed it would be negative, pass the `c < ' '` test and come out as a hexadecimal escape.
    // Byte 27 becomes \x1b.
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '\n') {
      std::fputs("\\n", to);
    } else if (c < ' ' || c == 0x7f) {
      std::fprintf(to, "\\x%02x", c);
    } else {
      std::fputc(c, to);
    }
  }
}

}  // namespace

int status_after_writing(std::FILE* out, std::FILE* err) {
  // Buffered text may fail only when it is flushed, and ferror remembers a write that failed
  // earlier, so both are asked.
  if (std::fflush(out) == 0 && !std::ferror(out)) return 0;
  // Copied before fprintf can change it; when it is 0 the message leaves the reason out.
  const int error = errno;
  std::fprintf(err, "quorvel: the output could not be written%s%s\n", error ? ": " : "",
               error ? std::strerror(error) : "");
  return 1;
}

void print_usage(std::FILE* to) {
  const std::string help = installed_help_path();
  // The folder is what stands before the last slash: /a/b/lpci.hlp gives /a/b. Without a slash
  // rfind returns npos and the whole name is kept.
  const std::string data_folder = help.substr(0, help.rfind('/'));
  // The text is a printf format with two %s, filled by the help path and then the folder, so a
  // literal percent sign added to it must be doubled.
  std::fprintf(to,
               "Usage: quorvel [OPTION] [NETWORK [TRAINING-SET]]\n"
               "       quorvel --import-csv CSV-FILE [IMPORT-OPTION...] OUTPUT\n"
               "       quorvel --export FORMAT NETWORK-FILE OUTPUT-FILE\n"
               "An interactive back-propagation network simulator.\n"
               "\n"
               "With NETWORK, the network file is loaded before the main menu appears,\n"
               "as (b) would load it; with TRAINING-SET too, that file is then loaded as\n"
               "(t) would load it.\n"
               "\n"
               "Options:\n"
               "  -h, --help     show this text and exit\n"
               "      --version  show the version and the build's training kernel, and exit\n"
               "      --import-csv CSV-FILE ... OUTPUT\n"
               "                 convert a CSV file into a training set or a production file\n"
               "                 and exit (quorvel --import-csv --help lists its options)\n"
               "      --export FORMAT NETWORK-FILE OUTPUT-FILE\n"
               "                 write the network file's network as FORMAT and exit:\n"
               "                 onnx (an ONNX model), c (C99 source of its forward pass)\n"
               "                 or dot (a Graphviz diagram); T is 1, M and the symmetry\n"
               "                 are the file's. Status 1 when the network file is refused\n"
               "                 or the output cannot be written\n"
               "\n"
               "Environment:\n"
               "  XDG_STATE_HOME  folder of the command history (XDG_STATE_HOME/quorvel/history,\n"
               "                  else ~/.local/state/quorvel/history)\n"
               "  HOME            home folder, for the history and ~/.editrc\n"
               "  PAGER           pager for the interpreter's help page (else less)\n"
               "  EDITRC          libedit key bindings file (else ~/.editrc)\n"
               "  QUORVEL_THREADS threads of a training run (else one per CPU this process\n"
               "                  may use, no more than the network can feed)\n"
               "  QUORVEL_KERNEL  training kernel: baseline, avx2 or avx512 (else the best\n"
               "                  this processor runs; one it cannot run is refused)\n"
               "\n"
               "The help page lpci.hlp is looked for in the current folder, then in\n"
               "%s.\n"
               "The examples (networks, training sets, production files) are installed\n"
               "beside it; files are looked for in the current folder, so copy them into\n"
               "a working folder first:\n"
               "  mkdir quorvel-work && cd quorvel-work\n"
               "  cp -n %s/* .\n"
               "See quorvel(1) for the menus, the commands and the file formats.\n",
               help.c_str(), data_folder.c_str());
}

void print_version(std::FILE* to) {
  std::fprintf(to, "quorvel %s\n", kVersion);
  const engine::Kernel chosen = engine::chosen_kernel();
  const engine::Kernel best = engine::best_kernel();
  if (chosen == best) {
    std::fprintf(to, "training kernel: %s (the best this processor runs)\n", engine::kernel_title(chosen));
  } else {
    std::fprintf(to, "training kernel: %s (set by QUORVEL_KERNEL; this processor runs %s)\n",
                 engine::kernel_title(chosen), engine::kernel_title(best));
  }
}

int parse_options(int argc, char** argv, StartFiles& files, std::FILE* out, std::FILE* err) {
  // These two come before the loop because their own arguments would otherwise be counted as file
  // names or refused as unknown options.
  if (is_import_command(argc, argv)) return run_import_command(argc, argv, out, err);
  if (is_export_command(argc, argv)) return run_export_command(argc, argv, err);
  int names = 0;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // A lone - is a file name, and so is whatever follows --: `quorvel -- -x.net` gives the
    // network -x.net.
    if (!options_end && arg[0] == '-' && arg[1] != '\0') {
      if (std::strcmp(arg, "--") == 0) {
        options_end = true;
      } else if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
        print_usage(out);
        return status_after_writing(out, err);
      } else if (std::strcmp(arg, "--version") == 0) {
        // The refusal text goes to `err`, so `out` holds the version lines alone.
        std::fputs(engine::kernel_refusal().c_str(), err);
        print_version(out);
        return status_after_writing(out, err);
      } else if (std::strcmp(arg, "--export") == 0) {
        // Only the whole command line: --export FORMAT NETWORK-FILE OUTPUT-FILE.
        std::fprintf(err, "quorvel: --export takes FORMAT NETWORK-FILE OUTPUT-FILE and nothing else\n");
        print_usage(err);
        return 2;
      } else {
        std::fprintf(err, "quorvel: unknown option %s\n", arg);
        print_usage(err);
        return 2;
      }
      continue;
    }
    // `names` counts the names stored so far: the first goes to files.network, the second to
    // files.training, and a third is refused. Names already stored stay in `files` when a later
    // argument ends the parse with a status.
    if (names == 2) {
      std::fprintf(err, "quorvel: too many arguments: %s\n", arg);
      print_usage(err);
      return 2;
    }
    // A name is given to the dialogue whole, as one answer: a line end in
    // it would read as a further answer.
    if (std::strchr(arg, '\n')) {
      std::fprintf(err, "quorvel: a file name may not hold a line end: ");
      print_shown(err, arg);
      std::fprintf(err, "\n");
      return 2;
    }
    (names == 0 ? files.network : files.training) = arg;
    ++names;
  }
  return -1;
}

}  // namespace quorvel
