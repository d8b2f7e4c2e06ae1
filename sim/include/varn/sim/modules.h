// Every module model.
#pragma once

#include "varn/sim/analog_input_module.h"
#include "varn/sim/analog_output_module.h"
#include "varn/sim/counter_module.h"
#include "varn/sim/digital_io_module.h"
#include "varn/sim/gateway_module.h"
#include "varn/sim/module.h"
#include "varn/sim/temperature_humidity_module.h"
