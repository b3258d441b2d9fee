// The address to which the current routine will return, and a way to keep a routine
// out of line so that it has one. The only compiler-specific spelling in the program.
#pragma once

#if defined(_MSC_VER)
#include <intrin.h>
#define GREETING_RETURN_ADDRESS() _ReturnAddress()
#define GREETING_NOINLINE __declspec(noinline)
#else
#define GREETING_RETURN_ADDRESS() __builtin_return_address(0)
#define GREETING_NOINLINE __attribute__((noinline))
#endif
