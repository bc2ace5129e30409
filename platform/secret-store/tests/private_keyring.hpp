#pragma once
// For tests: a private D-Bus session bus (no service files, so nothing starts on demand) and
// gnome-keyring's Secret Service on it, in a folder of the test's own. Programs started with
// `environment()` see only this keyring.
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vor::test {

// A program left running until the object goes (its process group is ended).
class Daemon {
  public:
    Daemon(const std::vector<std::string>& argv, const std::vector<std::string>& env,
           const std::string& input = "");
    ~Daemon();
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;
    bool started() const { return pid_ > 0; }

  private:
    pid_t pid_ = -1;
};

class PrivateKeyring {
  public:
    // Makes a fresh folder under the system's temporary folder, named from `prefix`, for the
    // bus socket, the keyring files and whatever else the test keeps there; removed at the end.
    explicit PrivateKeyring(const std::string& prefix);
    ~PrivateKeyring();
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    const std::filesystem::path& dir() const { return dir_; }

    // Why the keyring cannot run here (dbus-daemon or gnome-keyring-daemon missing), or "".
    static std::string unavailable(bool with_keyring = true);

    // Starts the bus; false when it did not come up.
    bool start_bus();
    // Starts gnome-keyring on the bus, its login collection unlocked with a password (created
    // on first use) or left locked. `probe` is vor-secret-probe, used to wait until it answers.
    bool start_keyring(bool unlocked, const std::string& probe);
    void stop_keyring();

    // The environment for a client: the caller's own without any other session bus, display
    // or keyring, plus this bus (once started), HOME, XDG_RUNTIME_DIR and XDG_DATA_HOME.
    std::vector<std::string> environment() const;

  private:
    std::filesystem::path dir_;
    bool bus_up_ = false;
    std::unique_ptr<Daemon> bus_, keyring_;
};

// NAME=VALUE entries as pairs, for vor::process::Options::env.
std::vector<std::pair<std::string, std::string>> env_pairs(const std::vector<std::string>& env);

} // namespace vor::test
