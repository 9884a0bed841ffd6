// Writing the scaling models into the JSON export.
#include "writing/model_json.hpp"

#include "model/schema.hpp"

namespace pi_compare {
namespace {

// An interval that was not computed becomes null rather than a missing key, so the objects keep
// the same keys whether or not there are bounds.
nlohmann::json bounds_json(const std::optional<interval>& bounds) {
  return bounds ? nlohmann::json::array({bounds->low, bounds->high})
                : nlohmann::json(nullptr);
}

// Each inner pair starts with a string, which makes the JSON library read the outer braces as an
// object and not as an array of arrays.
nlohmann::json estimate_json(const estimate& value) {
  return {{key::value, value.value}, {key::ci95, bounds_json(value.ci95)}};
}

// The value is dereferenced only when present; a peak that was not found is written as null.
nlohmann::json optional_estimate(const std::optional<estimate>& value) {
  return value ? estimate_json(*value) : nlohmann::json(nullptr);
}

nlohmann::json model_json(const scaling_model& model) {
  nlohmann::json entry = {{key::config, model.config},
                          {key::program, model.program}};
  // The keys in the two branches differ, so a reader of the export has to look at the law before
  // asking for its parameters. Those after the branches are written for both laws.
  if (model.kind == scaling_law_kind::usl) {
    entry[key::law] = "usl";
    entry[key::gamma] = estimate_json(model.gamma);
    entry[key::sigma] = estimate_json(model.sigma);
    entry[key::kappa] = estimate_json(model.kappa);
    entry[key::peak_within_model] = model.peak_within_model;
    entry[key::peak_team] = optional_estimate(model.peak_team);
    entry[key::peak_speedup] = optional_estimate(model.peak_speedup);
    // Both arms have to be JSON values, as a number and null share no other type.
    entry[key::no_peak_below] = model.no_peak_below
                                    ? nlohmann::json(*model.no_peak_below)
                                    : nlohmann::json(nullptr);
  } else {
    entry[key::law] = "entry_cost";
    entry[key::growth_scale] =
        model.scale == growth_scale::linear ? "T" : "log2 T";
    entry[key::uncontended_ns] = estimate_json(model.uncontended_ns);
    entry[key::growth_ns] = estimate_json(model.growth_ns);
    // The sums for both lines are kept beside the scale chosen, so the choice can be checked from
    // the export alone.
    entry[key::weighted_ssr_linear] = model.weighted_ssr_linear;
    entry[key::weighted_ssr_log] = model.weighted_ssr_log;
    entry[key::slower_than_serial_everywhere] =
        model.slower_than_serial_everywhere;
  }
  entry[key::weighted_ssr] = model.weighted_ssr;
  entry[key::criterion] = model.criterion;
  entry[key::flagged_teams] = model.flagged_teams();
  // Made an array explicitly: a default JSON value is null, and a model without points would then
  // export null instead of [].
  nlohmann::json points = nlohmann::json::array();
  for (const model_point& point : model.points) {
    points.push_back({{key::team, point.team},
                      {key::measured, point.measured},
                      {key::measured_ci95, bounds_json(point.measured_ci95)},
                      {key::fitted, point.fitted},
                      {key::band_ci95, bounds_json(point.band_ci95)},
                      {key::residual, point.residual},
                      {key::outside_band, point.outside_band}});
  }
  entry[key::points] = points;
  // The curve carries the law and its band alone; measurements and residuals exist only at the
  // measured teams in points.
  nlohmann::json curve = nlohmann::json::array();
  for (const curve_point& point : model.curve) {
    curve.push_back({{key::team, point.team},
                     {key::fitted, point.fitted},
                     {key::band_ci95, bounds_json(point.band_ci95)}});
  }
  entry[key::curve] = curve;
  return entry;
}

}  // namespace

// With no models the result is an empty array, not null, and the objects keep the order of the
// models.
nlohmann::json models_json(const std::vector<scaling_model>& models) {
  nlohmann::json all = nlohmann::json::array();
  for (const scaling_model& model : models) all.push_back(model_json(model));
  return all;
}

}  // namespace pi_compare
