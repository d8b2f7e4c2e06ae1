// What each built shared library shows the world: its exports are exactly
// the names its interface headers declare, and neither the simulator nor the
// TOML parser hides among the libraries a deployment loads.
#include <gtest/gtest.h>
#include <link.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kSource = VARN_SOURCE_DIR;
const std::string kLibraries = VARN_LIBRARY_DIR;

std::string libraryPath(const std::string& name) {
  return kLibraries + "/lib" + name + ".so";
}

// Standard output of a command; the test fails when it cannot run.
std::string run(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) {
    ADD_FAILURE() << "cannot run " << command;
    return {};
  }
  std::string out;
  std::array<char, 4096> chunk{};
  size_t n = 0;
  while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe.get())) > 0)
    out.append(chunk.data(), n);
  return out;
}

// The dynamic loader this program runs under (its PT_INTERP). "LOADER --list
// LIBRARY" lists what loading the library pulls in, as ldd does; unlike ldd it
// is the target's own loader when a cross build runs under an emulator.
std::string programLoader() {
  std::string loader;
  // The program itself is the first object reported.
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* found) {
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const auto& header = info->dlpi_phdr[i];
          if (header.p_type == PT_INTERP) {
            *static_cast<std::string*>(found) =
                reinterpret_cast<const char*>(info->dlpi_addr + header.p_vaddr);
          }
        }
        return 1;
      },
      &loader);
  return loader;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The functions and data a header declares: comments and preprocessor lines
// dropped, then per statement the name before its parameter list (typedefs
// skipped) or the name of an extern array.
std::set<std::string> declaredNames(const std::string& header) {
  std::string text = readFile(kSource + "/" + header);
  text = std::regex_replace(text, std::regex(R"(/\*[\s\S]*?\*/)"), " ");
  text = std::regex_replace(text, std::regex(R"(//[^\n]*)"), " ");
  text = std::regex_replace(text, std::regex(R"((^|\n)\s*#[^\n]*)"), "\n");
  text = std::regex_replace(text, std::regex(R"(extern\s+"C"\s*\{)"), " ");
  std::set<std::string> names;
  const std::regex function(R"(^[^(]*\s\**([A-Za-z_]\w*)\s*\()");
  const std::regex array(R"(extern\s+const\s+\w+\s+([A-Za-z_]\w*)\s*\[)");
  std::stringstream statements(text);
  std::string statement;
  while (std::getline(statements, statement, ';')) {
    if (statement.find("typedef") != std::string::npos) continue;
    if (statement.find('{') != std::string::npos) continue;  // a record or enum body
    statement = std::regex_replace(statement, std::regex(R"(^[\s}]+)"), "");
    std::smatch match;
    if (std::regex_search(statement, match, array) ||
        std::regex_search(statement, match, function)) {
      names.insert(match[1]);
    }
  }
  return names;
}

// The library's dynamic symbols, demangled, without symbol versions.
std::vector<std::string> exportedSymbols(const std::string& library) {
  const std::string out =
      run("nm -D --defined-only --demangle --format=posix '" + libraryPath(library) + "'");
  std::vector<std::string> symbols;
  std::stringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    // posix format: NAME TYPE VALUE [SIZE]; a demangled name may hold spaces.
    const std::regex entry(R"(^(.*) [A-Za-z] [0-9a-f]+( [0-9a-f]+)?$)");
    std::smatch match;
    if (!std::regex_match(line, match, entry)) continue;
    std::string name = match[1];
    // A sanitized build adds one ODR indicator per exported variable.
    if (name.starts_with("__odr_asan")) continue;
    if (const auto at = name.find('@'); at != std::string::npos) name.erase(at);
    symbols.push_back(name);
  }
  return symbols;
}

// A C function, or a C++ function by its unqualified name without arguments.
std::string baseName(std::string symbol) {
  if (const auto paren = symbol.find('('); paren != std::string::npos) symbol.erase(paren);
  return symbol;
}

struct CLibrary {
  const char* library;
  std::vector<const char*> headers;
};

void PrintTo(const CLibrary& c, std::ostream* os) {
  *os << c.library;
}

class CExports : public ::testing::TestWithParam<CLibrary> {};

TEST_P(CExports, AreExactlyTheHeadersNames) {
  std::set<std::string> declared;
  for (const char* header : GetParam().headers) declared.merge(declaredNames(header));
  ASSERT_FALSE(declared.empty());
  std::set<std::string> exported;
  for (const auto& symbol : exportedSymbols(GetParam().library)) {
    std::string name = baseName(symbol);
    // A decorated export (_name@N) stands for the declared name.
    if (!declared.contains(name) && name.starts_with('_') && declared.contains(name.substr(1))) {
      name.erase(0, 1);
    }
    EXPECT_TRUE(declared.contains(name)) << GetParam().library << " exports " << symbol
                                         << ", which no header of its interface declares";
    exported.insert(name);
  }
  for (const auto& name : declared) {
    EXPECT_TRUE(exported.contains(name)) << GetParam().library << " does not export " << name;
  }
}

