// The blocked product against a plain loop, bit for bit, on every kernel the
// processor runs: row tile counts that leave the kernels every mix of one,
// two and three tiles a call, last tiles of 8 to 32 columns, whole column
// tiles two at a time (an even or odd number of them, with or without a
// last part tile), and the rows read in place (in order and reversed) or
// packed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "training/engine/panels.h"

namespace quorvel::engine {
namespace {

// C = A_rows(map) x W^T, each sum over k in order from 0, each step
// product + sum: what every kernel must give.
std::vector<float> plain_product(const std::vector<float>& a, int lda, const std::vector<int>& map,
                                 const std::vector<float>& w, int rows, int columns, int K) {
  std::vector<float> c(static_cast<size_t>(rows) * columns);
  for (int r = 0; r < rows; ++r) {
    for (int j = 0; j < columns; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < K; ++k) sum = w[static_cast<size_t>(j) * K + k] * a[static_cast<size_t>(r) * lda + map[k]] + sum;
      c[static_cast<size_t>(r) * columns + j] = sum;
    }
  }
  return c;
}

// Values with many significant bits, so that any other order of the sums
// gives other bits.
float value(int i) { return static_cast<float>((i * 7919) % 1999 - 999) / 997.0f; }

TEST(PanelProduct, MatchesThePlainProductOnEveryKernel) {
  const int K = 37;
  for (Kernel kernel : kAllKernels) {
    if (!cpu_runs(kernel)) continue;
    const MicroKernels kernels = micro_kernels(kernel);
    for (int row_tiles : {1, 2, 3, 4, 5, 7, 8, kTilesPerGroup, kTilesPerGroup + 4}) {
      for (int columns : {5, 16, 24, 32, 45, 77, 96, 128}) {
        for (const char* order : {"in order", "reversed", "shuffled"}) {
          const int rows = row_tiles * kMR;
          const int tiles = (columns + kNR - 1) / kNR;
          const int lda = K + 3;
          std::vector<float> a(static_cast<size_t>(rows) * lda), w(static_cast<size_t>(columns) * K);
          for (size_t i = 0; i < a.size(); ++i) a[i] = value(static_cast<int>(i));
          for (size_t i = 0; i < w.size(); ++i) w[i] = value(static_cast<int>(i) + 12345);
          std::vector<int> map(K);
          for (int k = 0; k < K; ++k) {
            map[k] = std::strcmp(order, "in order") == 0 ? k : std::strcmp(order, "reversed") == 0 ? K - 1 - k
                                                                                                  : (k * 5) % K;
          }
          // The panels as the engine packs the weights: [tile][k][kNR], zeros past the last column.
          std::vector<float> panels(static_cast<size_t>(tiles) * K * kNR, 0.0f);
          for (int t = 0; t < tiles; ++t) {
            for (int k = 0; k < K; ++k) {
              for (int col = 0; col < kNR; ++col) {
                const int j = t * kNR + col;
                if (j < columns) panels[(static_cast<size_t>(t) * K + k) * kNR + col] = w[static_cast<size_t>(j) * K + k];
              }
            }
          }
          const int ldc = tiles * kNR;
          // Three row tiles past the last row, which no call may write.
          const int room = rows + 3 * kMR;
          std::vector<float> c(static_cast<size_t>(room) * ldc, -1.0f), pack;
          const std::string what = std::string(kernel_name(kernel)) + ", " + std::to_string(row_tiles) +
                                   " row tiles, " + std::to_string(columns) + " columns, " + order;
          // Groups of rows as the engine presents them; each call writes its
          // own rows only.
          for (int first = 0; first < rows; first += kTilesPerGroup * kMR) {
            const int count = std::min(kTilesPerGroup * kMR, rows - first);
            panel_product(kernels, a.data(), lda, map.data(), K, panels.data(), tiles, columns, c.data(), ldc, first,
                          count, pack);
            for (size_t i = static_cast<size_t>(first + count) * ldc; i < c.size(); ++i) {
              ASSERT_EQ(c[i], -1.0f) << what << ": a call for rows " << first << " to " << first + count - 1
                                     << " wrote row " << i / ldc;
            }
          }
          const std::vector<float> expected = plain_product(a, lda, map, w, rows, columns, K);
          int wrong = 0;
          for (int r = 0; r < rows; ++r) {
            for (int j = 0; j < columns; ++j) {
              const float got = c[static_cast<size_t>(r) * ldc + j];
              const float want = expected[static_cast<size_t>(r) * columns + j];
              if (std::memcmp(&got, &want, sizeof got) != 0 && ++wrong <= 3) {
                ADD_FAILURE() << what << ": row " << r << ", column " << j << ": " << got << " against " << want;
              }
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace quorvel::engine
