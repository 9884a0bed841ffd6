// Running Slurm's client commands, reading their replies, and the poll loop
// behind wait_for_array.
#include "running/slurm_client.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <exception>
#include <iostream>
#include <map>
#include <sstream>

#include "base/child_process.hpp"
#include "base/printable_text.hpp"
#include "base/program_path.hpp"
#include "base/stop_signals.hpp"
#include "base/typed_text.hpp"

namespace pi_compare {
namespace {

constexpr std::array<const char*, 5> clients = {"sbatch", "squeue", "scancel",
                                                "scontrol", "sinfo"};
// A client that cannot reach the controller gives up after 9 to 18 s; one
// that takes far longer is stuck.
constexpr double client_timeout_seconds = 120.0;
// Each poll is one request to the controller, shared by every user of the
// cluster: twice a second notices an end soon enough.
constexpr long poll_interval_ns = 500'000'000L;
// Slurm sends SIGKILL KillWait (30 s by default) after SIGTERM; well beyond
// that the tasks are left to the scheduler.
constexpr double cancel_wait_seconds = 120.0;
// A task pends for a moment before every start; one that pends longer is
// told with the scheduler's reason.
constexpr double pending_quiet_seconds = 3.0;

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
  const std::string prefix = key + '=';
  std::istringstream words(line);
  std::string word;
  while (words >> word) {
    if (word.rfind(prefix, 0) == 0) return word.substr(prefix.size());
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
  // What a client leaves behind comes to this process, the subreaper of
  // all it starts; a poll twice a second would pile up its zombies.
  options.end_orphans = true;
  try {
    const child_result result = run_child(path, options);
    reply.ok = result.exited_zero();
    reply.unanswered = result.timed_out || result.interrupted;
    reply.out = result.out;
    reply.message = one_line(result.err);
    if (!result.start_error.empty()) {
      reply.message = printable(result.start_error);
    } else if (result.interrupted) {
      reply.message =
          fmt::format("{} stopped {} before it answered",
                      signal_name(raised_signal(interrupt)), command);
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

namespace {

// What a client printed when it exited 0, else "", in which the readers of
// its replies find nothing.
std::string answer(const std::string& command,
                   const std::vector<std::string>& args) {
  const slurm_reply reply = run_slurm(command, args);
  return reply.ok ? reply.out : std::string();
}

// What squeue lists of the array: its tasks waiting and under way, and why
// those waiting wait. Once none is listed (squeue prints nothing, or no
// longer knows the job), every task has ended.
struct array_counts {
  int pending = 0;
  int running = 0;
  std::vector<int> listed;  // the task numbers squeue lists
  // "task 0 (REASON), tasks 1 and 3 (REASON)" of the pending ones, or "".
  std::string pending_reasons;
  std::string problem;  // squeue failed otherwise: its message
};

std::string reasons_text(const std::map<std::string, std::vector<int>>& by) {
  std::string text;
  for (const auto& [reason, indices] : by) {
    std::string numbers;
    for (std::size_t k = 0; k < indices.size(); ++k) {
      const char* glue = k == 0 ? "" : k + 1 == indices.size() ? " and " : ", ";
      numbers += glue + std::to_string(indices[k]);
    }
    text +=
        fmt::format("{}{} {} ({})", text.empty() ? "" : ", ",
                    indices.size() == 1 ? "task" : "tasks", numbers, reason);
  }
  return text;
}

array_counts poll_array(const std::string& job_id,
                        const volatile std::sig_atomic_t* interrupt) {
  array_counts counts;
  const slurm_reply reply = run_slurm(
      "squeue", {"-h", "-r", "-j", job_id, "-o", "%K %T %r"}, interrupt);
  if (!reply.ok) {
    // Once the controller has purged the array it no longer knows its ID.
    if (reply.message.find("Invalid job id") == std::string::npos) {
      counts.problem = "squeue: " + reply.message;
    }
    return counts;
  }
  std::map<std::string, std::vector<int>> waiting;
  for (const std::string& line : lines_of(reply.out)) {
    std::istringstream words(line);
    std::string index;
    std::string state;
    std::string reason;
    words >> index >> state;
    std::getline(words >> std::ws, reason);
    const std::optional<int> number = whole_number(index);
    if (number) counts.listed.push_back(*number);
    if (state == "PENDING") {
      ++counts.pending;
      if (number) waiting[printable(reason)].push_back(*number);
    } else {
      ++counts.running;
    }
  }
  counts.pending_reasons = reasons_text(waiting);
  return counts;
}

// Half a second, or less when a signal arrives.
void pause_between_polls() {
  timespec pause{0, poll_interval_ns};
  nanosleep(&pause, nullptr);
}

class array_progress {
 public:
  array_progress(std::string job_id, int tasks, bool quiet)
      : job_id_(std::move(job_id)), tasks_(tasks), shown_(!quiet) {}

  void show(const array_counts& counts) {
    if (!shown_) return;
    const int done = std::max(0, tasks_ - counts.pending - counts.running);
    std::string line =
        fmt::format("array {}: {} pending, {} running, {} done", job_id_,
                    counts.pending, counts.running, done);
    if (!counts.problem.empty()) line += " (" + counts.problem + ")";
    if (line == last_) return;
    last_ = line;
    if (terminal_) {
      redraw_status_line(line);
    } else {
      std::cerr << "pi_compare: " << line << '\n';
    }
  }

  void say(const std::string& message) {
    clear();
    std::cerr << "pi_compare: " << message << '\n';
    last_.clear();
  }

  // A line for the user, unless quiet.
  void note(const std::string& message) {
    if (shown_) say(message);
  }

  void clear() const {
    if (shown_ && terminal_ && !last_.empty()) redraw_status_line("");
  }

 private:
  std::string job_id_;
  int tasks_;
  bool shown_;
  bool terminal_ = isatty(STDERR_FILENO) == 1;
  std::string last_;
};

bool none_listed(const array_counts& counts) {
  return counts.problem.empty() && counts.pending == 0 && counts.running == 0;
}

// why: what cancels the array, said first.
void cancel(const std::string& job_id, const std::string& why,
            array_progress& progress) {
  progress.say(fmt::format("{}: cancelling array {} (scancel)", why, job_id));
  const slurm_reply reply = run_slurm("scancel", {job_id});
  if (!reply.ok) progress.say("scancel: " + reply.message);
  const auto started = std::chrono::steady_clock::now();
  while (
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started)
          .count() < cancel_wait_seconds) {
    const array_counts counts = poll_array(job_id, nullptr);
    if (none_listed(counts)) return;
    progress.show(counts);
    pause_between_polls();
  }
  progress.say(fmt::format(
      "array {} still has tasks {:.0f} s after scancel; left to Slurm", job_id,
      cancel_wait_seconds));
}

bool still_queued(const std::string& state) {
  return state.empty() || state == "PENDING" || state == "RUNNING" ||
         state == "CONFIGURING" || state == "COMPLETING" ||
         state == "REQUEUED" || state == "REQUEUE_HOLD" ||
         state == "SUSPENDED" || state == "RESIZING";
}

// Reads the record of every task squeue no longer lists, once, while the
// scheduler still holds it.
class end_recorder {
 public:
  end_recorder(std::string job_id, int tasks)
      : job_id_(std::move(job_id)),
        records_(static_cast<std::size_t>(tasks)),
        asked_(static_cast<std::size_t>(tasks), false) {
    for (int k = 0; k < tasks; ++k) {
      records_[static_cast<std::size_t>(k)].index = k;
    }
  }

  void record(const array_counts& counts) {
    if (!counts.problem.empty()) return;
    std::vector<bool> listed(asked_.size(), false);
    for (const int index : counts.listed) {
      if (index >= 0 && static_cast<std::size_t>(index) < listed.size()) {
        listed[static_cast<std::size_t>(index)] = true;
      }
    }
    bool any_new = false;
    for (std::size_t k = 0; k < asked_.size(); ++k) {
      any_new = any_new || (!listed[k] && !asked_[k]);
    }
    if (!any_new) return;
    const std::vector<slurm_task> now =
        read_task_records(job_id_, static_cast<int>(records_.size()));
    for (std::size_t k = 0; k < asked_.size(); ++k) {
      if (listed[k] || asked_[k]) continue;
      // A record still in flux is read again at the next poll.
      if (now[k].recorded && still_queued(now[k].state)) continue;
      asked_[k] = true;
      records_[k] = now[k];
    }
  }

  [[nodiscard]] std::vector<slurm_task> records() const { return records_; }

 private:
  std::string job_id_;
  std::vector<slurm_task> records_;
  std::vector<bool> asked_;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

std::vector<std::string> ready_nodes(const std::string& partition,
                                     const std::string& nodelist) {
  std::vector<std::string> args = {
      "-h", "-N", "-r", "-t", "idle,mixed,allocated,completing", "-o", "%N %P"};
  if (!nodelist.empty()) args.insert(args.end(), {"-n", nodelist});
  return nodes_of(answer("sinfo", args), partition);
}

std::vector<std::string> partition_nodes(const std::string& partition) {
  return nodes_of(answer("sinfo", {"-h", "-N", "-o", "%N %P"}), partition);
}

std::vector<std::string> expand_host_list(const std::string& list) {
  return unique_words(answer("scontrol", {"show", "hostnames", list}));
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
    task.restarts = whole_number(field(line, "Restarts")).value_or(0);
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

void parse_accounting_records(const std::string& text,
                              std::vector<slurm_task>& tasks) {
  for (const std::string& line : lines_of(text)) {
    std::vector<std::string> fields;
    std::istringstream stream(line);
    std::string one;
    while (std::getline(stream, one, '|')) fields.push_back(one);
    if (fields.size() < 4) continue;
    const std::size_t underscore = fields[0].find('_');
    if (underscore == std::string::npos) continue;
    const std::optional<int> index =
        whole_number(fields[0].substr(underscore + 1));
    if (!index || *index < 0 ||
        static_cast<std::size_t>(*index) >= tasks.size()) {
      continue;
    }
    slurm_task& task = tasks[static_cast<std::size_t>(*index)];
    if (task.recorded) continue;
    task.recorded = true;
    // "CANCELLED by 0": the state is its first word.
    task.state = fields[1].substr(0, fields[1].find(' '));
    const std::size_t colon = fields[2].find(':');
    task.exit_code = whole_number(fields[2].substr(0, colon));
    if (colon != std::string::npos) {
      task.signal = whole_number(fields[2].substr(colon + 1)).value_or(0);
    }
    task.node = fields[3] == "None assigned" ? "" : fields[3];
  }
}

std::vector<slurm_task> read_task_records(const std::string& job_id,
                                          int count) {
  std::vector<slurm_task> tasks = parse_task_records(
      answer("scontrol", {"-o", "show", "job", job_id}), count);
  if (std::any_of(tasks.begin(), tasks.end(),
                  [](const slurm_task& task) { return !task.recorded; })) {
    // Fails at once where accounting does not run, leaving them unrecorded.
    parse_accounting_records(
        answer("sacct", {"-n", "-P", "-X", "-j", job_id, "-o",
                         "JobID,State,ExitCode,NodeList"}),
        tasks);
  }
  return tasks;
}

array_end wait_for_array(const std::string& job_id, int tasks,
                         const volatile std::sig_atomic_t* stop, bool quiet,
                         std::optional<double> max_pending) {
  array_progress progress(job_id, tasks, quiet);
  end_recorder recorder(job_id, tasks);
  array_end end;
  auto last_active = std::chrono::steady_clock::now();
  auto pending_since = last_active;
  bool pending = false;
  std::string reasons_said;
  while (*stop == 0) {
    const array_counts counts = poll_array(job_id, stop);
    if (*stop != 0) break;
    recorder.record(counts);
    if (none_listed(counts)) {
      progress.show(counts);  // every task done, for a log to read
      progress.clear();
      end.records = recorder.records();
      return end;
    }
    progress.show(counts);
    const auto now = std::chrono::steady_clock::now();
    if (counts.running > 0) last_active = now;
    if (counts.pending > 0 && !pending) pending_since = now;
    pending = counts.pending > 0;
    if (pending && seconds_since(pending_since) >= pending_quiet_seconds &&
        counts.pending_reasons != reasons_said) {
      reasons_said = counts.pending_reasons;
      progress.note("pending: " + reasons_said);
    }
    if (max_pending && pending && counts.running == 0 &&
        seconds_since(last_active) >= *max_pending) {
      end.gave_up = fmt::format(
          "--max-pending {}: pending for {:.0f} s with none running: {}",
          *max_pending, seconds_since(last_active), counts.pending_reasons);
      break;
    }
    pause_between_polls();
  }
  end.stop_signal = *stop;
  cancel(job_id,
         end.stop_signal != 0 ? signal_name(end.stop_signal) : end.gave_up,
         progress);
  recorder.record(poll_array(job_id, nullptr));
  progress.clear();
  end.records = recorder.records();
  return end;
}

}  // namespace pi_compare
