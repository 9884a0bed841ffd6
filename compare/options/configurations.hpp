// Several builds and settings in one sweep: the builds and the varied
// environment variables the command line names, and the configurations
// they cross into.
#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "model/configuration.hpp"

namespace pi_compare {

// The usage problems below name the option and the value as every option's
// do, without the "pi_compare: " the caller puts before each.

// --bin-dir values in the order given. A value is LABEL=DIR when it starts
// with a label (a letter, digit or '_', then letters, digits, '_', '.' or
// '-') directly followed by '='; anything else is a directory, so
// '/tmp/a=b' stays one, and './gcc=x' names a directory called 'gcc=x'.
// A single value may be either; several must all be labelled, each label
// once. No values give one unlabelled build with an empty
// directory. Nothing is looked up on disk: the caller checks that each
// directory exists and that no two name one directory, however spelled.
std::variant<std::vector<build_spec>, std::string> parse_builds(
    const std::vector<std::string>& given);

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

// Every build with every combination of the axes' values: builds
// outermost, then the axes in their order, the last varying fastest; the
// first configuration is the reference the others are compared with.
// A label names only what varies, separated by spaces: the build's label
// when there are several builds, and KEY=VALUE of every axis with several
// values (clang OMP_WAIT_POLICY=passive), a value with a space or a quote
// in quotes (see label_value), so that no two configurations share one. A lone
// configuration is named by its build's label, empty when unlabelled. An axis
// of one value still sets its variable. The builds are parse_builds' (at least
// one, labelled when several); none give no configurations.
std::vector<configuration> cross_configurations(
    const std::vector<build_spec>& builds,
    const std::vector<varied_setting>& axes);

}  // namespace pi_compare
