// The manual page is well-formed: groff, checking everything it can, has
// nothing to say about it; and it has the usual sections.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/harness.h"

namespace quorvel::test {
namespace {

TEST(ManPage, GroffFindsNoFaultAndTheSectionsAreThere) {
  if (std::system("command -v groff >/dev/null 2>&1") != 0) GTEST_SKIP() << "groff is not installed";
  const std::string command = std::string("groff -ww -b -z -man '") + QUORVEL_MAN_PAGE + "' 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string warnings;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) warnings += buffer;
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(warnings, "");

  const std::string page = read_file(QUORVEL_MAN_PAGE);
  for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "MAIN MENU",
                              "INTERPRETER COMMANDS", "FILES", "ENVIRONMENT", "EXIT STATUS", "EXAMPLES"}) {
    EXPECT_NE(page.find(std::string(".SH ") + section + "\n"), std::string::npos) << section;
  }
  // The CSV import and its options.
  for (const char* option : {"import\\-csv", "scale\\-from", "labels\\-from", "\\-\\-split", "\\-\\-seed",
                             "\\-\\-classes", "\\-\\-productions"}) {
    EXPECT_NE(page.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace quorvel::test
