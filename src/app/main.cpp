// The tuk executable: one program, several subcommands (see tuk --help).
#include <algorithm>
#include <iostream>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "app/Commands.h"

namespace app {

std::vector<CommandEntry>& commands() {
    static std::vector<CommandEntry> list;
    return list;
}

Command::Command(std::string name, std::function<void(CLI::App&)> setup) {
    commands().push_back({std::move(name), std::move(setup)});
}

int& exitCode() {
    static int code = 0;
    return code;
}

}  // namespace app

int main(int argc, char** argv) {
    // Log lines go to standard error: standard output carries what a command answers (JSON lines,
    // scene dumps, round lines), and must stay readable by programs.
    spdlog::set_default_logger(spdlog::stderr_color_mt("tuk"));
    CLI::App cli{"Tuk: the table client of a five-seat shedding card game"};
    cli.require_subcommand(0, 1);
    auto& list = app::commands();
    std::sort(list.begin(), list.end(), [](auto& a, auto& b) { return a.name < b.name; });
    for (auto& entry : list) entry.setup(cli);
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return cli.exit(e);
    }
    if (cli.get_subcommands().empty()) {
        std::cout << cli.help();
        return 0;
    }
    return app::exitCode();
}
