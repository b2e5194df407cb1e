#pragma once

// 1 while a netplay session runs; always 0 in this build.
int psx_netplay_active(void);
