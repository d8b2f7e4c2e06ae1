/*
 * Starts one worker process per command with fork and exec, each with its standard output on its
 * own pipe, then polls every pipe together with the stop descriptor. Output is cut into lines and
 * handed to onLine under the command's line. The first stop request reaches the workers as
 * SIGTERM, and any later one as SIGKILL. Once every pipe has closed, each worker is reaped and its
 * end is returned in command order. If a worker cannot be started, the ones already running are
 * killed and reaped before the error is thrown.
 */
#include "varn/host/line_workers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace varn::host {
namespace {

// A worker line longer than this is handed on in pieces, so that a worker
// that never ends a line cannot make the parent's buffer grow without bound.
constexpr size_t kLongestLine = 1 << 20;

// command points into the caller's vector, so that vector must outlive runWorkers; partial holds
// the bytes read but not yet passed on as a line.
struct Worker {
  const WorkerCommand* command;
  pid_t pid = -1;
  int out = -1;  // read end of its standard output
  std::string partial;
};

// Runs in the child between fork and exec: async-signal-safe calls only.
[[noreturn]] void execWorker(const char* program, char* const* argv, int out, pid_t parent) {
  // Dies with the parent, so that no worker is left polling a line alone.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(127);  // the parent died before the line above
  // A signal mask survives exec, so the one inherited from the parent is cleared and the worker
  // can receive SIGTERM.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // dup2 leaves the new descriptor without O_CLOEXEC, so standard output survives exec while both
  // original pipe ends close.
  if (dup2(out, STDOUT_FILENO) < 0) _exit(127);
  execv(program, argv);
  _exit(127);
}

void stopAll(const std::vector<Worker>& workers, int signal) {
  for (const auto& worker : workers) {
    if (worker.pid > 0) kill(worker.pid, signal);
  }
}

WorkerEnd reap(const Worker& worker) {
  WorkerEnd end;
  end.line = worker.command->line;
  int status = 0;
  while (waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    end.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    end.signal = WTERMSIG(status);
  }
  return end;
}

void pass(Worker& worker, const std::function<void(const std::string&, std::string_view)>& onLine,
          bool atEnd) {
  size_t start = 0;
  // For example, partial "a\nb\nc" passes "a" and "b" and keeps "c" for the next read.
  for (size_t newline = worker.partial.find('\n'); newline != std::string::npos;
       newline = worker.partial.find('\n', start)) {
    onLine(worker.command->line, std::string_view(worker.partial).substr(start, newline - start));
    start = newline + 1;
  }
  worker.partial.erase(0, start);
  // An unterminated rest is passed only at the end of output or once it reaches kLongestLine.
  if (!worker.partial.empty() && (atEnd || worker.partial.size() >= kLongestLine)) {
    onLine(worker.command->line, worker.partial);
    worker.partial.clear();
  }
}

}  // namespace

std::vector<WorkerEnd> runWorkers(
    const std::string& program, const std::vector<WorkerCommand>& commands, StopSignal& stop,
    const std::function<void(const std::string& line, std::string_view text)>& onLine) {
  std::vector<Worker> workers;
  workers.reserve(commands.size());
  const pid_t parent = getpid();
  for (const auto& command : commands) {
    // Built before the fork: the child may only make async-signal-safe calls.
    std::vector<std::string> args = command.args;
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int pipeFds[2];
    pid_t pid = -1;
    int error = 0;
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
      error = errno;
    } else {
      pid = fork();
      if (pid == 0) execWorker(program.c_str(), argv.data(), pipeFds[1], parent);
      if (pid < 0) error = errno;
      // The parent closes the write end so that read returns 0 once the worker's side closes.
      close(pipeFds[1]);
      if (pid < 0) close(pipeFds[0]);
    }
    if (error != 0) {
      stopAll(workers, SIGKILL);
      for (const auto& worker : workers) {
        close(worker.out);
        reap(worker);
      }
      throw std::system_error(error, std::generic_category(),
                              "cannot start the worker of line " + command.line);
    }
    // Added only after a successful fork, so the cleanup above touches only started workers.
    workers.push_back({&command, pid, pipeFds[0], {}});
  }

  int stopsForwarded = 0;
  size_t open = workers.size();
  while (open > 0) {
    std::vector<pollfd> fds;
    // fds[0] is the stop descriptor, so worker i sits at fds[i + 1]; a closed pipe is -1, which
    // poll skips.
    fds.push_back({stop.fd(), POLLIN, 0});
    for (const auto& worker : workers) fds.push_back({worker.out, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "poll");
    }
    if ((fds[0].revents & POLLIN) != 0) stop.drain();
    // The count of requests makes each new one forwarded only once.
    if (stop.requests() > stopsForwarded) {
      stopsForwarded = stop.requests();
      stopAll(workers, stopsForwarded == 1 ? SIGTERM : SIGKILL);
    }
    for (size_t i = 0; i < workers.size(); ++i) {
      Worker& worker = workers[i];
      if (worker.out < 0 || (fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buffer[65536];
      const ssize_t n = read(worker.out, buffer, sizeof buffer);
      if (n > 0) {
        worker.partial.append(buffer, static_cast<size_t>(n));
        pass(worker, onLine, false);
      } else if (n == 0 || errno != EINTR) {
        pass(worker, onLine, true);
        close(worker.out);
        worker.out = -1;
        --open;
      }
    }
  }
  std::vector<WorkerEnd> ends;
  for (auto& worker : workers) {
    // Reaping waits for each worker in turn, even one whose pipe closed before it exited.
    ends.push_back(reap(worker));
    worker.pid = -1;
  }
  return ends;
}

}  // namespace varn::host
