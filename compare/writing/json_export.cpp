// A sweep's results as the JSON export holds them: every record written
// from its field list in model/schema.hpp.
#include "writing/json_export.hpp"

#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/program_path.hpp"
#include "model/schema.hpp"

namespace pi_compare {
namespace {

using json = nlohmann::json;

// A run's placement is its configuration's; a run of no configuration (a
// file from before configurations) has the sweep's.
thread_placement placement_of_run(const sweep_context& context,
                                  const run_record& run) {
  const std::size_t c = run.plan.config_index;
  return c < context.configurations.size() ? context.configurations[c].placement
                                           : context.placement();
}

std::optional<double> relative_half_width_of(const cell_summary& cell) {
  if (!cell.median_ci95) return std::nullopt;
  return relative_half_width(*cell.median_ci95, cell.kernel.median);
}

#define PI_WRITE_FIELD(key, expression) out[#key] = saved(expression);
#define PI_WRITE_READ_FIELD(key, member, rule) PI_WRITE_FIELD(key, member)
#define PI_RECORD_WRITER(type, FIELDS)            \
  [[nodiscard]] json saved(const type& r) const { \
    json out = json::object();                    \
    FIELDS(PI_WRITE_READ_FIELD, PI_WRITE_FIELD)   \
    return out;                                   \
  }

// Every value as the saved file holds it. Values nlohmann-json writes as
// the file holds them go to it; the rest have their own overload here, so
// that, say, an absent optional is null in every record alike.
class sweep_writer {
 public:
  explicit sweep_writer(const sweep_results& results) : sweep(results) {}

  template <class T>
  [[nodiscard]] json saved(const T& value) const {
    // nlohmann-json would write an enum as its number.
    static_assert(!std::is_enum_v<T>, "every enum is saved by its name");
    return value;
  }

  template <class T>
  [[nodiscard]] json saved(const std::optional<T>& value) const {
    return value ? saved(*value) : json(nullptr);
  }

  template <class T>
  [[nodiscard]] json saved(const std::vector<T>& values) const {
    json out = json::array();
    for (const T& value : values) out.push_back(saved(value));
    return out;
  }

  // Settings and variables are an object, by name.
  [[nodiscard]] static json saved(
      const std::vector<std::pair<std::string, std::string>>& pairs) {
    json out = json::object();
    for (const auto& [name, value] : pairs) out[name] = value;
    return out;
  }

  [[nodiscard]] static json saved(const interval& bounds) {
    return json::array({bounds.low, bounds.high});
  }

  [[nodiscard]] static json saved(placement_choice choice) {
    return placement_source_name(choice);
  }
  [[nodiscard]] static json saved(frame_variant variant) {
    return frame_variant_name(variant);
  }
  [[nodiscard]] static json saved(scaling_law_kind kind) {
    return kind == scaling_law_kind::usl ? "usl" : "entry_cost";
  }
  [[nodiscard]] static json saved(growth_scale scale) {
    return growth_scale_name(scale);
  }

  PI_RECORD_WRITER(machine_info, PI_MACHINE_FIELDS)
  PI_RECORD_WRITER(sweep_context, PI_SETTINGS_FIELDS)
  PI_RECORD_WRITER(configuration_setup, PI_CONFIGURATION_FIELDS)
  PI_RECORD_WRITER(thread_placement, PI_PLACEMENT_FIELDS)
  PI_RECORD_WRITER(run_record, PI_RUN_FIELDS)
  PI_RECORD_WRITER(thread_affinity, PI_AFFINITY_FIELDS)
  PI_RECORD_WRITER(parsed_report, PI_REPORT_FIELDS)
  PI_RECORD_WRITER(greeting_line, PI_GREETING_FIELDS)
  PI_RECORD_WRITER(cell_summary, PI_CELL_FIELDS)
  PI_RECORD_WRITER(order_statistics, PI_STATISTICS_FIELDS)
  PI_RECORD_WRITER(violation, PI_VIOLATION_FIELDS)
  PI_RECORD_WRITER(check_tally, PI_CHECK_FIELDS)
  PI_RECORD_WRITER(estimate, PI_ESTIMATE_FIELDS)
  PI_RECORD_WRITER(model_point, PI_MODEL_POINT_FIELDS)
  PI_RECORD_WRITER(curve_point, PI_CURVE_POINT_FIELDS)
  PI_RECORD_WRITER(baseline_report, PI_BASELINE_FIELDS)
  PI_RECORD_WRITER(cell_comparison, PI_COMPARISON_FIELDS)
  PI_RECORD_WRITER(machine_drift, PI_DRIFT_FIELDS)
  PI_RECORD_WRITER(cell_key, PI_CELL_KEY_FIELDS)

  // Each cell both sweeps have: where it is, and how the two compare.
  [[nodiscard]] json saved(
      const std::map<cell_key, cell_comparison>& cells) const {
    json out = json::array();
    for (const auto& [where, compared] : cells) {
      json entry = saved(where);
      entry.update(saved(compared));
      out.push_back(std::move(entry));
    }
    return out;
  }

  // The fields of every law, and those of the law fitted.
  [[nodiscard]] json saved(const scaling_model& r) const {
    json out = json::object();
    PI_MODEL_FIELDS(PI_WRITE_READ_FIELD, PI_WRITE_FIELD)
    if (r.kind == scaling_law_kind::usl) {
      PI_USL_FIELDS(PI_WRITE_READ_FIELD, PI_WRITE_FIELD)
    } else {
      PI_ENTRY_COST_FIELDS(PI_WRITE_READ_FIELD, PI_WRITE_FIELD)
    }
    return out;
  }

  [[nodiscard]] json saved(const sweep_results& r) const {
    json out = json::object();
    PI_SWEEP_FILE_FIELDS(PI_WRITE_READ_FIELD, PI_WRITE_FIELD)
    // One comparison is the "baseline" object; several, the "baselines"
    // list.
    const std::size_t compared = r.baselines.size();
    if (compared == 1) {
      out[key::sweep_file::baseline] = saved(r.baselines.front());
    } else {
      out.erase(key::sweep_file::baseline);
    }
    if (compared < 2) out.erase(key::sweep_file::baselines);
    return out;
  }

 private:
  const sweep_results& sweep;
};

#undef PI_RECORD_WRITER
#undef PI_WRITE_READ_FIELD
#undef PI_WRITE_FIELD

}  // namespace

nlohmann::json sweep_json(const sweep_results& results) {
  return sweep_writer(results).saved(results);
}

std::string json_text(const sweep_results& results, bool compact) {
  return sweep_json(results).dump(compact ? -1 : 2, ' ', false,
                                  nlohmann::json::error_handler_t::replace) +
         "\n";
}

}  // namespace pi_compare
