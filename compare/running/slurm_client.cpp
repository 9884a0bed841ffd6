// Running Slurm's client commands and reading their replies.
#include "running/slurm_client.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <exception>
#include <sstream>

#include "base/child_process.hpp"
#include "base/printable_text.hpp"
#include "base/program_path.hpp"
#include "base/stop_signals.hpp"
#include "base/typed_text.hpp"

namespace pi_compare {
namespace {

// Runs Slurm's command-line clients as child processes and turns what they print into node lists
// and task records. Each client call goes through run_slurm, which reports a failure in its reply.
// The readers take their text through answer, where a failed client leaves an empty string, so a
// failed query looks like one that found nothing: an empty list, or tasks left unrecorded. Task
// records come from scontrol first, and sacct fills in those it lacks. That is why sacct is not
// among the clients listed here as required.
constexpr std::array<const char*, 5> clients = {"sbatch", "squeue", "scancel",
                                                "scontrol", "sinfo"};
// A client that cannot reach the controller gives up after 9 to 18 s; one
// that takes far longer is stuck.
constexpr double client_timeout_seconds = 120.0;

}  // namespace

// Empty lines are dropped, so callers get no blank entries, and an empty text gives no lines at
// all.
std::vector<std::string> reply_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

namespace {

// One line of a reply: its lines joined, each made printable.
std::string one_line(const std::string& text) {
  // "a", a blank line and "b" become "a; b". The split comes before printable, so the line breaks
  // are gone by the time each piece is converted.
  std::string joined;
  for (const std::string& line : reply_lines(text)) {
    joined += (joined.empty() ? "" : "; ") + printable(line);
  }
  return joined;
}

// The value of KEY=VALUE among a line's fields, the first one only: the
// fields a user's text can appear in (WorkDir, StdOut, Command) come after
// every field read here.
std::string field(const std::string& line, const std::string& key) {
  // The '=' and the match at the start of a word make the key match whole: "NodeList" does not
  // match "ReqNodeList=n1". A value ends at the first blank, and a missing key gives "".
  const std::string prefix = key + '=';
  std::istringstream words(line);
  std::string word;
  while (words >> word) {
    if (word.rfind(prefix, 0) == 0) return word.substr(prefix.size());
  }
  return {};
}

// Keeps the order in which words first appear. sinfo -N can name a node more than once, for
// instance once for each of its partitions.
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
  for (const std::string& line : reply_lines(sinfo_out)) {
    std::istringstream words(line);
    std::string node;
    std::string part;
    words >> node >> part;
    // With no partition asked for, only the one marked '*' counts. Asked for by name, "debug" also
    // has to match "debug*", or the default partition could not be named.
    const bool wanted = partition.empty()
                            ? !part.empty() && part.back() == '*'
                            : part == partition || part == partition + "*";
    if (wanted) nodes += node + ' ';
  }
  return unique_words(nodes);
}

}  // namespace

// Returns "" when every required client is found, else one message naming all the missing ones
// together.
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
    // Tells a client that was cut off from one that answered with a failure; ok is judged
    // separately, from the exit status.
    reply.unanswered = result.timed_out || result.interrupted;
    reply.out = result.out;
    reply.message = one_line(result.err);
    // The order matters: a failed start, a stop signal and a timeout each replace whatever the
    // client wrote to standard error, and the last case only fills in an empty message. A client
    // that exits 0 can still leave a message, so callers must go by ok.
    if (!result.start_error.empty()) {
      reply.message = printable(result.start_error);
    } else if (result.interrupted) {
      reply.message =
          fmt::format("{} stopped {} before it answered",
                      signal_name(raised_signal(interrupt)), command);
    } else if (result.timed_out) {
      // The 120 repeats client_timeout_seconds and has to change with it.
      reply.message = command + " gave no answer within 120 s";
    } else if (!reply.ok && reply.message.empty()) {
      reply.message = command + " failed without a message";
    }
  } catch (const std::exception& error) {
    // ok may already have been set from the exit status when a later step throws, so it is reset
    // here.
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

}  // namespace

std::vector<std::string> ready_nodes(const std::string& partition,
                                     const std::string& nodelist) {
  // The states keep nodes that are free or busy with jobs and leave out those that are down or
  // drained; -r also drops nodes that do not respond.
  std::vector<std::string> args = {
      "-h", "-N", "-r", "-t", "idle,mixed,allocated,completing", "-o", "%N %P"};
  if (!nodelist.empty()) args.insert(args.end(), {"-n", nodelist});
  return nodes_of(answer("sinfo", args), partition);
}

// Asks without a state filter, so unlike ready_nodes it also lists nodes that are down or drained.
std::vector<std::string> partition_nodes(const std::string& partition) {
  return nodes_of(answer("sinfo", {"-h", "-N", "-o", "%N %P"}), partition);
}

// scontrol prints one host per line: "n[1-3]" gives n1, n2 and n3.
std::vector<std::string> expand_host_list(const std::string& list) {
  return unique_words(answer("scontrol", {"show", "hostnames", list}));
}

// The result has exactly count entries, with task k at position k, whatever the text holds. Lines
// without a usable ArrayTaskId below count are skipped, and a task with no line keeps recorded
// unset, which is what sends read_task_records to sacct. If a task has several lines, the last one
// wins.
std::vector<slurm_task> parse_task_records(const std::string& text, int count) {
  std::vector<slurm_task> tasks(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) tasks[static_cast<std::size_t>(k)].index = k;
  for (const std::string& line : reply_lines(text)) {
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
    // "0:9" is exit code 0 and signal 9. Without a colon, substr takes the whole text as the exit
    // code and the signal is left as it was.
    const std::size_t colon = code.find(':');
    task.exit_code = whole_number(code.substr(0, colon));
    if (colon != std::string::npos) {
      task.signal = whole_number(code.substr(colon + 1)).value_or(0);
    }
  }
  return tasks;
}

// Expects the columns in the order read_task_records asks sacct for: JobID, State, ExitCode,
// NodeList. Changing that list means changing the indices here.
void parse_accounting_records(const std::string& text,
                              std::vector<slurm_task>& tasks) {
  for (const std::string& line : reply_lines(text)) {
    std::vector<std::string> fields;
    std::istringstream stream(line);
    std::string one;
    while (std::getline(stream, one, '|')) fields.push_back(one);
    if (fields.size() < 4) continue;
    // The task number follows the underscore: "123_4" is task 4. An ID without one names no array
    // task.
    const std::size_t underscore = fields[0].find('_');
    if (underscore == std::string::npos) continue;
    const std::optional<int> index =
        whole_number(fields[0].substr(underscore + 1));
    if (!index || *index < 0 ||
        static_cast<std::size_t>(*index) >= tasks.size()) {
      continue;
    }
    slurm_task& task = tasks[static_cast<std::size_t>(*index)];
    // What scontrol recorded is kept, and of several sacct lines for one task the first wins.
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
  // One missing task is enough to ask sacct, and one call covers the whole array. -P separates the
  // columns with the '|' the parser splits on, and -X leaves out the job steps, whose lines would
  // otherwise compete with the task's own.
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

}  // namespace pi_compare
