/*
 * Builds, searches and edits the tree of a loaded package: sections in a list, options in each
 * section, and items in list options. Elements and their strings come from the package's arena, so
 * removing or replacing one only unlinks it and its memory stays until package_free. Name indexes
 * sit beside the lists and must change with them: the package's is filled as sections are
 * appended, a section's only after a long search. Changes allocate first and link last, so running
 * out of memory leaves the tree as it was. Staged records are separate, allocated and freed one by
 * one.
 */
#include "model.h"
#include "arena.h"
#include "names.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_map>

using namespace uci_core;

struct uci_index {
	std::unordered_map<std::string_view, uci_element *> by_name;
};

char *uci_core::copy_string(std::string_view text)
{
	char *s = static_cast<char *>(malloc(text.size() + 1));
	if (!s)
		return nullptr;
	memcpy(s, text.data(), text.size());
	s[text.size()] = '\0';
	return s;
}

static bool element_init(uci_arena *arena, uci_element *e, uci_type type, std::string_view name)
{
	INIT_LIST_HEAD(&e->list);
	e->type = type;
	e->name = arena_keep(arena, name);
	return e->name != nullptr;
}

// The index is keyed by the element's own name string, which lives exactly
// as long as the element.
static bool index_add(uci_index *&index, uci_element *e)
{
	if (!index)
		index = new (std::nothrow) uci_index;
	if (!index)
		return false;
	try {
		// If the name is already present, the map keeps its old key, which points at the earlier
		// element's name. That string stays valid because the arena does not release it before the
		// package goes.
		index->by_name[e->name] = e;
	} catch (...) {
		return false;
	}
	return true;
}

static void index_remove(uci_index *index, uci_element *e)
{
	if (!index)
		return;
	auto it = index->by_name.find(e->name);
	// The entry may belong to another element of the same name, which must stay findable when this
	// one goes.
	if (it != index->by_name.end() && it->second == e)
		index->by_name.erase(it);
}

static uci_element *index_find(const uci_index *index, std::string_view name)
{
	if (!index)
		return nullptr;
	auto it = index->by_name.find(name);
	return it == index->by_name.end() ? nullptr : it->second;
}

// The package is not added to the context's list; the caller does that. Its name is allocated
// outside the arena and freed separately.
uci_package *uci_core::package_new(uci_context *ctx, std::string_view name)
{
	auto *p = static_cast<uci_package *>(calloc(1, sizeof(uci_package)));
	if (!p)
		return nullptr;
	p->arena = arena_new();
	p->e.name = copy_string(name);
	if (!p->arena || !p->e.name) {
		arena_free(p->arena);
		free(p->e.name);
		free(p);
		return nullptr;
	}
	// Linked to itself, so package_free can unlink it whether or not it ever joined a context.
	INIT_LIST_HEAD(&p->e.list);
	p->e.type = UCI_TYPE_PACKAGE;
	INIT_LIST_HEAD(&p->sections);
	INIT_LIST_HEAD(&p->delta);
	p->ctx = ctx;
	return p;
}

// Every section and option lives in the arena: releasing the package
// releases them all, and only the indexes need freeing one by one.
void uci_core::package_free(uci_package *p)
{
	uci_element *e;
	// The sections lie in the arena, so this walk has to finish before arena_free.
	uci_foreach_element(&p->sections, e) delete uci_to_section(e)->index;
	delete p->index;
	delta_list_free(&p->delta);
	list_del_init(&p->e.list);
	arena_free(p->arena);
	free(p->e.name);
	free(p);
}

uci_section *uci_core::section_append(uci_package *p, std::string_view name, std::string_view type, bool anonymous)
{
	auto *s = static_cast<uci_section *>(arena_alloc(p->arena, sizeof(uci_section)));
	if (!s)
		return nullptr;
	s->type = arena_keep(p->arena, type);
	// Indexing comes last among the steps that can fail, so a failure leaves no entry for a
	// section that is not in the list.
	if (!s->type || !element_init(p->arena, &s->e, UCI_TYPE_SECTION, name) || !index_add(p->index, &s->e))
		return nullptr;
	INIT_LIST_HEAD(&s->options);
	s->package = p;
	s->anonymous = anonymous;
	list_add_tail(&s->e.list, &p->sections);
	p->n_section++;
	return s;
}

bool uci_core::section_set_type(uci_section *s, std::string_view type)
{
	// The new type is copied before the old pointer is replaced, so on failure the section keeps
	// its type.
	char *copy = arena_keep(s->package->arena, type);
	if (!copy)
		return false;
	s->type = copy;
	return true;
}

// Unlinks the section together with its options. The structure and its strings stay readable until
// the package is freed, but neither section_find nor section_at returns it any more.
void uci_core::section_free(uci_section *s)
{
	delete s->index;
	s->index = nullptr;
	index_remove(s->package->index, &s->e);
	list_del_init(&s->e.list);
}

static uci_arena *arena_of(const uci_section *s)
{
	return s->package->arena;
}

static uci_option *option_new(uci_section *s, std::string_view name)
{
	auto *o = static_cast<uci_option *>(arena_alloc(arena_of(s), sizeof(uci_option)));
	if (!o)
		return nullptr;
	// Without an index the option is only linked; build_option_index will pick it up from the
	// list. Once an index exists it must learn of each new option, because option_find then no
	// longer scans.
	if (!element_init(arena_of(s), &o->e, UCI_TYPE_OPTION, name) || (s->index && !index_add(s->index, &o->e)))
		return nullptr;
	o->section = s;
	o->type = UCI_TYPE_STRING;
	list_add_tail(&o->e.list, &s->options);
	return o;
}

