/*
 * Keeps named secrets in the desktop's secret service through libsecret's blocking calls. Reading,
 * storing and erasing share one schema and pass the name as its sole attribute, so an item is
 * found again only under the same name. libsecret reports trouble through a GError, which
 * logFailure writes to the log and frees, while the caller gets an empty result or false.
 */
#include <libsecret/secret.h>

#include "log/log.h"
#include "platform/store/secret_store.h"

namespace mill {
namespace {

// Items of the game are told apart by the attribute "name".
const SecretSchema* schema() {
    static const SecretSchema* const instance =
        secret_schema_new("org.mill.Credential", SECRET_SCHEMA_NONE, "name", SECRET_SCHEMA_ATTRIBUTE_STRING,
                          static_cast<const char*>(nullptr));
    return instance;
}

std::string quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// Logs a failed call with its reason and releases the error.
void logFailure(const std::string& what, GError* error, log::Level level = log::Level::Error) {
    log::write(level, what + (error ? std::string(": ") + error->message : std::string()));
    if (error) g_error_free(error);
}

}  // namespace

bool LibsecretStore::available() {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!service) {
        logFailure("No secret service", error, log::Level::Info);  // optional: the file store serves
        return false;
    }
    // A service can answer and still have no default collection, which set() stores into, so both
    // are needed. The error may then stay null, which logFailure accepts.
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    g_object_unref(service);
    if (!collection) {
        logFailure("The secret service has no default collection", error, log::Level::Info);
        return false;
    }
    g_object_unref(collection);
    return true;
}

std::optional<std::string> LibsecretStore::get(std::string_view name) {
    // A string_view need not end in a zero byte, which the C call expects of its attribute value.
    const std::string key(name);
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(schema(), nullptr, &error, "name", key.c_str(),
                                                            static_cast<const char*>(nullptr));
    // Null without an error means that no item has this name, so nothing is logged.
    if (!value) {
        if (error) logFailure("Could not read secret " + quoted(name), error);
        return std::nullopt;
    }
    gsize length = 0;
    const gchar* data = secret_value_get(value, &length);
    // Copied by length, so zero bytes survive, and before the unref, since the bytes belong to the
    // SecretValue.
    std::string secret(data, length);
    secret_value_unref(value);
    log::hideSecret(secret);
    log::info("Secret " + quoted(name) + " read");
    return secret;
}

bool LibsecretStore::set(std::string_view name, std::string_view value) {
    log::hideSecret(value);
    const std::string key(name);
    SecretValue* secret = secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain");
    GError* error = nullptr;
    const gboolean stored =
        secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, ("Mill " + key).c_str(), secret, nullptr,
                                          &error, "name", key.c_str(), static_cast<const char*>(nullptr));
    secret_value_unref(secret);
    if (!stored) {
        logFailure("Could not store secret " + quoted(name), error);
        return false;
    }
    log::info("Secret " + quoted(name) + " stored");
    return true;
}

bool LibsecretStore::erase(std::string_view name) {
    const std::string key(name);
    GError* error = nullptr;
    secret_password_clear_sync(schema(), nullptr, &error, "name", key.c_str(), static_cast<const char*>(nullptr));
    // The call's own result is also false when nothing matched, so only the error tells a failure
    // from an absent secret, which counts as erased.
    if (error) {
        logFailure("Could not erase secret " + quoted(name), error);
        return false;
    }
    log::info("Secret " + quoted(name) + " erased");
    return true;
}

}  // namespace mill
