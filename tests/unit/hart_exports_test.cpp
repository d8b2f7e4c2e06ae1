// The shared library of each build: exactly its exports under their names
// (C linkage, C++ linkage where the name is type-decorated, versioned symbols
// for tindarhart's status reads) and, for tindarhart and varnhart, the ordinal
// table.
#include <string>
#include <vector>

#include "hart_test_support.h"

namespace varn::hart::test {
namespace {

using Exports = HartTest;

// Loads each build's shared library and checks which names it must export and which it must not.
// expectedSymbols starts from the flat names shared by every build. It then adds that build's
// status reads, configuration and slave-info calls and ordinal table, and lists the other
// spellings of the same exports as absent. The test looks up each name and finally calls
// hart_GetLibVer through the found pointer. The decorated C++ names encode parameter types, so
// changing a signature of those exports changes the name looked up here.
constexpr const char* kReadSlaveInfo = "_Z15ReadHARTslvInfoPK11Initk780hCPP10HTRcvFrameht";
constexpr const char* kSetConfigCxx = "_Z20hart_SetModuleConfigPK11Initk780hCPhhhht";
constexpr const char* kGetConfigCxx = "_Z20hart_GetModuleConfigPK11Initk780hCPPct";

// The 21 names every build exports with C linkage.
const std::vector<std::string> kFlatNames = {"hart_GetModuleName",
                                             "hart_GetFwVersion",
                                             "hart_GetWDTStatus",
                                             "hart_RstWDTStatus",
                                             "hart_GetWDTConfig",
                                             "hart_SetWDTConfig",
                                             "hart_Send",
                                             "hart_Recv",
                                             "hart_SetZeroCal",
                                             "hart_SetFullCal",
                                             "hart_ClrAllChHLVal",
                                             "hart_ClrChHLVal",
                                             "hart_ReadChHLfVal",
                                             "hart_ReadChHLhVal",
                                             "hart_ReadAllChHLfVal",
                                             "hart_ReadAllChHLhVal",
                                             "hart_ReadChfVal",
                                             "hart_ReadChhVal",
                                             "hart_ReadAllfVal",
                                             "hart_ReadAllhVal",
                                             "hart_GetLibVer"};

struct Symbols {
  std::vector<std::string> present;
  std::vector<std::string> absent;
};

Symbols expectedSymbols() {
  Symbols symbols;
  symbols.present = kFlatNames;
  const std::string library = kTest.library;
  if (library == "morvelhart") {
    symbols.present.insert(symbols.present.end(),
                           {"hart_GetModRstSta", "hart_GetModInitSta", "hart_GetModDBSta",
                            kSetConfigCxx, kGetConfigCxx, kReadSlaveInfo});
    // morvelhart exports both configuration calls and the slave-info read only under their C++
    // names and has no ordinal table.
    symbols.absent = {"hart_SetModuleConfig", "hart_GetModuleConfig", "ReadHARTslvInfo",
                      "hart_OrdinalTable"};
  } else if (library == "tindarhart") {
    // tindarhart's status reads appear only in the decorated "_name@20" form; its configuration
    // calls use plain C names while the slave-info read keeps its C++ name.
    symbols.present.insert(
        symbols.present.end(),
        {"_hart_GetModRstSta@20", "_hart_GetModInitSta@20", "_hart_GetModDBSta@20",
         "hart_SetModuleConfig", "hart_GetModuleConfig", kReadSlaveInfo, "hart_OrdinalTable"});
    symbols.absent = {"hart_GetModRstSta", "hart_GetModInitSta", "hart_GetModDBSta", kSetConfigCxx,
                      "ReadHARTslvInfo"};
  } else {
    // The remaining build exports the status reads and configuration calls under plain C names,
    // and the decorated status-read spelling must be absent.
    symbols.present.insert(
        symbols.present.end(),
        {"hart_GetModRstSta", "hart_GetModInitSta", "hart_GetModDBSta", "hart_SetModuleConfig",
         "hart_GetModuleConfig", kReadSlaveInfo, "hart_OrdinalTable"});
    symbols.absent = {"_hart_GetModRstSta", kSetConfigCxx, "ReadHARTslvInfo"};
  }
  // Nothing of the library's inside is exported.
  symbols.absent.push_back(
      "_ZN4varn4hart8exchangeERK11Initk780hCPNS0_7CommandERKNS0_11CommandTextERNS0_5ReplyEtNS0_"
      "9SlotStepsE");
  return symbols;
}

TEST_F(Exports, TheLibraryExportsItsInterfaceUnderItsNames) {
  const Library library;
  ASSERT_TRUE(library.loaded()) << dlerror();
  const Symbols symbols = expectedSymbols();
  // The count guards the lists themselves: 21 shared names plus 6 for morvelhart gives 27, and
  // plus 7 for the other builds gives 28.
  EXPECT_EQ(symbols.present.size(), kTest.library == std::string("morvelhart") ? 27u : 28u);
  for (const std::string& name : symbols.present) EXPECT_NE(library.find(name), nullptr) << name;
  for (const std::string& name : symbols.absent) EXPECT_EQ(library.find(name), nullptr) << name;
  using Version = int32_t (*)();
  // Calling through the looked-up symbol shows the exported name is bound to the real function,
  // not just present.
  const auto version = reinterpret_cast<Version>(library.find("hart_GetLibVer"));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version(), 0x0200);
}

}  // namespace
}  // namespace varn::hart::test
