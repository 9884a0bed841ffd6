// Run records as a sweep keeps them, for the tests of what comes after the
// runs: the output a program prints, read by the sweep's own report parser.
#pragma once

#include <optional>
#include <string>

#include "expected_values.hpp"
#include "model/run.hpp"

namespace pi_test {

// What one of the programs prints: each thread's greeting (the notice for
// pi_serial_plain, which is built without OpenMP), then the value computed
// and every clock's time, in the programs' own formats.
std::string printed_output(const std::string& program, int team, double value,
                           double seconds);

// A counted run of a cell that exited 0 with a good report, unless told
// otherwise; it converts to the run_record, so that a call reads as the run
// it makes: run_of("pi_serial", 2).seconds(0.5).config("gcc").
class run_builder {
 public:
  run_builder(std::string program, int team)
      : program_(std::move(program)), team_(team) {}

  // The time of every clock, kept exact in the report (the printed output
  // rounds it to four digits); 0.0142 s unless given.
  run_builder& seconds(double kernel_seconds) {
    seconds_ = kernel_seconds;
    return *this;
  }
  // The value printed, the one the programs compute unless given.
  run_builder& value(double computed) {
    value_ = computed;
    return *this;
  }
  // The whole process's wall time, 0 unless given.
  run_builder& wall_seconds(double seconds) {
    wall_seconds_ = seconds;
    return *this;
  }
  run_builder& config(std::string label) {
    config_ = std::move(label);
    return *this;
  }
  run_builder& repeat(int index) {
    repeat_ = index;
    return *this;
  }
  run_builder& warmup(bool untimed) {
    warmup_ = untimed;
    return *this;
  }
  run_builder& order(int position) {
    order_ = position;
    return *this;
  }
  // What the program left, in place of the output printed above: its
  // stdout is parsed as a sweep parses it, unless it timed out.
  run_builder& child(pi_compare::child_result left) {
    child_ = std::move(left);
    return *this;
  }

  operator pi_compare::run_record() const;

 private:
  std::string program_;
  int team_;
  double seconds_ = 0.0142;
  double value_ = serial_result;
  double wall_seconds_ = 0.0;
  std::string config_;
  int repeat_ = 0;
  bool warmup_ = false;
  int order_ = 0;
  std::optional<pi_compare::child_result> child_;
};

inline run_builder run_of(std::string program, int team) {
  return {std::move(program), team};
}

}  // namespace pi_test
