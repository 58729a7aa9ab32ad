// The client library against a real daemon: asynchronous calls from the
// event loop, time-outs, aborts, incoming calls kept back while a blocking
// call waits, look-ups left to the loop, re-registration of a type the
// daemon forgot, and the loss of the daemon. The object under call lives
// in a forked child so that the test process can block on it.
#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "blobmsg_json.h"
#include "libubus.h"
#include "message_buf.h"

namespace
{

// Set in SetUp before either fork, so the daemon's and the child's processes start with the same
// path.
std::string socket_path;

// --- the child's object ---------------------------------------------------

ubus_context *child_ctx;
// Room for one deferred call: a second poke_parent before child_answer has run would overwrite the
// first one's request data.
ubus_request_data child_deferred;
uloop_timeout child_timer;
// Not a local of poke_parent, because the asynchronous call outlives the handler that starts it.
ubus_request child_poke;

void child_answer(uloop_timeout *)
{
	message_buf reply(0);
	blobmsg_add_string(reply.get(), "done", "yes");
	ubus_send_reply(child_ctx, &child_deferred, reply.head());
	ubus_complete_deferred_request(child_ctx, &child_deferred, 0);
}

// Calls the parent's object "parent.note" without waiting, then answers
// its own caller 200 ms later.
int poke_parent(ubus_context *ctx, ubus_object *, ubus_request_data *req, const char *, blob_attr *)
{
	uint32_t id;
	if (ubus_lookup_id(ctx, "parent.note", &id) == 0) {
		child_poke = {};
		ubus_invoke_async(ctx, id, "note", nullptr, &child_poke);
		ubus_complete_request_async(ctx, &child_poke, 5000);
	}
	ubus_defer_request(ctx, req, &child_deferred);
	child_timer.cb = child_answer;
	uloop_timeout_set(&child_timer, 200);
	return 0;
}

int echo(ubus_context *ctx, ubus_object *, ubus_request_data *req, const char *, blob_attr *msg)
{
	ubus_send_reply(ctx, req, msg);
	return 0;
}

ubus_request_data hung;
// Defers the request and never completes it, so the caller's side ends only through its own
// time-out, an abort or a lost connection.
int hang(ubus_context *ctx, ubus_object *, ubus_request_data *req, const char *, blob_attr *)
{
	ubus_defer_request(ctx, req, &hung);
	return 0;
}

const ubus_method child_methods[] = {
        UBUS_METHOD_NOARG("echo", echo),
        UBUS_METHOD_NOARG("hang", hang),
        UBUS_METHOD_NOARG("poke_parent", poke_parent),
};
ubus_object_type child_type = UBUS_OBJECT_TYPE("lib-test-child", child_methods);
// The last value is the number of entries in child_methods and must follow the table when it
// changes.
ubus_object child_object = {{}, "child", 0, nullptr, &child_type, nullptr, false, child_methods, 3};

int run_child(int ready_fd)
{
	if (uloop_init() < 0)
		return 1;
	child_ctx = ubus_connect(socket_path.c_str());
	if (!child_ctx)
		return 1;
	ubus_add_uloop(child_ctx);
	char ok = ubus_add_object(child_ctx, &child_object) == 0;
	if (write(ready_fd, &ok, 1) != 1)
		return 1;
	uloop_run();
	return 0;
}

// --- the fixture --------------------------------------------------------

pid_t start_daemon()
{
	unlink(socket_path.c_str());
	const char *bin = getenv("TARSINU_BIN");
	std::string ubusd = std::string(bin ? bin : ".") + "/ubusd";
	passwd *pw = getpwuid(getuid());
	std::string user = pw ? pw->pw_name : "root";
	pid_t pid = fork();
	if (pid == 0) {
		execl(ubusd.c_str(), "ubusd", "-s", socket_path.c_str(), "-A", "/nonexistent", "-u", user.c_str(),
		      (char *)nullptr);
		_exit(127);
	}
	// Up to 30 s until the daemon greets a client.
	for (int i = 0; i < 3000; i++) {
		if (ubus_context *probe = ubus_connect(socket_path.c_str())) {
			ubus_free(probe);
			break;
		}
		usleep(10000);
	}
	return pid;
}

void stop(pid_t &pid, int signo = SIGTERM)
{
	if (pid > 0) {
		kill(pid, signo);
		waitpid(pid, nullptr, 0);
	}
	pid = -1;
}

class library : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		socket_path = "/tmp/ubus-lib-test-" + std::to_string(getpid()) + ".sock";
		daemon = start_daemon();
		int ready[2];
		ASSERT_EQ(0, pipe(ready));
		child = fork();
		if (child == 0)
			_exit(run_child(ready[1]));
		char ok = 0;
		ASSERT_EQ(1, read(ready[0], &ok, 1));
		ASSERT_TRUE(ok);
		close(ready[0]);
		close(ready[1]);