const std::vector<const char*> kHartCommon{"hart/include/hart_io.h"};

INSTANTIATE_TEST_SUITE_P(
    Libraries, CExports,
    ::testing::Values(
        CLibrary{"qorsdk",
                 {"platform/include/qorsdk.h", "platform/include/qorsdk_controller.h",
                  "platform/include/morvelsdk.h", "platform/include/qor_errors.h"}},
        CLibrary{"uart", {"platform/include/pcuart.h"}},
        CLibrary{"tindarsdk", {"platform/include/tindarsdk.h"}},
        CLibrary{"zbboardsdk", {"platform/include/zbboardsdk.h"}},
        CLibrary{"os_services", {"platform/include/os_services.h"}},
        CLibrary{"qor_k610", {"platform/include/qor_k610.h"}},
        CLibrary{"qor_k620f", {"platform/include/qor_k620f.h"}},
        CLibrary{"qor_k630", {"platform/include/qor_k630.h"}},
        CLibrary{"qor_k640_ce", {"platform/include/qor_k640.h"}},
        CLibrary{"qor_k640_x86", {"platform/include/qor_k640.h"}},
        CLibrary{"qor_k650_ce", {"platform/include/qor_k650.h"}},
        CLibrary{"qor_k650_x86", {"platform/include/qor_k650.h"}},
        CLibrary{"qor_k670", {"platform/include/qor_k670.h"}},
        CLibrary{"qor_k690", {"slotmods/qor_k690/include/qor_k690.h"}},
        CLibrary{"qor_k710", {"slotmods/qor_k710/include/qor_k710.h"}},
        CLibrary{"qor_k720", {"slotmods/qor_k720/include/qor_k720.h"}},
        CLibrary{"varn_ce", {"driver/exports.h"}}, CLibrary{"varn_x86", {"driver/exports.h"}},
        CLibrary{"morvelhart", {"hart/include/hart_io.h", "hart/include/morvelhart.h"}},
        CLibrary{"tindarhart", {"hart/include/hart_io.h", "hart/include/tindarhart.h"}},
        CLibrary{"varnhart", {"hart/include/hart_io.h", "hart/include/varnhart.h"}},
        CLibrary{"ZB302K", {"boards/include/zb302k.h"}},
        CLibrary{"ZB302", {"boards/include/zb302.h"}},
        CLibrary{"ZB301", {"boards/include/zb301.h"}}),
    [](const auto& row) { return std::string(row.param.library); });

// Libraries whose interface is a C++ namespace: every export lies in it.
struct CxxLibrary {
  const char* library;
  const char* scope;                // "varn::controller::"
  std::vector<const char*> cNames;  // C entries beside it
};

void PrintTo(const CxxLibrary& c, std::ostream* os) {
  *os << c.library;
}

class CxxExports : public ::testing::TestWithParam<CxxLibrary> {};

TEST_P(CxxExports, LieInTheInterfaceNamespace) {
  const auto symbols = exportedSymbols(GetParam().library);
  ASSERT_FALSE(symbols.empty());
  const std::regex special(R"(^(vtable for |typeinfo for |typeinfo name for ))");
  for (const auto& symbol : symbols) {
    const std::string name = std::regex_replace(symbol, special, "");
    bool allowed = name.starts_with(GetParam().scope);
    for (const char* c : GetParam().cNames) allowed = allowed || name == c;
    EXPECT_TRUE(allowed) << GetParam().library << " exports " << symbol;
  }
}

INSTANTIATE_TEST_SUITE_P(Libraries, CxxExports,
                         ::testing::Values(CxxLibrary{"varn_controller", "varn::controller::", {}},
                                           CxxLibrary{"varn_serial", "varn::serial::", {}}),
                         [](const auto& row) { return std::string(row.param.library); });

// What the simulator's headers mark VARN_SIM_API: classes (exported with
// their members, vtables and type information) and functions, by their
// unqualified names.
struct MarkedNames {
  std::set<std::string> classes;
  std::set<std::string> functions;
};

MarkedNames markedNames(const std::string& includeDirectory) {
  MarkedNames marked;
  const std::regex markedClass(R"((?:class|struct)\s+VARN_SIM_API\s+(\w+))");
  const std::regex markedFunction(R"(VARN_SIM_API\s+[^;{}()]*?\b(\w+)\s*\()");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(includeDirectory)) {
    if (entry.path().extension() != ".h") continue;
    std::string text = readFile(entry.path().string());
    text = std::regex_replace(text, std::regex(R"(/\*[\s\S]*?\*/)"), " ");
    text = std::regex_replace(text, std::regex(R"(//[^\n]*)"), " ");
    text = std::regex_replace(text, std::regex(R"((^|\n)\s*#[^\n]*)"), "\n");
    for (std::sregex_iterator it(text.begin(), text.end(), markedClass), end; it != end; ++it) {
      marked.classes.insert((*it)[1]);
    }
    for (std::sregex_iterator it(text.begin(), text.end(), markedFunction), end; it != end; ++it) {
      marked.functions.insert((*it)[1]);
    }
  }
  return marked;
}

