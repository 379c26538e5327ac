// vlm's command line: the usage lines and help made from each command's
// CLI11 definition, the one-line usage errors, the input-file check and the
// exit codes.
#include "tools/command_line.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

#include "platform/machine.h"
#include "tools/tool_common.h"

namespace vlm {
namespace {

int g_exit_code = kExitUsage;  // set by the command that runs
std::map<const CLI::App*, std::string> g_help;
std::set<const CLI::Option*> g_input_files;

std::vector<const CLI::App*> Commands(const CLI::App* app) {
  return app->get_subcommands([](const CLI::App*) { return true; });
}

// How one argument or option is written in a usage line: "-o OUT.vlm",
// "[--store]", "FILE...".
std::string UsageWord(const CLI::Option* opt) {
  std::string word;
  if (opt->get_positional()) {
    word = opt->get_name(true, false);
  } else {
    word = opt->get_name(false, false);
    if (!opt->get_type_name().empty()) word += " " + opt->get_type_name();
  }
  if (opt->get_expected_max() > 1) word += "...";
  return opt->get_required() ? word : "[" + word + "]";
}

// The usage lines of `app` called as `path`: one for a command that runs,
// one for each command below a command that has them.
void UsageLines(const CLI::App* app, const std::string& path, std::vector<std::string>& lines) {
  if (!Commands(app).empty()) {
    for (const CLI::App* sub : Commands(app)) UsageLines(sub, path + " " + sub->get_name(), lines);
    return;
  }
  std::string line = path;
  for (const CLI::Option* opt : app->get_options())
    if (opt != app->get_help_ptr()) line += " " + UsageWord(opt);
  lines.push_back(line);
}

// One line of usage for an error message.
std::string ShortUsage(const CLI::App* app, const std::string& path) {
  if (Commands(app).empty()) {
    std::vector<std::string> lines;
    UsageLines(app, path, lines);
    return lines.front();
  }
  std::string names;
  for (const CLI::App* sub : Commands(app)) names += (names.empty() ? "" : "|") + sub->get_name();
  return path + " " + names + " ...";
}

class VlmFormatter : public CLI::Formatter {
 public:
  VlmFormatter() {
    label("Positionals", "Arguments");
    label("REQUIRED", "(required)");
    column_width(24);
  }

  std::string make_usage(const CLI::App* app, std::string name) const override {
    std::vector<std::string> lines;
    UsageLines(app, name, lines);
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) out += (i ? "       " : "usage: ") + lines[i] + "\n";
    return out;
  }

  // An argument is listed by its name alone ("FILE..."); an option with its
  // value and whether it is required.
  std::string make_option_opts(const CLI::Option* opt) const override {
    if (!opt->get_positional()) return CLI::Formatter::make_option_opts(opt);
    return opt->get_expected_max() > 1 ? "..." : "";
  }

  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
    std::string out = make_usage(app, name);
    // The help text, or for a command without one its summary as a sentence.
    auto help = g_help.find(app);
    if (help != g_help.end()) {
      out += help->second;
    } else if (std::string summary = app->get_description(); !summary.empty()) {
      summary[0] = char(std::toupper(static_cast<unsigned char>(summary[0])));
      out += summary + ".\n";
    }
    out += make_positionals(app) + make_groups(app, mode) + make_subcommands(app, mode);
    if (!Commands(app).empty()) out += "\nRun '" + name + " COMMAND --help' for one command.\n";
    return out;
  }
};

// "vlm pack build": how the command line names `command`.
std::string PathOf(const CLI::App* command) {
  return command->get_parent() ? PathOf(command->get_parent()) + " " + command->get_name() : command->get_name();
}

// The command the parser reached (the deepest one named) and its path.
const CLI::App* Reached(const CLI::App& vlm, std::string& path) {
  const CLI::App* at = &vlm;
  path = vlm.get_name();
  while (!at->get_subcommands().empty()) {
    at = at->get_subcommands().front();
    path += " " + at->get_name();
  }
  return at;
}

