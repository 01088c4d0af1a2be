#pragma once

// What the updater's tests share: programs run to their end (the minisign
// program makes the keys and signatures, as a real signer would), Base64
// text and byte files.

#include <fcntl.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace platform::update_testing {

using Bytes = std::vector<std::uint8_t>;

// Runs a program found on the PATH with its standard input, output and
// error closed, and waits for it; true when it exits with status 0.
inline bool run_program(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (const int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return false;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline Bytes read_bytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string base64(const Bytes& bytes) {
  std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.pop_back();  // the terminating NUL
  return text;
}

inline std::string as_text(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }
inline Bytes as_bytes(std::string_view text) { return {text.begin(), text.end()}; }

// A minisign key pair made in `folder` without a password.
struct KeyPair {
  std::filesystem::path secret_key;
  std::string public_key;  // Base64 of the public-key file

  static KeyPair make(const std::filesystem::path& folder, const std::string& name) {
    KeyPair pair{folder / (name + ".key"), ""};
    const auto public_file = folder / (name + ".pub");
    if (!run_program({"minisign", "-G", "-W", "-p", public_file, "-s", pair.secret_key})) {
      throw std::runtime_error("minisign could not make a key pair");
    }
    pair.public_key = base64(read_bytes(public_file));
    return pair;
  }

  // The signature file minisign makes for `payload`.
  Bytes sign(const std::filesystem::path& folder, const Bytes& payload, bool legacy = false,
             const std::string& trusted_comment = "tessaloom update") const {
    const auto file = folder / "payload";
    write_bytes(file, payload);
    std::vector<std::string> args{
        "minisign", "-S", "-s", secret_key, "-m", file, "-x", file.string() + ".minisig", "-t", trusted_comment};
    if (legacy) args.insert(args.begin() + 2, "-l");
    if (!run_program(args)) throw std::runtime_error("minisign could not sign");
    return read_bytes(file.string() + ".minisig");
  }
};

}  // namespace platform::update_testing
