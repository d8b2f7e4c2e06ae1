/*
 * Turns a failed open into the rows a tool prints. routePort asks the SDK which device a port name
 * leads to and whether its VARN_PORT_ variable chose it. explainOpenFailure builds status, port,
 * device, reason, hint and change rows from that route, the code and the SDK's OS detail. For a
 * permission refusal it reads the device's owner, group and mode through deviceAccess and lets
 * permissionHint pick the step that admits this user; otherwise the first matching kHints row
 * gives the hint, with {device} and {variable} filled from the route.
 */
#include "varn/tools/diagnosis.h"

#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qorsdk.h"

namespace varn::tools {
namespace {

// A kHints row: one with osError set matches only when the SDK detail belongs to the failing code
// and carries that errno; one with osError 0 matches by code alone.
struct Hint {
  int osError;            // 0: keyed by code alone
  int code;               // 0: any code
  std::string_view text;  // "{device}" and "{variable}" are filled in
};

// The usual reasons a line does not open, and what to do about each.
constexpr Hint kHints[] = {
    {ENOENT, 0, "no such device: is the adapter plugged in (ls /dev/ttyUSB* /dev/ttyACM*)?"},
    // Used only when the device's owner, group and mode cannot be read.
    {EACCES, 0,
     "not permitted: add your user to the device's group, usually dialout "
     "(sudo usermod -aG dialout $USER), then log in again"},
    {EPERM, 0, "not permitted: add your user to the device's group, then log in again"},
    {ENOTTY, 0, "{device} is not a serial device (a tty or a pty)"},
    {EISDIR, 0, "{device} is a directory, not a serial device"},
    {ENXIO, 0, "no hardware answers behind {device}"},
    {ENODEV, 0, "no hardware answers behind {device}"},
    {EBUSY, 0, "{device} is busy"},
    {0, QOR_ERR_PORT_IN_USE, "another process holds {device}: see which with fuser {device}"},
    {0, QOR_ERR_BAUD_RATE, "the device refuses this baud rate: use a standard one"},
    {0, QOR_ERR_UNKNOWN_PORT, "set {variable} to the line's device"},
};

// Replaces each {device} with route.device and each {variable} with route.variable; i skips 7 or 9
// more characters because the loop adds the last one. Any other text, braces included, is copied
// as it is.
std::string filled(std::string_view text, const PortRoute& route) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 8) == "{device}") {
      out += route.device;
      i += 7;
    } else if (text.substr(i, 10) == "{variable}") {
      out += route.variable;
      i += 9;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Falls back to the numeric id when the password database has no entry, so the hint still names
// the owner; groupName does the same for groups.
std::string userName(uid_t uid) {
  if (const passwd* entry = getpwuid(uid)) return entry->pw_name;
  return std::to_string(uid);
}

std::string groupName(gid_t gid) {
  if (const group* entry = getgrgid(gid)) return entry->gr_name;
  return std::to_string(gid);
}

// True when gid is the effective group or one of the supplementary groups. getgroups(0, nullptr)
// gives the count used to size the buffer, and a negative result from either call counts as no
// groups.
bool processHasGroup(gid_t gid) {
  if (getegid() == gid) return true;
  std::vector<gid_t> groups(static_cast<size_t>(std::max(getgroups(0, nullptr), 0)));
  const int count = getgroups(static_cast<int>(groups.size()), groups.data());
  return std::find(groups.begin(), groups.begin() + std::max(count, 0), gid) !=
         groups.begin() + std::max(count, 0);
}

// Reads the group database, not the process: true when the user's primary group is gid or the
// member list names the user. This is how permissionHint tells a user added to a group apart from
// a login that has it.
bool groupListsUser(gid_t gid, uid_t uid) {
  const passwd* user = getpwuid(uid);
  const group* entry = getgrgid(gid);
  if (user == nullptr || entry == nullptr) return false;
  if (user->pw_gid == gid) return true;
  for (char** member = entry->gr_mem; member != nullptr && *member != nullptr; ++member) {
    if (std::strcmp(*member, user->pw_name) == 0) return true;
  }
  return false;
}

// True when both the read (4) and write (2) bits of one permission triad are set: shift 6 is the
// owner, 3 the group, 0 others. Example: 0660 with shift 3 gives 06, so the group may.
bool readWrite(unsigned mode, unsigned shift) {
  return ((mode >> shift) & 06u) == 06u;
}

// Masks off file-type and special bits and pads to three digits, so a mode of 0660 prints as
// "660".
std::string octal(unsigned mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%03o", mode & 0777u);
  return text;
}

}  // namespace

// Fills access only after stat succeeds; on failure access is left as it was and the caller uses
// the fixed hints instead. Identity is compared with the effective user, which the kernel checks
// on open.
bool deviceAccess(const std::string& device, DeviceAccess& access) {
  struct stat info {};
  if (::stat(device.c_str(), &info) != 0) return false;
  access.owner = userName(info.st_uid);
  access.group = groupName(info.st_gid);
  access.mode = info.st_mode & 0777u;
  access.yours = info.st_uid == geteuid();
  access.inGroup = processHasGroup(info.st_gid);
  access.groupListsYou = groupListsUser(info.st_gid, geteuid());
  return true;
}

