/*
 * Exercises a credential store through the text functions, and directly where the raw record
 * matters. Each case builds a Checks for its own key, runs writes, reads and deletes in a fixed
 * order, and returns the failures gathered. A failed check does not stop the case, so one fault
 * can give several lines, and the closing delete still runs.
 */
#include "src/lib/credentials/tests/round_trip_suite.hpp"

#include <string>
#include <utility>

#include "src/lib/credentials/credential_entry.hpp"
#include "src/lib/credentials/credential_text.hpp"

namespace host {
namespace {

const std::string no_entry = "No matching entry found in secure storage";
const std::string bad_encoding = "Data is not UTF-8 encoded";

// Ties one entry to the list of failures found for it. Each method takes a label that opens its
// message, since without a test framework there is no source position to go by.
class Checks {
 public:
  // The key must be one that make_credential_entry accepts, because the result is dereferenced
  // unchecked.
  explicit Checks(std::string_view key) : entry_(*make_credential_entry(credential_service, key)) {}

  const CredentialEntry& entry() const { return entry_; }

  void expect(bool ok, std::string what) {
    if (!ok) failures_.push_back(std::move(what));
  }

  void expect_text(CredentialStore& store, const std::string& expected, std::string_view what) {
    const auto text = read_credential_text(store, entry_);
    if (!text) {
      failures_.push_back(std::string(what) + ": read failed with \"" + text.error().message + "\"");
    } else if (*text != expected) {
      failures_.push_back(std::string(what) + ": read back " + std::to_string(text->size()) +
                          " bytes that differ from the " + std::to_string(expected.size()) + " written");
    }
  }

  void expect_read_failure(CredentialStore& store, const std::string& message, std::string_view what) {
    const auto text = read_credential_text(store, entry_);
    // The order matters: error() may be asked for only once the read is known to have failed.
    expect(!text && text.error().message == message,
           std::string(what) + ": expected the read to fail with \"" + message + "\"");
  }

  // An empty message means that the delete should succeed. Both outcomes are turned into text
  // first, so one comparison covers success, the right failure and the wrong one.
  void expect_delete(CredentialStore& store, const std::string& message, std::string_view what) {
    const auto removed = delete_credential(store, entry_);
    const std::string actual = removed ? "success" : "\"" + removed.error().message + "\"";
    const std::string expected = message.empty() ? "success" : "\"" + message + "\"";
    expect(actual == expected, std::string(what) + ": delete gave " + actual + ", expected " + expected);
  }

  void write(CredentialStore& store, std::string_view value, std::string_view what) {
    const auto written = write_credential_text(store, entry_, value);
    // The message is built even when the write succeeded, and error() must not be called then,
    // hence the inner choice.
    expect(written.has_value(), std::string(what) + ": write failed with \"" +
                                    (written ? std::string() : written.error().message) + "\"");
  }

  // Writes a blob as another program might, past the text encoding.
  void plant(CredentialStore& store, SecretBytes blob, std::string_view what) {
    const auto written = store.write({.target_name = entry_.target_name,
                                      .user_name = entry_.user_name,
                                      .comment = entry_.comment,
                                      .target_alias = entry_.target_alias,
                                      .blob = std::move(blob)});
    expect(written.has_value(), std::string(what) + ": planting the blob failed");
  }

  // Clears what an interrupted run may have left in a lasting store. The result is dropped because
  // finding nothing is just as good.
  void forget(CredentialStore& store) { (void)delete_credential(store, entry_); }

  // Moves the list out, so call it once, as the last step of a case.
  std::vector<std::string> failures() { return std::move(failures_); }

