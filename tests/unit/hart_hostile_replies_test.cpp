// Whatever the module answers (too long, too short, malformed, binary), no
// export reads or writes past a buffer: its own (checked by AddressSanitizer)
// or the caller's (guard bytes behind every output).
#include <functional>
#include <string>
#include <vector>

#include "hart_test_support.h"

namespace varn::hart::test {
namespace {

using HostileReplies = HartTest;

// Every output an export can write, each with guard bytes behind it.
struct Outputs {
  // Feeds every export a set of malformed and oversized replies, for each code form and both
  // checksum settings, and checks that no output's guard bytes change. Outputs holds one guarded
  // object for each output type an export can write. everyExport wraps each export in a lambda
  // with one shared signature taking code, checksum and Outputs, and hostileReplies supplies the
  // answers. The fake always reports a successful send carrying the answer, so any error must come
  // from the library's own handling of the reply, which is what lets the test bound the result
  // codes.
  Guarded<char[HART_TEXT_SIZE]> text;
  Guarded<uint8_t> byte1;
  Guarded<uint8_t> byte2;
  Guarded<uint16_t> word;
  Guarded<uint32_t> latch;
  Guarded<float> real;
  Guarded<int16_t> hex;
  Guarded<float[HART_CHANNELS]> reals;
  Guarded<int16_t[HART_CHANNELS]> hexes;
  Guarded<HTRcvFrame> frame;

