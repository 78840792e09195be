/*
 * Fills one table of function pointers from libsecret at the first request and hands the same
 * table to each later caller. SecretLibrary::get keeps the outcome of load, so a failure is
 * remembered as well and the library is not tried again.
 */
#include "platform/secretlibrary.h"

#include "platform/sharedlibrary.h"

namespace {

constexpr const char* kSoname = "libsecret-1.so.0";

SecretLibrary* load()
{
    // Static, as the pointers in the table lead into this library and are used long after load
    // returns.
    static const SharedLibrary library(kSoname);
    static SecretLibrary calls;
    // GObject's and GIO's calls are found through libsecret, which needs both.
    const bool found = library.resolve(calls.serviceGet, "secret_service_get_sync") &&
                       library.resolve(calls.serviceSearch, "secret_service_search_sync") &&
                       library.resolve(calls.serviceUnlock, "secret_service_unlock_sync") &&
                       library.resolve(calls.collectionForAlias, "secret_collection_for_alias_sync") &&
                       library.resolve(calls.collectionLocked, "secret_collection_get_locked") &&
                       library.resolve(calls.itemCreate, "secret_item_create_sync") &&
                       library.resolve(calls.itemLocked, "secret_item_get_locked") &&
                       library.resolve(calls.itemSecret, "secret_item_get_secret") &&
                       library.resolve(calls.valueNew, "secret_value_new") &&
                       library.resolve(calls.valueGet, "secret_value_get") &&
                       library.resolve(calls.valueUnref, "secret_value_unref") &&
                       library.resolve(calls.objectUnref, "g_object_unref") &&
                       library.resolve(calls.proxySetTimeout, "g_dbus_proxy_set_default_timeout");
    // The chain above stops at the first call not found and leaves the later pointers null;
    // returning null then keeps a half-filled table from callers.
    return found ? &calls : nullptr;
}

} // namespace

const SecretLibrary* SecretLibrary::get()
{
    static const SecretLibrary* const loaded = load();
    return loaded;
}
