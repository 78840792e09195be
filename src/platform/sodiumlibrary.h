// SodiumLibrary: libsodium's calls for the saved secrets, loaded at their first use.
#pragma once

#include <sodium.h>

// The calls of libsodium that seal and open saved secrets. The library is
// loaded and started at the first get(): a run that never reads or saves a
// secret does not keep it in memory.
struct SodiumLibrary
{
    decltype(&randombytes_buf) randomBytes = nullptr;
    decltype(&crypto_aead_xchacha20poly1305_ietf_encrypt) seal = nullptr;
    decltype(&crypto_aead_xchacha20poly1305_ietf_decrypt) open = nullptr;

    // The started library; null when it is not installed or cannot start
    // (the same for the rest of the run). Safe from any thread.
    static const SodiumLibrary* get();
};
