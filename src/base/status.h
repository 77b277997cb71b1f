// How a reader, a writer or a check ended: done, or the kind of failure and
// the text or system error that says what happened. The one way the cores
// report a failure; the dialogues decide what the screen shows for each kind.
#pragma once

#include <string>
#include <utility>

namespace quorvel {

class Status {
 public:
  enum class Kind {
    ok,
    no_number,      // the input holds no number where one must begin it
    not_a_number,   // a word that does not read as a number
    format,         // anything else the input's form does not allow
    no_memory,      // what it needs does not fit the memory available; message() says how much
    cannot_open,    // the file could not be opened or made; error() says why
    folder_closed,  // the folder takes no new file, and the file is not written over in place
    write_failed,   // writing, flushing or renaming failed; error() says why
  };

  Status() = default;
  static Status failed(Kind kind, std::string message = {}, int error = 0) {
    return Status(kind, std::move(message), error);
  }

  bool ok() const { return kind_ == Kind::ok; }
  explicit operator bool() const { return ok(); }
  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }
  int error() const { return error_; }  // the system's error number, when it gave one

 private:
  Status(Kind kind, std::string message, int error) : kind_(kind), message_(std::move(message)), error_(error) {}
  Kind kind_ = Kind::ok;
  std::string message_;
  int error_ = 0;
};

}  // namespace quorvel
