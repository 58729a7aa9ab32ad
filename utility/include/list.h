// Intrusive doubly linked list. The records of the event loop and the
// streams embed a list_head so that queueing them never allocates.
#pragma once

#include <stddef.h>
#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

// The list is a ring through its head: the last entry's next and the first entry's prev are the
// head, so linked entries need no NULL tests. Links point to other list_head members, not to the
// records around them.
struct list_head {
	struct list_head *next;
	struct list_head *prev;
};

#ifndef container_of
// Steps back from a member to its record: with the member at offset 16, ptr 0x1010 gives 0x1000.
// The casts hide a wrong type or member, so ptr must really point to that member.
#define container_of(ptr, type, member) ((type *)((char *)(ptr)-offsetof(type, member)))
#endif

#define LIST_HEAD_INIT(name)                                                                                           \
	{                                                                                                              \
		&(name), &(name)                                                                                       \
	}
#define LIST_HEAD(name) struct list_head name = LIST_HEAD_INIT(name)

static inline void INIT_LIST_HEAD(struct list_head *list)
{
	list->next = list;
	list->prev = list;
}

static inline bool list_empty(const struct list_head *head)
{
	return head->next == head;
}

static inline bool list_is_first(const struct list_head *entry, const struct list_head *head)
{
	return entry->prev == head;
}

static inline bool list_is_last(const struct list_head *entry, const struct list_head *head)
{
	return entry->next == head;
}

// In an empty list prev and next are both the head, whose two pointers then end up at entry. The
// old links of entry are overwritten, not unlinked, so it must not be on a list.
static inline void list_insert_between(struct list_head *entry, struct list_head *prev, struct list_head *next)
{
	next->prev = entry;
	entry->next = next;
	entry->prev = prev;
	prev->next = entry;
}

// Inserts entry right after head (at the front of the list).
static inline void list_add(struct list_head *entry, struct list_head *head)
{
	list_insert_between(entry, head, head->next);
}

// Inserts entry right before head (at the end of the list).
static inline void list_add_tail(struct list_head *entry, struct list_head *head)
{
	list_insert_between(entry, head->prev, head);
}

// Unlinks entry; its pointers are left dangling, use list_del_init to reuse it.
static inline void list_del(struct list_head *entry)
{
	entry->next->prev = entry->prev;
	entry->prev->next = entry->next;
	entry->next = NULL;
	entry->prev = NULL;
}

// Leaves entry pointing to itself, so list_empty(entry) holds and a second call changes nothing.
static inline void list_del_init(struct list_head *entry)
{
	entry->next->prev = entry->prev;
	entry->prev->next = entry->next;
	INIT_LIST_HEAD(entry);
}

// entry must be linked, because list_del follows both its pointers; head may belong to another
// list.
static inline void list_move(struct list_head *entry, struct list_head *head)
{
	list_del(entry);
	list_add(entry, head);
}

static inline void list_move_tail(struct list_head *entry, struct list_head *head)
{
	list_del(entry);
	list_add_tail(entry, head);
}

#define list_entry(ptr, type, member) container_of(ptr, type, member)
// On an empty list this converts the head itself, which lies in no record, so test list_empty
// first.
#define list_first_entry(head, type, member) list_entry((head)->next, type, member)
#define list_last_entry(head, type, member) list_entry((head)->prev, type, member)

#define list_for_each(p, head) for (p = (head)->next; p != (head); p = p->next)

// Safe against removal of p inside the loop body.
#define list_for_each_safe(p, n, head) for (p = (head)->next, n = p->next; p != (head); p = n, n = p->next)

// The step reads p->member.next after the body, so the body must not unlink or free p.
#define list_for_each_entry(p, head, member)                                                                           \
	for (p = list_first_entry(head, __typeof__(*p), member); &p->member != (head);                                 \
	     p = list_entry(p->member.next, __typeof__(*p), member))

// n is fetched before the body runs, so the body may free p, but it must leave n linked.
#define list_for_each_entry_safe(p, n, head, member)                                                                   \
	for (p = list_first_entry(head, __typeof__(*p), member),                                                       \
	    n = list_entry(p->member.next, __typeof__(*p), member);                                                    \
	     &p->member != (head); p = n, n = list_entry(n->member.next, __typeof__(*n), member))

#ifdef __cplusplus
}
#endif
