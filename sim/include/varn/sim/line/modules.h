// Every module model.
#pragma once

#include "varn/sim/line/analog_input_module.h"
#include "varn/sim/line/analog_output_module.h"
#include "varn/sim/line/counter_module.h"
#include "varn/sim/line/digital_io_module.h"
#include "varn/sim/line/gateway_module.h"
#include "varn/sim/line/module.h"
#include "varn/sim/line/temperature_humidity_module.h"
