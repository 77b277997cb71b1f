// The text of productions from the production file: each production's
// screen lines and save-file record, put together for a run of productions
// at a time (on several threads for a large run) and then shown in order.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace quorvel {

// The productions of a run, one after the other: the screen's text,
//   "Input vector:   " the inputs "\nOutput vector:  " the outputs "\n\n",
// each value "%8.5f" and after the 7th, 14th, ... value of a vector, when
// more follow, "\n" and 16 blanks; and, when saving, the save file's record,
//   the inputs "\n" the outputs "\n\n",
// each value " %8.5f" and "\n" after the 7th, 14th, ... when more follow.
class ProductionText {
 public:
  explicit ProductionText(bool saving) : saving_(saving) {}

  void clear();
  // Room for `productions` more of n_inputs and n_outputs values that take
  // the usual eight characters each, made before they are added.
  void reserve(std::size_t productions, int n_inputs, int n_outputs);
  void add(const float* inputs, int n_inputs, const float* outputs, int n_outputs);

  std::size_t size() const { return lines_.size(); }
  // The screen lines production i takes: its two vector lines and their
  // continuation lines (the empty line after it not counted).
  int lines(std::size_t i) const { return lines_[i]; }
  // The text of productions [from, to), on the screen and in the save file
  // (empty when not saving).
  std::string_view screen(std::size_t from, std::size_t to) const { return screen_.span(from, to); }
  std::string_view save(std::size_t from, std::size_t to) const { return save_.span(from, to); }

 private:
  // Characters written straight into memory that grows ahead of them and
  // is not cleared first, and the end of each production's text.
  struct Text {
    std::unique_ptr<char[]> data;
    std::size_t used = 0;
    std::size_t capacity = 0;
    std::vector<std::size_t> ends;
    // At least `need` characters of room after the text.
    char* room(std::size_t need);
    std::string_view span(std::size_t from, std::size_t to) const;
  };
  int append_vector(char*& screen, char*& save, const float* values, int n);

  bool saving_;
  Text screen_, save_;
  std::vector<int> lines_;
};

}  // namespace quorvel
