// The backend of a process without a controller: no slots, and every slot,
// register, panel, GPIO and board operation fails with QOR_ERR_NO_CONTROLLER.
// Time and the message box are the machine's own.
#pragma once

#include "varn_backend.h"

namespace varn::controller {

const VarnBackendTable& noControllerTable();

}  // namespace varn::controller
