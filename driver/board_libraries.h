// Start-up calls of the expansion-board libraries (CE line). The board
// libraries provide them; until a board library is linked its symbol stays
// unresolved, so the driver declares them weak and calls each only when it
// is present.
#pragma once

extern "C" {
int ZB301_Init(void) __attribute__((weak));
int ZB302_Init(void) __attribute__((weak));
int ZB302K_Init(void) __attribute__((weak));
}
