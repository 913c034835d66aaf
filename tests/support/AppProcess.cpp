/*
 * Launches the built app as a child process with pipes on its standard streams, feeds it input,
 * and collects its output and error text, turning each output line into JSON. runApp forks, wires
 * the child's descriptors as the setup asks, and executes the app. The parent then polls, writing
 * input as the pipe has room and draining both outputs until both reach end of file. An optional
 * waitFor text hands the child's pid to a callback once it appears, and input stays open until
 * then. AppRun's lookups search the parsed lines by the string value of a field.
 */
#include "support/AppProcess.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

std::vector<nlohmann::json> AppRun::linesWhere(const std::string& who, const std::string& what) const
{
    std::vector<nlohmann::json> found;
    for (const auto& line : lines) {
        // value falls back to "" when the field is missing, so a line lacking who matches only an
        // empty what. Lines that are not objects, including unparsed ones, are skipped.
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
    // -1 means no line matched.
    return -1;
}

std::filesystem::path builtApp()
{
    // The directory is fixed at build time by a compile definition.
    return std::filesystem::path(TOLMAREN_APP_DIR) / "Tolmaren";
}

AppRun runApp(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
    const std::string& input, const std::vector<std::string>& environment)
{
    // Fills a setup with only arguments and environment, leaving output and waitFor at their
    // defaults.
    AppRunSetup setup;
    setup.arguments = arguments;
    setup.environment = environment;
    return runApp(executable, input, setup);
}

// In the child, before it becomes the app: standard output as the setup asks.
static void connectOutput(AppOutput output, int pipeEnd)
{
    switch (output) {
    case AppOutput::Read:
    case AppOutput::ReaderGone:
        // ReaderGone still connects the pipe, but the parent has already closed its read end, so
        // the app's writes meet a pipe with no reader.
        dup2(pipeEnd, 1);
        break;
    case AppOutput::Closed:
        close(1);
        break;
    case AppOutput::Full:
        // Writes to /dev/full fail for lack of space. The opened descriptor is duplicated onto
        // standard output, and the original closes at exec because of O_CLOEXEC.
        dup2(open("/dev/full", O_WRONLY | O_CLOEXEC), 1);
        break;
    }
}

AppRun runApp(const std::filesystem::path& executable, const std::string& input, const AppRunSetup& setup)
{
    // A child that ends before reading all its input must not end the test too.
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    // O_CLOEXEC on every end keeps the unused ends out of the app. Only the copies that dup2 makes
    // onto descriptors 0 to 2 survive exec, because dup2 clears the flag.
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
        throw std::runtime_error("pipe failed");
    // Without a reader from the start, the app's first write meets a closed pipe.
    if (setup.output == AppOutput::ReaderGone)
        close(out[0]);
    pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        // The app starts as a shell starts it, with no signal ignored.
        signal(SIGPIPE, SIG_DFL);
        dup2(in[0], 0);
        dup2(err[1], 2);
        connectOutput(setup.output, out[1]);
        std::vector<std::string> words { executable.string() };
        words.insert(words.end(), setup.arguments.begin(), setup.arguments.end());
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        for (const auto& variable : setup.environment)
            putenv(const_cast<char*>(variable.c_str()));
        execv(executable.c_str(), argv.data());
        // This is reached only if execv fails. _exit leaves the parent's exit handlers and stdio
        // buffers untouched, and 127 is the code shells use for a command that could not be run.
        _exit(127);
    }
    // The parent closes the child's ends so that its reads see end of file once the child and its
    // descendants are gone.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // Writes to the child may only take what its pipe has room for: the child
    // cannot read while it waits for us to read what it wrote.
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    auto closeInput = [&] {
        if (in[1] >= 0)
            close(std::exchange(in[1], -1));
    };

    std::string output, errors;
    size_t written = 0;
    // While the text is awaited, input stays open even after all of it is written, so the app does
    // not see end of input before the callback runs.
    bool waiting = !setup.waitFor.empty();
    // After one minute the child is killed. Setting the deadline to the maximum sends the kill
    // only once, and the loop still drains the pipes until they close.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // A descriptor of -1 makes poll skip that entry. For ReaderGone the output entry starts out
    // skipped, because its read end is already closed.
    pollfd fds[3] = { { in[1], POLLOUT, 0 },
        { setup.output == AppOutput::ReaderGone ? -1 : out[0], POLLIN, 0 }, { err[0], POLLIN, 0 } };
    if (input.empty()) {
        if (!waiting)
            closeInput();
        fds[0].fd = -1;
    }
    // The loop ends only when both output and error have reached end of file or failed.
    while (fds[1].fd >= 0 || fds[2].fd >= 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            deadline = std::chrono::steady_clock::time_point::max();
        }
        poll(fds, 3, 100);
        if (fds[0].fd >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t n = write(in[1], input.data() + written, input.size() - written);
            if (n > 0)
                written += static_cast<size_t>(n);
            // Input is finished when all of it is written or a write fails with anything other
            // than EAGAIN. With SIGPIPE ignored, a closed input gives EPIPE here instead of a
            // signal. EAGAIN means the pipe is full, and the write is retried at the next poll.
            if ((n < 0 && errno != EAGAIN) || written == input.size()) {
                if (!waiting)
                    closeInput();
                fds[0].fd = -1;
            }
        }
        for (int i = 1; i < 3; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[65536];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            // A result of 0 is end of file and a negative one is an error; either way that stream
            // is closed and dropped from polling.
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                continue;
            }
            (i == 1 ? output : errors).append(buffer, static_cast<size_t>(n));
        }
        // The search covers all the text collected so far, so a match split across two reads is
        // still found. Setting waiting to false makes the callback run only once.
        if (waiting
            && (output.find(setup.waitFor) != std::string::npos
                || errors.find(setup.waitFor) != std::string::npos)) {
            waiting = false;
            if (setup.then)
                setup.then(child);
        }
    }
    // This closes the input if it is still open, for instance when the awaited text never
    // appeared.
    closeInput();

    int status = 0;
    waitpid(child, &status, 0);
    AppRun run;
    run.signaled = WIFSIGNALED(status);
    // For a child killed by SIGKILL (9), exitStatus is 128 + 9 = 137, as shells report it.
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.standardError = errors;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        run.lines.push_back(nlohmann::json::parse(line, nullptr, false));
    return run;
}
