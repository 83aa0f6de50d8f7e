/*
 * Turns a program and its parameters into an argument vector and starts the program with
 * posix_spawnp, never through a shell. arguments() lays the command line out as pieces, putting
 * the event text in for "$$$" only while the line fits, cuts the line to kMaxCommandLine and hands
 * the pieces to split(). startDetached() converts the arguments to UTF-8 and spawns the program in
 * a new session with an empty signal mask and default signal actions. A detached thread collects
 * the child's exit status; if that thread cannot be started, the child is listed and the next
 * start collects it. startProgram and startCommand turn a failure into the text of
 * startFailureText.
 */
#include "platform/program_start.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "text/charset.h"
#include "text/cz.h"
#include "text/strutil.h"

extern char** environ;

namespace vrx::platform {
namespace {

// One stretch of the command line. A literal piece goes into the current word whole, so its blanks
// and quotes never end a word or open one.
struct Piece {
    std::string_view text;
    bool literal;  // an event text: never split, its quotes are characters
};

// The quote state carries across pieces. Example: parameters -m "$$$" with the text a "b give the
// pieces p, " ", -m ", the literal a "b and a closing quote. The first quote opens a word, the
// literal joins it unchanged and the last quote closes it, which yields p, -m and a "b. A bare ""
// also gives an empty argument, because the quote alone marks a word.
std::vector<std::string> split(const std::vector<Piece>& pieces) {
    std::vector<std::string> args;
    std::string word;
    bool inWord = false, quoted = false;
    for (const Piece& p : pieces) {
        if (p.literal) {
            word += p.text;
            inWord = true;
            continue;
        }
        for (char c : p.text) {
            if (c == '"') {
                quoted = !quoted;
                inWord = true;
            } else if (!quoted && (c == ' ' || c == '\t')) {
                if (inWord) args.push_back(std::move(word));
                word.clear();
                inWord = false;
            } else {
                word += c;
                inWord = true;
            }
        }
    }
    // The last word has no blank after it to push it.
    if (inWord) args.push_back(std::move(word));
    return args;
}

std::vector<std::string> arguments(std::string_view program, std::string_view parameters,
                                   const std::string_view* text) {
    std::vector<Piece> pieces;
    // Counts the characters of every piece added so far, and it is the only measure checked
    // against kMaxCommandLine.
    size_t length = 0;
    auto add = [&](std::string_view s, bool literal) {
        pieces.push_back({s, literal});
        length += s.size();
    };
    add(program, false);
    add(" ", false);
    size_t pos = 0;
    // A text goes in only while the whole line, the rest of the parameters as written included, still
    // fits: a long event text never pushes later arguments off the end of the line, and a line too
    // long as written is cut the same whatever the text.
    if (text && length + parameters.size() <= kMaxCommandLine) {
        for (;;) {
            size_t found = parameters.find("$$$", pos);
            if (found == std::string_view::npos) break;
            std::string_view part = parameters.substr(pos, found - pos);
            // Counts everything after this marker as written, later "$$$" included, so the check
            // assumes no further replacement. Example: with program p and parameters "$$$ x", a
            // text of 2000 characters gives 2 + 0 + 2000 + 2 = 2004, which fits.
            const size_t rest = parameters.size() - (found + 3);
            // Replacing stops at the first "$$$" whose text no longer fits the line.
            if (length + part.size() + text->size() + rest > kMaxCommandLine) break;
            add(part, false);
            add(*text, true);
            pos = found + 3;
        }
    }
    add(parameters.substr(pos), false);
    // When a text went in, the checks above keep the line within the limit, so only lines that got
    // no text are cut here. Example: p, a space and 2050 characters of parameters make 2052. The
    // excess of 5 shortens the last piece to 2045 characters.
    while (length > kMaxCommandLine) {
        Piece& last = pieces.back();
        size_t excess = length - kMaxCommandLine;
        if (last.text.size() <= excess) {
            length -= last.text.size();
            pieces.pop_back();
        } else {
            last.text = last.text.substr(0, last.text.size() - excess);
            length = kMaxCommandLine;
        }
    }
    return split(pieces);
}

// Blocks until the child ends and retries after EINTR, so the finished child does not stay a
// zombie.
void reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Children whose reaper thread could not be created; collected at the next start.
std::mutex g_unreapedMutex;
std::vector<pid_t> g_unreaped;

// Polls without blocking (WNOHANG). A pid leaves the list once it is collected or waitpid answers
// ECHILD, and one still running stays for the next sweep.
void reapFinished() {
    std::lock_guard lock(g_unreapedMutex);
    std::erase_if(g_unreaped, [](pid_t pid) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        return r == pid || (r < 0 && errno == ECHILD);
    });
}

}  // namespace

