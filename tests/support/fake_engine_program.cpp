// A fake engine compiled for the platform under test (a real .exe on Windows), for the run rules
// that a shell script cannot show there: the argument list as the engine receives it, standard
// input, the console, exit codes, and what happens to the engine when the program dies.
//
// It does what the file beside it, named like it plus ".txt", says, one command per line:
//   out TEXT / err TEXT   print TEXT and a line break on standard output / error
//   args FILE             write each argument on its own line (UTF-8)
//   stdin FILE            read standard input to its end and write "N bytes" or "no stdin"
//   console FILE          write "console" or "no console" (whether a console window is attached)
//   pid FILE              write the process id
//   sleep MS              wait
//   exit CODE             end with CODE (decimal or 0x hex, up to 32 bits unsigned)
//   given ARG             go on only when ARG is one of the arguments; otherwise end with 1
// A FILE is written under a temporary name and then renamed, so a reader never sees half of it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <unistd.h>
#endif

namespace {

void write_file(const std::string& path, const std::string& text)
{
    const std::string tmp = path + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary);
        f << text;
    }
    std::remove(path.c_str());
    std::rename(tmp.c_str(), path.c_str());
}

#ifdef _WIN32
std::string utf8(const wchar_t* w)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n - 1 : 0, '\0');
    if (n > 1)
        WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
    return s;
}

// The arguments as Windows hands them to a program (not the ANSI argv).
std::vector<std::string> arguments(int, char**)
{
    int n = 0;
    LPWSTR* w = CommandLineToArgvW(GetCommandLineW(), &n);
    std::vector<std::string> out;
    for (int i = 1; i < n; ++i)
        out.push_back(utf8(w[i]));
    LocalFree(w);
    return out;
}

std::string script_path()
{
    wchar_t buf[MAX_PATH * 4];
    GetModuleFileNameW(nullptr, buf, sizeof buf / sizeof buf[0]);
    return utf8(buf) + ".txt";
}

std::string stdin_report()
{
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (in == nullptr || in == INVALID_HANDLE_VALUE)
        return "no stdin";
    unsigned long long total = 0;
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(in, buf, sizeof buf, &got, nullptr) && got > 0)
        total += got;
    return std::to_string(total) + " bytes";
}

bool has_console() { return GetConsoleWindow() != nullptr; }
unsigned long own_pid() { return GetCurrentProcessId(); }
void sleep_ms(long ms) { Sleep(static_cast<DWORD>(ms)); }
[[noreturn]] void end_with(unsigned long code) { ExitProcess(static_cast<UINT>(code)); }
#else
std::vector<std::string> arguments(int argc, char** argv)
{
    return std::vector<std::string>(argv + 1, argv + argc);
}

std::string script_path()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0) + ".txt";
}

std::string stdin_report()
{
    unsigned long long total = 0;
    char buf[4096];
    ssize_t got = 0;
    while ((got = read(0, buf, sizeof buf)) > 0)
        total += static_cast<unsigned long long>(got);
    return got < 0 ? "no stdin" : std::to_string(total) + " bytes";
}

bool has_console() { return false; }
unsigned long own_pid() { return static_cast<unsigned long>(getpid()); }
void sleep_ms(long ms) { usleep(static_cast<useconds_t>(ms) * 1000); }
[[noreturn]] void end_with(unsigned long code) { std::exit(static_cast<int>(code)); }
#endif

}  // namespace

int main(int argc, char** argv)
{
    std::ifstream script(script_path());
    std::string line;
    while (std::getline(script, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t space = line.find(' ');
        const std::string cmd = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (cmd == "out") {
            std::cout << rest << '\n' << std::flush;
        } else if (cmd == "err") {
            std::cerr << rest << '\n' << std::flush;
        } else if (cmd == "args") {
            std::string text;
            for (const std::string& a : arguments(argc, argv))
                text += a + '\n';
            write_file(rest, text);
        } else if (cmd == "stdin") {
            write_file(rest, stdin_report());
        } else if (cmd == "console") {
            write_file(rest, has_console() ? "console" : "no console");
        } else if (cmd == "pid") {
            write_file(rest, std::to_string(own_pid()));
        } else if (cmd == "sleep") {
            sleep_ms(std::strtol(rest.c_str(), nullptr, 10));
        } else if (cmd == "exit") {
            end_with(std::strtoul(rest.c_str(), nullptr, 0));
        } else if (cmd == "given") {
            const std::vector<std::string> args = arguments(argc, argv);
            if (std::find(args.begin(), args.end(), rest) == args.end())
                end_with(1);
        }
    }
    return 0;
}