		ASSERT_EQ(0, uloop_init());
		ctx = ubus_connect(socket_path.c_str());
		ASSERT_NE(nullptr, ctx);
		ubus_add_uloop(ctx);
		ASSERT_EQ(0, ubus_lookup_id(ctx, "child", &child_id));
	}

	void TearDown() override
	{
		ubus_free(ctx);
		uloop_done();
		// The child may not have entered its loop yet; the loop keeps a
		// SIGTERM that comes before it runs, so the child still ends.
		stop(child);
		stop(daemon);
		unlink(socket_path.c_str());
	}

	// Runs the loop until done is set or ms pass.
	void run_until(const bool &done, int ms)
	{
		// done is a reference, so a change made by a callback during a loop turn is seen at the
		// next check. Time is counted in turns of 10 ms: 300 allows 30 turns.
		for (int waited = 0; !done && waited < ms; waited += 10)
			uloop_run_timeout(10);
	}

	pid_t daemon = -1;
	pid_t child = -1;
	ubus_context *ctx = nullptr;
	uint32_t child_id = 0;
};

// The initial status of -1 is none of the bus statuses, so a status of 0 proves that
// collect_status ran.
struct async_result {
	std::string data;
	int status = -1;
	bool done = false;
};

void collect_data(ubus_request *req, int, blob_attr *msg)
{
	auto *r = static_cast<async_result *>(req->priv);
	char *text = blobmsg_format_json(msg, true);
	// Appends, so several replies to one call would all show up in data.
	r->data += text ? text : "?";
	free(text);
}

void collect_status(ubus_request *req, int status)
{
	auto *r = static_cast<async_result *>(req->priv);
	r->status = status;
	r->done = true;
}

// The callbacks are set after the call is sent but before the loop runs, and replies are only
// delivered from the loop. Both req and the result must outlive the request, because the callbacks
// reach the result through priv.
void start_async(ubus_context *ctx, uint32_t id, const char *method, blob_attr *args, ubus_request &req,
                 async_result &r, int timeout_ms)
{
	ASSERT_EQ(0, ubus_invoke_async(ctx, id, method, args, &req));
	req.data_cb = collect_data;
	req.complete_cb = collect_status;
	req.priv = &r;
	ubus_complete_request_async(ctx, &req, timeout_ms);
}

TEST_F(library, async_call_completes_from_the_loop)
{
	message_buf args;
	blobmsg_add_string(args.get(), "text", "hi");
	ubus_request req;
	async_result r;
	start_async(ctx, child_id, "echo", args.head(), req, r, 5000);
	EXPECT_FALSE(r.done) << "nothing runs before the loop does";
	run_until(r.done, 5000);
	EXPECT_TRUE(r.done);
	EXPECT_EQ(0, r.status);
	EXPECT_EQ(R"({"text":"hi"})", r.data);
}

TEST_F(library, async_call_times_out_with_status_7)
{
	ubus_request req;
	async_result r;
	start_async(ctx, child_id, "hang", nullptr, req, r, 200);
	run_until(r.done, 3000);
	EXPECT_EQ(UBUS_STATUS_TIMEOUT, r.status);
}

TEST_F(library, aborted_request_never_completes)
{
	ubus_request req;
	async_result r;
	start_async(ctx, child_id, "echo", nullptr, req, r, 5000);
	ubus_abort_request(ctx, &req);
	// Stays false, so run_until uses up its full 300 ms and gives a late answer the chance to show
	// itself.
	bool never = false;
	run_until(never, 300);
	EXPECT_FALSE(r.done);
	EXPECT_EQ(0, ubus_invoke(ctx, child_id, "echo", nullptr, nullptr, nullptr, 2000)) << "the connection is fine";
}

