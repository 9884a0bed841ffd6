// The core a CPU belongs to, read from sysfs on its own, so that tests
// judge pi_compare's placement without its code: "package/core", or
// "cpuN" where the kernel does not say (the CPU is then a core of its own).
#pragma once

#include <fstream>
#include <string>

namespace pi_test {

inline std::string core_name(int cpu) {
  const std::string topology =
      "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
  std::ifstream package_file(topology + "physical_package_id");
  std::ifstream core_file(topology + "core_id");
  std::string package;
  std::string core;
  if (package_file >> package && core_file >> core) return package + "/" + core;
  return "cpu" + std::to_string(cpu);
}

}  // namespace pi_test
