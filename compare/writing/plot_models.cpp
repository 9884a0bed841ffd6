// gnuplot data and clauses for the fitted laws and their bands.
#include "writing/plot_models.hpp"

#include "writing/plot_style.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/printable_text.hpp"

namespace pi_compare {
namespace {

// team, fitted value, band low, band high; the band collapses onto the
// curve where the bootstrap gave none.
std::string curve_block(const scaling_model& model, std::size_t k) {
  // The block is named by the model's index, and the plot clauses refer to it by the same number,
  // so both must use the same k.
  std::string text = fmt::format("$model{} << EOD\n", k);
  for (const curve_point& point : model.curve) {
    const interval band =
        point.band_ci95.value_or(interval{point.fitted, point.fitted});
    text += fmt::format("{} {} {} {}\n", point.team, point.fitted, band.low,
                        band.high);
  }
  // Each point ends its own line, so EOD stands alone on the last one, as gnuplot needs to close
  // the block.
  return text + "EOD\n";
}

// The scale matters only for laws other than usl, so the kind is tested first.
std::string law_name(const scaling_model& model) {
  if (model.kind == scaling_law_kind::usl) return "USL fit";
  return model.scale == growth_scale::linear ? "fit, linear in threads"
                                             : "fit, linear in log2 threads";
}

}  // namespace

model_layers model_plot_layers(const std::vector<scaling_model>& models,
                               const std::vector<std::string>& configs) {
  model_layers layers;
  // k counts through both kinds of law, so no two blocks share a name even though their clauses go
  // to different panels.
  for (std::size_t k = 0; k < models.size(); ++k) {
    const scaling_model& model = models[k];
    const std::string colour =
        std::string("rgb '") + style_of(model.program).colour + "'";
    std::string name = printable(model.program);
    if (configs.size() > 1) name += ", " + printable(model.config);
    layers.data += curve_block(model, k);
    // Columns 3 and 4 bound the band and column 2 is the curve; the band comes first so that the
    // curve is drawn over it.
    const std::string clauses = fmt::format(
        ", $model{0} using 1:3:4 with filledcurves linecolor {1} "
        "fillstyle transparent solid 0.2 noborder notitle"
        ", $model{0} using 1:2 with lines linecolor {1} dashtype 3 "
        "linewidth 2 title {2}",
        k, colour,
        gnuplot_quoted(name + ": " + law_name(model) + ", 95% band"));
    (model.kind == scaling_law_kind::usl ? layers.speedup_curves
                                         : layers.lock_curves) += clauses;
  }
  return layers;
}

}  // namespace pi_compare