int parent_notes = 0;
int note(ubus_context *, ubus_object *, ubus_request_data *, const char *, blob_attr *)
{
	parent_notes++;
	return 0;
}
const ubus_method parent_methods[] = {UBUS_METHOD_NOARG("note", note)};
ubus_object_type parent_type = UBUS_OBJECT_TYPE("lib-test-parent", parent_methods);

TEST_F(library, calls_arriving_during_a_blocking_call_wait_for_the_loop)
{
	ubus_object obj = {{}, "parent.note", 0, nullptr, &parent_type, nullptr, false, parent_methods, 1};
	ASSERT_EQ(0, ubus_add_object(ctx, &obj));
	parent_notes = 0;
	async_result r;
	// The child calls "note" at once but answers only after 200 ms, so that call can arrive while
	// this one still blocks. The count must remain 0 until the loop runs below.
	EXPECT_EQ(0, ubus_invoke(ctx, child_id, "poke_parent", nullptr, collect_data, &r, 5000));
	EXPECT_EQ(R"({"done":"yes"})", r.data);
	EXPECT_EQ(0, parent_notes) << "no handler runs inside a blocking call";
	for (int i = 0; i < 100 && parent_notes == 0; i++)
		uloop_run_timeout(10);
	EXPECT_EQ(1, parent_notes);
	// obj is a local, so it has to be withdrawn before the test returns.
	EXPECT_EQ(0, ubus_remove_object(ctx, &obj));
}

TEST_F(library, a_type_the_daemon_forgot_is_announced_again)
{
	// Both objects share parent_type. Removing the first leaves the type without a user in the
	// daemon, and the second add has to work with the type structure left over from the first.
	ubus_object first = {{}, "lib.first", 0, nullptr, &parent_type, nullptr, false, parent_methods, 1};
	ubus_object second = {{}, "lib.second", 0, nullptr, &parent_type, nullptr, false, parent_methods, 1};
	ASSERT_EQ(0, ubus_add_object(ctx, &first));
	EXPECT_NE(0u, parent_type.id);
	ASSERT_EQ(0, ubus_remove_object(ctx, &first));
	EXPECT_EQ(0u, first.id);
	EXPECT_EQ(0, ubus_add_object(ctx, &second));
	uint32_t id;
	EXPECT_EQ(0, ubus_lookup_id(ctx, "lib.second", &id));
	EXPECT_EQ(second.id, id);
	EXPECT_EQ(UBUS_STATUS_INVALID_ARGUMENT, ubus_add_object(ctx, &second)) << "published already";
}

bool lost = false;
void on_lost(ubus_context *)
{
	lost = true;
}

TEST_F(library, losing_the_daemon_fails_waiting_requests)
{
	ubus_set_connection_lost(ctx, on_lost);
	lost = false;
	ubus_request req;
	async_result r;
	// With a time-out of 0 the test expects no deadline to end the request, only the loss of the
	// connection.
	start_async(ctx, child_id, "hang", nullptr, req, r, 0);
	// Gives the call 50 ms to get under way before the daemon is stopped.
	uloop_run_timeout(50);
	stop(daemon);
	run_until(lost, 3000);
	EXPECT_TRUE(r.done);
	EXPECT_EQ(UBUS_STATUS_CONNECTION_FAILED, r.status);
	EXPECT_TRUE(lost);
	EXPECT_EQ(UBUS_STATUS_CONNECTION_FAILED, ubus_invoke(ctx, child_id, "echo", nullptr, nullptr, nullptr, 100));
}

// Assigns instead of appending, so with several matches only the last signature would remain;
// "chi*" is meant to match the child alone.
void keep_signature(ubus_context *, ubus_object_data *obj, void *priv)
{
	char *text = obj->signature ? blobmsg_format_json(obj->signature, true) : nullptr;
	*static_cast<std::string *>(priv) = text ? text : "none";
	free(text);
}

TEST_F(library, lookup_hands_out_the_signature_as_a_table)
{
	std::string sig;
	EXPECT_EQ(0, ubus_lookup(ctx, "chi*", keep_signature, &sig));
	EXPECT_EQ(R"({"echo":{},"hang":{},"poke_parent":{}})", sig);
	EXPECT_EQ(UBUS_STATUS_NOT_FOUND, ubus_lookup(ctx, "nothing", keep_signature, &sig));
}

