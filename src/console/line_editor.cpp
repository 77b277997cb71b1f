#include "console/line_editor.h"

#include "console/end_request.h"

#include <dirent.h>
#include <fcntl.h>
#include <histedit.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cwchar>
#include <algorithm>
#include <filesystem>

#include "base/safe_replace.h"
#include "console/history_file.h"

namespace quorvel {

namespace {

// Raised by Ctrl-C while a line is being read.
volatile sig_atomic_t line_interrupted = 0;

extern "C" void on_line_interrupt(int) { line_interrupted = 1; }

}  // namespace

struct LineEditor::State {
  EditLine* el = nullptr;
  History* histories[kKinds] = {};  // by Kind; the command history is kept in history_file
  std::string history_file;
  std::vector<std::string> unsaved;  // command lines not yet in history_file
  CompletionWords words;
  std::FILE* out = nullptr;
  int in_fd = 0;
  Request request;
  std::mbstate_t decode{};
  // Where read_char is in a key's control sequence: not in one, after its
  // escape, or inside an ESC [ or ESC O sequence. The characters of a
  // sequence insert nothing, so the length limit lets them through.
  enum class Escape { none, after_escape, csi, ss3 } escape = Escape::none;

  History* history_of(Kind kind) { return histories[static_cast<int>(kind)]; }

