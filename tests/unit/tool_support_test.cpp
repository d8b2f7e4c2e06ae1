// What the tools share in their messages: the name a mistyped one was meant
// to be, and the hint for a device that refuses to open for lack of
// permission, as its owner, group and mode call for.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "qor_errors.h"
#include "varn/tools/diagnosis.h"
#include "varn/tools/nearest_name.h"

namespace varn::tools {
namespace {

// One row gives the mistyped text, the names it is compared against, and the suggestion expected.
struct NameCase {
  const char* name;
  std::string given;
  std::vector<std::string_view> known;
  std::string meant;  // empty: no suggestion
};

class NearestName : public ::testing::TestWithParam<NameCase> {};

TEST_P(NearestName, IsTheLikeliestMeaning) {
  // nearestName returns an empty string when it has no suggestion, and this includes a name that
  // is already known as given.
  EXPECT_EQ(nearestName(GetParam().given, GetParam().known), GetParam().meant);
}

// DI and DO each differ from DJ by one letter, which the OneLetter row uses to test how a tie is
// broken.
const std::vector<std::string_view> kKeywords{"DI", "DO", "AI", "AO", "Counter", "DICounter"};
const std::vector<std::string_view> kOptions{"--simulate", "--cycles", "--interval", "--csv",
                                             "--table"};

INSTANTIATE_TEST_SUITE_P(
    Cases, NearestName,
    ::testing::Values(NameCase{"OneLetter", "DJ", kKeywords,
                               "DI"},  // DO is as near: the first wins
                      NameCase{"ZeroForO", "A0", kKeywords, "AO"},
                      NameCase{"LetterCase", "counter", kKeywords, "Counter"},
                      NameCase{"DroppedLetter", "DICountr", kKeywords, "DICounter"},
                      NameCase{"OptionShort", "--cycle", kOptions, "--cycles"},
                      NameCase{"OneDash", "-interval", kOptions, "--interval"},
                      NameCase{"TooFar", "NOPE", kKeywords, ""},
                      NameCase{"TooFarForItsLength", "--fast", kOptions, ""},
                      NameCase{"Known", "DI", kKeywords, ""}, NameCase{"Empty", "", kKeywords, ""}),
    [](const auto& row) { return std::string(row.param.name); });

// DeviceAccess holds owner, group and mode, then three flags that the rows vary; the first two
// rows differ in group and in the last flag, which turns "not in it" into "log in again".
struct AccessCase {
  const char* name;
  DeviceAccess access;
  std::string hint;
};

class PermissionHint : public ::testing::TestWithParam<AccessCase> {};

TEST_P(PermissionHint, FitsOwnerGroupAndMode) {
  // The hint prints the mode in octal without its leading 0, e.g. 0660 as 660 and 0040 as 040.
  EXPECT_EQ(permissionHint("/dev/ttyUSB0", GetParam().access), GetParam().hint);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PermissionHint,
    ::testing::Values(
        AccessCase{"NotInTheGroup",
                   {"root", "dialout", 0660, false, false, false},
                   "not permitted: /dev/ttyUSB0 (owner root, group dialout, mode 660) lets group "
                   "dialout in, and your user is not in it: sudo usermod -aG dialout \"$USER\", "
                   "then log in again"},
        AccessCase{"InTheGroupSinceThisLogin",
                   {"root", "uucp", 0660, false, false, true},
                   "not permitted: /dev/ttyUSB0 (owner root, group uucp, mode 660) lets group uucp "
                   "in; your user is in it, but this login is older: log in again (or run newgrp "
                   "uucp)"},
        // Joining dialout cannot help here: nobody but root gets in.
        AccessCase{"NoOneButRoot",
                   {"root", "root", 0000, false, false, false},
                   "not permitted: /dev/ttyUSB0 (owner root, group root, mode 000) lets no one but "
                   "root in: sudo chgrp dialout /dev/ttyUSB0 && sudo chmod g+rw /dev/ttyUSB0, and "
                   "have your user in group dialout"},
        AccessCase{"OnlyTheOwner",
                   {"ada", "tty", 0600, false, true, true},
                   "not permitted: /dev/ttyUSB0 (owner ada, group tty, mode 600) lets only ada in: "
                   "sudo chmod g+rw /dev/ttyUSB0 lets your group tty in"},
        AccessCase{
            "OnlyTheOwnerAndAGroupYouAreNotIn",
            {"ada", "plugdev", 0600, false, false, false},
            "not permitted: /dev/ttyUSB0 (owner ada, group plugdev, mode 600) lets only ada "
            "in: sudo chmod g+rw /dev/ttyUSB0, then sudo usermod -aG plugdev \"$USER\", then "
            "log in again"},
        AccessCase{"YoursButLocked",
                   {"you", "you", 0040, true, true, true},
                   "not permitted: /dev/ttyUSB0 (owner you, group you, mode 040) keeps even its "
                   "owner out: chmod u+rw /dev/ttyUSB0"},
        AccessCase{"ModeLetsYouIn",
                   {"root", "dialout", 0660, false, true, true},
                   "not permitted, though /dev/ttyUSB0 (owner root, group dialout, mode 660) lets "
                   "your user read and write it: an ACL or a security module (AppArmor, SELinux) "
                   "refuses it"}),
    [](const auto& row) { return std::string(row.param.name); });

// The hint comes from the device as it is: a file of mode 000 gets the hint
// for a device no one but root may open, not the dialout one.
TEST(PermissionHint, ReadsTheDevicesOwnerGroupAndMode) {
  // Named with the process id under the test temp directory, so concurrent runs use separate
  // files.
  const std::string path = ::testing::TempDir() + std::to_string(::getpid()) + "_locked_tty";
  // Creates the file empty; the temporary stream closes at the end of the statement, before chmod
  // runs.
  std::ofstream(path) << "";
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  DeviceAccess access;
  ASSERT_TRUE(deviceAccess(path, access));
  // The mode read back is the 0 set above, not the mode the file was created with.
  EXPECT_EQ(access.mode, 0u);
  EXPECT_TRUE(access.yours) << "this test created it";

  PortRoute route;
  route.device = path;
  // A permission refusal (EACCES) on this path, so the explanation includes a permission hint.
  const OsDetail denied{QOR_ERR_DEVICE, EACCES, "open " + path + ": Permission denied"};
  const auto lines = explainOpenFailure(route, QOR_ERR_DEVICE, "serial device error", denied);
  std::string hint;
  for (const auto& line : lines) {
    // rfind from position 0 is a prefix test, and the last line that starts with the hint label is
    // kept.
    if (line.rfind("hint:    ", 0) == 0) hint = line;
  }
  // The hint in the explanation is the one permissionHint gives for the file's own owner, group
  // and mode.
  EXPECT_EQ(hint, "hint:    " + permissionHint(path, access));
  EXPECT_NE(hint.find("mode 000"), std::string::npos) << hint;
  EXPECT_EQ(hint.find("dialout"), std::string::npos) << hint;
  ::unlink(path.c_str());
}

}  // namespace
}  // namespace varn::tools
