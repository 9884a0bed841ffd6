// Reading what a sweep runs on, and the host's name, from the system.
#include "running/machine_info.hpp"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/child_process.hpp"
#include "running/cpu_load.hpp"

namespace pi_compare {
namespace {

std::string read_cpu_model() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("model name", 0) == 0) {
      const std::size_t colon = line.find(':');
      if (colon != std::string::npos && colon + 2 <= line.size()) {
        return line.substr(colon + 2);
      }
    }
  }
  return "unknown";
}

// The CPUs this process may run on, however many the kernel knows.
std::vector<int> usable_cpu_list() {
  for (int size = CPU_SETSIZE; size <= (1 << 16); size *= 2) {
    cpu_set_t* set = CPU_ALLOC(size);
    if (set == nullptr) break;
    const std::size_t bytes = CPU_ALLOC_SIZE(size);
    if (sched_getaffinity(0, bytes, set) == 0) {
      std::vector<int> cpus;
      for (int cpu = 0; cpu < size; ++cpu) {
        if (CPU_ISSET_S(cpu, bytes, set)) cpus.push_back(cpu);
      }
      CPU_FREE(set);
      return cpus;
    }
    CPU_FREE(set);
    if (errno != EINVAL) break;
  }
  return {};
}

// A CPU's package and core as one number; none when the kernel does not
// say (the CPU then counts as a core of its own).
std::optional<long> core_of_cpu(int cpu) {
  const std::string topology =
      "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
  long package = 0;
  long core = 0;
  std::ifstream package_file(topology + "physical_package_id");
  std::ifstream core_file(topology + "core_id");
  if (!(package_file >> package) || !(core_file >> core) || package < 0 ||
      core < 0) {
    return std::nullopt;
  }
  return package * (1L << 24) + core;
}

bool is_openmp_variable(const std::string& name) {
  const std::array<const char*, 3> prefixes{"OMP_", "GOMP_", "KMP_"};
  return std::any_of(prefixes.begin(), prefixes.end(), [&](const char* prefix) {
    return name.rfind(prefix, 0) == 0;
  });
}

std::string now_utc() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

}  // namespace

machine_info read_machine_info() {
  machine_info info;
  info.cpu_model = read_cpu_model();
  info.load_average = read_load_average(sweep_moment::start).value_or(0.0);
  info.cpus.usable_cpus = usable_cpu_list();
  info.usable_cpu_count =
      std::max(1, static_cast<int>(info.cpus.usable_cpus.size()));
  for (const int cpu : info.cpus.usable_cpus) {
    if (const std::optional<long> core = core_of_cpu(cpu)) {
      info.cpus.core_of[cpu] = *core;
    }
  }
  info.migrations_problem = migration_counting_problem();
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::size_t equals = text.find('=');
    const std::string name = text.substr(0, equals);
    if (equals != std::string::npos && is_openmp_variable(name)) {
      info.openmp_environment[name] = text.substr(equals + 1);
    }
  }
  info.compiler = PI_BUILD_COMPILER;
  info.build_type = PI_BUILD_TYPE;
  info.build_flags = PI_BUILD_FLAGS;
  info.date_utc = now_utc();
  // A task of a Slurm job goes by the node's name in Slurm, which names the
  // node in the job's records too.
  const char* node =
      std::getenv("SLURMD_NODENAME");  // NOLINT(concurrency-mt-unsafe)
  info.host =
      node != nullptr && *node != '\0' ? std::string(node) : host_name();
  return info;
}

std::string host_name() {
  std::array<char, 256> name{};
  if (gethostname(name.data(), name.size() - 1) != 0) return "unnamed";
  return name.data();
}

}  // namespace pi_compare
