/*
 * Wraps dlopen and dlsym so that a library that cannot be loaded simply yields null symbols.
 */
#include "platform/sharedlibrary.h"

#include <dlfcn.h>

SharedLibrary::SharedLibrary(const char* soname) : m_handle(::dlopen(soname, RTLD_LAZY | RTLD_LOCAL)) {}

void* SharedLibrary::symbol(const char* name) const
{
    return m_handle ? ::dlsym(m_handle, name) : nullptr;
}

bool SharedLibrary::isMapped(const char* soname)
{
    // RTLD_NOLOAD gives a handle only if the library is already in the process.
    void* handle = ::dlopen(soname, RTLD_LAZY | RTLD_NOLOAD);
    if (!handle)
        return false;
    ::dlclose(handle); // only the reference NOLOAD took
    return true;
}
