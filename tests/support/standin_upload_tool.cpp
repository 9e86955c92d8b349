// A stand-in for the upload tool, run by the tests in its place (see standin_tool.h).
//
// It appends its arguments to "calls.txt" beside itself (one call per line, the arguments
// separated by \x1f), then plays the script for its command from "<command>.script" beside
// itself, where <command> is "core-list", "core-install" or "upload". Without a script it exits
// with 0 and says nothing. Script lines, one step each:
//
//   out <text>     one write of <text> to standard output (\r \n \t \\ and \xHH escapes)
//   err <text>     the same on standard error
//   wait <name>    wait until the file <name> exists beside the tool (the test's go-ahead)
//   pid            write the process id to "pid.txt" beside the tool
//   child          start a child that holds the tool's output open and sleeps, as a tool that
//                  does its writing in a child does; its process id goes to "child_pid.txt"
//   exit <n>       exit with status n
//   crash [<n>]    end by signal n (SIGABRT when none is given)
//
// A wait gives up after 30 s, and so does a child, so a test that never gives the go-ahead (or
// never ends the child) fails instead of hanging.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

std::string unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        if (c == 'r')
            out += '\r';
        else if (c == 'n')
            out += '\n';
        else if (c == 't')
            out += '\t';
        else if (c == 'x' && i + 2 < text.size()) {
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else
            out += c;
    }
    return out;
}

void write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            std::_Exit(125);
        done += size_t(n);
    }
}

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

int main(int argc, char* argv[]) {
    const std::string self = argv[0];
    const std::string dir = self.substr(0, self.rfind('/') + 1);

    {
        std::ofstream calls(dir + "calls.txt", std::ios::app);
        for (int i = 1; i < argc; ++i)
            calls << (i > 1 ? "\x1f" : "") << argv[i];
        calls << '\n';
    }

    std::string command = argc > 1 ? argv[1] : "";
    if (command == "core" && argc > 2)
        command += std::string("-") + argv[2];
    std::ifstream script(dir + command + ".script");
    std::string line;
    while (std::getline(script, line)) {
        const size_t blank = line.find(' ');
        const std::string step = line.substr(0, blank);
        const std::string arg = blank == std::string::npos ? "" : line.substr(blank + 1);
        if (step == "out") {
            write_all(1, unescape(arg));
        } else if (step == "err") {
            write_all(2, unescape(arg));
        } else if (step == "wait") {
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!exists(dir + arg)) {
                if (std::chrono::steady_clock::now() > give_up) {
                    write_all(2, "stand-in: no go-ahead for " + arg + "\n");
                    return 124;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        } else if (step == "pid") {
            std::ofstream(dir + "pid.txt") << ::getpid() << '\n';
        } else if (step == "child") {
            const pid_t child = ::fork();
            if (child == 0) {
                std::this_thread::sleep_for(std::chrono::seconds(30));
                std::_Exit(0);
            }
            // Written by the tool, so the id is there before the script goes on.
            std::ofstream(dir + "child_pid.txt") << child << '\n';
        } else if (step == "exit") {
            return std::atoi(arg.c_str());
        } else if (step == "crash") {
            const int signal_number = arg.empty() ? SIGABRT : std::atoi(arg.c_str());
            std::signal(signal_number, SIG_DFL);
            ::raise(signal_number);
            std::_Exit(126);
        }
    }
    return 0;
}
