// Opens the port text given as its only argument through the SDK, as another
// process would, and prints 0 or the error code. The exclusive-open tests run
// it while they hold the device.
#include <cstdio>

#include "qorsdk.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const int handle = uart_Open(argv[1]);
  std::printf("%d\n", handle >= 1 ? QOR_OK : qor_GetLastError());
  if (handle >= 1) uart_Close(handle);
  return 0;
}
