// SecretLibrary: libsecret's calls for the desktop keyring, loaded at their first use.
#pragma once

// GLib names a struct member "signals", which Qt defines as a keyword.
#undef signals
#include <libsecret/secret.h>
#define signals Q_SIGNALS

// The calls of libsecret (and of the GObject and GIO libraries it brings)
// that Keyring makes. The library is loaded at the first get(): a run that
// never asks the desktop keyring does not keep it, GIO and GObject in memory.
struct SecretLibrary
{
    decltype(&secret_service_get_sync) serviceGet = nullptr;
    decltype(&secret_service_search_sync) serviceSearch = nullptr;
    decltype(&secret_service_unlock_sync) serviceUnlock = nullptr;
    decltype(&secret_collection_for_alias_sync) collectionForAlias = nullptr;
    decltype(&secret_collection_get_locked) collectionLocked = nullptr;
    decltype(&secret_item_create_sync) itemCreate = nullptr;
    decltype(&secret_item_get_locked) itemLocked = nullptr;
    decltype(&secret_item_get_secret) itemSecret = nullptr;
    decltype(&secret_value_new) valueNew = nullptr;
    decltype(&secret_value_get) valueGet = nullptr;
    decltype(&secret_value_unref) valueUnref = nullptr;
    decltype(&g_object_unref) objectUnref = nullptr;
    decltype(&g_dbus_proxy_set_default_timeout) proxySetTimeout = nullptr;

    // The loaded library; null when it is not installed (the same for the
    // rest of the run). Safe from any thread.
    static const SecretLibrary* get();
};
