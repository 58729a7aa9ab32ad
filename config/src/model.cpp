#include "model.h"
#include "names.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_map>

struct uci_index {
	std::unordered_map<std::string_view, uci_element *> by_name;
};

void list_init(uci_list *head)
{
	head->next = head->prev = head;
}

void list_insert_before(uci_list *pos, uci_list *node)
{
	node->prev = pos->prev;
	node->next = pos;
	pos->prev->next = node;
	pos->prev = node;
}

void list_append(uci_list *head, uci_list *node)
{
	list_insert_before(head, node);
}

void list_unlink(uci_list *node)
{
	node->prev->next = node->next;
	node->next->prev = node->prev;
	list_init(node);
}

char *copy_string(std::string_view text)
{
	char *s = static_cast<char *>(malloc(text.size() + 1));
	if (!s)
		return nullptr;
	memcpy(s, text.data(), text.size());
	s[text.size()] = '\0';
	return s;
}

static bool element_init(uci_element *e, uci_type type, std::string_view name)
{
	list_init(&e->list);
	e->type = type;
	e->name = copy_string(name);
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

uci_package *package_new(uci_context *ctx, std::string_view name)
{
	auto *p = static_cast<uci_package *>(calloc(1, sizeof(uci_package)));
	if (!p)
		return nullptr;
	if (!element_init(&p->e, UCI_TYPE_PACKAGE, name)) {
		free(p);
		return nullptr;
	}
	list_init(&p->sections);
	list_init(&p->delta);
	p->ctx = ctx;
	return p;
}

void package_free(uci_package *p)
{
	while (!uci_list_empty(&p->sections))
		section_free(uci_to_section(p->sections.next));
	delta_list_free(&p->delta);
	list_unlink(&p->e.list);
	delete p->index;
	free(p->e.name);
	free(p);
}

uci_section *section_append(uci_package *p, std::string_view name, std::string_view type, bool anonymous)
{
	auto *s = static_cast<uci_section *>(calloc(1, sizeof(uci_section)));
	if (!s)
		return nullptr;
	s->type = copy_string(type);
	if (!s->type || !element_init(&s->e, UCI_TYPE_SECTION, name) || !index_add(p->index, &s->e)) {
		free(s->e.name);
		free(s->type);
		free(s);
		return nullptr;
	}
	list_init(&s->options);
	s->package = p;
	s->anonymous = anonymous;
	list_append(&p->sections, &s->e.list);
	p->n_section++;
	return s;
}

bool section_set_type(uci_section *s, std::string_view type)
{
	char *copy = copy_string(type);
	if (!copy)
		return false;
	free(s->type);
	s->type = copy;
	return true;
}

void section_free(uci_section *s)
{
	while (!uci_list_empty(&s->options))
		option_free(uci_to_option(s->options.next));
	index_remove(s->package->index, &s->e);
	list_unlink(&s->e.list);
	delete s->index;
	free(s->type);
	free(s->e.name);
	free(s);
}

static void option_clear_value(uci_option *o)
{
	if (o->type == UCI_TYPE_STRING) {
		free(o->v.string);
	} else {
		while (!uci_list_empty(&o->v.list)) {
			uci_element *item = uci_list_to_element(o->v.list.next);
			list_unlink(&item->list);
			free(item->name);
			free(item);
		}
	}
	o->type = UCI_TYPE_STRING;
	o->v.string = nullptr;
}

static uci_option *option_new(uci_section *s, std::string_view name)
{
	auto *o = static_cast<uci_option *>(calloc(1, sizeof(uci_option)));
	if (!o)
		return nullptr;
	if (!element_init(&o->e, UCI_TYPE_OPTION, name) || !index_add(s->index, &o->e)) {
		free(o->e.name);
		free(o);
		return nullptr;
	}
	o->section = s;
	o->type = UCI_TYPE_STRING;
	list_append(&s->options, &o->e.list);
	return o;
}

void option_free(uci_option *o)
{
	option_clear_value(o);
	index_remove(o->section->index, &o->e);
	list_unlink(&o->e.list);
	free(o->e.name);
	free(o);
}

uci_option *option_set_string(uci_section *s, std::string_view name, std::string_view value)
{
	char *copy = copy_string(value);
	if (!copy)
		return nullptr;
	uci_option *o = option_find(s, name);
	if (!o)
		o = option_new(s, name);
	if (!o) {
		free(copy);
		return nullptr;
	}
	option_clear_value(o);
	o->v.string = copy;
	return o;
}

static uci_element *item_new(std::string_view value)
{
	auto *item = static_cast<uci_element *>(calloc(1, sizeof(uci_element)));
	if (!item)
		return nullptr;
	if (!element_init(item, UCI_TYPE_ITEM, value)) {
		free(item);
		return nullptr;
	}
	return item;
}

// A plain option turns into a list whose first element is its old value.
static bool option_make_list(uci_option *o)
{
	if (o->type == UCI_TYPE_LIST)
		return true;
	uci_element *first = o->v.string ? item_new(o->v.string) : nullptr;
	if (o->v.string && !first)
		return false;
	free(o->v.string);
	o->type = UCI_TYPE_LIST;
	list_init(&o->v.list);
	if (first)
		list_append(&o->v.list, &first->list);
	return true;
}

uci_option *option_append_item(uci_section *s, std::string_view name, std::string_view value)
{
	uci_element *item = item_new(value);
	if (!item)
		return nullptr;
	uci_option *o = option_find(s, name);
	bool created = !o;
	if (!o)
		o = option_new(s, name);
	if (o && created) {
		o->type = UCI_TYPE_LIST;
		list_init(&o->v.list);
	}
	if (!o || !option_make_list(o)) {
		free(item->name);
		free(item);
		return nullptr;
	}
	list_append(&o->v.list, &item->list);
	return o;
}

uci_section *section_find(const uci_package *p, std::string_view name)
{
	return uci_to_section(index_find(p->index, name));
}

uci_option *option_find(const uci_section *s, std::string_view name)
{
	return uci_to_option(index_find(s->index, name));
}

static bool type_matches(const uci_section *s, std::string_view type)
{
	return type.empty() || type == s->type;
}

uci_section *section_at(const uci_package *p, std::string_view type, long index)
{
	bool backwards = index < 0;
	long wanted = backwards ? -index - 1 : index;
	const uci_list *head = &p->sections;
	for (const uci_list *l = backwards ? head->prev : head->next; l != head; l = backwards ? l->prev : l->next) {
		uci_section *s = uci_to_section(uci_list_to_element(l));
		if (type_matches(s, type) && wanted-- == 0)
			return s;
	}
	return nullptr;
}

long section_position(const uci_section *s)
{
	long n = 0;
	for (const uci_list *l = s->package->sections.next; l != &s->e.list; l = l->next)
		if (strcmp(uci_to_section(uci_list_to_element(l))->type, s->type) == 0)
			n++;
	return n;
}

void delta_list_free(uci_list *head)
{
	while (!uci_list_empty(head)) {
		auto *d = reinterpret_cast<uci_delta *>(head->next);
		list_unlink(&d->list);
		free(d->section);
		free(d->option);
		free(d->value);
		free(d);
	}
}
