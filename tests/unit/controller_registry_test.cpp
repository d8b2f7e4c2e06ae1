// The registry's side of the backend table: which headers it accepts, and
// that an installed instance is closed once, after its last user.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "qor_errors.h"
#include "varn/controller/registry.h"

namespace {

using varn::controller::backend;
using varn::controller::checkBackendTable;
using varn::controller::installBackend;

// A table whose operations answer from a counter instance: slot count 3,
// every I/O read the number of the instance, every close counted.
struct Counter {
  int id = 0;
  int closes = 0;
};

Counter& counterOf(VarnBackendInstance* self) {
  return *reinterpret_cast<Counter*>(self);
}

// Static, as a backend's table is: the registry uses it until the instance closes.
const VarnBackendTable& countingTable() {
  static VarnBackendTable table{};
  if (table.magic == VARN_BACKEND_MAGIC) return table;
  // The no-controller table underneath: an operation the test does not
  // expect fails.
  installBackend(nullptr, nullptr);
  std::memcpy(&table, &backend()->table(), sizeof table);
  table.close = [](VarnBackendInstance* self) { ++counterOf(self).closes; };
  table.slots.slot_count = [](VarnBackendInstance*) { return 3; };
  table.io.read = [](VarnBackendInstance* self, uint32_t, uint8_t* value) {
    *value = static_cast<uint8_t>(counterOf(self).id);
    return static_cast<int>(QOR_OK);
  };
  return table;
}

VarnBackendInstance* instanceOf(Counter& counter) {
  return reinterpret_cast<VarnBackendInstance*>(&counter);
}

struct HeaderRow {
  const char* name;
  uint32_t magic;
  int64_t sizeChange;  // against sizeof(VarnBackendTable)
  int versionChange;   // against VARN_BACKEND_VERSION
  int expected;
};

class TableHeader : public ::testing::TestWithParam<HeaderRow> {};

TEST_P(TableHeader, IsAcceptedOrRefusedWithItsCode) {
  const HeaderRow& row = GetParam();
  // Room for a table larger than this registry's, as a later version has.
  struct {
    VarnBackendTable table;
    char later[64];
  } storage{};
  storage.table.magic = row.magic;
  storage.table.size =
      static_cast<uint32_t>(static_cast<int64_t>(sizeof(VarnBackendTable)) + row.sizeChange);
  storage.table.version =
      static_cast<uint32_t>(static_cast<int>(VARN_BACKEND_VERSION) + row.versionChange);
  EXPECT_EQ(checkBackendTable(&storage.table), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TableHeader,
    ::testing::Values(
        HeaderRow{"Current", VARN_BACKEND_MAGIC, 0, 0, QOR_OK},
        HeaderRow{"LaterVersionLargerTable", VARN_BACKEND_MAGIC, 64, 1, QOR_OK},
        HeaderRow{"OlderVersion", VARN_BACKEND_MAGIC, -8, -1, QOR_ERR_BACKEND_OLD},
        HeaderRow{"OlderVersionSameSize", VARN_BACKEND_MAGIC, 0, -1, QOR_ERR_BACKEND_OLD},
        HeaderRow{"CurrentVersionShortTable", VARN_BACKEND_MAGIC, -8, 0, QOR_ERR_BACKEND_FOREIGN},
        HeaderRow{"LaterVersionShortTable", VARN_BACKEND_MAGIC, -8, 1, QOR_ERR_BACKEND_FOREIGN},
        HeaderRow{"OtherMagic", 0x12345678u, 0, 0, QOR_ERR_BACKEND_FOREIGN},
        HeaderRow{"MagicByteSwapped", __builtin_bswap32(VARN_BACKEND_MAGIC), 0, 0,
                  QOR_ERR_BACKEND_FOREIGN},
        HeaderRow{"SizeBelowTheHeader", VARN_BACKEND_MAGIC,
                  8 - static_cast<int64_t>(sizeof(VarnBackendTable)), 0, QOR_ERR_BACKEND_FOREIGN}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(TableHeader, NullIsForeign) {
  EXPECT_EQ(checkBackendTable(nullptr), QOR_ERR_BACKEND_FOREIGN);
}

class Registry : public ::testing::Test {
 protected:
  void TearDown() override { varn::controller::resetBackend(); }
};

TEST_F(Registry, RefusedTableKeepsTheBackendAndTheInstanceStaysTheCallers) {
  const VarnBackendTable& good = countingTable();
  Counter first{1};
  ASSERT_EQ(installBackend(&good, instanceOf(first)), QOR_OK);

  VarnBackendTable old = good;
  old.version = VARN_BACKEND_VERSION - 1;
  Counter refused{2};
  EXPECT_EQ(installBackend(&old, instanceOf(refused)), QOR_ERR_BACKEND_OLD);
  VarnBackendTable foreign = good;
  foreign.magic = 0;
  EXPECT_EQ(installBackend(&foreign, instanceOf(refused)), QOR_ERR_BACKEND_FOREIGN);
  EXPECT_EQ(refused.closes, 0) << "a refused table's instance is never closed by the registry";

  uint8_t value = 0;
  ASSERT_EQ(backend()->ioRead(0, value), QOR_OK);
  EXPECT_EQ(value, 1) << "the installed backend still serves";
  EXPECT_EQ(first.closes, 0);
}

TEST_F(Registry, InstanceIsClosedOnceAfterItsLastUser) {
  const VarnBackendTable& table = countingTable();
  Counter first{1};
  Counter second{2};
  ASSERT_EQ(installBackend(&table, instanceOf(first)), QOR_OK);
  auto inUse = backend();  // an operation under way on the first instance
  ASSERT_EQ(installBackend(&table, instanceOf(second)), QOR_OK);
  EXPECT_EQ(first.closes, 0) << "closed while an operation still used it";
  uint8_t value = 0;
  ASSERT_EQ(backend()->ioRead(0, value), QOR_OK);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(backend()->slotCount(), 3);
  inUse.reset();
  EXPECT_EQ(first.closes, 1);

  ASSERT_EQ(installBackend(nullptr, nullptr), QOR_OK);
  EXPECT_EQ(second.closes, 1);
  EXPECT_FALSE(varn::controller::haveController());
  EXPECT_EQ(backend()->ioRead(0, value), QOR_ERR_NO_CONTROLLER);
  EXPECT_EQ(first.closes, 1) << "closed once";
}

}  // namespace