  // Only overruns fail this check; outputs the export legitimately wrote still pass, since only
  // the guard bytes are compared.
  bool guardsIntact() const {
    return text.guardIntact() && byte1.guardIntact() && byte2.guardIntact() && word.guardIntact() &&
           latch.guardIntact() && real.guardIntact() && hex.guardIntact() && reals.guardIntact() &&
           hexes.guardIntact() && frame.guardIntact();
  }
};

using ExportCall = std::function<int32_t(int16_t code, uint16_t checksum, Outputs& out)>;

struct Export {
  const char* name;
  ExportCall call;
};

// Codes at or above kSlotCode give the slot record for code - kSlotCode (kSlotCode + 1 gives slot
// 1, and the checksum is unused); lower codes give a remote record at that address with the
// checksum.
Initk780hCP recordFor(int16_t code, uint16_t checksum) {
  return code >= kSlotCode ? slotRecord(static_cast<int16_t>(code - kSlotCode))
                           : remoteRecord(code, checksum);
}

std::vector<Export> everyExport() {
  // Static so the capture-less lambdas below can refer to it; dataCount is set to 40 so the send
  // path has a nonzero count to format.
  static const HTSndFrame request = [] {
    HTSndFrame frame{};
    frame.delimiter = 0x82;
    frame.dataCount = 40;
    return frame;
  }();
  return {
      {"hart_GetModuleName",
       [](int16_t c, uint16_t k, Outputs& o) {
         return hart_GetModuleName(kPort, c, o.text.value, k, kTimeout);
       }},
      {"hart_GetFwVersion",
       [](int16_t c, uint16_t k, Outputs& o) {
         return hart_GetFwVersion(kPort, c, o.text.value, k, kTimeout);
       }},
      {"hart_GetModuleConfig",
       [](int16_t c, uint16_t k, Outputs& o) {
         const Initk780hCP record = recordFor(c, k);
         return hart_GetModuleConfig(&record, o.text.value, kTimeout);
       }},
      {"hart_SetModuleConfig",
       [](int16_t c, uint16_t k, Outputs&) {
         const Initk780hCP record = recordFor(c, k);
         // Checksum enable 1 and data format 0 pass the argument checks, so the command is built
         // and sent and the reply is actually parsed.
         return hart_SetModuleConfig(&record, 1, 9, 1, 0, kTimeout);
       }},
      {"hart_GetModRstSta",
       [](int16_t c, uint16_t k, Outputs& o) {
         return hart_GetModRstSta(kPort, c, &o.byte1.value, k, kTimeout);
       }},
      {"hart_GetModInitSta",
       [](int16_t c, uint16_t k, Outputs& o) {
         return hart_GetModInitSta(kPort, c, &o.byte1.value, k, kTimeout);
       }},
      {"hart_GetModDBSta",
       [](int16_t c, uint16_t k, Outputs& o) {
         return hart_GetModDBSta(kPort, c, &o.byte1.value, k, kTimeout);
       }},
      {"hart_GetWDTStatus",
       [](int16_t c, uint16_t k, Outputs& o) {
         return hart_GetWDTStatus(kPort, c, &o.word.value, k, kTimeout);
       }},
      {"hart_RstWDTStatus",
       [](int16_t c, uint16_t k, Outputs&) { return hart_RstWDTStatus(kPort, c, k, kTimeout); }},
      {"hart_GetWDTConfig",
       [](int16_t c, uint16_t k, Outputs& o) {
         return hart_GetWDTConfig(kPort, c, &o.byte1.value, &o.byte2.value, k, kTimeout);
       }},
      {"hart_SetWDTConfig",
       [](int16_t c, uint16_t k, Outputs&) {
         // 0xFF is the largest watchdog value, giving the widest formatted command.
         return hart_SetWDTConfig(kPort, c, 1, 0xFF, k, kTimeout);
       }},
      {"hart_Send", [](int16_t c, uint16_t k,
                       Outputs&) { return hart_Send(kPort, c, &request, 15, k, kTimeout); }},
      {"hart_Recv", [](int16_t c, uint16_t k,
                       Outputs& o) { return hart_Recv(kPort, c, &o.frame.value, 3, k, kTimeout); }},
      {"ReadHARTslvInfo",
       [](int16_t c, uint16_t k, Outputs& o) {
         const Initk780hCP record = recordFor(c, k);
         return ReadHARTslvInfo(&record, &o.frame.value, 3, kTimeout);
       }},
      {"hart_SetZeroCal",
       [](int16_t c, uint16_t k, Outputs&) { return hart_SetZeroCal(kPort, c, 2, k, kTimeout); }},
      {"hart_SetFullCal",
       [](int16_t c, uint16_t k, Outputs&) { return hart_SetFullCal(kPort, c, 7, k, kTimeout); }},
      {"hart_ClrAllChHLVal", [](int16_t c, uint16_t k,
                                Outputs&) { return hart_ClrAllChHLVal(kPort, c, 1, k, kTimeout); }},
      {"hart_ClrChHLVal", [](int16_t c, uint16_t k,
                             Outputs&) { return hart_ClrChHLVal(kPort, c, 0, 255, k, kTimeout); }},
      {"hart_ReadChHLfVal",
       [](int16_t c, uint16_t k, Outputs& o) {
         return hart_ReadChHLfVal(kPort, c, 1, 2, &o.real.value, k, kTimeout);
       }},
      {"hart_ReadChHLhVal",
       [](int16_t c, uint16_t k, Outputs& o) {
         return hart_ReadChHLhVal(kPort, c, 1, 2, &o.latch.value, k, kTimeout);
       }},
      {"hart_ReadAllChHLfVal",
       [](int16_t c, uint16_t k, Outputs& o) {
         return hart_ReadAllChHLfVal(kPort, c, 0, o.reals.value, k, kTimeout);
       }},
      {"hart_ReadAllChHLhVal",
       [](int16_t c, uint16_t k, Outputs& o) {
         return hart_ReadAllChHLhVal(kPort, c, 0, o.hexes.value, k, kTimeout);
       }},
      {"hart_ReadChfVal",
       [](int16_t c, uint16_t k, Outputs& o) {
         return hart_ReadChfVal(kPort, c, 2, &o.real.value, k, kTimeout);
       }},
      {"hart_ReadChhVal",
       [](int16_t c, uint16_t k, Outputs& o) {
         return hart_ReadChhVal(kPort, c, 2, &o.hex.value, k, kTimeout);
       }},
      {"hart_ReadAllfVal",
       [](int16_t c, uint16_t k, Outputs& o) {
         return hart_ReadAllfVal(kPort, c, o.reals.value, k, kTimeout);
       }},
      {"hart_ReadAllhVal",
       [](int16_t c, uint16_t k, Outputs& o) {
         return hart_ReadAllhVal(kPort, c, o.hexes.value, k, kTimeout);
       }},
  };
}

// Builds non-ASCII bytes cycling from 0x81 to 0xFF: i = 0 gives 0x81, i = 126 gives 0xFF, and i =
// 127 starts again at 0x81.
std::string binary(size_t length) {
  std::string text;
  for (size_t i = 0; i < length; ++i) text.push_back(static_cast<char>(0x80 + i % 0x7F + 1));
  return text;
}

std::vector<std::string> hostileReplies() {
  constexpr size_t kLongest = QOR_REPLY_MAX - 1;  // what a transport may write
  // The long answers are padded so that each is exactly kLongest characters, for example "!" plus
  // kLongest - 1 digits, to test the largest reply a transport can hand over.
  return {
      "",
      "\r",
      "!",
      ">",
      "?",
      "!0",
      ">01",
      ">01R",
      ">01D",
      ">01D3-",
      std::string(kLongest, 'F'),
      "!" + std::string(kLongest - 1, '9'),
      "!" + std::string(kLongest - 1, '-'),
      ">" + std::string(kLongest - 1, '+'),
      ">01D3" + std::string(kLongest - 5, 'F'),               // nothing but preambles
      ">01D3FF86" + std::string(kLongest - 9, 'F'),           // long address, byte count FF
      ">01D3068001FF0000",                                    // byte count FF, no data
      ">01D3068001FF0000" + std::string(kLongest - 17, 'A'),  // byte count FF, long tail
      ">01E3-" + std::string(kLongest - 6, '9'),              // a huge negative number
      ">" + std::string(56, ' '),                             // eight blank values
      ">" + std::string(56, '-'),                             // a sign in every column
      "!" + std::string(32, 'Z'),                             // eight groups, no digits
      ">+9999.9",
      "!0211E\r\r",
      binary(kLongest),
      "!" + binary(56),
      ">" + binary(32),
      std::string(kLongest - 1, '!') + "\r",
  };
}

TEST_F(HostileReplies, NoExportReadsOrWritesPastABuffer) {
  // Remote address 1 on every build; only the controller builds also reach slot 1, since varnhart
  // has no slot form.
  std::vector<int16_t> codes = {1};
  if (kTest.controller) codes.push_back(kSlotCode + 1);
  for (const std::string& answer : hostileReplies()) {
    for (const int16_t code : codes) {
      for (const uint16_t checksum : {uint16_t{0}, uint16_t{1}}) {
        for (const Export& e : everyExport()) {
          SCOPED_TRACE(std::string(e.name) + " code " + std::to_string(code) + " checksum " +
                       std::to_string(checksum) + " reply " + answer.substr(0, 24) + " (" +
                       std::to_string(answer.size()) + " characters)");
          fakePlatform().reset();
          fake::Response response;
          // The success value differs by build, 1 on the controllers and 0 for varnhart;
          // setDefault answers every send, including any beyond the first.
          response.result = kTest.controller ? 1 : 0;
          response.text = answer;
          fakePlatform().setDefault(kTest.sendCommand, response);
          Outputs outputs;
          const int32_t result = e.call(code, checksum, outputs);
          EXPECT_TRUE(outputs.guardsIntact());
          // Only the library's results can come back: the transport succeeded.
          EXPECT_TRUE(result <= HART_ERR_FRAME_SOURCE) << result;
          if (result != HART_OK) {
            // A failing export must leave the received frame as it was, even though the reply may
            // have been partly parsed.
            EXPECT_TRUE(outputs.frame.untouched());
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace varn::hart::test