void uci_core::option_free(uci_option *o)
{
	index_remove(o->section->index, &o->e);
	list_del_init(&o->e.list);
}

uci_option *uci_core::option_set_string(uci_section *s, std::string_view name, std::string_view value)
{
	// Copied before anything changes, so a failure keeps the old value. The value passed in may
	// even be the option's current string, as the arena does not free it.
	char *copy = arena_keep(arena_of(s), value);
	if (!copy)
		return nullptr;
	uci_option *o = option_find(s, name);
	if (!o)
		o = option_new(s, name);
	if (!o)
		return nullptr;
	// Setting a string on a list option replaces the whole list.
	o->type = UCI_TYPE_STRING;
	o->v.string = copy;
	return o;
}

static uci_element *item_new(uci_arena *arena, std::string_view value)
{
	auto *item = static_cast<uci_element *>(arena_alloc(arena, sizeof(uci_element)));
	if (!item || !element_init(arena, item, UCI_TYPE_ITEM, value))
		return nullptr;
	return item;
}

// A plain option turns into a list whose first element is its old value.
static bool option_make_list(uci_option *o)
{
	if (o->type == UCI_TYPE_LIST)
		return true;
	uci_element *first = nullptr;
	// The item is made while the option is still plain, so a failure leaves it intact. Appending
	// "eth1" to a plain "eth0" gives the list eth0, eth1.
	if (o->v.string && !(first = item_new(arena_of(o->section), o->v.string)))
		return false;
	o->type = UCI_TYPE_LIST;
	INIT_LIST_HEAD(&o->v.list);
	if (first)
		list_add_tail(&first->list, &o->v.list);
	return true;
}

uci_option *uci_core::option_append_item(uci_section *s, std::string_view name, std::string_view value)
{
	uci_element *item = item_new(arena_of(s), value);
	if (!item)
		return nullptr;
	uci_option *o = option_find(s, name);
	if (!o) {
		o = option_new(s, name);
		if (!o)
			return nullptr;
		// An option created by appending is a list from the start, even with a single item.
		o->type = UCI_TYPE_LIST;
		INIT_LIST_HEAD(&o->v.list);
	}
	if (!option_make_list(o))
		return nullptr;
	list_add_tail(&item->list, &o->v.list);
	return o;
}

uci_section *uci_core::section_find(const uci_package *p, std::string_view name)
{
	return uci_to_section(index_find(p->index, name));
}

// Most sections hold a handful of options, where a scan beats hashing; a
// section that grows past that gets an index at its next lookup.
static const int option_scan_limit = 16;

// Failing to build the index is not an error: option_find goes on scanning. The section gets the
// index only once it is complete, since a partial one would hide options.
static void build_option_index(uci_section *s)
{
	uci_index *index = new (std::nothrow) uci_index;
	if (!index)
		return;
	uci_element *e;
	try {
		uci_foreach_element(&s->options, e) index->by_name[e->name] = e;
	} catch (...) {
		delete index;
		return;
	}
	s->index = index;
}

uci_option *uci_core::option_find(const uci_section *s, std::string_view name)
{
	// The scan below reads name[0], which an empty name does not have.
	if (name.empty())
		return nullptr;
	if (s->index)
		return uci_to_option(index_find(s->index, name));
	int scanned = 0;
	uci_element *e;
	uci_foreach_element(&s->options, e)
	{
		// The first two characters settle most mismatches without a call.
		if (e->name[0] == name[0] && (name.size() < 2 || e->name[1] == name[1]) &&
		    strncmp(e->name, name.data(), name.size()) == 0 && !e->name[name.size()])
			return uci_to_option(e);
		scanned++;
	}
	// Only a search that found nothing gets here, having passed every option: 16 leave the section
	// as it is, 17 build the index. The cast is needed because a lookup takes a const section, and
	// only the index changes.
	if (scanned > option_scan_limit)
		build_option_index(const_cast<uci_section *>(s));
	return nullptr;
}

static bool type_matches(const uci_section *s, std::string_view type)
{
	return type.empty() || type == s->type;
}

// Picks the index-th section of the type in list order, or of any type when type is empty. Returns
// null when there are too few.
uci_section *uci_core::section_at(const uci_package *p, std::string_view type, long index)
{
	bool backwards = index < 0;
	// -1 becomes 0, the first match walking back from the tail, and -2 becomes 1.
	long wanted = backwards ? -index - 1 : index;
	const list_head *head = &p->sections;
	for (const list_head *l = backwards ? head->prev : head->next; l != head; l = backwards ? l->prev : l->next) {
		uci_section *s = uci_to_section(uci_list_to_element(l));
		// The type is tested first, so sections of other types do not use up the count.
		if (type_matches(s, type) && wanted-- == 0)
			return s;
	}
	return nullptr;
}

// Gives the index by which section_at finds s under its own type: in device, interface, device the
// last has position 1. s must still be linked in its package, because the walk ends only on
// reaching it.
long uci_core::section_position(const uci_section *s)
{
	long n = 0;
	for (const list_head *l = s->package->sections.next; l != &s->e.list; l = l->next)
		if (strcmp(uci_to_section(uci_list_to_element(l))->type, s->type) == 0)
			n++;
	return n;
}

void uci_core::delta_list_free(list_head *head)
{
	// Leaves an empty list that can be filled again, which parse_delta_file relies on after a
	// matching marker. The cast from the link to the record requires list to be the first member
	// of uci_delta.
	while (!uci_list_empty(head)) {
		auto *d = reinterpret_cast<uci_delta *>(head->next);
		list_del_init(&d->list);
		free(d->section);
		free(d->option);
		free(d->value);
		free(d);
	}
}