 private:
  CredentialEntry entry_;
  std::vector<std::string> failures_;
};

std::string repeat(std::string_view piece, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += piece;
  return text;
}

const std::string grinning_face = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 code units

std::vector<std::string> missing_entry(CredentialStore& store) {
  Checks checks("round-trip-missing");
  checks.forget(store);
  checks.expect_read_failure(store, no_entry, "read of a missing credential");
  checks.expect_delete(store, no_entry, "delete of a missing credential");
  return checks.failures();
}

std::vector<std::string> values_come_back_unchanged(CredentialStore& store) {
  Checks checks("round-trip-values");
  // The last value is exactly at the limit: 640 faces of two code units make 1,280 units, or 2,560
  // bytes. The literal after "\x9F" is split because the "e" would otherwise be read as another
  // hex digit.
  const std::pair<std::string_view, std::string> values[] = {
      {"session tokens", R"({"accessToken":"a.b.c","refreshToken":"r-1"})"},
      {"non-ASCII", "Gr\xC3\xBC\xC3\x9F" "e, \xE6\x97\xA5\xE6\x9C\xAC"},
      {"outside the BMP", grinning_face + " \xF0\x9D\x84\x9E"},
      {"line breaks and blanks", "  first\nsecond\r\n\tthird  "},
      {"empty", ""},
      {"1,280 code units", repeat(grinning_face, 640)},
  };
  // Nothing is deleted between the rounds, so every value after the first must also replace the
  // one before it, the empty one included.
  for (const auto& [what, value] : values) {
    checks.write(store, value, what);
    checks.expect_text(store, value, what);
  }
  checks.expect_delete(store, "", "delete after the writes");
  checks.expect_read_failure(store, no_entry, "read after delete");
  return checks.failures();
}

std::vector<std::string> record_fields(CredentialStore& store) {
  Checks checks("round-trip-record");
  checks.write(store, "first", "first write");
  checks.write(store, "\xC3\xA9t\xC3\xA9", "second write");
  // Asks the store itself, as read_credential_text would hand back only the decoded text.
  const auto record = store.read(checks.entry().target_name);
  checks.expect(record.has_value(), "record: read failed");
  if (record) {
    checks.expect(record->target_name == "round-trip-record.tessaloom", "record: target name");
    checks.expect(record->user_name == "round-trip-record", "record: user name");
    checks.expect(record->comment == checks.entry().comment, "record: comment");
    checks.expect(record->target_alias.empty(), "record: alias");
    // U+00E9 becomes E9 00 and "t" becomes 74 00, so the five bytes of UTF-8 are stored as six.
    const SecretBytes expected_blob = {0xE9, 0x00, 't', 0x00, 0xE9, 0x00};
    checks.expect(record->blob == expected_blob, "record: blob is the last value in UTF-16LE");
  }
  // An empty value must stay distinct from a missing credential: the read has to succeed with no
  // bytes.
  checks.write(store, "", "empty write");
  const auto empty = store.read(checks.entry().target_name);
  checks.expect(empty && empty->blob.empty(), "record: an empty value is a blob of size 0");
  checks.expect_delete(store, "", "delete");
  return checks.failures();
}

std::vector<std::string> refused_value_keeps_stored_one(CredentialStore& store) {
  Checks checks("round-trip-too-long");
  checks.write(store, "kept", "write");
  // One unit too many: 1,281 * 2 = 2,562 bytes.
  const auto refused = write_credential_text(store, checks.entry(), repeat("x", 1281));
  checks.expect(!refused && refused.error().message ==
                                "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars",
                "1,281 code units are refused");
  checks.expect_text(store, "kept", "after the refusal");
  checks.expect_delete(store, "", "delete");
  return checks.failures();
}

// A blob of odd size, and one with a high surrogate followed by "A".
std::vector<std::string> foreign_blobs(CredentialStore& store) {
  Checks checks("round-trip-foreign");
  // Three bytes do not divide into two-byte units. 3D D8 reads as 0xD83D, which needs a low
  // surrogate next but meets 0x0041.
  const SecretBytes blobs[] = {{'A', 0x00, 'B'}, {0x3D, 0xD8, 'A', 0x00}};
  for (const auto& blob : blobs) {
    checks.plant(store, blob, "plant");
    checks.expect_read_failure(store, bad_encoding, "read of a foreign blob");
    // Writing and deleting must work without decoding what is there, or an unreadable credential
    // could never be got rid of. The blob is planted again because this write has replaced it.
    checks.write(store, "replaced", "write over a foreign blob");
    checks.expect_text(store, "replaced", "after writing over a foreign blob");
    checks.plant(store, blob, "plant again");
    checks.expect_delete(store, "", "delete of a foreign blob");
    checks.expect_read_failure(store, no_entry, "read after deleting a foreign blob");
  }
  return checks.failures();
}

std::vector<std::string> empty_key(CredentialStore& store) {
  Checks checks("");
  // With no key, the target name is the suffix alone, and it must still work as a name to store
  // under.
  checks.expect(checks.entry().target_name == ".tessaloom", "empty key: target name");
  checks.write(store, "value", "write");
  checks.expect_text(store, "value", "read");
  checks.expect_delete(store, "", "delete");
  return checks.failures();
}

constexpr RoundTripCase cases[] = {
    {"MissingEntry", missing_entry},
    {"ValuesComeBackUnchanged", values_come_back_unchanged},
    {"RecordFields", record_fields},
    {"RefusedValueKeepsStoredOne", refused_value_keeps_stored_one},
    {"ForeignBlobs", foreign_blobs},
    {"EmptyKey", empty_key},
};

}  // namespace

// The span stays valid for the whole run, since the array has static storage.
std::span<const RoundTripCase> round_trip_cases() { return cases; }

}  // namespace host
