// The OpenMP environment read as the runtimes read it, and the placement
// pi_compare chooses from it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "model/configuration.hpp"
#include "running/configuration_setup.hpp"

namespace {

using pi_compare::placement_choice;
using pi_compare::variable_map;

// A limit is expected only where the value is a usable positive number, while exact turns false as
// soon as the environment leaves the team size in doubt.
TEST(TeamRules, ReadDynamicAndThreadLimitAsBothRuntimesDo) {
  struct rules_case {
    variable_map env;
    bool exact;
    std::optional<int> limit;
  };
  // Case and surrounding blanks do not matter, so " FALSE " still means false. A limit too large
  // for an int is held at 2147483647 and stays exact, whereas 0, -2 and 4x give no limit and make
  // the rules inexact.
  const rules_case cases[] = {
      {{}, true, {}},
      {{{"OMP_DYNAMIC", "false"}}, true, {}},
      {{{"OMP_DYNAMIC", " FALSE "}}, true, {}},
      {{{"OMP_DYNAMIC", "0"}}, true, {}},
      {{{"OMP_DYNAMIC", ""}}, true, {}},
      {{{"OMP_DYNAMIC", "true"}}, false, {}},
      {{{"OMP_DYNAMIC", "True"}}, false, {}},
      {{{"OMP_DYNAMIC", "1"}}, false, {}},  // true to one runtime only
      {{{"OMP_DYNAMIC", "yes"}}, false, {}},
      {{{"OMP_THREAD_LIMIT", "2"}}, true, 2},
      {{{"OMP_THREAD_LIMIT", " 8 "}}, true, 8},
      {{{"OMP_THREAD_LIMIT", "99999999999999"}}, true, 2147483647},
      {{{"OMP_THREAD_LIMIT", "0"}}, false, {}},
      {{{"OMP_THREAD_LIMIT", "-2"}}, false, {}},
      {{{"OMP_THREAD_LIMIT", "4x"}}, false, {}},
      {{{"KMP_ALL_THREADS", "4"}}, false, {}},
  };
  for (const rules_case& c : cases) {
    // The empty case needs its own label, since reading begin() of an empty map is undefined.
    // Other cases set a single variable, so the first entry names the whole case.
    const std::string label = c.env.empty() ? "(nothing set)"
                                            : c.env.begin()->first + "='" +
                                                  c.env.begin()->second + "'";
    const pi_compare::team_rules rules = pi_compare::read_team_rules(c.env);
    EXPECT_EQ(rules.exact, c.exact) << label;
    EXPECT_EQ(rules.thread_limit, c.limit) << label;
    // Notes and exactness go together: every inexact case must explain itself, and an exact one
    // must stay silent.
    EXPECT_EQ(rules.notes.empty(), c.exact) << label;
  }
}

TEST(TeamRules, ThreadLimitCapsTheExpectedTeam) {
  const auto rules = pi_compare::read_team_rules({{"OMP_THREAD_LIMIT", "3"}});
  // The expected team is the smaller of the request and the limit of 3, so 2 and 3 pass unchanged
  // and 8 becomes 3.
  EXPECT_EQ(rules.expected_team(2), 2);
  EXPECT_EQ(rules.expected_team(3), 3);
  EXPECT_EQ(rules.expected_team(8), 3);
}

// Three sources are ranked: a placement variable set by the user wins, then --unbound, and only
// then does the tool bind the threads itself.
TEST(Placement, BindsOnlyWhenNothingIsSetAndKeepsTheUsersChoice) {
  struct placement_case {
    variable_map env;
    bool unbound;
    placement_choice chosen;
    std::string described;
  };
  // OMP_WAIT_POLICY says nothing about placement, so the tool still binds. The OMP_PLACES row also
  // passes unbound as true, yet the user's variable is what gets reported, which fixes the ranking
  // of the two.
  const placement_case cases[] = {
      {{},
       false,
       placement_choice::tool,
       "threads bound by pi_compare (OMP_PROC_BIND=close OMP_PLACES=cores; "
       "pi_serial_plain on the first core)"},
      {{{"OMP_WAIT_POLICY", "passive"}},
       false,
       placement_choice::tool,
       "threads bound by pi_compare (OMP_PROC_BIND=close OMP_PLACES=cores; "
       "pi_serial_plain on the first core)"},
      {{{"OMP_PROC_BIND", ""}},
       false,
       placement_choice::tool,
       "threads bound by pi_compare (OMP_PROC_BIND=close OMP_PLACES=cores; "
       "pi_serial_plain on the first core)"},
      {{}, true, placement_choice::unbound, "threads unbound (--unbound)"},
      {{{"OMP_PROC_BIND", "false"}},
       false,
       placement_choice::user,
       "threads placed as the environment says (OMP_PROC_BIND=false)"},
      {{{"OMP_PLACES", "{0}:4"}},
       true,
       placement_choice::user,
       "threads placed as the environment says (OMP_PLACES={0}:4)"},
      {{{"GOMP_CPU_AFFINITY", "0-3"}},
       false,
       placement_choice::user,
       "threads placed as the environment says (GOMP_CPU_AFFINITY=0-3)"},
      {{{"KMP_AFFINITY", "compact"}},
       false,
       placement_choice::user,
       "threads placed as the environment says (KMP_AFFINITY=compact)"},
  };
  for (const placement_case& c : cases) {
    const auto placement = pi_compare::choose_placement(c.env, c.unbound);
    EXPECT_EQ(placement.chosen_by, c.chosen) << c.described;
    EXPECT_EQ(pi_compare::describe(placement), c.described);
    // Variables are added only when the tool itself chose the placement. Adding some in the other
    // cases would override the user's setting or undo --unbound.
    EXPECT_EQ(placement.added().empty(), c.chosen != placement_choice::tool)
        << c.described;
  }
}

TEST(Placement, OptionValuesOverTheInheritedEnvironment) {
  // The second map wins where both name a variable, and variables it does not mention pass
  // through, so OMP_DYNAMIC keeps its inherited value.
  const variable_map effective = pi_compare::effective_environment(
      {{"OMP_PROC_BIND", "spread"}, {"OMP_DYNAMIC", "true"}},
      {{"OMP_PROC_BIND", "false"}});
  // at() throws for a missing key, so a variable dropped in the merge fails the test instead of
  // reading as an empty string.
  EXPECT_EQ(effective.at("OMP_PROC_BIND"), "false");
  EXPECT_EQ(effective.at("OMP_DYNAMIC"), "true");
}

}  // namespace
