// One self-contained HTML page of a sweep or a report, to read, share and
// keep: it fetches nothing, is complete with scripts off, follows the
// reader's colour scheme and prints on paper.
#pragma once

#include <string>

#include "model/results.hpp"
#include "writing/presentation.hpp"

namespace pi_compare {

// In this order, from the sweep's presentation (shown): the title and the
// verdict (the terminal's lines), the compact table with the full one a
// click away, the plots (plot_svg: the --plot drawing as SVG text, "" for
// none, with why in plot_note), every cell's runs as strip plots, any
// comparison with a baseline, the checks, the machine and the method, and the
// JSON export embedded, equal to --json's as data: on one line, and every "<"
// written as \u003c, so that no text of the data can end the script element.
std::string html_page(const sweep_results& results, const presentation& shown,
                      const std::string& plot_svg,
                      const std::string& plot_note);

// Text made printable, then safe inside an element or a quoted attribute.
std::string escaped_html(const std::string& raw);

}  // namespace pi_compare
