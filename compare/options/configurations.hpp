// Several builds and settings in one sweep: the builds and the varied
// environment variables the command line names, the configurations they
// cross into, and a run order that interleaves those configurations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace pi_compare {

// The usage problems below name the option and the value as options.cpp
// words its own, without the "pi_compare: " the caller puts before each.

// One build of the four programs.
struct build_spec {
  std::string label;    // empty for a lone --bin-dir DIR
  std::string bin_dir;  // as given; empty: beside pi_compare
};

// --bin-dir values in the order given. A value is LABEL=DIR when it starts
// with a label (a letter, digit or '_', then letters, digits, '_', '.' or
// '-') directly followed by '='; anything else is a directory, so
// '/tmp/a=b' stays one, and './gcc=x' names a directory called 'gcc=x'.
// A single value may be either; several must all be labelled, each label
// and each directory once. Directories count as the same when they are
// spelled alike once '.' components and repeated or trailing '/' are
// dropped (build/bin and ./build//bin/); other spellings of one directory
// are not told apart here. No values give one unlabelled build with an
// empty directory. Nothing is looked up on disk: the caller checks that
// each directory exists, naming it.
std::variant<std::vector<build_spec>, std::string> parse_builds(
    const std::vector<std::string>& given);

// One environment variable and the values it takes over the sweep.
struct varied_setting {
  std::string key;
  std::vector<std::string> values;  // in the order given
};

// --vary values in the order given, each KEY=VALUE split at its first '='
// only, so that a value keeps every ',', ':', '=' and brace
// (OMP_PLACES={0}:4); an empty value is kept, since set but empty is not
// unset. The values of one key form one axis, in the order given, and the
// axes come in the order their keys first appear. A key must be an
// environment variable name ([A-Za-z_][A-Za-z0-9_]*), neither
// OMP_NUM_THREADS (the team sizes come from --threads) nor a name that env
// (--env's pairs) sets; each KEY=VALUE may be given once.
std::variant<std::vector<varied_setting>, std::string> parse_varied_settings(
    const std::vector<std::string>& given,
    const std::vector<std::pair<std::string, std::string>>& env);

// One build with one value of every axis.
struct configuration {
  std::string label;  // raw text: shown through printable()
  std::string bin_dir;
  // One pair an axis, in the axes' order, added to --env's.
  std::vector<std::pair<std::string, std::string>> env;
};

// Every build with every combination of the axes' values: builds
// outermost, then the axes in their order, the last varying fastest; the
// first configuration is the reference the others are compared with.
// A label names only what varies, separated by spaces: the build's label
// when there are several builds, and KEY=VALUE of every axis with several
// values (clang OMP_WAIT_POLICY=passive). A lone configuration is named by
// its build's label, empty when unlabelled. An axis of one value still
// sets its variable. The builds are parse_builds' (at least one, labelled
// when several); none give no configurations.
std::vector<configuration> cross_configurations(
    const std::vector<build_spec>& builds,
    const std::vector<varied_setting>& axes);

struct planned_config_run {
  std::size_t configuration = 0;  // index into cross_configurations' list
  std::string program;
  int team = 1;
  bool warmup = false;
  int repeat = 0;  // 0-based within its cell and kind
};

// Every (configuration, program, team) cell gets `warmup` uncounted runs
// and `runs` counted ones; all warm-ups come first, then all counted runs.
// Each of the two groups is shuffled from the seed in blocks: a block holds
// one run of the same program, team and repeat in every configuration, in
// a shuffled order, and the blocks themselves are shuffled. So any
// 2 * configurations - 1 consecutive runs of a group hold every
// configuration, drift of the machine falls on all of them alike, and the
// runs that compare two configurations of a cell are made moments apart.
// The shuffle is plan_runs' own, so a seed gives the same order with every
// standard library, and one configuration gives plan_runs' very order.
std::vector<planned_config_run> plan_configuration_runs(
    std::size_t configurations, const std::vector<std::string>& programs,
    const std::vector<int>& teams, int warmup, int runs, std::uint64_t seed);

}  // namespace pi_compare
