// Numbers as text, character for character as printf writes them for
// "%d" and "%W.Pf", without a printf call per number (for files that hold
// hundreds of thousands of numbers).
#pragma once

#include <string>

namespace quorvel {

// Room enough for any number the functions below write.
constexpr int kNumberRoom = 64;

// Writes `value` as printf("%d", value) writes it at `p` and returns the end.
char* write_int(char* p, long value);

// Writes `value` as printf("%*.6f", width, (double)value) writes it at `p`
// and returns the end (see append_fixed6). At most max(width, 47) chars.
char* write_fixed6(char* p, float value, int width = 0);

// The same, appended to a string.
void append_int(std::string& out, long value);

// Appends `value` as printf("%*.6f", width, (double)value) writes it:
// rounded to 6 decimals (to nearest, ties to even), right-aligned in
// `width` columns; "inf", "-inf", "nan" and "-nan" for the values that are
// no finite number.
void append_fixed6(std::string& out, float value, int width = 0);

// The same with 1 to 6 decimals: printf("%*.*f", width, decimals, value).
char* write_fixed(char* p, float value, int decimals, int width = 0);
void append_fixed(std::string& out, float value, int decimals, int width = 0);

// printf("%8.5f", (double)value), the production values' form: at most
// 47 characters.
char* write_fixed5_8(char* p, float value);

}  // namespace quorvel
