/*
 * Opens libsodium at the first get(), looks up sodium_init and the three calls the struct holds,
 * and hands out the filled table only once the library has started.
 */
#include "platform/sodiumlibrary.h"

#include "platform/sharedlibrary.h"

namespace {

constexpr const char* kSoname = "libsodium.so.23";

SodiumLibrary* load()
{
    static const SharedLibrary library(kSoname);
    static SodiumLibrary calls;
    decltype(&sodium_init) init = nullptr;
    // The chain stops at the first missing symbol, and init() runs only when all four were found,
    // so it is never called through a null pointer.
    const bool found = library.resolve(init, "sodium_init") &&
                       library.resolve(calls.randomBytes, "randombytes_buf") &&
                       library.resolve(calls.seal, "crypto_aead_xchacha20poly1305_ietf_encrypt") &&
                       library.resolve(calls.open, "crypto_aead_xchacha20poly1305_ietf_decrypt");
    // sodium_init: 0 started now, 1 started before, -1 failed.
    return found && init() >= 0 ? &calls : nullptr;
}

} // namespace

const SodiumLibrary* SodiumLibrary::get()
{
    static const SodiumLibrary* const started = load();
    return started;
}