struct lookup_result {
	std::string paths; // "path:id " per object
	int status = -1;
	bool done = false;
};

void note_object(ubus_context *, ubus_object_data *obj, void *priv)
{
	static_cast<lookup_result *>(priv)->paths += std::string(obj->path) + ":" + std::to_string(obj->id) + " ";
}

void note_lookup_status(ubus_request *req, int status)
{
	auto *r = static_cast<lookup_result *>(req->priv);
	r->status = status;
	r->done = true;
}

void start_lookup(ubus_context *ctx, const char *path, ubus_request &req, lookup_result &r)
{
	ASSERT_EQ(0, ubus_lookup_async(ctx, path, note_object, &req));
	req.priv = &r;
	req.complete_cb = note_lookup_status;
	ubus_complete_request_async(ctx, &req, 5000);
}

TEST_F(library, async_lookup_hands_each_object_to_the_loop)
{
	const std::string child = "child:" + std::to_string(child_id) + " ";
	const struct {
		const char *path;
		int status;
		std::string paths;
	} cases[] = {
	        {"child", UBUS_STATUS_OK, child},
	        {"chi*", UBUS_STATUS_OK, child},
	        {"chi", UBUS_STATUS_NOT_FOUND, ""},
	        {"nothing", UBUS_STATUS_NOT_FOUND, ""},
	        {"nothing*", UBUS_STATUS_NOT_FOUND, ""},
	};
	for (const auto &c : cases) {
		ubus_request req;
		lookup_result r;
		start_lookup(ctx, c.path, req, r);
		EXPECT_FALSE(r.done) << c.path << ": nothing runs before the loop does";
		run_until(r.done, 5000);
		EXPECT_TRUE(r.done) << c.path;
		EXPECT_EQ(c.status, r.status) << c.path;
		EXPECT_EQ(c.paths, r.paths) << c.path;
	}
}

TEST_F(library, async_lookup_answered_during_a_blocking_call_waits_for_the_loop)
{
	ubus_request req;
	lookup_result r;
	start_lookup(ctx, "child", req, r);
	EXPECT_EQ(0, ubus_invoke(ctx, child_id, "echo", nullptr, nullptr, nullptr, 5000));
	EXPECT_FALSE(r.done) << "no callback runs inside a blocking call";
	EXPECT_EQ("", r.paths);
	run_until(r.done, 5000);
	EXPECT_EQ(UBUS_STATUS_OK, r.status);
	EXPECT_EQ("child:" + std::to_string(child_id) + " ", r.paths);
}

TEST_F(library, aborted_lookup_calls_nothing)
{
	ubus_request req;
	lookup_result r;
	start_lookup(ctx, "child", req, r);
	ubus_abort_request(ctx, &req);
	bool never = false;
	run_until(never, 300);
	EXPECT_FALSE(r.done);
	EXPECT_EQ("", r.paths);
	uint32_t id = 0;
	EXPECT_EQ(0, ubus_lookup_id(ctx, "child", &id)) << "the connection is fine";
	EXPECT_EQ(child_id, id);
}

TEST_F(library, losing_the_daemon_fails_a_waiting_lookup)
{
	ubus_set_connection_lost(ctx, on_lost);
	lost = false;
	// Stopped first, so that it cannot answer before it goes.
	kill(daemon, SIGSTOP);
	ubus_request req;
	lookup_result r;
	start_lookup(ctx, "child", req, r);
	uloop_run_timeout(50);
	EXPECT_FALSE(r.done);
	stop(daemon, SIGKILL);
	run_until(lost, 3000);
	EXPECT_TRUE(r.done);
	EXPECT_EQ(UBUS_STATUS_CONNECTION_FAILED, r.status);
	EXPECT_EQ("", r.paths);
}

TEST(ubus_strerror, texts_of_the_statuses)
{
	// The position in the array is the status number, so the order matters; 42 lies past the end
	// and gets the text of an unknown error.
	const char *texts[] = {"Success",           "Invalid command",   "Invalid argument",
	                       "Method not found",  "Not found",         "No response",
	                       "Permission denied", "Request timed out", "Operation not supported",
	                       "Unknown error",     "Connection failed"};
	for (int i = 0; i < 11; i++)
		EXPECT_STREQ(texts[i], ubus_strerror(i));
	EXPECT_STREQ("Unknown error", ubus_strerror(42));
}

} // namespace
