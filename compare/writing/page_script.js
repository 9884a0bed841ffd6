document.querySelectorAll('table.sortable').forEach(function (table) {
  table.querySelectorAll('th').forEach(function (heading, column) {
    heading.addEventListener('click', function () { sortBy(table, column); });
  });
});
function sortBy(table, column) {
  var body = table.tBodies[0];
  var rows = Array.prototype.slice.call(body.rows);
  var up = table.dataset.sorted !== String(column);
  table.dataset.sorted = up ? String(column) : '';
  rows.sort(function (a, b) {
    var x = a.cells[column], y = b.cells[column];
    var p = parseFloat(x.dataset.value), q = parseFloat(y.dataset.value);
    var order = (isNaN(p) || isNaN(q)) ? x.textContent.localeCompare(y.textContent) : p - q;
    return up ? order : -order;
  });
  rows.forEach(function (row) { body.appendChild(row); });
}
// A column the table does not have (#sort=99, typed or kept from another
// page) sorts nothing.
var asked = /^#sort=(\d+)$/.exec(location.hash);
if (asked) { var first = document.querySelector('table.sortable');
  var column = Number(asked[1]);
  if (first && column < first.querySelectorAll('th').length) { sortBy(first, column); } }
