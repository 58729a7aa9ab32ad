-- The menu tree, built from the node files of a directory. Each file maps
-- slash-separated paths to node descriptions; the files are read in name
-- order, and a later file's fields replace an earlier one's for the same
-- node. A field is taken only when it has its expected type, so a broken
-- entry loses that field instead of breaking the page.

local json = require "luci.json"
local fs = require "luci.fs"

local M = {}

M.default_dir = "/usr/share/luci/menu.d"

local field_types = {
	title = "string",
	order = "number",
	action = "table",
	depends = "table",
	auth = "table",
	cors = "boolean",
	wildcard = "boolean",
	setuser = "string",
	setgroup = "string",
}

local default_order = 1000

local function new_node(name)
	return { name = name, children = {} }
end

local function node_at(root, path)
	local node = root
	for part in path:gmatch("[^/]+") do
		local child = node.children[part]
		if not child then
			child = new_node(part)
			node.children[part] = child
		end
		node = child
	end
	return node
end

local function merge(root, spec)
	for path, fields in pairs(spec) do
		if type(path) == "string" and type(fields) == "table" then
			local node = node_at(root, path)
			for field, wanted in pairs(field_types) do
				if type(fields[field]) == wanted then
					node[field] = fields[field]
				end
			end
		end
	end
end

local function read_file(path)
	local f = io.open(path, "rb")
	if not f then
		return nil
	end
	local text = f:read("*a")
	f:close()
	return text
end

-- The tree of every "*.json" file in dir (default: the shipped directory).
-- Files that are missing, unreadable or not a JSON object add nothing.
function M.load(dir)
	dir = dir or M.default_dir
	local root = new_node("")
	for _, name in ipairs(fs.dir(dir) or {}) do
		if name:match("%.json$") then
			local spec = json.parse(read_file(dir .. "/" .. name) or "")
			if type(spec) == "table" then
				merge(root, spec)
			else
				io.stderr:write("luci: skipping menu file " .. name .. "\n")
			end
		end
	end
	return root
end

function M.order_of(node)
	return node.order or default_order
end

-- The children of node by order, then by name.
function M.sorted_children(node)
	local list = {}
	for _, child in pairs(node.children) do
		list[#list + 1] = child
	end
	table.sort(list, function(a, b)
		local oa, ob = M.order_of(a), M.order_of(b)
		if oa ~= ob then
			return oa < ob
		end
		return a.name < b.name
	end)
	return list
end

-- Walks path (a list of names) as far as the tree goes. Returns the list
-- of nodes passed (root first), the deepest node and the names left over.
function M.resolve(root, path)
	local chain, node = { root }, root
	local i = 1
	while i <= #path and node.children[path[i]] do
		node = node.children[path[i]]
		chain[#chain + 1] = node
		i = i + 1
	end
	local rest = {}
	for j = i, #path do
		rest[#rest + 1] = path[j]
	end
	return chain, node, rest
end

-- The node's own fields, without its children.
function M.spec_of(node)
	local spec = {}
	for field in pairs(field_types) do
		spec[field] = node[field]
	end
	return spec
end

return M