// Every export of the simulator is a marked class's, a marked function, or
// the C entry the controller registry loads (varn_GetBackendTable); and
// every mark is exported, so that a mark that does nothing shows too.
TEST(SimulatorExports, AreTheMarkedNames) {
  const MarkedNames marked = markedNames(kSource + "/sim/include");
  ASSERT_FALSE(marked.classes.empty());
  ASSERT_FALSE(marked.functions.empty());
  const std::regex special(R"(^(vtable for |typeinfo for |typeinfo name for ))");
  const std::regex abiTag(R"(\[abi:\w+\])");
  const std::string scope = "varn::sim::";
  std::set<std::string> exported;
  int cEntries = 0;
  for (const auto& symbol : exportedSymbols("varn_sim")) {
    // A function returning std::string carries its ABI tag: formatByte[abi:cxx11].
    const std::string name =
        std::regex_replace(std::regex_replace(symbol, special, ""), abiTag, "");
    if (name.find_first_of(":(") == std::string::npos) {
      EXPECT_EQ(name, "varn_GetBackendTable") << "libvarn_sim exports the C name " << name;
      ++cEntries;
      continue;
    }
    if (!name.starts_with(scope)) {
      ADD_FAILURE() << "libvarn_sim exports " << symbol << ", outside " << scope;
      continue;
    }
    const std::string inScope = name.substr(scope.size());
    const std::string owner = inScope.substr(0, inScope.find_first_of(":(<"));
    if (marked.classes.contains(owner)) {
      exported.insert(owner);
      continue;
    }
    const std::string function = baseName(inScope);
    const auto colons = function.rfind("::");
    const std::string last = colons == std::string::npos ? function : function.substr(colons + 2);
    if (marked.functions.contains(last)) {
      exported.insert(last);
      continue;
    }
    ADD_FAILURE() << "libvarn_sim exports " << symbol << ", which no header marks VARN_SIM_API";
  }
  EXPECT_GT(cEntries, 0) << "libvarn_sim exports no C entry for the controller registry";
  for (const auto& names : {marked.classes, marked.functions}) {
    for (const auto& name : names) {
      EXPECT_TRUE(exported.contains(name)) << name << " is marked VARN_SIM_API but not exported";
    }
  }
}

// What a deployment loads: none of it may pull in the simulator or toml++.
class Dependencies : public ::testing::TestWithParam<const char*> {};

TEST_P(Dependencies, HoldNeitherTheSimulatorNorTheTomlParser) {
  const std::string path = libraryPath(GetParam());
  const std::string loader = programLoader();
  ASSERT_FALSE(loader.empty()) << "this program names no loader";
  const std::string out = run("'" + loader + "' --list '" + path + "' 2>&1");
  ASSERT_NE(out.find("libc.so"), std::string::npos) << loader << " did not list " << path << ":\n"
                                                    << out;
  EXPECT_EQ(out.find("varn_sim"), std::string::npos) << out;
  EXPECT_EQ(out.find("toml"), std::string::npos) << out;
  EXPECT_EQ(out.find("not found"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Libraries, Dependencies,
                         ::testing::Values("qorsdk", "uart", "varn_serial", "tindarsdk",
                                           "zbboardsdk", "os_services", "varn_controller",
                                           "qor_k610", "qor_k620f", "qor_k630", "qor_k640_ce",
                                           "qor_k640_x86", "qor_k650_ce", "qor_k650_x86",
                                           "qor_k670", "qor_k690", "qor_k710", "qor_k720",
                                           "varn_ce", "varn_x86", "morvelhart", "tindarhart",
                                           "varnhart", "ZB302K", "ZB302", "ZB301"));

// Names given as decorated by their argument types leave with C++ linkage,
// the others with C linkage.
TEST(Linkage, K690TypedExportsCarryTheirSignatures) {
  const auto symbols = exportedSymbols("qor_k690");
  const std::set<std::string> exported(symbols.begin(), symbols.end());
  for (const char* typed :
       {"k690_ClrCnt_All(int)", "k690_SetFreqUpdateTime(int, int, int, int)",
        "k690_ReadFreqUpdateTime(int, int*, int*, int*)", "qor_k690_AutoScan()"}) {
    EXPECT_TRUE(exported.contains(typed)) << typed;
  }
  EXPECT_TRUE(exported.contains("qor_k690_InitDriver"));
  EXPECT_TRUE(exported.contains("qor_k690_ReadFreq_Float"));
}

// The header parser itself, on a header whose declarations are known.
TEST(DeclaredNames, ReadsFunctionsAndArraysAndSkipsTypesAndMacros) {
  const auto names = declaredNames("platform/include/tindarsdk.h");
  EXPECT_EQ(names,
            (std::set<std::string>{"tindar_SetTimeOut", "tindar_ChangeSlot", "tindar_SendCmd",
                                   "tindar_GetLastError", "tindar_OrdinalTable"}));
}

}  // namespace
