// Where the tests find what the build made and the files kept beside them.
// The paths live in one source file the build generates, so that no other
// test file's compilation depends on where the build is: a compiler cache
// then serves every other one to a build anywhere.
#pragma once

namespace pi_test::locations {
extern const char* const pi_compare;
extern const char* const fake_bin_dir;  // the stand-in programs
extern const char* const bin_dir;       // the real programs
extern const char* const golden_dir;
extern const char* const saved_fixtures_dir;  // saved sweeps kept as fixtures
extern const char* const pi_serial;
extern const char* const pi_serial_plain;
extern const char* const pi_partial_sums;
extern const char* const pi_locked_terms;
extern const char* const critical_counter;  // "" where it is not built
extern const char* const unlocked_sum;      // "" where it is not built
}  // namespace pi_test::locations