std::string UsageMessage(const CLI::App* at, const CLI::Error& e) {
  if (!Commands(at).empty() && at->get_subcommands().empty()) {
    std::vector<std::string> rest = at->remaining();
    return rest.empty() ? "no command given" : "unknown command '" + rest.front() + "'";
  }
  std::string what = e.what();
  if (dynamic_cast<const UsageError*>(&e)) return what;  // vlm's own, perhaps starting with a file name
  // CLI11's sentences start with a capital ("The following argument ..."),
  // vlm's messages do not; names ("FILE is required") stay as they are.
  if (what.size() > 1 && std::isupper(static_cast<unsigned char>(what[0])) &&
      std::islower(static_cast<unsigned char>(what[1])))
    what[0] = char(std::tolower(static_cast<unsigned char>(what[0])));
  return what;
}

// The files the command reads are there; otherwise says which is not.
bool InputFilesFound(const CLI::App* at, const std::string& path) {
  for (const CLI::Option* opt : at->get_options()) {
    if (!g_input_files.count(opt)) continue;
    for (std::string file : opt->results()) {
      if (CLI::ExistingFile(file).empty()) continue;
      const char* problem = CLI::ExistingPath(file).empty() ? "is a directory" : "no such file";
      std::fprintf(stderr, "%s: %s: %s\n", path.c_str(), file.c_str(), problem);
      return false;
    }
  }
  return true;
}

// A command with commands below it only chooses one of them.
void RequireCommands(CLI::App* app) {
  const std::vector<CLI::App*> below = app->get_subcommands([](const CLI::App*) { return true; });
  if (!below.empty()) app->require_subcommand(1);
  for (CLI::App* sub : below) RequireCommands(sub);
}

}  // namespace

CLI::App* AddCommand(CLI::App& parent, const std::string& name, const std::string& summary, const std::string& help) {
  CLI::App* command = parent.add_subcommand(name, summary);
  command->group("Commands");
  if (!help.empty()) g_help[command] = help;
  return command;
}

void OnRun(CLI::App* command, std::function<int()> run) {
  // The final callback comes once the whole command line has been checked.
  command->final_callback([command, run = std::move(run)] {
    g_exit_code = InputFilesFound(command, PathOf(command)) ? run() : kExitFailed;
  });
}

CLI::Option* InputFile(CLI::Option* option) {
  g_input_files.insert(option);
  return option;
}

CLI::Option* AddInput(CLI::App* command, const std::string& name, std::string& path, const std::string& description) {
  return InputFile(command->add_option(name, path, description)->required());
}

CLI::Option* AddOutput(CLI::App* command, std::string& path, const std::string& type, const std::string& description,
                       bool required) {
  return command->add_option("-o", path, description)->required(required)->type_name(type);
}

CLI::Validator NumberFrom(double low, double high) {
  char range[64];
  std::snprintf(range, sizeof range, "from %g to %g", low, high);
  return CLI::Validator(
      [low, high, range = std::string(range)](std::string& value) {
        char* end = nullptr;
        const double v = std::strtod(value.c_str(), &end);
        const bool number = !value.empty() && *end == '\0' && std::isfinite(v);
        if (number && v >= low && v <= high) return std::string();
        return "takes a number " + range + ", not '" + value + "'";
      },
      "");
}

void DescribeVlm(CLI::App& vlm) {
  vlm.formatter(std::make_shared<VlmFormatter>());
  vlm.set_help_flag("-h,--help", "print this help and exit");
  g_help[&vlm] =
      "The editors' authoring command: builds and checks the content pack, turns\n"
      "songs, the picture and articles into what the magazine reads and back, and\n"
      "renders songs and FM chip logs to sound.\n";
}

int RunVlm(CLI::App& vlm, int argc, char** argv) {
  RequireCommands(&vlm);
  std::string path;
  try {
    vlm.parse(argc, argv);  // runs the command named
    return g_exit_code;
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return vlm.exit(e);  // --help
    const CLI::App* at = Reached(vlm, path);
    // --help given along with a mistake: the help answers both.
    if (at->get_help_ptr() && at->get_help_ptr()->count() > 0) return vlm.exit(CLI::CallForHelp());
    std::fprintf(stderr, "%s: %s (usage: %s)\n", path.c_str(), UsageMessage(at, e).c_str(),
                 ShortUsage(at, path).c_str());
    return kExitUsage;
  } catch (const platform::ProgramExit& e) {
    // The emulated machine's run-time error exit (a file-system failure mid-read).
    Reached(vlm, path);
    std::fprintf(stderr, "%s: %s\n", path.c_str(), e.message.c_str());
    return kExitFailed;
  }
}

}  // namespace vlm
