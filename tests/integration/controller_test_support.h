// Tables of failing calls for the controller tests: each call must fail (a
// zero low byte) with its named code as the last error.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "qorsdk.h"

namespace varn::test {

struct Failure {
  const char* what;
  std::function<int()> call;
  int code;
};

inline void expectFailures(const std::vector<Failure>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(c.call() & 0xFF, 0) << c.what;
    EXPECT_EQ(qor_GetLastError(), c.code) << c.what << ": " << qor_ErrorText(qor_GetLastError());
  }
}

}  // namespace varn::test
