#!/bin/sh
# Checks that the tools and libraries the build needs are installed, and
# says which package to install when one is missing. With the argument
# "fuzz": the tools of the fuzz build (clang and libFuzzer's runtime);
# with "valgrind": valgrind.
missing=""
case "${1:-}" in
  fuzz)
    command -v clang++ >/dev/null 2>&1 || missing="$missing clang"
    if ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
      missing="$missing libclang-rt-dev"
    fi
    ;;
  valgrind)
    command -v valgrind >/dev/null 2>&1 || missing="$missing valgrind"
    ;;
  *)
    command -v g++ >/dev/null 2>&1 || missing="$missing g++"
    command -v cmake >/dev/null 2>&1 || missing="$missing cmake"
    if [ ! -f /usr/include/gtest/gtest.h ] && [ ! -f /usr/local/include/gtest/gtest.h ]; then
      missing="$missing libgtest-dev"
    fi
    ;;
esac
if [ -n "$missing" ]; then
  echo "Quorvel needs these packages, which are not installed:$missing" >&2
  echo "On Debian or Ubuntu: sudo apt-get install$missing" >&2
  exit 1
fi
