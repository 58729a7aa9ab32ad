/*
 * The browser framework's core: the class system, the module loader, the
 * element builder E(), the translation lookup _(), String.prototype.format
 * and the small promise helpers every page uses.
 *
 * The server's page header loads this file and then creates the one
 * framework object with the settings of the request:
 *
 *   L = new LuCI({ sessionid: ..., token: ..., ubuspath: "/ubus/",
 *                  resource: "/luci-static/resources", nodespec: {...} });
 *
 * Everything else (ui, rpc, fs, view, validation, cbi) is a module loaded on
 * demand from the resource base with L.require().
 */
(function(window, document) {
	'use strict';

	/*
	 * Class system. A class is a constructor with extend(); an instance's
	 * __init__ runs on creation. super(key, args) calls the next definition
	 * of `key` up the chain; the level reached is kept per key while the
	 * call runs, so a parent's method calling super() in turn climbs on
	 * instead of looping on itself.
	 */
	function findOwner(proto, key) {
		while (proto && !Object.prototype.hasOwnProperty.call(proto, key))
			proto = Object.getPrototypeOf(proto);
		return proto;
	}

	var ClassPrototype = {
		super: function(key, args) {
			var levels = this.__superlevels__ || (Object.defineProperty(this, '__superlevels__', { value: {} }), this.__superlevels__);
			var owner = findOwner(levels[key] || Object.getPrototypeOf(this), key);
			var base = owner ? Object.getPrototypeOf(owner) : null;
			var member = base ? base[key] : undefined;

			if (typeof member != 'function' || args === undefined && arguments.length < 2)
				return member;

			var saved = levels[key];
			levels[key] = base;
			try {
				return member.apply(this, args);
			} finally {
				levels[key] = saved;
			}
		},

		toString: function() {
			return '[object ' + (this.__name__ || 'Class') + ']';
		}
	};

	function extend(properties) {
		var Parent = this;
		var Child = function() {
			if (!(this instanceof Child))
				throw new TypeError('Constructor must not be called without "new"');
			if (typeof this.__init__ == 'function')
				this.__init__.apply(this, arguments);
		};

		Child.prototype = Object.create(Parent.prototype);
		Object.defineProperty(Child.prototype, 'constructor', { value: Child, writable: true });
		for (var key in properties)
			if (Object.prototype.hasOwnProperty.call(properties, key))
				Object.defineProperty(Child.prototype, key, {
					value: properties[key], writable: true, configurable: true, enumerable: true
				});

		Child.extend = extend;
		Child.isSubclass = function(Other) {
			return Other != null && typeof Other == 'function' && Child.prototype instanceof Other;
		};
		return Child;
	}

	var Class = function() {};
	Class.prototype = ClassPrototype;
	Class.extend = extend;

	/*
	 * Errors with a name of their own (RPCError, PermissionError, ...):
	 * the error report shows the name as its title.
	 */
	function makeError(name, message) {
		var err = new Error(message);
		err.name = name;
		return err;
	}

	/* String.prototype.format: %s as given, %d and %x rounded down, %% a
	 * percent sign; a missing argument counts as undefined. */
	function formatValue(conv, value) {
		if (conv == 's')
			return String(value);
		var number = Math.floor(+value);
		if (!isFinite(number))
			number = 0;
		return conv == 'x' ? number.toString(16) : String(number);
	}

	if (!String.prototype.format)
		Object.defineProperty(String.prototype, 'format', {
			value: function() {
				var args = arguments, next = 0;
				return this.replace(/%([sdx%])/g, function(match, conv) {
					return conv == '%' ? '%' : formatValue(conv, args[next++]);
				});
			},
			writable: true, configurable: true
		});

	/*
	 * SuperFastHash of a text's UTF-8 bytes, as the 8-digit hexadecimal key
	 * of the translation catalogue. The trailing one to three bytes enter
	 * as signed chars, as the hash was first written.
	 */
	function utf8Bytes(text) {
		return new TextEncoder().encode(text);
	}

	function signedByte(b) {
		return b > 127 ? b - 256 : b;
	}

	function superFastHash(text) {
		var data = utf8Bytes(text), len = data.length, hash = len >>> 0, pos = 0, tmp;

		if (len == 0)
			return '00000000';

		for (var blocks = len >>> 2; blocks > 0; blocks--, pos += 4) {
			hash = (hash + (data[pos] | data[pos + 1] << 8)) >>> 0;
			tmp = (((data[pos + 2] | data[pos + 3] << 8) << 11) ^ hash) >>> 0;
			hash = ((hash << 16) ^ tmp) >>> 0;
			hash = (hash + (hash >>> 11)) >>> 0;
		}

		switch (len & 3) {
		case 3:
			hash = (hash + (data[pos] | data[pos + 1] << 8)) >>> 0;
			hash = (hash ^ (hash << 16)) >>> 0;
			hash = (hash ^ (signedByte(data[pos + 2]) << 18)) >>> 0;
			hash = (hash + (hash >>> 11)) >>> 0;
			break;
		case 2:
			hash = (hash + (data[pos] | data[pos + 1] << 8)) >>> 0;
			hash = (hash ^ (hash << 11)) >>> 0;
			hash = (hash + (hash >>> 17)) >>> 0;
			break;
		case 1:
			hash = (hash + signedByte(data[pos])) >>> 0;
			hash = (hash ^ (hash << 10)) >>> 0;
			hash = (hash + (hash >>> 1)) >>> 0;
			break;
		}

		hash = (hash ^ (hash << 3)) >>> 0;
		hash = (hash + (hash >>> 5)) >>> 0;
		hash = (hash ^ (hash << 4)) >>> 0;
		hash = (hash + (hash >>> 17)) >>> 0;
		hash = (hash ^ (hash << 25)) >>> 0;
		hash = (hash + (hash >>> 6)) >>> 0;

		return ('0000000' + hash.toString(16)).slice(-8);
	}

	/* The catalogue is the object window.TR, hash key to translation. */
	function translate(text) {
		var key = superFastHash(String(text).trim().replace(/[ \t\n]+/g, ' '));
		var catalogue = window.TR;
		return catalogue && typeof catalogue[key] == 'string' ? catalogue[key] : text;
	}

	/*
	 * Element building. E(tag, attributes, children); a node is returned as
	 * it is, an array makes a fragment, markup starting with "<" is parsed.
	 * Children given as an array are taken as nodes or text, never markup;
	 * a single non-node value is set as markup.
	 */
	function isNode(value) {
		return value != null && typeof value == 'object' && typeof value.nodeType == 'number';
	}

	function parseMarkup(markup) {
		var tpl = document.createElement('template');
		tpl.innerHTML = markup.trim();
		return tpl.content.childNodes.length == 1 ? tpl.content.firstChild : tpl.content;
	}

	function setAttributes(node, attributes) {
		for (var key in attributes) {
			var value = attributes[key];
			if (value == null)
				continue;
			if (typeof value == 'function')
				node.addEventListener(key, value);
			else if (typeof value == 'object')
				node.setAttribute(key, JSON.stringify(value));
			else
				node.setAttribute(key, value);
		}
	}

	function appendChildren(node, children) {
		if (Array.isArray(children)) {
			children.forEach(function(child) {
				if (isNode(child))
					node.appendChild(child);
				else if (child != null)
					node.appendChild(document.createTextNode(String(child)));
			});
		} else if (isNode(children)) {
			node.appendChild(children);
		} else if (children != null) {
			node.innerHTML = String(children);
		}
		return node;
	}

	function isPlainObject(value) {
		return value != null && typeof value == 'object' && !Array.isArray(value) && !isNode(value);
	}

	function E(tag, attributes, children) {
		if (isNode(tag))
			return tag;

		if (Array.isArray(tag)) {
			var fragment = document.createDocumentFragment();
			tag.forEach(function(member) {
				if (member != null)
					fragment.appendChild(E(member));
			});
			return fragment;
		}

		if (!isPlainObject(attributes) && children === undefined) {
			children = attributes;
			attributes = null;
		}

		var node = String(tag).charAt(0) == '<' ? parseMarkup(String(tag)) : document.createElement(tag);
		if (attributes && node.nodeType == 1)
			setAttributes(node, attributes);
		return appendChildren(node, children);
	}

	/* Replace a node's children (dom.content) or add to them (dom.append). */
	var dom = {
		content: function(node, children) {
			while (node.firstChild)
				node.removeChild(node.firstChild);
			return dom.append(node, children);
		},

		append: function(node, children) {
			if (children == null)
				return node;
			if (Array.isArray(children)) {
				children.forEach(function(child) { dom.append(node, child); });
				return node;
			}
			node.appendChild(isNode(children) ? children : document.createTextNode(String(children)));
			return node;
		}
	};

	/*
	 * Module loading. A module's source starts with string directives:
	 * "use strict" and "require NAME [as ALIAS]"; the first other literal
	 * (or any other code) ends them. Required modules are loaded first and
	 * passed to the body under their alias, or their name with every
	 * character outside [A-Za-z0-9_] turned into "_". The body returns the
	 * module's class; the loader makes its one instance.
	 */
	var leadingLiteral = /^(?:\s+|\/\/[^\n]*\n|\/\*[\s\S]*?\*\/|;)*(?:'([^'\\\n]*)'|"([^"\\\n]*)")/;
	var requireDirective = /^require ([^\s]+)(?: as ([A-Za-z_$][\w$]*))?$/;

	function readDirectives(source) {
		var deps = [], rest = source, m;
		while ((m = leadingLiteral.exec(rest)) !== null) {
			var literal = m[1] !== undefined ? m[1] : m[2];
			var req = requireDirective.exec(literal);
			if (req)
				deps.push({ name: req[1], alias: req[2] || req[1].replace(/[^A-Za-z0-9_]/g, '_') });
			else if (literal != 'use strict')
				break;
			rest = rest.slice(m[0].length);
		}
		return deps;
	}

	function fetchText(url) {
		return new Promise(function(resolve, reject) {
			var xhr = new XMLHttpRequest();
			xhr.open('GET', url, true);
			xhr.onload = function() {
				if (xhr.status >= 200 && xhr.status < 300)
					resolve(xhr.responseText);
				else
					reject(makeError('NetworkError', 'HTTP error %d while loading %s'.format(xhr.status, url)));
			};
			xhr.onerror = function() {
				reject(makeError('NetworkError', 'Unable to load %s'.format(url)));
			};
			xhr.send();
		});
	}

	function compileModule(name, url, source, deps) {
		var names = deps.map(function(dep) { return dep.alias; });
		try {
			return Function.apply(null, names.concat(source + '\n//# sourceURL=' + url));
		} catch (err) {
			throw makeError('SyntaxError', 'Syntax error in module %s: %s'.format(name, err.message));
		}
	}

	var LuCI = Class.extend({
		__name__: 'LuCI',

		__init__: function(env) {
			this.env = Object.assign({ resource: '/luci-static/resources', ubuspath: '/ubus/' }, env || {});
			this.modules = {};
			this.loading = [];
			this.Class = Class;
			this.dom = dom;
			window.L = this;
		},

		error: makeError,
		isNode: isNode,
		hash: superFastHash,

		isObject: function(value) {
			return value !== null && typeof value == 'object';
		},

		resolveDefault: function(value, defaultValue) {
			return Promise.resolve(value).catch(function() { return defaultValue; });
		},

		bind: function(fn, self) {
			var bound = Array.prototype.slice.call(arguments, 2);
			return function() {
				return fn.apply(self, bound.concat(Array.prototype.slice.call(arguments)));
			};
		},

		moduleURL: function(name) {
			return this.env.resource + '/' + name.replace(/\./g, '/') + '.js';
		},

		/* L.require(name): a promise of the module's one instance. */
		require: function(name, chain) {
			chain = chain || [];
			if (chain.indexOf(name) != -1)
				return Promise.reject(makeError('DependencyError',
					'Circular dependency: %s'.format(chain.concat(name).join(' -> '))));
			if (!this.modules[name])
				this.modules[name] = this.loadModule(name, chain.concat(name));
			return this.modules[name];
		},

		loadModule: function(name, chain) {
			var self = this, url = this.moduleURL(name);
			return fetchText(url).then(function(source) {
				var deps = readDirectives(source);
				return Promise.all(deps.map(function(dep) {
					return self.require(dep.name, chain);
				})).then(function(instances) {
					var body = compileModule(name, url, source, deps);
					var ModuleClass = body.apply(window, instances);
					if (typeof ModuleClass != 'function')
						throw makeError('TypeError', 'Module %s did not return a class'.format(name));
					return new ModuleClass();
				});
			});
		}
	});

	window.LuCI = LuCI;
	window.E = E;
	window._ = translate;
})(window, document);
