// The expansion-board libraries the CE build links: ZB301_Init, ZB302_Init
// and ZB302K_Init at open (lifecycle.cpp), the analog inputs and outputs for
// the board tags (board_tags.cpp). The x86 build has no boards and never
// references them.
#pragma once

#include "zb301.h"
#include "zb302.h"
#include "zb302k.h"
