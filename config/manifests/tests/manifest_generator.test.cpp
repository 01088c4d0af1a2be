/*
 * Checks how manifest text becomes ordered entries and groups, and how text that breaks a rule is
 * refused. Each test sends its text through one helper that parses first and builds only if
 * parsing succeeded. Two tests compare the built result member by member. The third makes one
 * replacement at a time in a text known to be good and looks for the expected message.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "manifest_builder.hpp"
#include "manifest_source.hpp"

namespace manifests_tool {
namespace {

// The sizes stated here must match what the statements expand to. In alpha, two commands give an
// allow and a deny entry each, and "allow-all" makes five. In beta, one command gives two and
// "scope-home" makes three, so the total is eight. The broken cases below search for pieces of
// this text, so a change here can also require a change there.
constexpr std::string_view valid_data = R"(# two small manifests
manifest alpha
commands get set
default allow-get
entry allow-all
allow get
  set
group both allow-get allow-set
expect default=1 entries=5 groups=1 scoped=0 values=0

manifest beta
commands run
default alpha:default alpha:both allow-run scope-home
entry scope-home
scope path $HOME $HOME/*
expect default=4 entries=3 groups=0 scoped=1 values=2

expect-total manifests=2 default=5 entries=8 groups=1 scoped=1 values=2
)";

// Both stages report failure as a string, so a test sees one kind of result whichever stage
// refuses the text.
std::expected<std::vector<Manifest>, std::string> generate(std::string_view text) {
  auto data = read_data(text);
  if (!data) return std::unexpected(data.error());
  return build_manifests(*data);
}

// Keeps the stored order, so comparing the result checks the sorting as well as the presence of
// entries.
std::vector<std::string> identifiers_of(const std::vector<Entry>& entries) {
  std::vector<std::string> out;
  for (const Entry& entry : entries) out.push_back(entry.identifier);
  return out;
}

TEST(ManifestGenerator, ExpandsCommandsIntoOrderedEntries) {
  const auto manifests = generate(valid_data);
  ASSERT_TRUE(manifests.has_value()) << manifests.error();
  ASSERT_EQ(manifests->size(), 2u);
  const Manifest& alpha = (*manifests)[0];
  // The hand-written "allow-all" comes after the commands in the text, yet sorts before the
  // entries made from them. The indexes used below rely on this order.
  EXPECT_EQ(
      identifiers_of(alpha.entries),
      (std::vector<std::string>{"allow-all", "allow-get", "allow-set", "deny-get", "deny-set"}));
  EXPECT_EQ(alpha.entries[1].allowed, std::vector<std::string>{"get"});
  EXPECT_TRUE(alpha.entries[1].denied.empty());
  EXPECT_EQ(alpha.entries[3].denied, std::vector<std::string>{"get"});
  // The second command stands on an indented line of its own, which continues the "allow" list
  // above it.
  EXPECT_EQ(alpha.entries[0].allowed, (std::vector<std::string>{"get", "set"}));
  // Without a "scope" statement the scope is absent, which differs from a scope with no items.
  EXPECT_FALSE(alpha.entries[0].scope.has_value());

  const Manifest& beta = (*manifests)[1];
  ASSERT_EQ(beta.entries.size(), 3u);
  EXPECT_EQ(beta.entries[2].identifier, "scope-home");
  // One "scope path" line yields one item for each value after the member name, in written order.
  EXPECT_EQ(beta.entries[2].scope,
            (std::vector<ScopeItem>{{"path", "$HOME"}, {"path", "$HOME/*"}}));
}

TEST(ManifestGenerator, ExpandsWordRulesAndOverrides) {
  const auto manifests = generate(R"(
manifest fs
commands read_file write_file
override allow-write-file
allow write_file read_file
entry read-all
allow read_file
folder-words home temp
folder-scope scope-{word} ${WORD} ${WORD}/*
group-words home temp
group-rule allow-{word}-read read-all scope-{word}
expect default=0 entries=7 groups=2 scoped=2 values=4
expect-total manifests=1 default=0 entries=7 groups=2 scoped=2 values=4
)");
  ASSERT_TRUE(manifests.has_value()) << manifests.error();
  const Manifest& fs = manifests->front();
  // The text has no "default" statement, so the member list is absent and counts as zero in the
  // stated sizes.
  EXPECT_FALSE(fs.default_members.has_value());
  EXPECT_EQ(identifiers_of(fs.entries),
            (std::vector<std::string>{"allow-read-file", "allow-write-file", "deny-read-file",
                                      "deny-write-file", "read-all", "scope-home", "scope-temp"}));
  // The override replaces the list the rule made, which would hold "write_file" alone. The
  // commands keep their written order and are not sorted.
  EXPECT_EQ(fs.entries[1].allowed, (std::vector<std::string>{"write_file", "read_file"}));
  EXPECT_EQ(fs.entries[6].scope, (std::vector<ScopeItem>{{"path", "$TEMP"}, {"path", "$TEMP/*"}}));
  ASSERT_EQ(fs.groups.size(), 2u);
  EXPECT_EQ(fs.groups[0].identifier, "allow-home-read");
  // In a group rule the first word forms the group's identifier and the rest are its members, with
  // "{word}" filled in wherever it occurs.
  EXPECT_EQ(fs.groups[0].members, (std::vector<std::string>{"read-all", "scope-home"}));
}

// One edit of the valid text and the message it must lead to.
struct BrokenData {
  std::string_view name;
  std::string_view from;  // text of the valid data to replace
  std::string_view to;
  std::string_view error;  // part of the expected message
};

TEST(ManifestGenerator, RefusesDataThatBreaksARule) {
  // An edit may break more than one rule. Turning "entry allow-all" into "entry allow-get" repeats
  // an identifier and also leaves four distinct ones where five are stated. The expected message
  // therefore fixes which check reports first.
  const BrokenData cases[] = {
      {"wrong entry count", "entries=5", "entries=6", "alpha: entries is 5, expected 6"},
      {"wrong total", "manifests=2", "manifests=3", "all manifests: manifests is 2, expected 3"},
      {"wrong scope value count", "scoped=1 values=2\n", "scoped=1 values=3\n",
       "beta: values is 2, expected 3"},
      {"commands out of order", "commands get set", "commands set get",
       "command \"get\" does not come after \"set\""},
      {"repeated command", "commands get set", "commands get get", "does not come after"},
      {"manifests out of order", "manifest beta", "manifest aaa", "does not come after \"alpha\""},
      {"unknown default member", "default allow-get\n", "default allow-gett\n",
       "alpha: the default group names \"allow-gett\", which is no entry and no group"},
      {"member of a missing manifest", "alpha:default", "gamma:default", "\"gamma:default\""},
      {"missing default group named", "alpha:both", "alpha:other", "\"alpha:other\""},
      {"member named twice", "group both allow-get allow-set", "group both allow-get allow-get",
       "names \"allow-get\" twice"},
      {"entry given twice", "entry allow-all", "entry allow-get",
       "entry \"allow-get\" is given twice"},
      {"override of nothing", "entry allow-all", "override allow-all",
       "overrides no rule-made entry"},
      {"group named default", "group both", "group default", "\"default\" is not allowed"},
      {"entry named default", "entry allow-all", "entry default", "\"default\" is not allowed"},
      {"group and entry share a name", "group both", "group allow-all",
       "names both an entry and a group"},
      {"malformed identifier", "entry allow-all", "entry Allow-all", "is not allowed"},
      {"malformed command", "commands run", "commands Run", "command \"Run\" is malformed"},
      {"entry allows an unknown command", "allow get\n", "allow gett\n",
       "lists \"gett\", which is no command and no entry"},
      {"unknown statement", "commands run", "command run", "unknown statement \"command\""},
      {"allow without entry", "default allow-get\n", "allow get\ndefault allow-get\n",
       "\"allow\" follows no entry"},
      {"manifest without sizes", "expect default=1 entries=5 groups=1 scoped=0 values=0\n", "",
       "manifest \"alpha\" states no sizes"},
      {"missing size", "scoped=0 values=0\n", "scoped=0\n", "size \"values\" missing"},
      {"malformed size", "groups=1", "groups=one", "size \"groups=one\" is no count"},
      {"file without totals", "expect-total", "# expect-total", "states no \"expect-total\""},
  };
  for (const BrokenData& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case keeps the edits from adding up.
    std::string text(valid_data);
    // Only the first match is replaced. "scoped=1 values=2" stands in beta's sizes and again in
    // the totals, so that case alters beta's.
    const std::size_t at = text.find(c.from);
    // Stops with a clear failure when a case's text no longer occurs in the valid data; otherwise
    // replace would throw for a position past the end.
    ASSERT_NE(at, std::string::npos);
    text.replace(at, c.from.size(), c.to);
    const auto manifests = generate(text);
    ASSERT_FALSE(manifests.has_value());
    // A partial match is enough, so a case can leave out the rest of the message.
    EXPECT_NE(manifests.error().find(c.error), std::string::npos) << manifests.error();
  }
}

}  // namespace
}  // namespace manifests_tool
