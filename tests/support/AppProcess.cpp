#include "support/AppProcess.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

std::vector<nlohmann::json> AppRun::linesWhere(const std::string& who, const std::string& what) const
{
    std::vector<nlohmann::json> found;
    for (const auto& line : lines) {
        if (line.is_object() && line.value(who, "") == what)
            found.push_back(line);
    }
    return found;
}

long AppRun::indexOf(const std::string& who, const std::string& what) const
{
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].is_object() && lines[i].value(who, "") == what)
            return static_cast<long>(i);
    }
    return -1;
}

std::filesystem::path builtApp()
{
    return std::filesystem::path(TOLMAREN_APP_DIR) / "Tolmaren";
}

AppRun runApp(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
    const std::string& input, const std::vector<std::string>& environment)
{
    // A child that ends before reading all its input must not end the test too.
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
        throw std::runtime_error("pipe failed");
    pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        std::vector<std::string> words { executable.string() };
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        for (const auto& variable : environment)
            putenv(const_cast<char*>(variable.c_str()));
        execv(executable.c_str(), argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // Writes to the child may only take what its pipe has room for: the child
    // cannot read while it waits for us to read what it wrote.
    fcntl(in[1], F_SETFL, O_NONBLOCK);

    std::string output, errors;
    size_t written = 0;
    pollfd fds[3] = { { in[1], POLLOUT, 0 }, { out[0], POLLIN, 0 }, { err[0], POLLIN, 0 } };
    if (input.empty()) {
        close(in[1]);
        fds[0].fd = -1;
    }
    while (fds[1].fd >= 0 || fds[2].fd >= 0) {
        poll(fds, 3, -1);
        if (fds[0].fd >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t n = write(in[1], input.data() + written, input.size() - written);
            if (n > 0)
                written += static_cast<size_t>(n);
            if ((n < 0 && errno != EAGAIN) || written == input.size()) {
                close(in[1]);
                fds[0].fd = -1;
            }
        }
        for (int i = 1; i < 3; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[65536];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                continue;
            }
            (i == 1 ? output : errors).append(buffer, static_cast<size_t>(n));
        }
    }
    if (fds[0].fd >= 0)
        close(in[1]);

    int status = 0;
    waitpid(child, &status, 0);
    AppRun run;
    run.signaled = WIFSIGNALED(status);
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.standardError = errors;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        run.lines.push_back(nlohmann::json::parse(line, nullptr, false));
    return run;
}
