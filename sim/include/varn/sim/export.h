// VARN_SIM_API marks what libvarn_sim exports: the classes and functions that
// the tools and tests use. The library is compiled with hidden visibility, so
// every name without the mark stays inside it.
#pragma once

#define VARN_SIM_API __attribute__((visibility("default")))
