#pragma once
// Large zero-filled areas (trace rings) that take no memory until a page is
// written, and that go back to zero without touching pages never written.
#include <cstddef>

// Null when the address space cannot be had.
void* platform_zero_pages_alloc(size_t bytes);
// Every byte back to zero; pages written so far are released, not cleared.
void platform_zero_pages_clear(void* area, size_t bytes);
