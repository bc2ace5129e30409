#pragma once
// The system keyring (the Secret Service, reached through libsecret): one secret per server
// origin, for the assistant's API key.
//
// Every call is asynchronous on the thread-default GLib main context (the GTK main loop in the
// window): it returns at once and `done` runs later on that loop, so an unlock prompt blocks
// nothing. Failures (no D-Bus session, no Secret Service, a locked collection whose unlock was
// refused) come back as the reason's text. Secrets are never logged.
#include <functional>
#include <optional>
#include <string>

#include "vor/result.hpp"

namespace vor::secret_store {

using LookupDone = std::function<void(vor::Result<std::optional<std::string>>)>;
using Done = std::function<void(vor::Result<vor::Unit>)>;

// The secret stored for `origin`, or none.
void lookup(const std::string& origin, LookupDone done);
// Stores the secret of `origin` in the default collection, replacing an earlier one.
void store(const std::string& origin, const std::string& secret, Done done);
// Removes the secret of `origin`; none stored is not a failure.
void clear(const std::string& origin, Done done);

} // namespace vor::secret_store
