#include "varn/tools/cli.h"

#include <filesystem>
#include <iostream>
#include <system_error>

namespace varn::tools {
namespace {

constexpr size_t kNameColumn = 20;

std::string table(const std::vector<HelpRow>& rows) {
  std::string text;
  for (const auto& row : rows) {
    std::string name(row.name);
    text += "  " + name;
    if (name.size() + 2 < kNameColumn) {
      text += std::string(kNameColumn - name.size() - 2, ' ');
    } else {
      text += "\n" + std::string(kNameColumn, ' ');
    }
    // Continuation lines of a meaning line up under its first.
    for (char c : row.meaning) {
      text += c;
      if (c == '\n') text += std::string(kNameColumn, ' ');
    }
    text += "\n";
  }
  return text;
}

}  // namespace

std::filesystem::path programDirectory() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path(".") : program.parent_path();
}

std::string versionLine(std::string_view program) {
  return std::string(program) + " " + VARN_VERSION;
}

std::string docPagePath(std::string_view page) {
  // Installed, the docs are where the install put them relative to the
  // program, whatever the prefix; a program in the build tree has the
  // source tree's.
  const auto installed = (programDirectory() / VARN_BIN_TO_DOCDIR / page).lexically_normal();
  std::error_code error;
  if (std::filesystem::exists(installed, error)) return installed.string();
  return (std::filesystem::path(VARN_SOURCE_DOCDIR) / page).string();
}

void describeProgram(CLI::App& app, const ProgramInfo& info) {
  app.name(std::string(info.name));
  app.description(std::string(info.name) + ": " + std::string(info.summary));
  app.set_version_flag("--version", versionLine(info.name), "Print the version and exit");
  app.set_help_flag("-h,--help", "Print this help and exit");
  app.get_formatter()->column_width(30);
  app.option_defaults()->always_capture_default();
  std::string footer;
  if (!info.environment.empty()) footer += "Environment:\n" + table(info.environment) + "\n";
  footer += "Exit status:\n" + table(info.exitStatus) + "\n";
  footer += "Documentation: " + docPagePath(info.docPage) + "\n";
  app.footer(footer);
  const std::string program(info.name);
  app.failure_message([program](const CLI::App*, const CLI::Error& error) {
    return program + ": " + error.what() + "\n" + "Run '" + program + " --help' for the options.\n";
  });
}

std::optional<int> parseCommandLine(CLI::App& app, int argc, const char* const* argv,
                                    std::ostream& out, std::ostream& err) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::RequiredError& error) {
    // CLI11 checks what is missing before what is left over; an unknown
    // argument ("-x" taken for an option) is the mistake to name.
    if (const auto extras = app.remaining(); !extras.empty()) {
      app.exit(CLI::ExtrasError(extras), out, err);
    } else {
      app.exit(error, out, err);
    }
    return kExitUsage;
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error, out, err);
    return status == 0 ? kExitOk : kExitUsage;
  }
  return std::nullopt;
}

}  // namespace varn::tools
