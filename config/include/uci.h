/*
 * The configuration store: packages of named or anonymous sections holding
 * options (a string or a list of strings), read from text files in the
 * configuration directory, changed through staged deltas kept in the delta
 * directory, and committed back to the files.
 *
 * Every function returns one of the error codes below (0 on success) and
 * leaves the same code in the context, where uci_perror() and
 * uci_get_errorstr() turn it into a message. Nothing throws.
 *
 * Memory: the context owns every package it loaded; a package owns its
 * sections, a section its options. Pointers into the model stay valid until
 * the element is deleted or the package unloaded or reloaded.
 */
#ifndef TARSINU_UCI_H
#define TARSINU_UCI_H

#include <stdbool.h>
#include <stddef.h>

#include "list.h" /* the model's records are linked by the utility library's list_head */

/* The library's interface; its internals are hidden. */
#pragma GCC visibility push(default)

#ifdef __cplusplus
extern "C" {
#endif

#define UCI_CONFDIR "/etc/config"
#define UCI_SAVEDIR "/tmp/.uci"

enum uci_errno {
	UCI_OK = 0,
	UCI_ERR_MEM,
	UCI_ERR_INVAL,
	UCI_ERR_NOTFOUND,
	UCI_ERR_IO,
	UCI_ERR_PARSE,
	UCI_ERR_DUPLICATE,
	UCI_ERR_UNKNOWN,
	UCI_ERR_LAST
};

enum uci_type {
	UCI_TYPE_UNSPEC = 0,
	UCI_TYPE_PACKAGE,
	UCI_TYPE_SECTION,
	UCI_TYPE_OPTION,
	UCI_TYPE_ITEM, /* one value of a list option */
};

enum uci_option_type {
	UCI_TYPE_STRING = 0,
	UCI_TYPE_LIST,
};

/* First member of every model record, so a list node is its element. */
struct uci_element {
	struct list_head list;
	enum uci_type type;
	char *name;
};

struct uci_context;
struct uci_index;

/* Kinds of staged change, in the order of the model. */
enum uci_command {
	UCI_CMD_ADD,      /* anonymous section added */
	UCI_CMD_REMOVE,   /* section or option removed */
	UCI_CMD_CHANGE,   /* section type or option value set */
	UCI_CMD_RENAME,   /* section or option renamed */
	UCI_CMD_REORDER,  /* section moved */
	UCI_CMD_LIST_ADD, /* value appended to a list */
	UCI_CMD_LIST_DEL, /* value removed from a list */
};

struct uci_delta {
	struct list_head list;
	enum uci_command cmd;
	char *section;
	char *option; /* NULL for a change of the section itself */
	char *value;  /* type, value, or NULL */
};

/* Where the package came from on disk when it was loaded; a change of
 * any field means another process wrote the file or the staged changes. */
struct uci_stamp {
	unsigned long long file_dev, file_ino, file_size, file_mtime_ns;
	unsigned long long delta_ino, delta_size;
};

struct uci_package {
	struct uci_element e;
	struct list_head sections;
	struct uci_context *ctx;
	struct list_head delta; /* changes made here and not yet saved */
	int staged;             /* changes found in the delta file at load */
	unsigned int n_section; /* sections ever loaded or added, for names */
	struct uci_stamp stamp;
	struct uci_index *index; /* section name -> section */
	struct uci_arena *arena; /* memory of everything below the package */
	size_t text_size;        /* length of the file when it was loaded */
};

struct uci_section {
	struct uci_element e;
	struct list_head options;
	struct uci_package *package;
	bool anonymous;
	char *type;
	struct uci_index *index; /* option name -> option */
};

struct uci_option {
	struct uci_element e;
	struct uci_section *section;
	enum uci_option_type type;
	union {
		struct list_head list; /* of UCI_TYPE_ITEM elements */
		char *string;
	} v;
};

#define UCI_LOOKUP_DONE (1 << 0)     /* the address was resolved */
#define UCI_LOOKUP_COMPLETE (1 << 1) /* everything it names exists */
#define UCI_LOOKUP_EXTENDED (1 << 2) /* the section was given as @type[index] */

/*
 * A parsed address "package[.section[.option]][=value]". After
 * uci_lookup_ptr() the strings point into the caller's buffer (or, for an
 * extended section address, at the resolved section's name) and p, s, o
 * at what exists. value is NULL when the text had no "=".
 */
struct uci_ptr {
	enum uci_type target;
	int flags;
	struct uci_package *p;
	struct uci_section *s;
	struct uci_option *o;
	struct uci_element *last;
	const char *package;
	const char *section;
	const char *option;
	const char *value;
};

/* ---- iteration ---- */

#define uci_list_to_element(l) ((struct uci_element *)(l))
#define uci_to_package(e) ((struct uci_package *)(e))
#define uci_to_section(e) ((struct uci_section *)(e))
#define uci_to_option(e) ((struct uci_option *)(e))

#define uci_foreach_element(head, e)                                                                                   \
	for ((e) = uci_list_to_element((head)->next); &(e)->list != (head); (e) = uci_list_to_element((e)->list.next))

/* Allows deleting e inside the loop. */
#define uci_foreach_element_safe(head, tmp, e)                                                                         \
	for ((e) = uci_list_to_element((head)->next), (tmp) = uci_list_to_element((e)->list.next);                     \
	     &(e)->list != (head); (e) = (tmp), (tmp) = uci_list_to_element((e)->list.next))

static inline bool uci_list_empty(const struct list_head *head)
{
	return list_empty(head);
}

/* ---- context ---- */

struct uci_context *uci_alloc_context(void);
void uci_free_context(struct uci_context *ctx);

/* The directories default to UCI_CONFDIR and UCI_SAVEDIR. */
int uci_set_confdir(struct uci_context *ctx, const char *dir);
int uci_set_savedir(struct uci_context *ctx, const char *dir);
const char *uci_get_confdir(const struct uci_context *ctx);
const char *uci_get_savedir(const struct uci_context *ctx);

/* ---- errors ---- */

const char *uci_strerror(int err);
int uci_last_error(const struct uci_context *ctx);
/* Prints "<prefix>: <message>" on standard error. */
void uci_perror(struct uci_context *ctx, const char *prefix);
/* Stores a malloc'ed message in *dest; the caller frees it. */
int uci_get_errorstr(struct uci_context *ctx, char **dest, const char *prefix);

/* ---- packages ---- */

/*
 * Loads the package file with its staged changes applied. A package that is
 * already loaded is returned as it is when neither its file nor its staged
 * changes moved since and it has no unsaved changes; otherwise it is loaded
 * again and the old pointer becomes invalid.
 */
int uci_load(struct uci_context *ctx, const char *name, struct uci_package **package);
/* Unlike the other calls, leaves the context's last error as it was. */
int uci_unload(struct uci_context *ctx, struct uci_package *package);
struct uci_package *uci_lookup_package(struct uci_context *ctx, const char *name);

/*
 * Holds the package's exclusive lock, the one commits take, until
 * uci_unlock_package(); loads, saves and commits of this context run under
 * it meanwhile. A writer that looks something up and then changes it holds
 * the lock across both, so another process cannot move the package in
 * between. The lock belongs to the context: another context of the same
 * process that loads the package meanwhile waits for it.
 */
int uci_lock_package(struct uci_context *ctx, const char *name);
void uci_unlock_package(struct uci_context *ctx, const char *name);

/* ---- addresses ---- */

/*
 * Parses str in place (it is modified) unless NULL, loads the package and
 * finds the section and option. Succeeds when the package exists even if
 * the section or option does not (see flags); UCI_ERR_INVAL for a malformed
 * address. extended allows @type[index] and @[index] sections.
 */
int uci_lookup_ptr(struct uci_context *ctx, struct uci_ptr *ptr, char *str, bool extended);
struct uci_section *uci_lookup_section(struct uci_context *ctx, struct uci_package *p, const char *name);
struct uci_option *uci_lookup_option(struct uci_context *ctx, struct uci_section *s, const char *name);
const char *uci_lookup_option_string(struct uci_context *ctx, struct uci_section *s, const char *name);

/* ---- changes (applied to the model and recorded for uci_save) ---- */

/*
 * With an option: sets its value (a list becomes a plain option); an empty
 * value removes the option when it exists. Without an option: sets the
 * section's type, creating a named section at the end when missing; an
 * empty value removes the section when it exists.
 */
int uci_set(struct uci_context *ctx, struct uci_ptr *ptr);
int uci_add_section(struct uci_context *ctx, struct uci_package *p, const char *type, struct uci_section **res);
int uci_add_list(struct uci_context *ctx, struct uci_ptr *ptr);
/* Removes the section or option; an address with a value is refused. */
int uci_delete(struct uci_context *ctx, struct uci_ptr *ptr);

/* Appends the recorded changes to the package's delta file. */
int uci_save(struct uci_context *ctx, struct uci_package *p);
/*
 * Saves, then writes the package with every staged change applied over its
 * file atomically and clears the staged changes. A package without staged
 * changes is left untouched. *p is reloaded (and may move).
 */
int uci_commit(struct uci_context *ctx, struct uci_package **p);

/* The package in the file format, as a commit writes it (malloc'ed). */
int uci_export(struct uci_context *ctx, struct uci_package *p, char **text, size_t *len);

#ifdef __cplusplus
}
#endif

#pragma GCC visibility pop

#endif
