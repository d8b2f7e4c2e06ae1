// Multi-function digital module ("K7502M"), a serial slot module: the digital
// I/O commands of the "dio" model, plus the multi-function forms the SDK's
// _MF operations use (whole output word, docs/varn-protocol.md).
#pragma once

#include "varn/sim/export.h"
#include "varn/sim/line/digital_io_module.h"

namespace varn::sim {

class VARN_SIM_API MultiFunctionModule : public DigitalIoModule {
 public:
  using DigitalIoModule::DigitalIoModule;

  std::optional<std::string> answer(std::string_view command) override;
  std::string_view kind() const override { return "K7502M"; }
};

}  // namespace varn::sim