// Uses the single triad that applies to this process (owner if it owns the device, else group if
// it has the group, else others). Then it tries in turn: a mode that already admits the user, a
// group that admits and lists the user, a group that admits, an owner kept out, and last a chmod
// or chgrp step.
std::string permissionHint(const std::string& device, const DeviceAccess& access) {
  const std::string is = device + " (owner " + access.owner + ", group " + access.group +
                         ", mode " + octal(access.mode) + ")";
  const bool ownerMay = readWrite(access.mode, 6);
  const bool groupMay = readWrite(access.mode, 3);
  const bool othersMay = readWrite(access.mode, 0);
  const bool youMay = access.yours ? ownerMay : access.inGroup ? groupMay : othersMay;
  if (youMay) {
    return "not permitted, though " + is +
           " lets your user read and write it: an ACL or a security module (AppArmor, SELinux) "
           "refuses it";
  }
  const std::string join = "sudo usermod -aG " + access.group + " \"$USER\", then log in again";
  // Example: mode 0660, group dialout, the user listed in the group database but not among the
  // process's groups: the group triad admits, so only a new login is needed.
  if (groupMay && access.groupListsYou) {
    return "not permitted: " + is + " lets group " + access.group +
           " in; your user is in it, but this login is older: log in again (or run newgrp " +
           access.group + ")";
  }
  if (groupMay) {
    return "not permitted: " + is + " lets group " + access.group +
           " in, and your user is not in it: " + join;
  }
  if (access.yours)
    return "not permitted: " + is + " keeps even its owner out: chmod u+rw " + device;
  // Let a group in: the device's own, or dialout when it is root's.
  std::string letIn;
  // A device grouped root is regrouped to dialout rather than having the user join root.
  if (access.group == "root") {
    letIn = "sudo chgrp dialout " + device + " && sudo chmod g+rw " + device +
            ", and have your user in group dialout";
  } else if (access.inGroup || access.groupListsYou) {
    letIn = "sudo chmod g+rw " + device + " lets your group " + access.group + " in";
  } else {
    letIn = "sudo chmod g+rw " + device + ", then " + join;
  }
  // ownerMay separates a device its owner may use from one that only root, which bypasses the
  // mode, can open.
  return "not permitted: " + is +
         (ownerMay ? " lets only " + access.owner + " in: " : " lets no one but root in: ") + letIn;
}

// Codes strictly between -0x10000 and 0x10000 print in decimal. Others print as their 32-bit
// pattern in hex, so -0x10000 prints as 0xFFFF0000.
std::string codeText(int32_t code) {
  // Negative HART results (-1: no reply, -n: module n) are small codes too.
  if (code > -0x10000 && code < 0x10000) return std::to_string(code);
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(code));
  return text;
}

// Upper-cases the name before asking the SDK, so "com3" and "COM3" both lead to VARN_PORT_COM3. A
// device is kept only when qor_GetPortDevice returns nonzero.
PortRoute routePort(std::string_view name) {
  PortRoute route;
  route.name = std::string(name);
  for (char& c : route.name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  route.variable = "VARN_PORT_" + route.name;
  std::array<char, PATH_MAX> device{};
  if (qor_GetPortDevice(route.name.c_str(), device.data(), static_cast<int>(device.size())) != 0) {
    route.device = device.data();
  }
  // A name that leads to no device was mapped by nothing either.
  const char* mapped = std::getenv(route.variable.c_str());
  // A variable set to the empty string counts as unset.
  route.fromVariable = !route.device.empty() && mapped != nullptr && *mapped != '\0';
  return route;
}

std::vector<std::string> explainOpenFailure(const PortRoute& route, int code,
                                            std::string_view codeMessage, const OsDetail& detail) {
  std::vector<std::string> lines;
  lines.push_back("status:  " + codeText(code) + " " + std::string(codeMessage));
  if (!route.name.empty()) lines.push_back("port:    " + route.name);
  // An empty name means the tool was given the device itself: no port row, a bare device row and,
  // with no variable, no change row.
  if (route.name.empty()) {
    lines.push_back("device:  " + route.device);
  } else if (route.device.empty()) {
    lines.push_back("device:  none: " + route.name + " has no default device and " +
                    route.variable + " is not set");
  } else if (route.fromVariable) {
    lines.push_back("device:  " + route.device + " (from " + route.variable + ")");
  } else {
    lines.push_back("device:  " + route.device + " (" + route.name + "'s default; " +
                    route.variable + " is not set)");
  }
  // A detail recorded for another failure, or one without text, is ignored for both the reason and
  // the hint.
  const bool detailFits = detail.code == code && !detail.text.empty();
  // A name with no device has said all there is on the device line.
  if (detailFits && code != QOR_ERR_UNKNOWN_PORT) lines.push_back("reason:  " + detail.text);
  // Permission depends on who owns the device and how: the hint says which step lets this user in.
  DeviceAccess access;
  const bool denied = detailFits && (detail.osError == EACCES || detail.osError == EPERM);
  // If the device cannot be read with stat, the loop below falls back to the fixed EACCES or EPERM
  // row.
  if (denied && !route.device.empty() && deviceAccess(route.device, access)) {
    lines.push_back("hint:    " + permissionHint(route.device, access));
  } else {
    // Only the first match is used, so the order of kHints is the priority. Example:
    // QOR_ERR_PORT_IN_USE with an EBUSY detail gets the EBUSY row, which comes earlier.
    for (const Hint& hint : kHints) {
      const bool byError = hint.osError != 0 && detailFits && hint.osError == detail.osError;
      const bool byCode = hint.osError == 0 && hint.code == code;
      if (byError || byCode) {
        lines.push_back("hint:    " + filled(hint.text, route));
        break;
      }
    }
  }
  // The change row appears for every named port, even when the variable already chose the device.
  if (!route.variable.empty()) {
    lines.push_back("change:  " + route.variable + "=/dev/ttyUSB0 leads port " + route.name +
                    " to another device");
  }
  return lines;
}

}  // namespace varn::tools
