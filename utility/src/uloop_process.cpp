// Child process watches and the reaping that follows SIGCHLD. Every exited
// child is reaped, watched or not, so none is left as a zombie.
#include "uloop_internal.h"

#include <errno.h>
#include <sys/wait.h>

using namespace uloop_internal;

int uloop_process_add(uloop_process *p)
{
	if (p->pending)
		return -1;
	list_head *before = &loop.processes;
	uloop_process *q;
	list_for_each_entry(q, &loop.processes, list)
	{
		if (q->pid > p->pid) {
			before = &q->list;
			break;
		}
	}
	list_add_tail(&p->list, before);
	p->pending = true;
	return 0;
}

int uloop_process_delete(uloop_process *p)
{
	if (!p->pending)
		return -1;
	list_del(&p->list);
	p->pending = false;
	return 0;
}

namespace uloop_internal
{

namespace
{

uloop_process *find_watch(pid_t pid)
{
	uloop_process *p;
	list_for_each_entry(p, &loop.processes, list)
	{
		if (p->pid == pid)
			return p;
		if (p->pid > pid)
			break;
	}
	return nullptr;
}

} // namespace

void reap_children()
{
	for (;;) {
		int status;
		pid_t pid = waitpid(-1, &status, WNOHANG);
		if (pid < 0 && errno == EINTR)
			continue;
		if (pid <= 0)
			return;
		uloop_process *p = find_watch(pid);
		if (!p)
			continue;
		// Dropped first: the callback may free the record or watch anew.
		uloop_process_delete(p);
		if (p->cb)
			p->cb(p, status);
	}
}

void drop_all_processes()
{
	while (!list_empty(&loop.processes))
		uloop_process_delete(list_first_entry(&loop.processes, uloop_process, list));
}

} // namespace uloop_internal
