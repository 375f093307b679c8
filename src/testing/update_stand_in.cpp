// A small program that stands in for a new korvane in the update tests: it
// answers --version as korvane does, with the version it was built with, and
// otherwise writes its arguments, a line each, to the file "ran" beside its
// own file, and goes on running for a few seconds, as a program that has
// started does. With KORVANE_STAND_IN_SLEEP=<seconds> in its environment it
// sleeps that long before answering --version; with
// KORVANE_STAND_IN_EXIT_AT_START=1 it ends at once (exit status 1) after
// writing "ran", as a program that cannot start does, while still answering
// --version right.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    if (const char* seconds = std::getenv("KORVANE_STAND_IN_SLEEP")) {
      ::sleep(static_cast<unsigned>(std::atoi(seconds)));
    }
    std::printf("korvane %s\n", KORVANE_STAND_IN_VERSION);
    return 0;
  }
  char self[4096];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return 1;
  std::string marker(self, static_cast<std::size_t>(length));
  marker.resize(marker.rfind('/') + 1);
  marker += "ran";
  // Written under another name and renamed, so that a reader sees all of it
  // or nothing.
  const std::string partial = marker + ".partial";
  std::FILE* file = std::fopen(partial.c_str(), "w");
  if (file == nullptr) return 1;
  for (int i = 1; i < argc; ++i) std::fprintf(file, "%s\n", argv[i]);
  if (std::fclose(file) != 0) return 1;
  if (std::rename(partial.c_str(), marker.c_str()) != 0) return 1;
  if (const char* exit_at_start = std::getenv("KORVANE_STAND_IN_EXIT_AT_START");
      exit_at_start != nullptr && std::strcmp(exit_at_start, "1") == 0) {
    return 1;
  }
  ::sleep(8);
  return 0;
}
