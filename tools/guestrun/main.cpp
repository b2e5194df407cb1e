// guestrun: the interpreted runner (see guestrun.cpp for the options).
#include "tools/guestrun/guestrun.h"

int main(int argc, char** argv) { return guestrun_main(argc, argv, nullptr); }
