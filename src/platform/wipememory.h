// WipeMemory: overwrites secret bytes before their memory is given back.
#pragma once

#include <cstddef>
#include <string.h>

// Zeros size bytes at data; unlike memset, the compiler may not drop it
// because the bytes are never read again.
inline void WipeMemory(void* data, std::size_t size)
{
    ::explicit_bzero(data, size);
}
