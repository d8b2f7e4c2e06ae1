#include "line_settings.h"

#include <array>
#include <cerrno>
#include <cstdlib>

#include "kernel_serial.h"
#include "os_failure.h"
#include "qor_errors.h"

namespace varn::serial {
namespace {

struct BaudEntry {
  int baud;
  speed_t speed;
};
constexpr std::array<BaudEntry, 30> kStandardBaudRates{{
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
}};

// Rows 5 to 8 data bits; the port-text parser admits no other count.
constexpr std::array<tcflag_t, 4> kCharacterSizes{CS5, CS6, CS7, CS8};

// Asynchronous framing fails beyond a few percent of rate mismatch: a device
// that runs further than this from the rate asked for has refused it.
constexpr int kRateTolerancePercent = 2;

const BaudEntry* standardRate(int baud) {
  for (const auto& entry : kStandardBaudRates) {
    if (entry.baud == baud) return &entry;
  }
  return nullptr;
}

// The rate the device runs at when it is further from baud than framing
// tolerates; 0 when it runs close enough or cannot say (then the accepted
// call is trusted).
int rateOffBy(int fd, int baud) {
  const int reported = reportedBaudRate(fd);
  if (reported < 0) return 0;
  const bool close = std::abs(static_cast<long long>(reported) - baud) * 100 <=
                     static_cast<long long>(baud) * kRateTolerancePercent;
  return close ? 0 : reported;
}

}  // namespace

bool isStandardBaudRate(int baud) {
  return standardRate(baud) != nullptr;
}

std::vector<int> standardBaudRates() {
  std::vector<int> rates;
  for (const auto& entry : kStandardBaudRates) rates.push_back(entry.baud);
  return rates;
}

termios lineTermios(const termios& before, const PortSettings& settings) {
  termios tio = before;
  ::cfmakeraw(&tio);
  // cfmakeraw leaves software flow control on input and "any character
  // restarts output" as an earlier user set them; either would eat or hold
  // bytes of a reply.
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | IUCLC | IGNPAR | PARMRK | INPCK);
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  const auto sizeRow = static_cast<size_t>(settings.dataBits - 5);
  tio.c_cflag |= sizeRow < kCharacterSizes.size() ? kCharacterSizes[sizeRow] : CS8;
  switch (settings.parity) {
    case Parity::None:
      break;
    case Parity::Even:
      tio.c_cflag |= PARENB;
      break;
    case Parity::Odd:
      tio.c_cflag |= PARENB | PARODD;
      break;
    case Parity::Mark:
      tio.c_cflag |= PARENB | CMSPAR | PARODD;
      break;
    case Parity::Space:
      tio.c_cflag |= PARENB | CMSPAR;
      break;
  }
  if (settings.parity != Parity::None) tio.c_iflag |= INPCK;
  if (settings.stopBits == 2) tio.c_cflag |= CSTOPB;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (const BaudEntry* entry = standardRate(settings.baud)) {
    ::cfsetispeed(&tio, entry->speed);
    ::cfsetospeed(&tio, entry->speed);
  }
  return tio;
}

int configureLine(int fd, const PortSettings& settings, const std::string& device) {
  if (!baudRateInRange(settings.baud)) return QOR_ERR_BAUD_RATE;
  const std::string rate = std::to_string(settings.baud) + " baud";
  termios before{};
  if (::tcgetattr(fd, &before) != 0) {
    recordOsFailure(QOR_ERR_DEVICE, "tcgetattr " + device, errno);
    return QOR_ERR_DEVICE;
  }
  const termios tio = lineTermios(before, settings);
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
    const int error = errno;
    const int code = error == EINVAL ? QOR_ERR_BAUD_RATE : QOR_ERR_DEVICE;
    recordOsFailure(code, "tcsetattr " + device + " at " + rate, error);
    return code;
  }
  if (!isStandardBaudRate(settings.baud) && !setArbitraryBaudRate(fd, settings.baud)) {
    recordOsFailure(QOR_ERR_BAUD_RATE, "setting " + device + " to " + rate + " (termios2)", errno);
    return QOR_ERR_BAUD_RATE;
  }
  if (const int actual = rateOffBy(fd, settings.baud); actual != 0) {
    recordOsFailure(QOR_ERR_BAUD_RATE,
                    device + " runs at " + std::to_string(actual) + " baud when asked for " + rate,
                    0);
    return QOR_ERR_BAUD_RATE;
  }
  requestLowLatency(fd);
  return QOR_OK;
}

}  // namespace varn::serial
