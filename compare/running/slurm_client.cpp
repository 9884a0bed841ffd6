// Running Slurm's client commands and reading their replies.
#include "running/slurm_client.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <sstream>

#include "base/child_process.hpp"
#include "base/printable_text.hpp"
#include "base/program_path.hpp"
#include "base/typed_text.hpp"

namespace pi_compare {
namespace {

constexpr std::array<const char*, 5> clients = {"sbatch", "squeue", "scancel",
                                                "scontrol", "sinfo"};
// A client that cannot reach the controller gives up after 9 to 18 s; one
// that takes far longer is stuck.
constexpr double client_timeout_seconds = 120.0;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// One line of a reply: its lines joined, each made printable.
std::string one_line(const std::string& text) {
  std::string joined;
  for (const std::string& line : lines_of(text)) {
    joined += (joined.empty() ? "" : "; ") + printable(line);
  }
  return joined;
}

// The value of KEY=VALUE among a line's fields, the first one only: the
// fields a user's text can appear in (WorkDir, StdOut, Command) come after
// every field read here.
std::string field(const std::string& line, const std::string& key) {
  std::istringstream words(line);
  std::string word;
  while (words >> word) {
    if (word.size() > key.size() && word.compare(0, key.size(), key) == 0 &&
        word[key.size()] == '=') {
      return word.substr(key.size() + 1);
    }
  }
  return {};
}

std::vector<std::string> unique_words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream stream(text);
  std::string word;
  while (stream >> word) {
    if (std::find(words.begin(), words.end(), word) == words.end()) {
      words.push_back(word);
    }
  }
  return words;
}

// "NODE PARTITION" lines of sinfo -N, the default partition marked with
// '*': the nodes of the one asked for.
std::vector<std::string> nodes_of(const std::string& sinfo_out,
                                  const std::string& partition) {
  std::string nodes;
  for (const std::string& line : lines_of(sinfo_out)) {
    std::istringstream words(line);
    std::string node;
    std::string part;
    words >> node >> part;
    const bool wanted = partition.empty()
                            ? !part.empty() && part.back() == '*'
                            : part == partition || part == partition + "*";
    if (wanted) nodes += node + ' ';
  }
  return unique_words(nodes);
}

}  // namespace

std::string missing_slurm_clients() {
  std::string missing;
  for (const char* client : clients) {
    if (find_in_path(client).empty()) {
      missing += (missing.empty() ? "" : ", ") + std::string(client);
    }
  }
  if (missing.empty()) return {};
  return "slurm: needs the Slurm client commands sbatch, squeue, scancel, "
         "scontrol and sinfo on PATH; not found: " +
         missing + " (Debian package slurm-client)";
}

slurm_reply run_slurm(const std::string& command,
                      const std::vector<std::string>& args,
                      const volatile std::sig_atomic_t* interrupt) {
  slurm_reply reply;
  const std::string path = find_in_path(command);
  if (path.empty()) {
    reply.message = command + " is not on PATH";
    return reply;
  }
  child_options options;
  options.args = args;
  options.timeout_seconds = client_timeout_seconds;
  options.interrupt = interrupt;
  try {
    const child_result result = run_child(path, options);
    reply.ok = result.exited_zero();
    reply.out = result.out;
    reply.message = one_line(result.err);
    if (!result.start_error.empty()) {
      reply.message = printable(result.start_error);
    } else if (result.timed_out) {
      reply.message = command + " gave no answer within 120 s";
    } else if (!reply.ok && reply.message.empty()) {
      reply.message = command + " failed without a message";
    }
  } catch (const std::exception& error) {
    reply.ok = false;
    reply.message = printable(error.what());
  }
  return reply;
}

std::vector<std::string> ready_nodes(const std::string& partition,
                                     const std::string& nodelist) {
  std::vector<std::string> args = {
      "-h", "-N", "-r", "-t", "idle,mixed,allocated,completing", "-o", "%N %P"};
  if (!nodelist.empty()) args.insert(args.end(), {"-n", nodelist});
  const slurm_reply reply = run_slurm("sinfo", args);
  return reply.ok ? nodes_of(reply.out, partition) : std::vector<std::string>{};
}

std::vector<std::string> partition_nodes(const std::string& partition) {
  const slurm_reply reply = run_slurm("sinfo", {"-h", "-N", "-o", "%N %P"});
  return reply.ok ? nodes_of(reply.out, partition) : std::vector<std::string>{};
}

std::vector<std::string> expand_host_list(const std::string& list) {
  const slurm_reply reply = run_slurm("scontrol", {"show", "hostnames", list});
  return reply.ok ? unique_words(reply.out) : std::vector<std::string>{};
}

array_counts poll_array(const std::string& job_id,
                        const volatile std::sig_atomic_t* interrupt) {
  array_counts counts;
  const slurm_reply reply =
      run_slurm("squeue", {"-h", "-r", "-j", job_id, "-o", "%i %T"}, interrupt);
  if (!reply.ok) {
    // Once the controller has purged the array it no longer knows its ID.
    if (reply.message.find("Invalid job id") == std::string::npos) {
      counts.problem = "squeue: " + reply.message;
    }
    return counts;
  }
  for (const std::string& line : lines_of(reply.out)) {
    const std::string state = line.substr(line.find(' ') + 1);
    if (state == "PENDING") {
      ++counts.pending;
    } else {
      ++counts.running;
    }
  }
  return counts;
}

std::vector<slurm_task> parse_task_records(const std::string& text, int count) {
  std::vector<slurm_task> tasks(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) tasks[static_cast<std::size_t>(k)].index = k;
  for (const std::string& line : lines_of(text)) {
    const std::optional<int> index = whole_number(field(line, "ArrayTaskId"));
    if (!index || *index < 0 || *index >= count) continue;
    slurm_task& task = tasks[static_cast<std::size_t>(*index)];
    task.recorded = true;
    task.state = field(line, "JobState");
    task.reason = field(line, "Reason");
    const std::string node = field(line, "NodeList");
    task.node = node == "(null)" ? "" : node;
    const std::string code = field(line, "ExitCode");
    const std::size_t colon = code.find(':');
    task.exit_code = whole_number(code.substr(0, colon));
    if (colon != std::string::npos) {
      task.signal = whole_number(code.substr(colon + 1)).value_or(0);
    }
  }
  return tasks;
}

std::vector<slurm_task> read_task_records(const std::string& job_id,
                                          int count) {
  const slurm_reply reply =
      run_slurm("scontrol", {"-o", "show", "job", job_id});
  return parse_task_records(reply.ok ? reply.out : std::string(), count);
}

}  // namespace pi_compare
