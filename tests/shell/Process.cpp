/*
 * Runs a program as a child process and collects its exit status and what it wrote, then helps to
 * split that text into lines and CSV fields. RunProgram sends each stream to its own temporary
 * file, waits for the child, reads both files and removes them. With files instead of pipes, a
 * child that writes a lot cannot block while the parent waits.
 */
#include "tests/shell/Process.h"

#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace shell_test {

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string TempName(const char* what) {
    static int counter = 0;
    // The process id separates test programs running at once, and the counter separates calls
    // within one.
    return (std::filesystem::temp_directory_path() / ("rrhh_shell_" + std::to_string(getpid()) +
                                                      "_" + std::to_string(++counter) + "." + what))
        .string();
}

}  // namespace

Outcome RunProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& env) {
    // Built before the fork, so the child has only system calls left to make.
    const testing_support::ExecArguments exec(program, args, env);
    const std::string outPath = TempName("out");
    const std::string errPath = TempName("err");
    Outcome run;
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(err, 2);
        execve(program.c_str(), exec.Argv(), exec.Envp());
        // Reached only if execve fails. _exit does not flush the buffers copied from the parent,
        // which would print their contents twice.
        _exit(127);
    }
    int status = 0;
    // If the fork fails or a signal ends the child, run.status keeps its initial value.
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    }
    run.out = ReadAll(outPath);
    run.err = ReadAll(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return run;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final line break adds no empty line, and empty text gives an empty vector.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// For one line already cut out: carriage returns are dropped, even inside quotes.
std::vector<std::string> CsvFields(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"' && quoted && i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.push_back(field);
            field.clear();
        } else if (c != '\r') {
            field += c;
        }
    }
    // The last field has no comma after it; an empty line therefore gives one empty field.
    fields.push_back(field);
    return fields;
}

}  // namespace shell_test
