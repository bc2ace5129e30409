/*
 * Wraps libsecret's asynchronous password calls so that lookup, store and clear all key a secret
 * by a single "origin" attribute under one schema. Each call rejects an empty origin by calling
 * `done` at once, before returning. Otherwise it moves `done` into a heap Pending record whose
 * pointer travels as the callback's user data. The callback takes the record back into a
 * unique_ptr, so it is freed on every path once libsecret calls back. Errors reach `done` as text
 * through take_error, which also frees the GError.
 */
#include "vor/secret_store.hpp"

#include <memory>

#include <libsecret/secret.h>

namespace vor::secret_store {
namespace {

// Static, so the pointer handed to libsecret stays valid while calls are pending; the entry with a
// null name ends the attribute list.
const SecretSchema* schema() {
    static const SecretSchema s = {
        "org.vorpane.AssistApiKey",
        SECRET_SCHEMA_NONE,
        {{"origin", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &s;
}

// Takes ownership of `error`, which may be null, and returns its message, or `fallback` when there
// is no message or it is empty.
std::string take_error(GError* error, const char* fallback) {
    std::string text = error && error->message && *error->message ? error->message : fallback;
    if (error)
        g_error_free(error);
    return text;
}

// Lets the C callback carry a std::function through a single gpointer.
template <class Fn> struct Pending { Fn done; };

} // namespace

void lookup(const std::string& origin, LookupDone done) {
    if (origin.empty()) {
        done(vor::err("no origin"));
        return;
    }
    auto* pending = new Pending<LookupDone>{std::move(done)};
    secret_password_lookup(
        schema(), nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending<LookupDone>> p(static_cast<Pending<LookupDone>*>(data));
            GError* error = nullptr;
            gchar* secret = secret_password_lookup_finish(result, &error);
            if (error) {
                p->done(vor::err(take_error(error, "the keyring could not be read")));
                return;
            }
            std::optional<std::string> value;
            // A null secret without an error means nothing is stored for this origin; it is
            // reported as an empty optional, not a failure.
            if (secret) {
                value = std::string(secret);
                secret_password_free(secret); // clears the memory
            }
            p->done(std::move(value));
        },
        pending, "origin", origin.c_str(), nullptr);
}

void store(const std::string& origin, const std::string& secret, Done done) {
    if (origin.empty()) {
        done(vor::err("no origin"));
        return;
    }
    auto* pending = new Pending<Done>{std::move(done)};
    std::string label = "Vorpane API key for " + origin;
    secret_password_store(
        schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending<Done>> p(static_cast<Pending<Done>*>(data));
            GError* error = nullptr;
            // A false return is treated as failure even without a GError; take_error then supplies
            // the fallback text.
            if (!secret_password_store_finish(result, &error) || error) {
                p->done(vor::err(take_error(error, "the key could not be stored")));
                return;
            }
            p->done(vor::Unit{});
        },
        pending, "origin", origin.c_str(), nullptr);
}

void clear(const std::string& origin, Done done) {
    if (origin.empty()) {
        done(vor::err("no origin"));
        return;
    }
    auto* pending = new Pending<Done>{std::move(done)};
    secret_password_clear(
        schema(), nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending<Done>> p(static_cast<Pending<Done>*>(data));
            GError* error = nullptr;
            secret_password_clear_finish(result, &error); // false without error: nothing stored
            if (error) {
                p->done(vor::err(take_error(error, "the key could not be removed")));
                return;
            }
            p->done(vor::Unit{});
        },
        pending, "origin", origin.c_str(), nullptr);
}

} // namespace vor::secret_store
