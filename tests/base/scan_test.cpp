#include <gtest/gtest.h>

#include "base/scan.h"
#include "console/console.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

namespace quorvel {
namespace {

TEST(Scan, IntegersLikeScanf) {
  struct Case {
    const char* text;
    Scan result;
    int16_t value;     // value after the read (starts at 7)
    const char* rest;  // the unread text
  };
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
  CharSource in = CharSource::of_text("nan");
  float v = 0;
  EXPECT_EQ(scan_float(in, v), Scan::ok);
  EXPECT_TRUE(std::isnan(v));
}

// The plain integers the readers take from a window of text, against the
// "%d" scanner reading a character at a time: the same value and length
// wherever the fast path takes a number, and every other form left to the
// scanner.
TEST(Scan, PlainIntegersReadAsTheScannerReadsThem) {
  struct Case {
    const char* text;
    bool plain;
  };
  const Case cases[] = {
      {"0", true}, {"-0", true}, {"+7", true}, {"007", true}, {"-32768", true}, {"65537", true},
      {"123456789012345678", true},  // 18 digits
      {"12abc", true}, {"0x1A", true}, {"1.5", true}, {"1e5", true}, {"-5\n", true}, {"42 7", true},
      {"1234567890123456789", false},  // 19 digits: the scanner saturates
      {"99999999999999999999", false}, {"-99999999999999999999", false},
      {"+", false}, {"-", false}, {"--1", false}, {"+-1", false}, {" 5", false}, {"x5", false}, {"", false},
  };
  for (const Case& c : cases) {
    const std::string text = c.text;
    long long fast = 0;
    std::size_t length = 0;
    EXPECT_EQ(read_plain_integer(text, true, fast, length), c.plain) << text;
    if (!c.plain) continue;
    std::FILE* fp = std::tmpfile();
    ASSERT_NE(fp, nullptr);
    std::fputs(c.text, fp);
    std::rewind(fp);
    long long slow = 0;
    {
      CharSource in = CharSource::of_file(fp);
      EXPECT_EQ(scan_integer(in, slow), Scan::ok) << text;
    }
    EXPECT_EQ(fast, slow) << text;
    EXPECT_EQ(static_cast<long>(length), std::ftell(fp)) << text;
    std::fclose(fp);
    // Cut by the end of what is in memory, the number may go on.
    if (length == text.size()) {
      EXPECT_FALSE(read_plain_integer(text, false, fast, length)) << text;
    }
  }
}

uint32_t bits_of(float f) {
  uint32_t u = 0;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// Which reader takes each form, and every form read gives strtof's value
// to the bit, whichever reader takes it.
// Decimals as "%.Nf" writes them, of every length the eight-at-a-time
// reader takes and some beyond, read amid other text: strtof's bits.
TEST(Scan, PrintedDecimalsReadWithStrtofsBits) {
  std::uint64_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::uint32_t>(seed >> 33);
  };
  for (int i = 0; i < 200000; ++i) {
    const double scale = std::pow(10.0, static_cast<int>(next() % 12) - 4);
    const double v = (static_cast<double>(next()) / 4294967296.0 - 0.5) * scale;
    char text[96];
    const int n = std::snprintf(text, sizeof text, "%.*f%s", static_cast<int>(next() % 10), v,
                                next() % 2 ? "\t 1.0 2.0 3.0 4.0 5.0" : "\n");
    const std::string_view w(text, static_cast<std::size_t>(n));
    float fast = 7.0f;
    std::size_t length = 0;
    const FloatForm form = read_plain_float(w, false, fast, length);
    char* end = nullptr;
    const float expected = std::strtof(text, &end);
    ASSERT_NE(form, FloatForm::other) << text;
    ASSERT_EQ(bits_of(fast), bits_of(expected)) << text;
    ASSERT_EQ(length, static_cast<std::size_t>(end - text)) << text;
  }
}

TEST(Scan, PlainDecimalsTakeTheFastPathsWithStrtofsBits) {
  struct Case {
    const char* text;
    FloatForm form;
  };
  const Case cases[] = {
      // Digits up to 2^24 and at most 10 decimals: exact in single precision.
      {"0.123456", FloatForm::short_decimal},
      {"-0.612114", FloatForm::short_decimal},
      {"+0.5", FloatForm::short_decimal},
      {"-0", FloatForm::short_decimal},
      {"0.000000", FloatForm::short_decimal},
      {"16777216", FloatForm::short_decimal},
      {".5", FloatForm::short_decimal},
      {"5.", FloatForm::short_decimal},
      {"0.0000000001", FloatForm::short_decimal},
      {"1.5e-3", FloatForm::short_decimal},
      {"1E10", FloatForm::short_decimal},
      {"12345678e-10", FloatForm::short_decimal},
      {"1e0000000000000000000000000005", FloatForm::short_decimal},
      // More digits, more decimals or a larger exponent: from_chars.
      {"16777217", FloatForm::decimal},
      {"123.456789", FloatForm::decimal},
      {"0.00000000001", FloatForm::decimal},
      {"1e11", FloatForm::decimal},
      {"3.4028235e38", FloatForm::decimal},
      {"1.17549435e-38", FloatForm::decimal},
      {"1e-40", FloatForm::decimal},  // subnormal
      {"1e-45", FloatForm::decimal},
      {"1.000000059604644775390625", FloatForm::decimal},  // a tie: to even
      {"1.000000059604644775390626", FloatForm::decimal},
      {"0e999999999999", FloatForm::decimal},
      // Out of range, other forms, or not a whole number: the full scanner.
      {"1e40", FloatForm::other},
      {"3.4028236e38", FloatForm::other},
      {"1e-46", FloatForm::other},
      {"0x1p3", FloatForm::other},
      {"0X10", FloatForm::other},
      {"inf", FloatForm::other},
      {"-Infinity", FloatForm::other},
      {"nan", FloatForm::other},
      {"1x", FloatForm::other},
      {"1.2.3", FloatForm::other},
      {"1e", FloatForm::other},
      {"1e+", FloatForm::other},
      {"1,5", FloatForm::other},
      {"+-1", FloatForm::other},
      {"-", FloatForm::other},
      {".", FloatForm::other},
      {"", FloatForm::other},
  };
  for (const Case& c : cases) {
    const std::string text = c.text;
    float fast = 7.0f;
    std::size_t length = 0;
    EXPECT_EQ(read_plain_float(text, true, fast, length), c.form) << text;
    char* end = nullptr;
    const float expected = std::strtof(text.c_str(), &end);
    if (c.form != FloatForm::other) {
      EXPECT_EQ(bits_of(fast), bits_of(expected)) << text;
      EXPECT_EQ(length, text.size()) << text;
      // Followed by white space the same; cut by the end of what is in
      // memory (more may follow), left to the full scanner.
      EXPECT_EQ(read_plain_float(text + " 9", false, fast, length), c.form) << text;
      EXPECT_EQ(length, text.size()) << text;
      EXPECT_EQ(read_plain_float(text, false, fast, length), FloatForm::other) << text;
      // With more text after it in memory (the reader then takes eight
      // characters at a time), the same.
      float padded = 7.0f;
      EXPECT_EQ(read_plain_float(text + std::string(24, ' '), false, padded, length), c.form) << text;
      EXPECT_EQ(bits_of(padded), bits_of(expected)) << text;
      EXPECT_EQ(length, text.size()) << text;
    }
    // Through the scanner, whichever reader takes it.
    float scanned = 7.0f;
    CharSource in = CharSource::of_text(text);
    if (scan_float(in, scanned) == Scan::ok && !std::isnan(expected)) {
      EXPECT_EQ(bits_of(scanned), bits_of(expected)) << text;
    }
  }
}

// Text read in blocks from a file (or mapped, when the file is large):
// numbers across the block ends read as from a text, and a source dropped
// part way leaves the file just after the last character it took, as
// reading a character at a time does.
class BlockReads : public ::testing::TestWithParam<std::size_t> {};

TEST_P(BlockReads, MatchTextAndGiveBackTheirPosition) {
  std::string text;
  for (int i = 0; text.size() < GetParam(); ++i) {
    text += std::to_string(i % 997) + "." + std::to_string(i % 13) + (i % 7 == 0 ? "e-2\n" : " ");
    if (i % 101 == 0) text += "0x1p-3 inf word ";
  }
  std::FILE* fp = std::tmpfile();
  ASSERT_NE(fp, nullptr);
  std::fwrite(text.data(), 1, text.size(), fp);

  auto read_all = [](CharSource& in) {
    std::vector<uint32_t> got;
    std::string word;
    for (;;) {
      float v = 0.0f;
      const Scan r = scan_float(in, v);
      if (r == Scan::end) break;
      if (r == Scan::ok) {
        got.push_back(bits_of(v));
      } else {
        scan_word(in, word);
      }
    }
    return got;
  };
  CharSource from_text = CharSource::of_text(text);
  const std::vector<uint32_t> expected = read_all(from_text);
  std::rewind(fp);
  {
    CharSource blocks = CharSource::of_file_blocks(fp);
    EXPECT_EQ(read_all(blocks), expected);
  }
  EXPECT_TRUE(std::feof(fp));  // the reader met the end, as getc would

  // Dropped after some numbers, anywhere in a block: the file goes on
  // just after the last character taken.
  for (const int numbers : {1, 5000, 11000, 30000, 90000}) {
    if (static_cast<std::size_t>(numbers) >= expected.size()) continue;
    std::rewind(fp);
    long expected_position = 0;
    {
      CharSource by_char = CharSource::of_file(fp);
      float v = 0.0f;
      std::string word;
      for (int i = 0; i < numbers;) i += scan_float(by_char, v) == Scan::ok ? 1 : (scan_word(by_char, word), 0);
      expected_position = std::ftell(fp);
    }
    std::rewind(fp);
    {
      CharSource blocks = CharSource::of_file_blocks(fp);
      float v = 0.0f;
      std::string word;
      for (int i = 0; i < numbers;) i += scan_float(blocks, v) == Scan::ok ? 1 : (scan_word(blocks, word), 0);
    }
    EXPECT_EQ(std::ftell(fp), expected_position) << numbers;
    EXPECT_FALSE(std::feof(fp)) << numbers;
    EXPECT_EQ(std::getc(fp), static_cast<unsigned char>(text[static_cast<std::size_t>(expected_position)])) << numbers;
  }
  // Started part way into the file, the source reads from there on.
  std::fseek(fp, 100001, SEEK_SET);
  {
    CharSource blocks = CharSource::of_file_blocks(fp);
    std::string rest;
    for (int c = blocks.get(); c != EOF; c = blocks.get()) rest.push_back(static_cast<char>(c));
    EXPECT_EQ(rest, text.substr(100001));
  }
  EXPECT_TRUE(std::feof(fp));
  std::fclose(fp);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BlockReads, ::testing::Values(200000, 700000));

// A mapped file that another program shortens while it is read: what is
// gone reads as zero bytes, and the program goes on.
TEST(Scan, MappedFileCutShortReadsZerosInsteadOfFaulting) {
  std::FILE* fp = std::tmpfile();
  ASSERT_NE(fp, nullptr);
  const std::string text(1 << 20, '7');
  std::fwrite(text.data(), 1, text.size(), fp);
  std::fflush(fp);
  std::rewind(fp);
  {
    CharSource in = CharSource::of_file_blocks(fp);
    ASSERT_EQ(in.window(text.size()).size(), text.size());
    ASSERT_EQ(ftruncate(fileno(fp), 4096), 0);
    const std::string_view w = in.window(text.size());
    EXPECT_EQ(w[100], '7');
    EXPECT_EQ(w[text.size() - 1], '\0');
    EXPECT_EQ(w[300000], '\0');
  }
  std::fclose(fp);

  // A pipe cannot be set back: it is read a character at a time.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], "1.5 2.5\nrest", 13), 13);
  close(ends[1]);
  std::FILE* pipe_fp = fdopen(ends[0], "r");
  {
    CharSource in = CharSource::of_file_blocks(pipe_fp);
    float v = 0.0f;
    EXPECT_EQ(scan_float(in, v), Scan::ok);
    EXPECT_EQ(v, 1.5f);
  }
  EXPECT_EQ(std::getc(pipe_fp), ' ');
  std::fclose(pipe_fp);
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
  EXPECT_EQ(con.ask_yes_no(), 1);
  EXPECT_EQ(con.output(), " (y/n): Bad input!  Please enter 'y' or 'n':  \n"
                          "Bad input!  Please enter 'y' or 'n':  \n");
  EXPECT_EQ(con.read_word(), "next");
}

TEST(Console, WaitForEnterAfterANumberReturnsAtOnce) {
  Console con = Console::for_text("5 extra\n\nword\n");
  int16_t v = 0;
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
  ends([](Console& c) { c.wait_for_enter(); c.wait_for_enter(); });
  ends([](Console& c) { c.read_line(79); c.read_line(79); });
}

TEST(Console, ReadLineTakesLongLinesInPieces) {
  std::string hundred(100, 'a');
  Console con = Console::for_text(hundred + "\r\nshort\r\n");
  EXPECT_EQ(con.read_line(79), std::string(79, 'a'));
  EXPECT_EQ(con.read_line(79), std::string(21, 'a'));
  EXPECT_EQ(con.read_line(79), "short");
}

}  // namespace
}  // namespace quorvel
