#!/bin/sh
# Checks that the tools and libraries the build needs are installed, and
# says which package to install when one is missing. With the argument
# "test": the programs the tests hold the exports to (the ONNX checker and
# OpenCV's DNN module in the distribution's Python, gcc, Graphviz's dot);
# "fuzz": the tools of the fuzz build (clang and libFuzzer's runtime);
# with "valgrind": valgrind; with "bench": the benchmark's peers (OpenBLAS,
# FANN and PyTorch). Run as root where apt-get is at hand, it
# installs what is missing; otherwise it prints the command that does.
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
  test)
    /usr/bin/python3 -c "import onnx" >/dev/null 2>&1 || missing="$missing python3-onnx"
    /usr/bin/python3 -c "import numpy" >/dev/null 2>&1 || missing="$missing python3-numpy"
    /usr/bin/python3 -c "import cv2" >/dev/null 2>&1 || missing="$missing python3-opencv"
    command -v dot >/dev/null 2>&1 || missing="$missing graphviz"
    command -v gcc >/dev/null 2>&1 || missing="$missing gcc"
    ;;
  bench)
    { [ -f /usr/include/cblas.h ] || ls /usr/include/*/cblas.h >/dev/null 2>&1; } || missing="$missing libopenblas-dev"
    [ -f /usr/include/fann.h ] || missing="$missing libfann-dev"
    /usr/bin/python3 -c "import torch" >/dev/null 2>&1 || missing="$missing python3-torch"
    ;;
  *)
    command -v g++ >/dev/null 2>&1 || missing="$missing g++"
    command -v cmake >/dev/null 2>&1 || missing="$missing cmake"
    if [ ! -f /usr/include/gtest/gtest.h ] && [ ! -f /usr/local/include/gtest/gtest.h ]; then
      missing="$missing libgtest-dev"
    fi
    if [ ! -f /usr/include/hwy/highway.h ] && [ ! -f /usr/local/include/hwy/highway.h ]; then
      missing="$missing libhwy-dev"
    fi
    command -v pkg-config >/dev/null 2>&1 || missing="$missing pkg-config"
    if [ ! -f /usr/include/editline/histedit.h ] && [ ! -f /usr/include/histedit.h ] &&
       ! pkg-config --exists libedit 2>/dev/null; then
      missing="$missing libedit-dev"
    fi
    if [ ! -f /usr/include/csv.h ]; then
      missing="$missing libcsv-dev"
    fi
    # The ONNX export: the schema, its compiler and the protocol-buffer library.
    [ -f /usr/include/onnx/onnx.proto ] || missing="$missing libonnx-dev"
    command -v protoc >/dev/null 2>&1 || missing="$missing protobuf-compiler"
    [ -f /usr/include/google/protobuf/message_lite.h ] || missing="$missing libprotobuf-dev"
    ;;
esac
if [ -z "$missing" ]; then
  exit 0
fi
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "Installing the packages Quorvel needs:$missing"
  if DEBIAN_FRONTEND=noninteractive apt-get install -y -qq$missing >/dev/null 2>&1 ||
     { apt-get update -qq >/dev/null 2>&1 &&
       DEBIAN_FRONTEND=noninteractive apt-get install -y -qq$missing >/dev/null 2>&1; }; then
    exit 0
  fi
  echo "Installing failed. Try: apt-get install$missing" >&2
  exit 1
fi
echo "Quorvel needs these packages, which are not installed:$missing" >&2
echo "Install them with: sudo apt-get install$missing" >&2
exit 1
