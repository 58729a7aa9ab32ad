'use strict';
'require ui';

/*
 * The theme's menu, built in the browser from the tree the server hands out
 * at admin/menu, so it shows exactly what the session may open.
 *
 * The main menu (element "topmenu") lists the entries below "admin", each
 * with its own entries as a drop-down list; the entries of the section the
 * current page lies in are shown once more as a row of tabs under the bar
 * (element "tabmenu", made here). Children are ordered as the server orders
 * them: by `order` (1000 when missing), then by name. Left out are nodes
 * the session may not open (`satisfied` false), nodes without a title
 * (admin/menu itself) and a section whose every entry is left out, since
 * following it would lead to no page. The entries on the way to the
 * current page carry the class "active", the page itself aria-current.
 */

var defaultOrder = 1000;

function shownChildren(node) {
	var children = (L.isObject(node) && L.isObject(node.children)) ? node.children : {};
	return Object.keys(children).map(function(name) {
		return { name: name, node: children[name] };
	}).filter(function(entry) {
		var n = entry.node;
		return L.isObject(n) && n.satisfied !== false && typeof n.title == 'string' && n.title !== '';
	}).sort(function(a, b) {
		var oa = typeof a.node.order == 'number' ? a.node.order : defaultOrder;
		var ob = typeof b.node.order == 'number' ? b.node.order : defaultOrder;
		if (oa != ob)
			return oa - ob;
		return a.name < b.name ? -1 : (a.name > b.name ? 1 : 0);
	});
}

/* A section whose page is "its first child" needs a child to lead to. */
function leadsSomewhere(entry) {
	var action = entry.node.action;
	var firstchild = L.isObject(action) && action.type == 'firstchild';
	return !firstchild || shownChildren(entry.node).length > 0;
}

function startsWith(path, prefix) {
	return prefix.length <= path.length && prefix.every(function(name, i) { return path[i] === name; });
}

function url(path) {
	return L.env.scriptname + '/' + path.map(encodeURIComponent).join('/');
}

/* An entry on the way to the current page is "active"; the deepest one
 * shown is the page itself (below a wildcard page the address goes on). */
function entryList(entries, base, current, css, withChildren) {
	return E('ul', { 'class': css }, entries.map(function(entry) {
		var path = base.concat(entry.name);
		var here = startsWith(current, path);
		var below = withChildren ? shownChildren(entry.node) : [];
		var deeper = below.some(function(child) { return startsWith(current, path.concat(child.name)); });
		var a = E('a', { 'href': url(path), 'aria-current': here && !deeper ? 'page' : null }, [ entry.node.title ]);
		var li = E('li', { 'class': here ? 'active' : null }, [ a ]);
		if (below.length)
			li.appendChild(entryList(below, path, current, 'dropdown', false));
		return li;
	}));
}

function fetchMenu() {
	return new Promise(function(resolve, reject) {
		var xhr = new XMLHttpRequest();
		xhr.open('GET', L.env.scriptname + '/admin/menu', true);
		xhr.onload = function() {
			var tree = null;
			try {
				tree = xhr.status == 200 ? JSON.parse(xhr.responseText) : null;
			} catch (e) {
				tree = null;
			}
			if (L.isObject(tree))
				resolve(tree);
			else
				reject(L.error('MenuError', 'The menu could not be loaded (HTTP status %d)'.format(xhr.status)));
		};
		xhr.onerror = function() {
			reject(L.error('MenuError', 'The menu could not be loaded: no answer from the server'));
		};
		xhr.send();
	});
}

return L.Class.extend({
	__name__: 'Menu',

	/* The two menus of a tree (the whole admin/menu answer). */
	build: function(tree) {
		var admin = L.isObject(tree) && L.isObject(tree.children) ? tree.children.admin : null;
		var current = Array.isArray(L.env.requestpath) ? L.env.requestpath : [];
		var sections = shownChildren(admin).filter(leadsSomewhere);
		var main = entryList(sections, [ 'admin' ], current, 'menu', true);

		var section = sections.filter(function(entry) { return startsWith(current, [ 'admin', entry.name ]); })[0];
		var tabs = section ? shownChildren(section.node) : [];
		return {
			main: main,
			tabs: tabs.length ? entryList(tabs, [ 'admin', section.name ], current, 'tabs', false) : null
		};
	},

	render: function() {
		var nav = document.getElementById('topmenu');
		if (!nav)
			return Promise.resolve();
		var self = this;
		return fetchMenu().then(function(tree) {
			var menus = self.build(tree);
			L.dom.content(nav, menus.main);
			var main = document.getElementById('maincontent');
			if (menus.tabs && main)
				main.parentNode.insertBefore(E('nav', { 'id': 'tabmenu', 'aria-label': 'Section' }, [ menus.tabs ]), main);
		}).catch(function(err) {
			ui.reportError(err);
		});
	}
});