std::vector<std::string> programArguments(std::string_view program, std::string_view parameters,
                                          std::string_view text) {
    return arguments(program, parameters, &text);
}

std::vector<std::string> commandArguments(std::string_view program, std::string_view parameters) {
    return arguments(program, parameters, nullptr);
}

pid_t startDetached(const std::vector<std::string>& args, int* error) {
    // Reset first, so a successful start leaves 0.
    if (error) *error = 0;
    if (args.empty() || args[0].empty()) {
        if (error) *error = ENOENT;
        return -1;
    }
    // Each start sweeps the children whose reaper thread failed.
    reapFinished();
    std::vector<std::string> utf8;
    utf8.reserve(args.size());
    for (const auto& a : args) utf8.push_back(text::cp1250ToUtf8(a));
    std::vector<char*> argv;
    // argv points into utf8, which must stay alive until posix_spawnp returns.
    for (auto& a : utf8) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // The program gets standard input, output and error, none of our tables, ports or sockets.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with no signal blocked, whatever this thread blocks.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    // These signals go back to their default actions in the child. An ignored signal would
    // otherwise stay ignored across exec.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig :
         {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM, SIGTSTP, SIGTTIN, SIGTTOU})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Its own session: the program outlives a terminal's interrupt aimed at this program.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number rather than setting errno.
    if (rc != 0) {
        if (error) *error = rc;
        return -1;
    }
    // Not waited for by the caller; a thread of its own collects the exit status.
    try {
        // If the thread cannot be created, the pid goes on g_unreaped instead.
        std::thread(reap, pid).detach();
    } catch (const std::system_error&) {
        std::lock_guard lock(g_unreapedMutex);
        g_unreaped.push_back(pid);
    }
    return pid;
}

std::string startFailureText(std::string_view program, int error) {
    const char* reason = nullptr;
    struct stat st {};
    const std::string path = text::cp1250ToUtf8(program);
    // Only a name holding '/' is checked for a directory. A directory is reported as such whatever
    // the error number, and error numbers not listed below fall back to strerror, converted to
    // Windows-1250.
    const bool isDirectory = program.find('/') != std::string_view::npos && ::stat(path.c_str(), &st) == 0 &&
                             S_ISDIR(st.st_mode);
    if (isDirectory)
        reason = "je to adresář"_cz;
    else if (error == ENOENT || error == ENOTDIR)
        reason = "program nebyl nalezen"_cz;
    else if (error == EACCES || error == ENOEXEC || error == EPERM)
        reason = "soubor není spustitelný"_cz;
    std::string out = "Program "_cz + std::string(program) + " nelze spustit: "_cz;
    if (reason)
        out += reason;
    else
        out += text::utf8ToCp1250(std::strerror(error));
    return out;
}

namespace {

bool startArguments(std::string_view program, const std::vector<std::string>& args, std::string* failure) {
    int error = 0;
    // A program written as "" is not blank to the callers' trim, yet it splits to an empty first
    // word, and it is reported as not found.
    if (args.empty() || args[0].empty()) {
        if (failure) *failure = startFailureText(program, ENOENT);
        return false;
    }
    if (startDetached(args, &error) > 0) return true;
    // The failure names the program as split, with its quotes removed.
    if (failure) *failure = startFailureText(args[0], error);
    return false;
}

}  // namespace

bool startProgram(std::string_view program, std::string_view parameters, std::string_view text, std::string* failure) {
    // A blank program is no failure: the result is false and `failure` is left untouched.
    if (text::trim(program).empty()) return false;
    return startArguments(program, programArguments(program, parameters, text), failure);
}

bool startCommand(std::string_view program, std::string_view parameters, std::string* failure) {
    if (text::trim(program).empty()) return false;
    return startArguments(program, commandArguments(program, parameters), failure);
}

}  // namespace vrx::platform
