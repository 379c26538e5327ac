// vlm's command line, one CLI11 app for every command: how a command is
// added, what it runs, the files it must find, its help and its usage errors.
// Exit codes: 0 success, 1 not found or damaged, 2 usage. A usage error is
// one line on standard error naming the command and its usage; --help prints
// the command's usage, text and options on standard output.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <memory>
#include <string>

namespace vlm {

// Adds the command `name` under `parent`: `summary` is its line in the
// parent's list of commands, `help` (if any) the text its --help prints
// after the usage.
CLI::App* AddCommand(CLI::App& parent, const std::string& name, const std::string& summary,
                     const std::string& help = "");

// Makes `run` what vlm does when the command line names `command`; it runs
// once the whole line is valid and returns the exit code.
void OnRun(CLI::App* command, std::function<int()> run);

// A command that runs on values: its arguments and options are bound to the
// fields of `args`, which live as long as the program.
template <class Args>
struct Command {
  CLI::App* app;
  Args* args;
};

// Adds a command that runs `run` on its values.
template <class Args>
Command<Args> AddCommand(CLI::App& parent, const std::string& name, const std::string& summary, const std::string& help,
                         int (*run)(const Args&)) {
  auto args = std::make_shared<Args>();
  CLI::App* command = AddCommand(parent, name, summary, help);
  OnRun(command, [args, run] { return run(*args); });
  return {command, args.get()};
}

// Marks an argument or option naming a file the command reads: a file that
// is not there ends the command with one line and exit code 1 before it runs.
CLI::Option* InputFile(CLI::Option* option);

// The file a command reads: the required argument `name`, a file that must be there.
CLI::Option* AddInput(CLI::App* command, const std::string& name, std::string& path, const std::string& description);

// The file a command writes: -o `type`, required unless the command has a default.
CLI::Option* AddOutput(CLI::App* command, std::string& path, const std::string& type, const std::string& description,
                       bool required = true);

// A usage error a command finds as it runs (a value no single check sees,
// such as a name given twice): throw it, and vlm reports it as one line,
// exit code 2.
struct UsageError : CLI::ValidationError {
  explicit UsageError(const std::string& what) : CLI::ValidationError(what) {}
};

// A number from `low` to `high`, both included; not a number, infinity or NaN is refused.
CLI::Validator NumberFrom(double low, double high);

// The vlm app with its --help; the subcommands are added to it.
void DescribeVlm(CLI::App& vlm);

// Parses the command line and runs the command it names; returns the exit code.
int RunVlm(CLI::App& vlm, int argc, char** argv);

}  // namespace vlm
