// peak_rss_run REPORT PROGRAM [ARGUMENT...]: runs PROGRAM, passes its exit
// status on, and writes to the file REPORT its peak resident set in KiB and
// its user and system CPU seconds, one line.
//
// A benchmark cannot take a child's peak from wait4 when the benchmark is the
// parent: Linux counts the memory of the process the child was started from
// (the benchmark's own, demo sites and all) into the child's peak. Started
// from this small program, the child's peak is its own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: peak_rss_run REPORT PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  const pid_t pid = fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return 2;
  std::FILE* report = std::fopen(argv[1], "w");
  if (report == nullptr) return 2;
  std::fprintf(report, "%ld %ld.%06ld %ld.%06ld\n", usage.ru_maxrss,
               static_cast<long>(usage.ru_utime.tv_sec), static_cast<long>(usage.ru_utime.tv_usec),
               static_cast<long>(usage.ru_stime.tv_sec), static_cast<long>(usage.ru_stime.tv_usec));
  if (std::fclose(report) != 0) return 2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