  void load_history();
  void save_history();
};

namespace {

History* new_history(int size) {
  History* h = history_init();
  HistEvent ev;
  history(h, &ev, H_SETSIZE, size);
  history(h, &ev, H_SETUNIQUE, 1);
  return h;
}

// Loads the text of a history file into `h`. The text has been read and
// checked already; libedit reads it from a file in memory.
void load_history_text(History* h, const std::string& text) {
  if (text.empty()) return;
  const int fd = memfd_create("quorvel-history", MFD_CLOEXEC);
  if (fd < 0) return;
  if (write_all(fd, text.data(), text.size())) {
    HistEvent ev;
    history(h, &ev, H_LOAD, ("/proc/self/fd/" + std::to_string(fd)).c_str());
  }
  ::close(fd);
}

// The history file's text for the lines of `h`; empty when it cannot be
// made. libedit writes it to a file in memory (it needs a real file).
std::string history_text(History* h) {
  const int fd = memfd_create("quorvel-history", MFD_CLOEXEC);
  if (fd < 0) return "";
  const int copy = dup(fd);  // the stream's own, closed with it
  std::FILE* fp = copy >= 0 ? fdopen(copy, "w") : nullptr;
  if (!fp && copy >= 0) ::close(copy);
  std::string text;
  if (fp) {
    HistEvent ev;
    const bool ok = history(h, &ev, H_SAVE_FP, fp) >= 0;
    if (std::fclose(fp) == 0 && ok) {
      struct stat info {};
      if (fstat(fd, &info) == 0 && info.st_size > 0) {
        text.resize(static_cast<std::size_t>(info.st_size));
        if (pread(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) text.clear();
      }
    }
  }
  ::close(fd);
  return text;
}

}  // namespace

void LineEditor::State::load_history() {
  if (history_file.empty()) return;
  std::string text;
  if (read_history_file(history_file, kHistoryFileBytes, text) == HistoryFile::usable) {
    load_history_text(history_of(Kind::command), text);
  }
}

// Sessions open at once each add their own lines: the file is read again,
// this session's new lines go after its lines, the oldest beyond
// kHistorySize are dropped, and the file is replaced whole (a failed write
// leaves it as it was, and the lines stay to be saved with the next one).
// A history file that is not a regular file of bounded size is left alone.
void LineEditor::State::save_history() {
  if (history_file.empty() || unsaved.empty()) return;
  const std::filesystem::path folder = std::filesystem::path(history_file).parent_path();
  std::error_code ec;
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  FolderLock lock(folder.string());
  std::string text;
  const HistoryFile found = read_history_file(history_file, kHistoryFileBytes, text);
  if (found == HistoryFile::unusable) return;
  if (found == HistoryFile::missing) {
    // A new history file is the user's alone, as the replace then keeps it.
    const int fd = ::open(history_file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
  }
  History* merged = new_history(kHistorySize);
  load_history_text(merged, text);
  HistEvent ev;
  for (const std::string& line : unsaved) history(merged, &ev, H_ENTER, line.c_str());
  const std::string contents = history_text(merged);
  history_end(merged);
  if (!contents.empty() && replace_file(history_file, contents)) unsaved.clear();
}

namespace {

LineEditor::State& state_of(EditLine* el) {
  void* data = nullptr;
  el_get(el, EL_CLIENTDATA, &data);
  return *static_cast<LineEditor::State*>(data);
}

char* prompt_of(EditLine* el) { return const_cast<char*>(state_of(el).request.prompt.c_str()); }

// The bytes of the line being edited.
std::size_t line_bytes(EditLine* el) {
  const LineInfo* info = el_line(el);
  return static_cast<std::size_t>(info->lastchar - info->buffer);
}

void ring_bell(std::FILE* out) {
  std::fputc('\a', out);
  std::fflush(out);
}

// True when `wc` is a key that inserts itself (not part of a control
// sequence, not a control key); follows the sequences through `s.escape`.
bool inserts(LineEditor::State& s, wchar_t wc) {
  using Escape = LineEditor::State::Escape;
  switch (s.escape) {
    case Escape::after_escape:
      s.escape = wc == L'[' ? Escape::csi : wc == L'O' ? Escape::ss3 : Escape::none;
      return false;
    case Escape::csi:
      // Parameters and intermediates until the final character.
      if (wc >= 0x40 && wc <= 0x7e) s.escape = Escape::none;
      return false;
    case Escape::ss3:
      s.escape = Escape::none;
      return false;
    case Escape::none:
      break;
  }
  if (wc == 0x1b) {
    s.escape = Escape::after_escape;
    return false;
  }
  return wc >= 0x20 && wc != 0x7f;
}

// Reads one character; a Ctrl-C (the read is interrupted and the flag
// raised) ends the line being edited with an error, so it is thrown away.
// So does a request to end the program, and every read after it. A
// character that would make the line longer than the reader takes is
// refused with the bell.
int read_char(EditLine* el, wchar_t* out) {
  LineEditor::State& s = state_of(el);
  for (;;) {
    if (line_interrupted || end_signal) return -1;
    // Wait for a key or the request to end, whichever comes first. Ctrl-C
    // may be taken by another thread of the program (one that lets go of a
    // replaced file, say), which leaves this one's wait as it was: the
    // flag is looked at again every tenth of a second.
    pollfd waits[2] = {{s.in_fd, POLLIN, 0}, {end_request_fd(), POLLIN, 0}};
    if (poll(waits, waits[1].fd >= 0 ? 2 : 1, 100) < 0 && errno != EINTR) return -1;
    if (line_interrupted || end_signal) return -1;
    if (waits[0].revents == 0) continue;
    unsigned char byte = 0;
    const ssize_t n = ::read(s.in_fd, &byte, 1);
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    char c = static_cast<char>(byte);
    wchar_t wc = 0;
    const std::size_t r = std::mbrtowc(&wc, &c, 1, &s.decode);
    if (r == static_cast<std::size_t>(-2)) continue;  // more bytes of this character
    std::size_t bytes = 1;
    if (r == static_cast<std::size_t>(-1)) {
      s.decode = std::mbstate_t{};
      wc = static_cast<wchar_t>(byte);
    } else {
      char encoded[MB_LEN_MAX];
      std::mbstate_t state{};
      const std::size_t w = std::wcrtomb(encoded, wc, &state);
      if (w != static_cast<std::size_t>(-1)) bytes = w;
    }
    if (inserts(s, wc) && s.request.max_chars != std::string::npos &&
        line_bytes(el) + bytes > s.request.max_chars) {
      ring_bell(s.out);
      continue;
    }
    *out = wc;
    return 1;
  }
}

bool separates(char c, LineEditor::Kind kind) {
  return c == ' ' || (kind == LineEditor::Kind::command && c == ';');
}

std::vector<std::string> words_before(const std::string& text, LineEditor::Kind kind) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (separates(c, kind)) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  return words;
}

// File names starting with `prefix` (a folder part included); folders end
// with a slash.
std::vector<std::string> file_candidates(const std::string& prefix) {
  std::vector<std::string> out;
  const std::size_t slash = prefix.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : prefix.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return out;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (name[0] == '.' && (base.empty() || base[0] != '.')) continue;
    if (name.compare(0, base.size(), base) != 0) continue;
    struct stat info {};
    const std::string path = folder + name;
    const bool is_dir = stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    out.push_back(path + (is_dir ? "/" : ""));
  }
  closedir(dir);
  std::sort(out.begin(), out.end());
  return out;
}

unsigned char complete(EditLine* el, int) {
  LineEditor::State& s = state_of(el);
  const LineInfo* info = el_line(el);
  const std::string before(info->buffer, info->cursor);
  std::size_t start = before.size();
  while (start > 0 && !separates(before[start - 1], s.request.kind)) --start;
  const std::string word = before.substr(start);

  std::vector<std::string> candidates;
  bool files = s.request.kind != LineEditor::Kind::command;
  if (!files) {
    const std::vector<std::string> previous = words_before(before.substr(0, start), s.request.kind);
    const std::vector<std::string>* pool = &s.words.commands;
    if (!previous.empty()) {
      for (const CompletionWords::Follow& f : s.words.after) {
        if (f.command == previous.back()) pool = &f.words;
      }
      if (pool->size() == 1 && (*pool)[0] == "FILE") files = true;
    }
    if (!files) {
      for (const std::string& w : *pool) {
        if (w.compare(0, word.size(), word) == 0) candidates.push_back(w);
      }
    }
  }
  if (files) candidates = file_candidates(word);
  if (candidates.empty()) return CC_ERROR;

  std::string common = candidates[0];
  for (const std::string& c : candidates) {
    std::size_t n = 0;
    while (n < common.size() && n < c.size() && common[n] == c[n]) ++n;
    common.resize(n);
  }
  if (candidates.size() == 1 && common.back() != '/') common.push_back(' ');
  if (common.size() > word.size()) {
    const std::string added = common.substr(word.size());
    if (s.request.max_chars != std::string::npos && line_bytes(el) + added.size() > s.request.max_chars) {
      return CC_ERROR;  // the bell: the reader would not take it all
    }
    el_insertstr(el, added.c_str());
    return CC_REFRESH;
  }
  // Nothing to add: show the choices under the line, in lines of at most
  // 80 columns.
  std::string lines;
  std::size_t column = 0;
  for (const std::string& c : candidates) {
    if (column > 0 && column + c.size() > 80) {
      lines += '\n';
      column = 0;
    }
    lines += c + "  ";
    column += c.size() + 2;
  }
  std::fprintf(s.out, "\n%s\n", lines.c_str());
  return CC_REDISPLAY;
}

}  // namespace

LineEditor::LineEditor(std::FILE* in, std::FILE* out, std::string history_file, CompletionWords words)
    : state_(std::make_unique<State>()) {
  // Typed characters beyond ASCII are decoded as the user's locale says.
  std::setlocale(LC_CTYPE, "");
  State& s = *state_;
  s.out = out;
  s.in_fd = fileno(in);
  s.history_file = std::move(history_file);
  s.words = std::move(words);
  for (History*& h : s.histories) h = new_history(kHistorySize);
  s.load_history();
  s.el = el_init("quorvel", in, out, stderr);
  el_set(s.el, EL_CLIENTDATA, &s);
  el_set(s.el, EL_EDITOR, "emacs");
  el_set(s.el, EL_PROMPT, prompt_of);
  el_set(s.el, EL_GETCFN, read_char);
  el_set(s.el, EL_HIST, history, s.history_of(Kind::letter));
  el_set(s.el, EL_ADDFN, "quorvel-complete", "complete a command word or file name", complete);
  // The keys of every line editor, whatever the terminal description says.
  const char* const bindings[][2] = {
      {"^I", "quorvel-complete"},     {"^W", "ed-delete-prev-word"},
      {"^U", "vi-kill-line-prev"},    {"^K", "ed-kill-line"},
      {"^A", "ed-move-to-beg"},       {"^E", "ed-move-to-end"},
      {"\\e[A", "ed-prev-history"},   {"\\e[B", "ed-next-history"},
      {"\\e[C", "ed-next-char"},      {"\\e[D", "ed-prev-char"},
      {"\\eOA", "ed-prev-history"},   {"\\eOB", "ed-next-history"},
      {"\\eOC", "ed-next-char"},      {"\\eOD", "ed-prev-char"},
      {"\\e[H", "ed-move-to-beg"},    {"\\e[F", "ed-move-to-end"},
      {"\\eOH", "ed-move-to-beg"},    {"\\eOF", "ed-move-to-end"},
      {"\\e[1~", "ed-move-to-beg"},   {"\\e[4~", "ed-move-to-end"},
      {"\\e[3~", "ed-delete-next-char"},
  };
  for (const auto& b : bindings) el_set(s.el, EL_BIND, b[0], b[1], nullptr);
  // The user's own ~/.editrc has the last word.
  el_source(s.el, nullptr);
}

LineEditor::~LineEditor() {
  State& s = *state_;
  el_end(s.el);
  for (History* h : s.histories) history_end(h);
}

LineEditor::Result LineEditor::read(const Request& request, std::string& line) {
  State& s = *state_;
  s.request = request;
  s.escape = State::Escape::none;
  History* h = s.history_of(request.kind);
  el_set(s.el, EL_HIST, history, h);
  for (;;) {
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = on_line_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: the read returns and the line is dropped
    line_interrupted = 0;
    const bool installed = sigaction(SIGINT, &action, &previous) == 0;
    // The terminal is set for editing before the prompt shows, so that no
    // key typed right after it meets the terminal's own line rules.
    el_set(s.el, EL_PREP_TERM, 1);
    int count = 0;
    const char* got = el_gets(s.el, &count);
    if (installed) sigaction(SIGINT, &previous, nullptr);
    if (line_interrupted) {
      line_interrupted = 0;
      if (request.interruptible) {
        // The screen goes on on a new line, as after Enter.
        std::fputc('\n', s.out);
        std::fflush(s.out);
        return Result::interrupted;
      }
      // A fresh line; the prompt is drawn again over what is put there.
      std::fprintf(s.out, "\n%s\r", s.request.prompt.c_str());
      std::fflush(s.out);
      continue;
    }
    if (!got || count <= 0) return Result::ended;
    line.assign(got, static_cast<std::size_t>(count));
    if (line.back() != '\n') line.push_back('\n');
    const std::string entry = line.substr(0, line.size() - 1);
    if (entry.size() > request.max_chars) {
      // Only a line recalled from the history can be longer than the
      // reader takes (one saved by an older version, say): it comes back
      // to be edited, cut to the length at a character's start.
      ring_bell(s.out);
      std::size_t cut = request.max_chars;
      while (cut > 0 && (static_cast<unsigned char>(entry[cut]) & 0xc0) == 0x80) --cut;
      el_push(s.el, entry.substr(0, cut).c_str());
      continue;
    }
    if (entry.find_first_not_of(" \t;") != std::string::npos) {
      HistEvent ev;
      history(h, &ev, H_ENTER, entry.c_str());
      if (request.kind == Kind::command && !s.history_file.empty()) {
        s.unsaved.push_back(entry);
        // Lines that could not be saved wait for the next save, as many as
        // the file keeps.
        if (s.unsaved.size() > static_cast<std::size_t>(kHistorySize)) s.unsaved.erase(s.unsaved.begin());
        s.save_history();
      }
    }
    return Result::line;
  }
}

std::string LineEditor::default_history_file() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && *state == '/') return std::string(state) + "/quorvel/history";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.local/state/quorvel/history";
  return "";
}

}  // namespace quorvel
