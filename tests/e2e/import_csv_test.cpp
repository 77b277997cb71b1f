// quorvel --import-csv on the real program: its usage on a wrong option,
// its refusals, and a set it wrote trained by the simulator.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/harness.h"

namespace quorvel::test {
namespace {

std::vector<std::string> folder_names() {
  std::vector<std::string> names;
  DIR* dir = opendir(".");
  while (dirent* e = readdir(dir)) names.emplace_back(e->d_name);
  closedir(dir);
  return names;
}

TEST(ImportCsv, AWrongOptionShowsTheUsageWithStatus2) {
  TempDir dir;
  dir.write("a.csv", "x,y\n1,2\n");
  const std::vector<std::vector<std::string>> cases = {
      {"--import-csv"},
      {"--import-csv", "a.csv"},
      {"--import-csv", "a.csv", "o.trn", "p.trn"},
      {"--import-csv", "a.csv", "--bogus", "o.trn"},
      {"--import-csv", "a.csv", "--split", "1.5", "o.trn"},
      {"--import-csv", "a.csv", "--seed", "-3", "--split", "0.5", "o.trn"},
      {"--import-csv", "a.csv", "--scale", "--scale-from", "s.scale", "o.trn"},
      {"--import-csv", "a.csv", "--delimiter", "ab", "o.trn"},
      {"--import-csv", "a.csv", "--no-target", "o.trn"},
  };
  for (const auto& args : cases) {
    const CommandRun run = run_quorvel(args);
    EXPECT_EQ(run.status, 2) << args.back();
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("\nUsage: quorvel --import-csv CSV-FILE [OPTION...] OUTPUT\n"), std::string::npos) << run.err;
    EXPECT_FALSE(dir.exists("o.trn"));
  }
  // The program's help names the command; the command's help its options.
  EXPECT_NE(run_quorvel({"--help"}).out.find("--import-csv CSV-FILE"), std::string::npos);
  const CommandRun help = run_quorvel({"--import-csv", "--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--target", "--inputs", "--classes", "--scale-from", "--split", "--seed", "--productions"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
}

TEST(ImportCsv, ARefusalNamesTheRowAndLeavesEveryFileAsItWas) {
  TempDir dir;
  dir.write("bad.csv", "a,b,kind\n1,2,x\n3,4,y\n5,six,x\n7,8,y\n");
  dir.write("out.trn", "the earlier set\n");
  const std::vector<std::string> before = folder_names();
  const CommandRun run = run_quorvel({"--import-csv", "bad.csv", "--scale", "--split", "0.5", "out.trn"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "quorvel: bad.csv: line 4, column 2 (b): \"six\" is not a number"
                     " (a column of labels can only be the target)\n");
  EXPECT_EQ(dir.read("out.trn"), "the earlier set\n");
  std::vector<std::string> after = folder_names();
  after.erase(std::remove(after.begin(), after.end(), "stdout.txt"), after.end());
  after.erase(std::remove(after.begin(), after.end(), "stderr.txt"), after.end());
  after.erase(std::remove(after.begin(), after.end(), "stdin.txt"), after.end());
  EXPECT_EQ(after.size(), before.size());  // no held-out, label, scale or temporary file

  const CommandRun missing = run_quorvel({"--import-csv", "none.csv", "out.trn"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "quorvel: cannot read none.csv: No such file or directory\n");
}

TEST(ImportCsv, UnderAMemoryLimitTheImportIsRefusedOrDoneNeverCutShort) {
  SKIP_UNDER_ADDRESS_SANITIZER();
  TempDir dir;
  std::string csv = "a,b,c,d,k\n";
  for (int i = 0; csv.size() < 8000000; ++i) csv += std::to_string(i % 997) + ".25,1,2,3," + (i % 2 ? "x\n" : "y\n");
  dir.write("big.csv", csv);
  // Too little for the rows; then too little for a thread's stack on each
  // of 16 threads, but enough for the rows read on fewer.
  for (const char* limit : {"40000000", "120000000"}) {
    const CommandRun run = run_command({"/usr/bin/env", "QUORVEL_THREADS=16", "/usr/bin/prlimit", std::string("--as=") + limit,
                                     "--", QUORVEL_BINARY, "--import-csv", "big.csv", "big.trn"});
    ASSERT_TRUE(run.status == 0 || run.status == 1) << limit << ": " << run.status << run.err;
    if (run.status == 1) {
      EXPECT_NE(run.err.find("nough memory"), std::string::npos) << run.err;
      EXPECT_FALSE(dir.exists("big.trn"));
    } else {
      const std::string set = dir.read("big.trn");
      EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n') - 1, std::count(set.begin(), set.end(), '\n'));
    }
    if (limit[0] == '4') {
      EXPECT_EQ(run.status, 1);
    }
  }
}

// The error the main menu shows last in `out`.
double last_error(const std::string& out) {
  const std::size_t at = out.rfind("error:");
  return at == std::string::npos ? -1.0 : std::atof(out.c_str() + at + 6);
}

TEST(ImportCsv, AnImportedSetTrainsAndItsHeldOutRowsLoad) {
  TempDir dir;
  // Two classes of points, apart along the first column; the second
  // column is noise on another scale.
  std::string csv = "\"first\";\"second\";\"class\"\r\n";
  for (int i = 0; i < 40; ++i) {
    const bool high = i % 2 == 1;
    csv += std::to_string((high ? 60 : 10) + i % 7) + ";" + std::to_string(1000 + (i * 37) % 200) + ";" +
           (high ? "high" : "low") + "\r\n";
  }
  dir.write("points.csv", csv);
  const CommandRun run = run_quorvel({"--import-csv", "points.csv", "--scale", "--split", "0.25", "--seed", "9", "points.trn"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "points.csv: 40 rows of 3 columns: 2 inputs, 2 classes; a network of 2 ... 2 nodes reads it\n"
                     "wrote points.trn (30 rows), points.scale (2 columns), points.labels (2 labels), "
                     "points-test.trn (10 rows)\n");
  EXPECT_EQ(dir.read("points.labels"), "high\nlow\n");

  // A 2-3-2 network with random weights, the set, its error; 500 epochs;
  // the error again; then the held-out rows.
  const std::string session =
      "\nb\nn\ny\n-1\n1\n3\n2\n3\n2\nt\npoints.trn\nf\n"
      "n\n500\nl\nbps\nexit\nf\nt\npoints-test.trn\nf\nq\ny\n";
  ProcessResult trained = run_binary(session);
  EXPECT_EQ(trained.exit_status, 0);
  const std::string out = trained.output;
  const double before = last_error(out.substr(0, out.find("Enter the number of epochs")));
  const std::size_t test_load = out.rfind("points-test.trn");
  ASSERT_NE(test_load, std::string::npos);
  const double after = last_error(out.substr(0, test_load));
  const double held_out = last_error(out);
  EXPECT_GT(before, 0.0);
  EXPECT_LT(after, before / 4) << out.substr(out.size() - 3000);
  EXPECT_LT(held_out, before / 4);  // rows not trained on, as well learnt
}

}  // namespace
}  // namespace quorvel::test
