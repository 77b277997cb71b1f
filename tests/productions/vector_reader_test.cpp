// The production file's vectors read in runs of lines on several threads
// against reading them one by one with the scanner a character at a time:
// the same vectors to the bit, and the file left at the same place, on
// files mixing plain lines with every form that leaves the fast path.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/thread_pool.h"
#include "productions/vector_reader.h"

namespace quorvel {
namespace {

std::vector<uint32_t> bits_of(const std::vector<float>& values) {
  std::vector<uint32_t> bits(values.size());
  if (!values.empty()) std::memcpy(bits.data(), values.data(), values.size() * sizeof(float));
  return bits;
}

struct Reading {
  std::vector<uint32_t> values;
  long place = 0;  // where the file is left
  bool ended = false;
};

// The productions' loop, one vector at a time, a character at a time.
Reading one_by_one(std::FILE* fp, int n, int most) {
  std::rewind(fp);
  Reading r;
  std::vector<float> values, vector;
  {
    CharSource in = CharSource::of_file(fp);
    for (int got = 0; got < most;) {
      if (skip_white(in) == EOF) {
        r.ended = true;
        break;
      }
      const Scan s = read_file_vector(in, n, vector);
      if (s == Scan::end) {
        r.ended = true;
        break;
      }
      skip_to_newline(in);
      if (s == Scan::mismatch) continue;
      values.insert(values.end(), vector.begin(), vector.end());
      ++got;
    }
  }
  r.values = bits_of(values);
  r.place = std::ftell(fp);
  return r;
}

// VectorReader in batches of `batch` until `most` vectors or the end.
Reading in_runs(std::FILE* fp, int n, int most, int batch, ThreadPool* pool, std::size_t piece) {
  std::rewind(fp);
  Reading r;
  std::vector<float> values;
  {
    CharSource in = CharSource::of_file_blocks(fp);
    VectorReader reader(in, n, pool, piece);
    for (int got = 0; got < most && !r.ended;) got += reader.read(values, std::min(batch, most - got), r.ended);
  }
  r.values = bits_of(values);
  r.place = std::ftell(fp);
  return r;
}

// A file of lines of every kind: plain vectors, with more numbers or words
// after them, vectors across lines, empty and blank lines, numbers in the
// forms only the full scanner reads, words that are no numbers, and very
// long numbers and lines.
std::string mixed_file(std::mt19937& rng, int n, std::size_t size) {
  const char* odd[] = {"inf", "-nan", "0x1p-3", "1e40", "abc", "1e5x", "-", "+.5", "1,5", "5.", "\r",
                       "0.000000000000000000000000000000000000000000000000000000000000000000001",
                       "123456789012345678901234567890"};
  std::uniform_int_distribution<int> pick(0, 99);
  std::string text;
  auto number = [&] {
    text += std::to_string(static_cast<int>(rng() % 2000) - 1000) + "." + std::to_string(rng() % 1000000);
  };
  while (text.size() < size) {
    const int kind = pick(rng);
    if (kind < 70) {  // a plain vector, sometimes with more after it
      for (int i = 0; i < n; ++i) {
        number();
        text += i + 1 < n ? (rng() % 8 == 0 ? "\t" : " ") : "";
      }
      if (kind < 10) text += " 1.5 tail words";
    } else if (kind < 78) {  // a vector across two lines
      const int first = static_cast<int>(rng() % static_cast<unsigned>(n + 1));
      for (int i = 0; i < first; ++i) number(), text += ' ';
      text += '\n';
      for (int i = first; i < n; ++i) number(), text += ' ';
    } else if (kind < 86) {
      text += rng() % 2 ? "" : "   \t ";
    } else if (kind < 98) {  // a vector with an odd word somewhere
      const int at = static_cast<int>(rng() % static_cast<unsigned>(n));
      for (int i = 0; i < n; ++i) {
        if (i == at) {
          text += odd[rng() % (sizeof odd / sizeof *odd)];
        } else {
          number();
        }
        text += ' ';
      }
    } else {  // a long line
      for (int i = 0; i < 3000; ++i) number(), text += ' ';
    }
    text += '\n';
  }
  // The end: as it is, without its last line end, or a vector cut short.
  switch (rng() % 3) {
    case 0: text.pop_back(); break;
    case 1: text += "1.5"; break;
    default: break;
  }
  return text;
}

TEST(VectorReader, ReadsInRunsWhatOneByOneReads) {
  ThreadPool pool(4);
  std::mt19937 rng(20261222u);
  for (int round = 0; round < 40; ++round) {
    const int n = std::vector<int>{1, 2, 3, 9}[static_cast<std::size_t>(round % 4)];
    // Some files large enough to be mapped rather than read in blocks.
    const std::size_t size = round % 10 == 9 ? 300000 + rng() % 100000 : 20000 + rng() % 40000;
    const std::string text = mixed_file(rng, n, size);
    std::FILE* fp = std::tmpfile();
    ASSERT_NE(fp, nullptr);
    std::fwrite(text.data(), 1, text.size(), fp);
    for (int most : {1 << 30, 37}) {
      const Reading expected = one_by_one(fp, n, most);
      for (std::size_t piece : {std::size_t{300}, std::size_t{4096}, VectorReader::kPiece}) {
        for (ThreadPool* p : {&pool, static_cast<ThreadPool*>(nullptr)}) {
          SCOPED_TRACE("round " + std::to_string(round) + ", piece " + std::to_string(piece) + ", most " +
                       std::to_string(most) + (p ? ", 4 threads" : ", 1 thread"));
          const Reading got = in_runs(fp, n, most, 100, p, piece);
          EXPECT_EQ(got.values, expected.values);
          EXPECT_EQ(got.place, expected.place);
          EXPECT_EQ(got.ended, expected.ended);
        }
      }
    }
    std::fclose(fp);
  }
}

}  // namespace
}  // namespace quorvel
