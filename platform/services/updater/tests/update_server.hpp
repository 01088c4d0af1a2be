#pragma once

// The update endpoint of the mock service (tools/mock-service/
// update-server.mjs) in a process of its own, for the updater service's
// tests: HTTPS with the build's test authority behind a proxy port, which
// also takes the control calls that switch its case.

#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace platform::update_testing {

class UpdateServer {
 public:
  UpdateServer() {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> args{TESSALOOM_NODE, TESSALOOM_UPDATE_SERVER,
                                  "--authority",  TESSALOOM_HTTP_TEST_AUTHORITY_DIR,
                                  "--key-dir",    TESSALOOM_UPDATE_TEST_KEY_DIR};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int error = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (error != 0) throw std::runtime_error("cannot start the update server");
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    proxy_port_ = nlohmann::json::parse(line).at("proxy").get<int>();
  }
  UpdateServer(const UpdateServer&) = delete;
  UpdateServer& operator=(const UpdateServer&) = delete;
  ~UpdateServer() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }

  // The proxy to send the updater's requests through.
  std::string proxy() const { return "http://127.0.0.1:" + std::to_string(proxy_port_); }

  // What the endpoint answers from now on; with `hold` a download holds
  // still half-way until release().
  void set_case(const std::string& name, bool hold = false) const {
    control("POST", "/__control/case", nlohmann::json{{"case", name}, {"hold", hold}}.dump());
  }
  void release() const { control("POST", "/__control/release", "{}"); }
  // The requests that reached the endpoint: [{method, path, headers}].
  nlohmann::json calls() const { return nlohmann::json::parse(control("GET", "/__control/calls", "")); }

 private:
  std::string control(const char* method, const char* path, const std::string& body) const {
    CURL* easy = curl_easy_init();
    std::string answer;
    const std::string url = proxy() + path;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method);
    if (!body.empty()) curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(
        easy, CURLOPT_WRITEFUNCTION, +[](char* data, std::size_t size, std::size_t n, void* out) {
          static_cast<std::string*>(out)->append(data, size * n);
          return size * n;
        });
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &answer);
    long status = 0;
    const CURLcode result = curl_easy_perform(easy);
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(easy);
    if (result != CURLE_OK || status >= 300) throw std::runtime_error("the update server refused a control call");
    return answer;
  }

  pid_t pid_ = -1;
  int proxy_port_ = 0;
};

}  // namespace platform::update_testing
