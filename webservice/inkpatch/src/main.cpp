#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: inkpatch preview|boxes|render|apply ...\n");
    return 2;
  }
  std::fprintf(stderr, "ERR unknown mode %s\n", argv[1]);
  return 2;
}
