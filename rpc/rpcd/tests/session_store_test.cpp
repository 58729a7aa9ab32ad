/*
 * Tests the life of sessions in the store: creation, lookup, access checks, adoption and
 * destruction. A fake timer factory logs restarts by session id, so timer behaviour can be checked
 * without waiting. The timers keep pointers into fake_timers, which is therefore declared before
 * the store and outlives it.
 */
#include "session_id.h"
#include "session_store.h"

#include <gtest/gtest.h>
#include <map>

struct fake_timers {
	// Elements of a std::map do not move when others are added, so a timer can keep a pointer to
	// its own log.
	std::map<std::string, std::vector<int>> restarts;

	rpc_session_store::timer_factory factory()
	{
		return [this](const std::string &id) {
			struct timer : rpc_session_timer {
				std::vector<int> *log;
				void restart(int seconds) override
				{
					log->push_back(seconds);
				}
				int remaining() const override
				{
					// No time passes here, so the last restart value is what remains.
					return log->empty() ? 0 : log->back();
				}
			};
			auto t = std::make_unique<timer>();
			// The index operator creates the log at once, even if the timer is never restarted.
			t->log = &restarts[id];
			return t;
		};
	}
};

TEST(rpc_session_store, null_session_exists_and_stays)
{
	fake_timers timers;
	rpc_session_store store(timers.factory());
	ASSERT_NE(nullptr, store.find(rpc_null_session_id));
	EXPECT_EQ(0, store.null_session().timeout);
	EXPECT_FALSE(store.destroy(rpc_null_session_id));
	EXPECT_NE(nullptr, store.find(rpc_null_session_id));
	// The factory adds a map entry for whatever timer it makes, so an empty map shows that the
	// null session has none.
	EXPECT_TRUE(timers.restarts.empty());
}

TEST(rpc_session_store, ids_are_fresh_lowercase_hex)
{
	fake_timers timers;
	rpc_session_store store(timers.factory());
	rpc_session *a = store.create(300), *b = store.create(300);
	ASSERT_TRUE(a && b);
	EXPECT_TRUE(rpc_session_id_valid(a->id.c_str())) << a->id;
	EXPECT_NE(a->id, b->id);
	EXPECT_NE(rpc_null_session_id, a->id);
}

TEST(rpc_session_store, every_lookup_restarts_the_timer)
{
	fake_timers timers;
	rpc_session_store store(timers.factory());
	rpc_session *s = store.create(60);
	s->grant("file", "/*", "list");
	std::string id = s->id;
	EXPECT_TRUE(store.access(id, "file", "/etc", "list"));
	EXPECT_FALSE(store.access(id, "file", "/etc", "read"));
	store.find(id);
	// The four restarts come from create, the two access calls and find. The denied access counts
	// as well.
	EXPECT_EQ((std::vector<int>{60, 60, 60, 60}), timers.restarts[id]);
}

TEST(rpc_session_store, destroy_runs_callbacks_and_forgets)
{
	fake_timers timers;
	rpc_session_store store(timers.factory());
	std::vector<std::string> created, destroyed;
	store.on_create([&](const std::string &id) { created.push_back(id); });
	store.on_destroy([&](const std::string &id) { destroyed.push_back(id); });
	// The id is copied here because it is needed after the session is gone.
	std::string id = store.create(300)->id;
	EXPECT_TRUE(store.destroy(id));
	EXPECT_FALSE(store.destroy(id));
	EXPECT_EQ(nullptr, store.find(id));
	EXPECT_FALSE(store.access(id, "ubus", "x", "y"));
	EXPECT_EQ(std::vector<std::string>{id}, created);
	// One entry shows that the second, failed destroy did not run the callback again.
	EXPECT_EQ(std::vector<std::string>{id}, destroyed);
}

TEST(rpc_session_store, adopt_refuses_bad_and_taken_ids)
{
	rpc_session_store store(nullptr);
	// Upper-case hex digits are refused, as are ids of the wrong length. The null id is already
	// taken, and so is the last id once it has been adopted.
	EXPECT_EQ(nullptr, store.adopt("ABCDEF00000000000000000000000000", 300));
	EXPECT_EQ(nullptr, store.adopt("short", 300));
	EXPECT_EQ(nullptr, store.adopt(rpc_null_session_id, 300));
	EXPECT_NE(nullptr, store.adopt("0123456789abcdef0123456789abcdef", 300));
	EXPECT_EQ(nullptr, store.adopt("0123456789abcdef0123456789abcdef", 300));
}
