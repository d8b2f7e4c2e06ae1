#include "varn/tools/cli.h"

#include <filesystem>
#include <iostream>
#include <system_error>
#include <utility>
#include <vector>

#include "varn/tools/nearest_name.h"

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

// The arguments left over that look like a mistyped option, each with the
// option it was most likely meant to be ("--cycle=3": "--cycles").
std::vector<std::pair<std::string, std::string>> optionTypos(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::Option* option : app.get_options()) {
    if (option->get_group().empty()) continue;  // hidden
    for (const auto& name : option->get_lnames()) names.push_back("--" + name);
  }
  const std::vector<std::string_view> known(names.begin(), names.end());
  std::vector<std::pair<std::string, std::string>> typos;
  for (const auto& extra : app.remaining()) {
    if (extra.size() < 2 || extra[0] != '-') continue;
    const std::string given = extra.substr(0, extra.find('='));
    const std::string_view meant = nearestName(given, known);
    if (!meant.empty()) typos.emplace_back(given, std::string(meant));
  }
  return typos;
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
  app.failure_message([program](const CLI::App* failed, const CLI::Error& error) {
    std::string text = program + ": " + error.what() + "\n";
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
      for (const auto& [given, meant] : optionTypos(*failed)) {
        text += program + ": did you mean " + meant + " (not " + given + ")?\n";
      }
    }
    return text + "Run '" + program + " --help' for the options.\n";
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
