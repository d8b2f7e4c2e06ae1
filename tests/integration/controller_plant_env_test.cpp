// VARN_PLANT: a process that installs no controller gets the controller of
// the plant file the variable names, loaded when the platform first asks and
// again when the variable names another file. Its own binary: installing a
// controller through the API would make the process ignore the variable.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <string>

#include "qorsdk.h"

namespace {

std::string writeTemporary(const std::string& name, const std::string& text) {
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path) << text;
  return path;
}

TEST(VarnPlant, NamesTheProcessController) {
  unsetenv("VARN_PLANT");
  EXPECT_EQ(qor_GetSlotCount(), 0) << "no variable, no controller";

  setenv("VARN_PLANT", VARN_CONTROLLER_PLANT, 1);
  EXPECT_EQ(qor_GetSlotCount(), 8);
  char name[QOR_MODULE_NAME_SIZE];
  ASSERT_TRUE(qor_GetModuleName(5, name));
  EXPECT_STREQ(name, "K7502M");
  int frequency = 0;
  int duty = 0;
  ASSERT_TRUE(qor_GetBuzzerFreqDuty(&frequency, &duty));
  EXPECT_EQ(frequency, 2500);
  // The plant's serial slot modules answer behind the backplane port.
  const int handle = uart_Open("COM0,115200,N,8,1");
  ASSERT_GE(handle, 1) << std::hex << qor_GetLastError();
  uint32_t di = 0;
  uint32_t dout = 0;
  ASSERT_TRUE(qor_ReadDIO_MF(handle, 5, 16, 16, &di, &dout));
  EXPECT_EQ(di, 0x8001u);
  std::array<float, QOR_AI_CHANNELS> values{};
  ASSERT_TRUE(qor_ReadAIAll(handle, 7, values.data()));
  EXPECT_FLOAT_EQ(values[1], 1.5f);
  uart_Close(handle);

  const std::string x86 = writeTemporary("x86-plant.toml", "[controller]\nline = \"x86\"\n");
  setenv("VARN_PLANT", x86.c_str(), 1);
  EXPECT_EQ(qor_GetSlotCount(), 7) << "another file: loaded again";

  const std::string bad = writeTemporary("bad-plant.toml", "[controller]\nline = \"arm\"\n");
  setenv("VARN_PLANT", bad.c_str(), 1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(qor_GetSlotCount(), 0);
  EXPECT_EQ(qor_GetSlotCount(), 0);
  const std::string message = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(message, "varn: VARN_PLANT: " + bad +
                         ":2: unknown controller line \"arm\" (expected ce or x86); the process "
                         "has no controller\n")
      << "reported once";

  unsetenv("VARN_PLANT");
  EXPECT_EQ(qor_GetSlotCount(), 0);
  unlink(x86.c_str());
  unlink(bad.c_str());
}

}  // namespace
