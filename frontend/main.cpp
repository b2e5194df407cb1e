// The tessarin program. Start-up is filled in as the machine's parts land.
#include <cstdio>

#include "platform/log.h"

int main(int argc, char** argv) {
  platform_log_line_buffered();
  psx_log_info("main() entered");
  std::fprintf(stderr,
               "tessarin: the machine is not assembled yet in this build; "
               "usage: tessarin [--bios PATH] [--game game.toml] [--disc IMAGE]\n");
  return 1;
}
