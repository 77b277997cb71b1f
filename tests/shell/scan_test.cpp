/*
 * Feeds short texts to the number scanners and to the Console reads, and checks both the result
 * and what stays unread. The scan tables start from a marker value of 7, which shows that a failed
 * read leaves the variable alone, and then drain the source to compare the rest. Several Console
 * tests read on after the call under test, since the next word shows how much input it used up.
 */
#include <gtest/gtest.h>

#include "console/console.h"
#include "console/scan.h"

#include <cmath>
#include <limits>

namespace quorvel {
namespace {

TEST(Scan, IntegersLikeScanf) {
  struct Case {
    const char* text;
    Scan result;
    int16_t value;     // value after the read (starts at 7)
    const char* rest;  // the unread text
  };
  // Reading is decimal, so 0x10 stops after the 0, and a sign without digits is given back. Larger
  // numbers keep their low 16 bits: 99999 becomes 34463, which is -31073 as int16_t, and
  // 2147483648 becomes 0.
  const Case cases[] = {
      {"  \n 12 abc", Scan::ok, 12, " abc"},
      {"1x", Scan::ok, 1, "x"},
      {"0x10", Scan::ok, 0, "x10"},
      {"-5\n", Scan::ok, -5, "\n"},
      {"abc", Scan::mismatch, 7, "abc"},
      {"-abc", Scan::mismatch, 7, "abc"},
      {"99999", Scan::ok, static_cast<int16_t>(99999 - 65536), ""},
      {"-40000", Scan::ok, static_cast<int16_t>(-40000 + 65536), ""},
      {"2147483648", Scan::ok, 0, ""},
      {"   \n\t", Scan::end, 7, ""},
      {"", Scan::end, 7, ""},
  };
  for (const Case& c : cases) {
    CharSource in = CharSource::of_text(c.text);
    int16_t v = 7;
    EXPECT_EQ(scan_int16(in, v), c.result) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
    std::string rest;
    for (int ch = in.get(); ch != EOF; ch = in.get()) rest.push_back(static_cast<char>(ch));
    EXPECT_EQ(rest, c.rest) << c.text;
  }
}

TEST(Scan, FloatsLikeScanf) {
  struct Case {
    const char* text;
    Scan result;
    float value;
    const char* rest;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // Unlike in the integer scan, 0x10 is taken whole, as 16. A broken number such as 1e+ is a
  // mismatch whose characters stay consumed, while abc is left unread.
  const Case cases[] = {
      {" 0.5 x", Scan::ok, 0.5f, " x"},
      {"-1", Scan::ok, -1.0f, ""},
      {".25;", Scan::ok, 0.25f, ";"},
      {"1e2", Scan::ok, 100.0f, ""},
      {"1e40", Scan::ok, inf, ""},
      {"inf", Scan::ok, inf, ""},
      {"-Infinity!", Scan::ok, -inf, "!"},
      {"0x10", Scan::ok, 16.0f, ""},
      {"1x", Scan::ok, 1.0f, "x"},
      {"0.1", Scan::ok, 0.1f, ""},
      {"abc", Scan::mismatch, 7.0f, "abc"},
      {".", Scan::mismatch, 7.0f, ""},
      {"-", Scan::mismatch, 7.0f, ""},
      {"1e+", Scan::mismatch, 7.0f, ""},
      {"", Scan::end, 7.0f, ""},
  };
  for (const Case& c : cases) {
    CharSource in = CharSource::of_text(c.text);
    float v = 7.0f;
    EXPECT_EQ(scan_float(in, v), c.result) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
    std::string rest;
    for (int ch = in.get(); ch != EOF; ch = in.get()) rest.push_back(static_cast<char>(ch));
    EXPECT_EQ(rest, c.rest) << c.text;
  }
  // NaN compares unequal to itself, so it cannot stand in the table above.
  CharSource in = CharSource::of_text("nan");
  float v = 0;
  EXPECT_EQ(scan_float(in, v), Scan::ok);
  EXPECT_TRUE(std::isnan(v));
}

TEST(Scan, SkipLineLeavesTheNewline) {
  CharSource in = CharSource::of_text("rest of line\nnext");
  EXPECT_EQ(skip_to_newline(in), Scan::ok);
  EXPECT_EQ(in.get(), '\n');
  CharSource empty = CharSource::of_text("\nx");
  EXPECT_EQ(skip_to_newline(empty), Scan::ok);
  EXPECT_EQ(empty.get(), '\n');
}

TEST(Console, YesNoTakesTheFirstCharacterAndDiscardsTheLine) {
  Console con = Console::for_text("Yes 1\nyes please\nnext\n");
  // The capital Y is refused: the words Yes and 1 bring one message each before yes is accepted.
  EXPECT_EQ(con.ask_yes_no(), 1);
  EXPECT_EQ(con.output(), " (y/n): Bad input!  Please enter 'y' or 'n':  \n"
                          "Bad input!  Please enter 'y' or 'n':  \n");
  EXPECT_EQ(con.read_word(), "next");
}

TEST(Console, WaitForEnterAfterANumberReturnsAtOnce) {
  Console con = Console::for_text("5 extra\n\nword\n");
  int16_t v = 0;
  // The read stops after the 5, so the first wait still finds the rest of that line.
  ASSERT_TRUE(con.read_int16(v));
  con.wait_for_enter();  // finishes the answer line
  con.wait_for_enter();  // waits for the empty line
  EXPECT_EQ(con.read_word(), "word");
}

TEST(Console, EveryReadEndsAtTheEndOfInput) {
  auto ends = [](auto read) {
    Console con = Console::for_text("  \n");
    EXPECT_THROW(read(con), InputEnded);
  };
  ends([](Console& c) { c.read_word(); });
  ends([](Console& c) { int16_t v; c.read_int16(v); });
  ends([](Console& c) { float v; c.read_float(v); });
  ends([](Console& c) { c.ask_yes_no(); });
  ends([](Console& c) { c.read_command_letter(); });
  // The newline in the text satisfies the first call, so it takes a second one to reach the end.
  ends([](Console& c) { c.wait_for_enter(); c.wait_for_enter(); });
  ends([](Console& c) { c.read_line(79); c.read_line(79); });
}

TEST(Console, ReadLineTakesLongLinesInPieces) {
  std::string hundred(100, 'a');
  Console con = Console::for_text(hundred + "\r\nshort\r\n");
  EXPECT_EQ(con.read_line(79), std::string(79, 'a'));
  // 100 - 79 = 21 characters are left, and the carriage return is not among them.
  EXPECT_EQ(con.read_line(79), std::string(21, 'a'));
  EXPECT_EQ(con.read_line(79), "short");
}

}  // namespace
}  // namespace quorvel
