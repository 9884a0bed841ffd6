// Builds and varied settings from their option values, and the
// configurations they cross into.
#include "options/configurations.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "model/sweep.hpp"

namespace {

using pi_compare::build_spec;
using pi_compare::varied_setting;
using env_pairs = std::vector<std::pair<std::string, std::string>>;

// label|dir, label|dir|K=V,K=V and KEY:[value][value]: one line a build,
// configuration or axis, so that a mismatch shows whole.
std::string line_of(const build_spec& build) {
  // A build without a label starts with the bar, as in "|build/bin"; one with neither label nor
  // folder is a lone "|".
  return build.label + "|" + build.bin_dir;
}

// The settings keep the order they have in env, so a comparison of lines also checks the order in
// which the axes were applied.
std::string line_of(const pi_compare::configuration& made) {
  std::string line = made.label + "|" + made.bin_dir + "|";
  for (const auto& [key, value] : made.env) {
    // The line ends in '|' just before the first setting, so that one gets no comma: A=1 and B=2
    // on build gcc in b give "gcc|b|A=1,B=2". The bars added above also mean the line is never
    // empty when back() reads it.
    if (line.back() != '|') line += ',';
    line += key;
    line += '=';
    line += value;
  }
  return line;
}

// Brackets around each value keep an empty one visible and a comma within one unambiguous:
// "[{0,1},{2,3}][cores]" is two values, not four.
std::string line_of(const varied_setting& axis) {
  std::string line = axis.key + ":";
  for (const std::string& value : axis.values) {
    line += '[';
    line += value;
    line += ']';
  }
  return line;
}

// Serves builds, configurations and axes alike: the item's type picks the line_of overload, which
// is why transform gets a lambda and not the bare overloaded name. The result has its full size
// beforehand, as transform assigns to existing elements.
template <typename Item>
std::vector<std::string> lines(const std::vector<Item>& items) {
  std::vector<std::string> shown(items.size());
  std::transform(items.begin(), items.end(), shown.begin(),
                 [](const Item& item) { return line_of(item); });
  return shown;
}

// The text before the first '=' is a label only if it is made of label characters; otherwise the
// whole value is a folder. So "_v1.2-rc=d=e" splits into "_v1.2-rc" and "d=e", while the space in
// "gcc 12=x" keeps it whole. No value at all still gives one build, with label and folder empty.
TEST(CompareConfigurations, BinDirValuesNameBuilds) {
  struct accepted_case {
    std::vector<std::string> given;
    std::vector<std::string> builds;
  };
  const accepted_case cases[] = {
      {{}, {"|"}},
      {{"build/bin"}, {"|build/bin"}},
      {{"gcc=build/bin"}, {"gcc|build/bin"}},
      // A '/' before the '=' makes it part of a directory.
      {{"/tmp/a=b"}, {"|/tmp/a=b"}},
      {{"./gcc=x"}, {"|./gcc=x"}},
      {{"gcc 12=x"}, {"|gcc 12=x"}},
      {{"_v1.2-rc=d=e"}, {"_v1.2-rc|d=e"}},
      {{"gcc=build/bin", "clang=build-clang/bin", "native=/opt/x"},
       {"gcc|build/bin", "clang|build-clang/bin", "native|/opt/x"}},
  };
  for (const accepted_case& c : cases) {
    const auto parsed = pi_compare::parse_builds(c.given);
    const auto* builds = std::get_if<std::vector<build_spec>>(&parsed);
    // get_if gives null when the parser returned a problem. The message is evaluated only on that
    // failure, when the variant does hold the string that std::get asks for.
    ASSERT_NE(builds, nullptr) << std::get<std::string>(parsed);
    EXPECT_EQ(lines(*builds), c.builds);
  }
}

TEST(CompareConfigurations, FaultyBinDirValuesAreNamed) {
  struct rejected_case {
    std::vector<std::string> given;
    std::string problem;
  };
  // The shared end of the message for a build without a label among several. A lone folder needs
  // no label, but a second build makes one necessary.
  const std::string unlabelled =
      ": with several builds, name each as LABEL=DIR (e.g. gcc=build/bin), "
      "the label of letters, digits, '_', '.' and '-'";
  // An empty label or folder is refused even for a single build. The missing label is reported
  // whichever place the value has in the list, and "/tmp/x=y" counts as unlabelled because of the
  // '/' before its '='.
  const rejected_case cases[] = {
      {{""}, "--bin-dir '': the value is empty"},
      {{"gcc=a", ""}, "--bin-dir '': the value is empty"},
      {{"=build/bin"},
       "--bin-dir '=build/bin': the label before '=' is empty; give "
       "LABEL=DIR"},
      {{"gcc="}, "--bin-dir 'gcc=': the directory after 'gcc=' is empty"},
      {{"gcc=a", "gcc=b"},
       "--bin-dir 'gcc=a' and 'gcc=b': the label 'gcc' is given twice; give "
       "each build its own label"},
      {{"gcc=a", "build/bin"}, "--bin-dir 'build/bin'" + unlabelled},
      {{"build/bin", "gcc=a"}, "--bin-dir 'build/bin'" + unlabelled},
      {{"gcc=a", "/tmp/x=y"}, "--bin-dir '/tmp/x=y'" + unlabelled},
  };
  for (const rejected_case& c : cases) {
    const auto parsed = pi_compare::parse_builds(c.given);
    const auto* problem = std::get_if<std::string>(&parsed);
    ASSERT_NE(problem, nullptr) << c.problem;
    // The whole message is compared, so a change of wording in the parser has to be made here too.
    EXPECT_EQ(*problem, c.problem);
  }
}

// Values of one key gather in one axis, placed where the key first appeared: OMP_WAIT_POLICY stays
// ahead of OMP_PROC_BIND although its second value comes later. Only the first '=' divides, so
// "A==" gives the value "=" and "A=" an empty one; commas stay within their value.
TEST(CompareConfigurations, VaryValuesFormOneAxisAKeyAndAreNeverSplit) {
  struct accepted_case {
    std::vector<std::string> given;
    std::vector<std::string> axes;
  };
  const accepted_case cases[] = {
      {{}, {}},
      {{"OMP_PLACES={0}:4"}, {"OMP_PLACES:[{0}:4]"}},
      {{"OMP_PLACES={0,1},{2,3}", "OMP_PLACES=cores"},
       {"OMP_PLACES:[{0,1},{2,3}][cores]"}},
      {{"A=b=c", "A==", "A="}, {"A:[b=c][=][]"}},
      {{"OMP_WAIT_POLICY=active", "OMP_PROC_BIND=close",
        "OMP_WAIT_POLICY=passive", "_x9=1"},
       {"OMP_WAIT_POLICY:[active][passive]", "OMP_PROC_BIND:[close]",
        "_x9:[1]"}},
  };
  for (const accepted_case& c : cases) {
    // The empty second argument means no --env settings, so no key can clash with one.
    const auto parsed = pi_compare::parse_varied_settings(c.given, {});
    const auto* axes = std::get_if<std::vector<varied_setting>>(&parsed);
    ASSERT_NE(axes, nullptr) << std::get<std::string>(parsed);
    EXPECT_EQ(lines(*axes), c.axes);
  }
}

TEST(CompareConfigurations, FaultyVaryValuesAreNamed) {
  struct rejected_case {
    std::vector<std::string> given;
    std::string problem;
  };
  // Starts with a space because it follows the quoted name in the message.
  const std::string not_a_name =
      " is not an environment variable name (letters, digits and '_', not "
      "starting with a digit)";
  // Settings as --env would give them. Two of them, so that the clash rows show the message
  // quoting the one with the same key.
  const env_pairs env{{"OMP_PROC_BIND", "true"}, {"OMP_DYNAMIC", "false"}};
  // A repeat is found across the whole list, as "B=y" between the two "A=x" shows, and an empty
  // value given twice counts as well. A clash with --env goes by the key alone: "close" against
  // "true" is refused although the values differ.
  const rejected_case cases[] = {
      {{""}, "--vary '': the value is empty"},
      {{"OMP_WAIT_POLICY"}, "--vary 'OMP_WAIT_POLICY': expected NAME=VALUE"},
      {{"=passive"},
       "--vary '=passive': the variable name before '=' is empty"},
      {{"1A=x"}, "--vary '1A=x': '1A'" + not_a_name},
      {{"OMP-X=x"}, "--vary 'OMP-X=x': 'OMP-X'" + not_a_name},
      {{"{A}=x"}, "--vary '{A}=x': '{A}'" + not_a_name},
      {{"OMP_NUM_THREADS=4"},
       "--vary OMP_NUM_THREADS: the team sizes come from --threads"},
      {{"A=x", "B=y", "A=x"}, "--vary 'A=x' given twice; give each value once"},
      {{"A=", "A="}, "--vary 'A=' given twice; give each value once"},
      {{"OMP_PROC_BIND=close"},
       "--vary 'OMP_PROC_BIND=close': OMP_PROC_BIND is also set by --env "
       "'OMP_PROC_BIND=true'; give it to one of the two"},
      {{"A=1", "OMP_DYNAMIC=true"},
       "--vary 'OMP_DYNAMIC=true': OMP_DYNAMIC is also set by --env "
       "'OMP_DYNAMIC=false'; give it to one of the two"},
  };
  for (const rejected_case& c : cases) {
    const auto parsed = pi_compare::parse_varied_settings(c.given, env);
    const auto* problem = std::get_if<std::string>(&parsed);
    ASSERT_NE(problem, nullptr) << c.problem;
    EXPECT_EQ(*problem, c.problem);
  }
}

TEST(CompareConfigurations, CrossBuildsOutermostLabellingWhatVaries) {
  struct cross_case {
    std::vector<build_spec> builds;
    std::vector<varied_setting> axes;
    std::vector<std::string> configurations;
  };
  // Both builds have a label, which is what keeps their configurations apart in the expected
  // lines.
  const std::vector<build_spec> two_builds{{"gcc", "build/bin"},
                                           {"clang", "build-clang/bin"}};
  const varied_setting wait{"OMP_WAIT_POLICY", {"active", "passive"}};
  // The last axis changes fastest and the build slowest, so one build with axes of 2, 1 and 2
  // values gives 4 lines, OMP_PLACES alternating within each OMP_WAIT_POLICY. A label joins the
  // build's label and the settings of axes with several values by spaces, with no leading space
  // when the build has none. Without builds there is nothing to cross, whatever the axes.
  const cross_case cases[] = {
      {{{"", ""}}, {}, {"||"}},
      {{{"gcc", "b"}}, {}, {"gcc|b|"}},
      // An axis of one value is set but names nothing.
      {{{"gcc", "b"}},
       {{"OMP_PROC_BIND", {"close"}}},
       {"gcc|b|OMP_PROC_BIND=close"}},
      {two_builds,
       {wait},
       {"gcc OMP_WAIT_POLICY=active|build/bin|OMP_WAIT_POLICY=active",
        "gcc OMP_WAIT_POLICY=passive|build/bin|OMP_WAIT_POLICY=passive",
        "clang OMP_WAIT_POLICY=active|build-clang/bin|OMP_WAIT_POLICY=active",
        "clang OMP_WAIT_POLICY=passive|build-clang/bin|OMP_WAIT_POLICY="
        "passive"}},
      {two_builds,
       {{"OMP_PROC_BIND", {"true"}}},
       {"gcc|build/bin|OMP_PROC_BIND=true",
        "clang|build-clang/bin|OMP_PROC_BIND=true"}},
      {{{"", "d"}},
       {wait, {"OMP_PROC_BIND", {"true"}}, {"OMP_PLACES", {"{0}:4", "cores"}}},
       {"OMP_WAIT_POLICY=active OMP_PLACES={0}:4|d|OMP_WAIT_POLICY=active,"
        "OMP_PROC_BIND=true,OMP_PLACES={0}:4",
        "OMP_WAIT_POLICY=active OMP_PLACES=cores|d|OMP_WAIT_POLICY=active,"
        "OMP_PROC_BIND=true,OMP_PLACES=cores",
        "OMP_WAIT_POLICY=passive OMP_PLACES={0}:4|d|OMP_WAIT_POLICY=passive,"
        "OMP_PROC_BIND=true,OMP_PLACES={0}:4",
        "OMP_WAIT_POLICY=passive OMP_PLACES=cores|d|OMP_WAIT_POLICY=passive,"
        "OMP_PROC_BIND=true,OMP_PLACES=cores"}},
      {{}, {wait}, {}},
  };
  for (const cross_case& c : cases) {
    // Comparing whole vectors checks the number of configurations and their order along with their
    // text.
    EXPECT_EQ(lines(pi_compare::cross_configurations(c.builds, c.axes)),
              c.configurations);
  }
}

}  // namespace
