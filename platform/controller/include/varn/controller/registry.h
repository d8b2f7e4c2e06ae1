// The process's controller backend, shared by every platform library.
//
// A program or test installs one in process (installBackend). Until one does,
// the backend the environment names serves, read once when a platform
// library first asks: the library VARN_CONTROLLER names, or the build's
// default backend library when only VARN_PLANT is set; its instance is opened with VARN_PLANT's value. A backend that does not load,
// or whose table is refused, is reported once on standard error and leaves
// the process without a controller: no slots, and every slot, register,
// panel and board operation fails with QOR_ERR_NO_CONTROLLER.
#pragma once

#include <memory>

#include "varn/controller/backend.h"

namespace varn::controller {

// The backend for the next operation; never null (the no-controller backend
// when the process has none).
VARN_CONTROLLER_API std::shared_ptr<Backend> backend();

// QOR_OK for a table this registry can use; QOR_ERR_BACKEND_FOREIGN for a
// null table, another magic, or a table smaller than its version's;
// QOR_ERR_BACKEND_OLD for an older version.
VARN_CONTROLLER_API int checkBackendTable(const VarnBackendTable* table);

// Installs an open instance of table for every later operation and takes it
// over (table->close when it is replaced and no operation uses it), or
// refuses it with checkBackendTable's code and leaves it to the caller. The
// table stays in use until the instance is closed (a static table). A
// null table leaves the process without a controller. Either way the
// environment's backend no longer serves until resetBackend.
VARN_CONTROLLER_API int installBackend(const VarnBackendTable* table,
                                       VarnBackendInstance* instance);

// Forgets the installed backend: the environment's serves again.
VARN_CONTROLLER_API void resetBackend();

// True when the process has a controller (backend() is not the no-controller one).
VARN_CONTROLLER_API bool haveController();

// Why the environment's backend does not serve: QOR_OK when it loaded or
// the environment names none; QOR_ERR_BACKEND_LOAD for a library that does
// not load or has no entry point; checkBackendTable's codes; QOR_ERR_DEVICE
// for an instance that did not open. Reads the environment if nothing has.
VARN_CONTROLLER_API int environmentBackendStatus();

}  // namespace varn::controller
