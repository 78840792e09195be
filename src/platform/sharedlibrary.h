// SharedLibrary: a library loaded by name at run time, for calls a run may never make.
#pragma once

// A shared library opened by its name (dlopen), so that a program that never
// makes its calls never maps it. It is never closed: the libraries opened
// this way register types or start threads that outlive their calls.
class SharedLibrary
{
public:
    // soname: the library's name with its major version ("libsodium.so.23").
    explicit SharedLibrary(const char* soname);

    bool isLoaded() const { return m_handle != nullptr; }

    // Sets function to the library's symbol name; false (and function null)
    // when the library is not loaded or has no such symbol.
    template <typename Function> bool resolve(Function& function, const char* name) const
    {
        function = reinterpret_cast<Function>(symbol(name));
        return function != nullptr;
    }

    // Whether the library is in this process's memory now (loaded by anyone).
    static bool isMapped(const char* soname);

private:
    void* symbol(const char* name) const;

    void* m_handle = nullptr;
};
