/*
 * Runs verify_minisign on signatures made during the test and on damaged copies of them. The suite
 * makes two key pairs once in a shared temporary folder, and each test signs its own payload
 * there. Every outcome is reduced to one text, "ok" or the error, so that a table can name the
 * exact result expected.
 */
#include "platform/services/updater/minisign.hpp"

#include <gtest/gtest.h>

#include "platform/services/tests/temp_folder.hpp"
#include "platform/services/updater/tests/update_test_support.hpp"

namespace platform {
namespace {

using namespace update_testing;

// Signatures made by the minisign program, each tested against the key.
class Minisign : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The folder comes first because both key pairs are made in it.
    folder_ = new testing::TempFolder();
    key_ = new KeyPair(KeyPair::make(folder_->path(), "key"));
    other_ = new KeyPair(KeyPair::make(folder_->path(), "other"));
  }
  static void TearDownTestSuite() {
    // The reverse of the order of creation, so the folder goes only after the keys made in it.
    delete other_;
    delete key_;
    delete folder_;
  }

  static inline testing::TempFolder* folder_ = nullptr;
  static inline KeyPair* key_ = nullptr;
  static inline KeyPair* other_ = nullptr;
};

std::string result_of(const Bytes& payload, const std::string& public_key, const std::string& signature) {
  const auto verified = verify_minisign(payload, public_key, signature);
  return verified ? "ok" : verified.error();
}

// The signature file with line `index` (0 to 3) replaced.
Bytes with_line(const Bytes& signature, std::size_t index, const std::string& line) {
  std::vector<std::string> lines;
  std::string text = as_text(signature);
  for (std::size_t start = 0; start < text.size();) {
    const auto end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    // Without a further line end the rest of the text is the last line, and moving start to the
    // end stops the loop.
    start = end == std::string::npos ? text.size() : end + 1;
  }
  // at() throws for an index the file has no line for, so a wrong index cannot leave the signature
  // unchanged unnoticed.
  lines.at(index) = line;
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return as_bytes(out);
}

TEST_F(Minisign, TestsSignaturesMadeByTheMinisignProgram) {
  const Bytes payload = as_bytes("an installer\n");
  const Bytes prehashed = key_->sign(folder_->path(), payload);
  // A second signature of the same payload, so that the table holds a "legacy" case beside the
  // prehashed one.
  const Bytes legacy = key_->sign(folder_->path(), payload, true);
  Bytes altered = payload;
  // Flips the lowest bit of the first byte, "a" (0x61) to 0x60; the length stays the same.
  altered[0] ^= 1;
  // Keeps the prefix, so the file still parses and the payload's signature still holds. Only the
  // global signature can catch this change.
  const Bytes comment_altered = with_line(prehashed, 2, "trusted comment: a different comment");
  // Without the prefix the file is refused while it is parsed, before any signature is tested.
  const Bytes no_comment_line = with_line(prehashed, 2, "a different comment");
  const Bytes broken_packet = with_line(prehashed, 1, "RUT!!!");
  // Twelve valid Base64 characters, hence 9 bytes: this passes the decoding and fails the size
  // test, where the line above already fails to decode.
  const Bytes short_packet = with_line(prehashed, 1, "RUTb5P1u0Ekr");

  struct Case {
    const char* name;
    Bytes payload;
    std::string public_key;
    std::string signature;
    std::string result;
  };
  // The outer Base64 and the file inside it fail with different texts. The plain payload, encoded,
  // decodes well but has a single line, so it is neither a signature file nor a key file.
  const Case cases[] = {
      {"prehashed", payload, key_->public_key, base64(prehashed), "ok"},
      {"legacy", payload, key_->public_key, base64(legacy), "ok"},
      {"empty payload", {}, key_->public_key, base64(key_->sign(folder_->path(), {})), "ok"},
      {"another key", payload, key_->public_key, base64(other_->sign(folder_->path(), payload)),
       std::string(minisign_other_key)},
      {"altered payload", altered, key_->public_key, base64(prehashed), std::string(minisign_verification_failed)},
      {"altered legacy payload", altered, key_->public_key, base64(legacy), std::string(minisign_verification_failed)},
      {"altered trusted comment", payload, key_->public_key, base64(comment_altered),
       std::string(minisign_verification_failed)},
      {"no trusted comment line", payload, key_->public_key, base64(no_comment_line),
       std::string(minisign_invalid_encoding)},
      {"signature line not Base64", payload, key_->public_key, base64(broken_packet),
       std::string(minisign_invalid_encoding)},
      {"signature line too short", payload, key_->public_key, base64(short_packet),
       std::string(minisign_invalid_encoding)},
      {"not a signature file", payload, key_->public_key, base64(payload), std::string(minisign_invalid_encoding)},
      {"signature not Base64", payload, key_->public_key, "not base64!",
       "The signature could not be decoded as Base64"},
      {"public key not Base64", payload, "not base64!", base64(prehashed),
       "The public key could not be decoded as Base64"},
      {"public key not a key file", payload, base64(payload), base64(prehashed),
       std::string(minisign_invalid_encoding)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(result_of(c.payload, c.public_key, c.signature), c.result) << c.name;
  }
}

// The trusted comment must lose its "\r" as well, or the global signature would be tested over one
// byte too many.
TEST_F(Minisign, ReadsFilesWithWindowsLineEnds) {
  const Bytes payload = as_bytes("an installer");
  std::string text = as_text(key_->sign(folder_->path(), payload));
  // The insertion moves the line end to at + 1, so the search goes on at at + 2. From at + 1 it
  // would find the same line end again and never finish.
  for (auto at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) text.insert(at, "\r");
  EXPECT_EQ(result_of(payload, key_->public_key, base64(as_bytes(text))), "ok");
}

}  // namespace
}  // namespace platform
