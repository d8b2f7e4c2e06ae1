/* A program built against the installed Varn package: it links the SDK,
 * asks it why a device will not open, and loads a driver build and finds its
 * exports, as a host runtime does. DRIVER_CE, the driver build's path, comes
 * from the package (Varn_DRIVER_CE, or pkg-config's driver_ce). Prints what
 * it found; exit status 0 when every check holds. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host_driver.h"
#include "qor_errors.h"
#include "qorsdk.h"
#include "udrv_status.h"

static const char* const kExports[] = {
    "UDrvOpen",           "UDrvClose",          "UDrvGetType",         "UDrvValidHeader",
    "UDrvValidAddress",   "UDrvReadGroupStart", "UDrvReadGroupFinish", "UDrvWriteItemStart",
    "UDrvWriteItemFinish"};

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: consumer MISSING_DEVICE\n");
    return 2;
  }
  /* A port led to a device that does not exist: the SDK says so and why. */
  setenv("VARN_PORT_MISSING", argv[1], 1);
  if (uart_Open("MISSING,9600,N,8,1") != -1) {
    fprintf(stderr, "uart_Open %s succeeded\n", argv[1]);
    return 1;
  }
  const int code = qor_GetLastError();
  char detail[256];
  int osError = 0;
  const int detailCode = qor_GetLastErrorDetail(detail, (int)sizeof detail, &osError);
  printf("open failure: %s (%s)\n", qor_ErrorText(code), detail);
  if (code != QOR_ERR_DEVICE || detailCode != code || osError == 0 ||
      strstr(detail, argv[1]) == NULL) {
    fprintf(stderr, "unexpected failure: code %d, detail code %d, errno %d\n", code, detailCode,
            osError);
    return 1;
  }

  void* driver = dlopen(DRIVER_CE, RTLD_NOW | RTLD_LOCAL);
  if (driver == NULL) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 1;
  }
  for (size_t i = 0; i < sizeof kExports / sizeof kExports[0]; ++i) {
    if (dlsym(driver, kExports[i]) == NULL) {
      fprintf(stderr, "%s lacks %s\n", DRIVER_CE, kExports[i]);
      return 1;
    }
  }
  printf("driver: %zu exports, settings record of %zu bytes\n",
         sizeof kExports / sizeof kExports[0], sizeof(UDrvSettingsCE));
  dlclose(driver);
  return UDRV_STATUS_OK;
}
