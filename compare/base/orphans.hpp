// What the programs started leave behind once they are gone: adopted by this
// process, and ended.
#pragma once

namespace pi_compare {

// Makes this process the subreaper of everything it starts: a descendant
// whose parent exits (a program's `setsid helper &`) becomes this
// process's child instead of init's, for end_every_child (run_child's
// end_orphans) to end. False when the kernel cannot (before Linux 3.4).
bool adopt_orphans();

// Kills every child of this process, with its group when it leads one,
// reaps it, and goes on with what their deaths hand over, until no child
// is left.
void end_every_child();

}  // namespace pi_compare
