// A converter program for the tests: it writes its arguments, the status block's mode and
// first content into the output file it is given, then reports (or not) as the name of its
// input file says: "status5", "status4", "done3", "silent" or "hang".
// Arguments: output, input, folder, block name, width, height.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 7) {
    return 2;
  }
  const std::string output = argv[1];
  const std::string input = argv[2];
  const std::string mode = input.substr(input.find_last_of('/') + 1);
  const std::string block =
      "/" + std::string(argv[4]) + "-" + std::to_string(getuid()) + "-" + std::to_string(getppid());

  std::ofstream record(output);
  for (int i = 0; i < argc; ++i) {
    record << argv[i] << "\n";
  }
  const int fd = shm_open(block.c_str(), O_RDWR, 0);
  struct stat info {};
  void* view = fd < 0 || fstat(fd, &info) != 0
                   ? MAP_FAILED
                   : mmap(nullptr, 16, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) {
    record << "no block\n";
    return 3;
  }
  auto* words = static_cast<volatile int32_t*>(view);
  record << "mode " << std::oct << (info.st_mode & 0777) << std::dec << "\n";
  record << "size " << info.st_size << "\n";
  record << "content " << words[0] << " " << words[1] << " " << words[2] << " " << words[3]
         << "\n";
  record.close();

  if (mode == "status5" || mode == "status4") {
    words[0] = 11;
    words[2] = 22;
    words[1] = mode == "status5" ? 5 : 4;
  } else if (mode == "done3") {
    words[3] = 3;
  } else if (mode == "hang") {
    for (;;) {
      pause();
    }
  }
  return 0;
}
