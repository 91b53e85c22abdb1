#pragma once

#include <cstdarg>
#include <string>

// printf-style formatting into a std::string. The system's file and message formats are
// C formats ("%08.3f", "%0.2f\t", "%.15g"); this keeps them exact, in the C locale's
// number format whatever the process locale (files must open elsewhere).
namespace korvo {

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* fmt, va_list args);

}  // namespace korvo
