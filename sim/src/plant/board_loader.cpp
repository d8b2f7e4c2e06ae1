// [controller.board], its [[controller.board.eeprom]] contents and its
// [[controller.board.calibration]] records.
#include <vector>

#include "loaders.h"
#include "varn/files/toml_messages.h"

namespace varn::sim::plant_file {
namespace {

using files::quoted;

// Raw bytes (or text) at a block and address; they must fit in the block.
void loadEepromBytes(const Reader& reader, const toml::node& node, BoardEeprom& eeprom) {
  const toml::table& table = reader.tableOf(node, "[[controller.board.eeprom]]");
  reader.checkKeys(table, "[[controller.board.eeprom]]", {"block", "address", "bytes", "text"});
  const toml::node* blockNode = table.get("block");
  if (blockNode == nullptr) reader.fail(table, "EEPROM bytes without \"block\"");
  // block is required and runs from 0 to kBlocks - 1. address defaults to 0 and must lie inside a
  // block.
  const int block =
      static_cast<int>(reader.integer(*blockNode, "block", 0, BoardEeprom::kBlocks - 1));
  int address = 0;
  if (const toml::node* n = table.get("address")) {
    address = static_cast<int>(reader.integer(*n, "address", 0, BoardEeprom::kBlockSize - 1));
  }
  const toml::node* bytesNode = table.get("bytes");
  const toml::node* textNode = table.get("text");
  // "Both absent" and "both present" compare equal here, so this one test rejects either case.
  if ((bytesNode == nullptr) == (textNode == nullptr)) {
    reader.fail(table, "EEPROM bytes need exactly one of \"bytes\" and \"text\"");
  }
  std::vector<uint8_t> bytes;
  const toml::node& data = bytesNode != nullptr ? *bytesNode : *textNode;
  if (bytesNode != nullptr) {
    // The array is read with the block size as its bound, and each entry must be 0 to 255.
    for (const toml::node& entry :
         reader.arrayOf(data, "bytes", BoardEeprom::kBlockSize, "bytes of a block")) {
      bytes.push_back(static_cast<uint8_t>(reader.integer(entry, "bytes entry", 0, 255)));
    }
  } else {
    const std::string characters = reader.text(data, "text");
    // The text is copied character for character, with no terminator added.
    bytes.assign(characters.begin(), characters.end());
  }
  // The start plus the length must stay inside the block. At address kBlockSize - 4, five bytes
  // fail and four fit.
  if (address + bytes.size() > static_cast<size_t>(BoardEeprom::kBlockSize)) {
    reader.fail(data, std::to_string(bytes.size()) + " bytes at address " +
                          std::to_string(address) + " run past the end of block " +
                          std::to_string(block));
  }
  eeprom.load(block, address, bytes);
}

// The record of a calibration entry: "record" as it stands, or the record the
// board's model keeps for analog input record "input" or analog output
// channel "output"; exactly one of the three.
int calibrationRecord(const Reader& reader, const toml::table& table, const BoardTraits& board) {
  // Each record is 16 bytes, so one block holds kBlockSize / 16 records.
  constexpr int kRecords = BoardEeprom::kBlockSize / 16;
  const toml::node* recordNode = table.get("record");
  const toml::node* inputNode = table.get("input");
  const toml::node* outputNode = table.get("output");
  // Counts how many of the three keys are present; anything but exactly one is an error.
  const int given = (recordNode != nullptr) + (inputNode != nullptr) + (outputNode != nullptr);
  if (given != 1) {
    reader.fail(table, "calibration needs exactly one of \"record\", \"input\" and \"output\"");
  }
  if (recordNode != nullptr) {
    return static_cast<int>(reader.integer(*recordNode, "record", 0, kRecords - 1));
  }
  if (inputNode != nullptr) {
    // An input number is itself the record, bounded by the model's inputRecords.
    return static_cast<int>(reader.integer(*inputNode, "input", 0, board.inputRecords - 1));
  }
  // Output records start at firstOutputRecord, so output channel 1 is record firstOutputRecord +
  // 1.
  return board.firstOutputRecord +
         static_cast<int>(reader.integer(*outputNode, "output", 0, board.analogOutputs - 1));
}

// A calibration record: its gain and offset fields (8 characters each) at
// 16 x record in the calibration block.
void loadCalibration(const Reader& reader, const toml::node& node, ExpansionBoard& board) {
  // Calibration lives in block 7: gain takes bytes 0 to 7 of a record and offset bytes 8 to 15.
  constexpr int kCalibrationBlock = 7;
  constexpr size_t kFieldLength = 8;
  constexpr int kRecordLength = 16;
  const toml::table& table = reader.tableOf(node, "[[controller.board.calibration]]");
  reader.checkKeys(table, "[[controller.board.calibration]]",
                   {"record", "input", "output", "gain", "offset"});
  const int record = calibrationRecord(reader, table, board.traits());
  // Either field may be left out, but not both.
  if (table.get("gain") == nullptr && table.get("offset") == nullptr) {
    reader.fail(table, "calibration record without \"gain\" or \"offset\"");
  }
  // Writes one field if its key is present. The value must be exactly eight characters and goes at
  // record × 16 + at, so record 3's offset lands at bytes 56 to 63.
  const auto field = [&](const char* key, int at) {
    const toml::node* n = table.get(key);
    if (n == nullptr) return;
    const std::string value = reader.text(*n, key);
    if (value.size() != kFieldLength) {
      reader.fail(*n, quoted(key) + " must be " + std::to_string(kFieldLength) +
                          " characters, not " + quoted(value));
    }
    board.eeprom().load(kCalibrationBlock, record * kRecordLength + at,
                        std::vector<uint8_t>(value.begin(), value.end()));
  };
  field("gain", 0);
  field("offset", static_cast<int>(kFieldLength));
}

std::shared_ptr<ExpansionBoard> makeBoard(const Reader& reader, const toml::table& table) {
  const toml::node* modelNode = table.get("model");
  if (modelNode == nullptr) reader.fail(table, "board without \"model\"");
  const std::string name = reader.text(*modelNode, "model");
  // Only a recognised model name yields a board.
  const auto model = boardModelFromName(name);
  if (!model) {
    reader.fail(*modelNode,
                "unknown board model " + quoted(name) + " (expected ZB302K, ZB302 or ZB301)");
  }
  return std::make_shared<ExpansionBoard>(*model);
}

}  // namespace

void loadBoard(const Reader& reader, const toml::node& node, Controller& controller) {
  const toml::table& table = reader.tableOf(node, "[controller.board]");
  reader.checkKeys(table, "[controller.board]",
                   {"model", "id", "ai_type", "di", "ai", "eeprom", "calibration"});
  // The board is built first because its traits bound the "ai" array and the calibration records.
  auto board = makeBoard(reader, table);
  if (const toml::node* n = table.get("id"))
    board->setId(static_cast<uint8_t>(reader.integer(*n, "id", 0, 255)));
  if (const toml::node* n = table.get("ai_type")) {
    board->setInputType(static_cast<uint8_t>(reader.integer(*n, "ai_type", 0, 255)));
  }
  if (const toml::node* n = table.get("di")) {
    // di is a bit mask with one bit per digital input, from 0 to 2^kDigitalInputs - 1.
    board->setInputs(static_cast<uint32_t>(
        reader.integer(*n, "di", 0, (1 << ExpansionBoard::kDigitalInputs) - 1)));
  }
  if (const toml::node* n = table.get("ai")) {
    // ai gives up to one voltage per analog input, set by position from input 0 and narrowed to
    // float.
    const toml::array& volts = reader.arrayOf(
        *n, "ai", static_cast<size_t>(board->traits().analogInputs), "analog inputs");
    for (size_t i = 0; i < volts.size(); ++i) {
      board->setInputVoltage(static_cast<int>(i),
                             static_cast<float>(reader.real(*volts.get(i), "ai entry")));
    }
  }
  // EEPROM entries are applied before calibration records, each group in file order.
  if (const toml::node* n = table.get("eeprom")) {
    for (const toml::node& entry : reader.tablesOf(*n, "[[controller.board.eeprom]]")) {
      loadEepromBytes(reader, entry, board->eeprom());
    }
  }
  if (const toml::node* n = table.get("calibration")) {
    for (const toml::node& entry : reader.tablesOf(*n, "[[controller.board.calibration]]")) {
      loadCalibration(reader, entry, *board);
    }
  }
  // The controller receives the board only after every key of the table has been read.
  controller.setBoard(std::move(board));
}

}  // namespace varn::sim::plant_file
