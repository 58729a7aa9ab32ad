// The owner-typed stream: notifications reach the owner's members, the
// end of the writer reaches the state handler, and a closed or destroyed
// stream is never notified again.
#include "fd_stream.h"
#include "loop_fixture.h"
#include "loop_watch.h"
#include "unique_fd.h"

#include <memory>
#include <string>
#include <unistd.h>

namespace
{

struct collector {
	std::string text;
	bool ended = false;
	int notified = 0;
	fd_stream<collector> in{this, {.read = &collector::on_data, .write = nullptr, .state = &collector::on_state}};

	void on_data(int bytes_new)
	{
		EXPECT_GT(bytes_new, 0);
		notified++;
		int len;
		while (char *data = ustream_get_read_buf(in.stream(), &len)) {
			text.append(data, size_t(len));
			ustream_consume(in.stream(), len);
		}
	}
	void on_state()
	{
		notified++;
		if (!in.stream()->eof)
			ustream_poll(in.stream()); // a hang-up alone does not read
		if (in.stream()->eof) {
			ended = true;
			uloop_end();
		}
	}
};

using fd_streams = loop_test;

TEST_F(fd_streams, data_and_end_reach_the_owner)
{
	pipe_ends p;
	collector c;
	c.in.stream()->r.buffer_len = 16;
	c.in.open(p.read.get());
	EXPECT_TRUE(c.in.is_open());
	ASSERT_EQ(11, write(p.write.get(), "hello world", 11));
	p.write.reset();
	uloop_run_timeout(run_bound_ms);
	EXPECT_TRUE(c.ended);
	EXPECT_EQ("hello world", c.text);
}

struct ender {
	timer_watch<ender> timer{this, &ender::on_timer};
	void on_timer()
	{
		uloop_end();
	}
};

TEST_F(fd_streams, a_closed_or_destroyed_stream_is_not_notified)
{
	pipe_ends a, b;
	collector closed;
	closed.in.open(a.read.get());
	closed.in.close();
	closed.in.close(); // harmless twice
	EXPECT_FALSE(closed.in.is_open());
	auto gone = std::make_unique<collector>();
	gone->in.open(b.read.get());
	gone.reset();
	ASSERT_EQ(1, write(a.write.get(), "x", 1));
	ASSERT_EQ(1, write(b.write.get(), "y", 1));
	ender e;
	e.timer.set(50);
	uloop_run_timeout(run_bound_ms);
	EXPECT_EQ(0, closed.notified);
}

} // namespace
