'use strict';

/*
 * Table filling for status pages. Loading this module defines the global
 * cbi_update_table(table, rows, placeholder); the view module requires it,
 * so every page has it without the page header having to load it.
 */

function titleCells(table) {
	var titles = table.querySelector('.table-titles');
	if (!titles)
		return [];
	return Array.prototype.filter.call(titles.children, function(cell) {
		return cell.tagName == 'TH' || cell.classList.contains('th');
	});
}

function fillCell(cell, value) {
	if (L.isNode(value))
		cell.appendChild(value);
	else if (value != null && value !== '')
		cell.innerHTML = String(value);
}

function makeRow(titles, row, index) {
	var tr = E('tr', { 'class': 'tr cbi-rowstyle-' + (index % 2 + 1) });
	titles.forEach(function(title, i) {
		var text = title.textContent.trim();
		var td = E('td', {
			'class': title.className.replace(/(^|\s)th(?=\s|$)/g, '$1td'),
			'data-title': text !== '' ? text : null
		});
		fillCell(td, Array.isArray(row) ? row[i] : undefined);
		tr.appendChild(td);
	});
	return tr;
}

function cbi_update_table(table, rows, placeholder) {
	if (typeof table == 'string')
		table = document.querySelector(table);
	if (!table)
		return;

	var titleRow = table.querySelector('.table-titles');
	var titles = titleCells(table);

	Array.prototype.slice.call(table.querySelectorAll('tr, .tr')).forEach(function(tr) {
		if (tr !== titleRow && !tr.contains(titleRow))
			tr.parentNode.removeChild(tr);
	});

	var parent = titleRow ? titleRow.parentNode : table;
	(Array.isArray(rows) ? rows : []).forEach(function(row, i) {
		parent.appendChild(makeRow(titles, row, i));
	});

	if ((!Array.isArray(rows) || !rows.length) && placeholder != null)
		parent.appendChild(E('tr', { 'class': 'tr placeholder' }, [
			E('td', { 'class': 'td', 'colspan': titles.length || 1 }, [ placeholder ])
		]));
}

window.cbi_update_table = cbi_update_table;

return L.Class.extend({
	__name__: 'CBI',
	updateTable: cbi_update_table
});
