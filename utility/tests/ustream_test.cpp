// Descriptor streams: read limits and buffers, string mode, end of file,
// hang-up, write buffering and write errors.
#include "loop_fixture.h"
#include "ustream.h"

#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace
{

// Each test calls open once and then drives the loop; the static callbacks find their way back
// through self and record what happened in the counters and vectors here.
struct stream_fixture : loop_test {
	ustream_fd sf = {};
	int peer = -1;
	std::vector<int> reads;
	int state_calls = 0;
	int write_notes = 0;
	bool consume_on_read = false;
	std::string received;

	// The callbacks get the inner ustream, two levels down in holder. container_of steps back to
	// holder, whose fixture pointer open must have set before the stream can call back.
	static stream_fixture *self(ustream *s)
	{
		return container_of(s, holder, stream.stream)->fixture;
	}

	// The stream plus a way back to the fixture from its callbacks.
	struct holder {
		ustream_fd stream;
		stream_fixture *fixture;
	};
	holder h = {};

	static void on_read(ustream *s, int n)
	{
		stream_fixture *f = self(s);
		f->reads.push_back(n);
		// Without consuming, data piles up until the read limit stops the stream. The bytes are
		// copied before ustream_consume, which may free the buffer that data points into.
		if (f->consume_on_read) {
			int len;
			char *data = ustream_get_read_buf(s, &len);
			f->received.append(data, (size_t)len);
			ustream_consume(s, len);
		}
	}
	static void on_state(ustream *s)
	{
		self(s)->state_calls++;
		// Lets a run return as soon as the end or a hang-up is reported instead of using up its
		// time.
		uloop_end();
	}
	static void on_write(ustream *s, int)
	{
		self(s)->write_notes++;
	}

	// Opens the stream on fd with the given settings applied before init.
	void open(int fd, int max_buffers = 0, int buffer_len = 0, bool string_mode = false)
	{
		h.fixture = this;
		ustream *s = &h.stream.stream;
		// These must be set before ustream_fd_init, which keeps them; a 0 here lets it fill in its
		// default.
		s->r.max_buffers = max_buffers;
		s->r.buffer_len = buffer_len;
		s->string_data = string_mode;
		s->notify_read = on_read;
		s->notify_state = on_state;
		s->notify_write = on_write;
		ustream_fd_init(&h.stream, fd);
	}
	ustream *s()
	{
		return &h.stream.stream;
	}
	void TearDown() override
	{
		// The stream has to leave the loop before uloop_done. Some tests have freed it already, so
		// a second free must do no harm.
		ustream_free(s());
		loop_test::TearDown();
	}
};

struct pipe_fds {
	int r = -1, w = -1;
	pipe_fds()
	{
		int p[2];
		EXPECT_EQ(0, pipe(p));
		r = p[0];
		w = p[1];
	}
	~pipe_fds()
	{
		close_write();
		if (r >= 0)
			close(r);
	}
	// Setting w to -1 keeps the destructor from closing the number again, when it may already
	// belong to another descriptor.
	void close_write()
	{
		if (w >= 0)
			close(w);
		w = -1;
	}
	// n must fit into the pipe, since nothing reads while this blocking write runs; 10000 bytes
	// fit the usual 64 KiB on Linux.
	void put(size_t n, char c = 'x')
	{
		std::string data(n, c);
		EXPECT_EQ((ssize_t)n, write(w, data.data(), n));
	}
};

using ustream_read_side = stream_fixture;

TEST_F(ustream_read_side, defaults_hold_one_buffer_of_4096)
{
	pipe_fds p;
	open(p.r);
	EXPECT_EQ(1, s()->r.min_buffers);
	EXPECT_EQ(1, s()->r.max_buffers);
	EXPECT_EQ(4096, s()->r.buffer_len);
	EXPECT_EQ(2, s()->w.min_buffers);
	EXPECT_EQ(0, s()->w.max_buffers);
	EXPECT_EQ(256, s()->w.buffer_len);
	EXPECT_TRUE(fcntl(p.r, F_GETFL) & O_NONBLOCK);

	p.put(10000);
	uloop_run_timeout(50);
	// Nothing consumed: reading stops with the one buffer full.
	EXPECT_EQ(4096, s()->r.data_bytes);
	EXPECT_EQ(1, s()->r.buffers);
	EXPECT_EQ(std::vector<int>{4096}, reads);

	// Room again: the rest is read without a new write to the pipe.
	ustream_consume(s(), 4096);
	// The remaining 5904 bytes exceed one buffer, so they arrive only if on_read makes room
	// between reads.
	consume_on_read = true;
	uloop_run_timeout(50);
	EXPECT_EQ(10000u - 4096u, received.size());
	EXPECT_EQ(0, s()->r.data_bytes);
}

TEST_F(ustream_read_side, each_read_fills_the_last_buffer_and_adds_up_to_the_maximum)
{
	pipe_fds p;
	open(p.r, 3, 100);
	EXPECT_EQ(100, s()->r.buffer_len); // settings made before init are kept
	p.put(40);
	uloop_run_timeout(20);
	p.put(300);
	uloop_run_timeout(20);
	// 40 bytes start the first buffer, 60 of the next 300 fill it, and two more buffers take 100
	// each. The last 40 bytes stay in the pipe.
	EXPECT_EQ((std::vector<int>{40, 60, 100, 100}), reads);
	EXPECT_EQ(300, s()->r.data_bytes);
	EXPECT_EQ(3, s()->r.buffers);

	int len;
	char *data = ustream_get_read_buf(s(), &len);
	ASSERT_NE(nullptr, data);
	EXPECT_EQ(100, len); // the first block only
	// Crosses a block border: the first 100 bytes go with their buffer and 50 more from the
	// second, which leaves 50 there and 100 in the third.
	ustream_consume(s(), 150);
	EXPECT_EQ(150, s()->r.data_bytes);
	// The comma runs the call first, so the len compared is the new one.
	EXPECT_EQ(50, (ustream_get_read_buf(s(), &len), len));
	ustream_consume(s(), 150);
	EXPECT_EQ(nullptr, ustream_get_read_buf(s(), &len));
	EXPECT_EQ(0, len);
	EXPECT_EQ(1, s()->r.buffers); // emptied buffers beyond the minimum are freed
}

TEST_F(ustream_read_side, string_mode_keeps_a_nul_behind_the_data)
{
	pipe_fds p;
	open(p.r, 0, 8, true);
	p.put(20, 'a');
	uloop_run_timeout(20);
	// 7 bytes of room per 8-byte buffer, one buffer only.
	EXPECT_EQ(std::vector<int>{7}, reads);
	int len;
	char *data = ustream_get_read_buf(s(), &len);
	ASSERT_EQ(7, len);
	// len leaves out the NUL, which sits in the eighth byte of the buffer.
	EXPECT_EQ(0, data[len]);
	EXPECT_STREQ("aaaaaaa", data);
}

TEST_F(ustream_read_side, end_of_file_after_the_data)
{
	pipe_fds p;
	consume_on_read = true;
	open(p.r);
	p.put(5, 'z');
	p.close_write();
	uloop_run_timeout(500);
	EXPECT_EQ("zzzzz", received);
	EXPECT_TRUE(s()->eof);
	EXPECT_EQ(1, state_calls);
	EXPECT_FALSE(h.stream.fd.registered); // read events stopped
}

TEST_F(ustream_read_side, hang_up_of_an_empty_pipe_notifies_once_then_poll_finds_the_end)
{
	pipe_fds p;
	open(p.r);
	p.close_write();
	uloop_run_timeout(500);
	EXPECT_EQ(1, state_calls);
	EXPECT_TRUE(h.stream.fd.error);
	EXPECT_FALSE(s()->eof);
	EXPECT_TRUE(reads.empty());
	uloop_run_timeout(30);
	EXPECT_EQ(1, state_calls); // once

	// The hang-up alone set no eof, as nothing had read from the pipe. ustream_poll makes that
	// read and meets the end.
	EXPECT_TRUE(ustream_poll(s()));
	EXPECT_TRUE(s()->eof);
}

TEST_F(ustream_read_side, free_stops_watching_but_keeps_the_descriptor)
{
	pipe_fds p;
	open(p.r);
	ustream_free(s());
	EXPECT_FALSE(h.stream.fd.registered);
	// F_GETFD fails on a closed descriptor, so this shows that the free left it open.
	EXPECT_NE(-1, fcntl(p.r, F_GETFD));
	p.put(3);
	uloop_run_timeout(20);
	EXPECT_TRUE(reads.empty());
}

using ustream_write_side = stream_fixture;

TEST_F(ustream_write_side, buffers_what_the_socket_does_not_take_and_drains_it)
{
	int sv[2];
	ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, sv));
	int small = 4096;
	// With a small send buffer and a peer that is not reading yet, the socket cannot take 200000
	// bytes at once and the rest must be buffered.
	setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
	open(sv[0]);
	std::string data;
	for (int i = 0; i < 200000; i++)
		data += (char)('a' + i % 26);
	// Buffered bytes count as written, so the full size comes back.
	EXPECT_EQ((int)data.size(), ustream_write(s(), data.data(), (int)data.size(), false));
	EXPECT_GT(ustream_pending_data(s(), true), 0);
	EXPECT_EQ(0, write_notes);
	// "tail-00042" has 10 characters and must queue behind the bytes still pending, or the final
	// comparison fails.
	EXPECT_EQ(10, ustream_printf(s(), "%s-%05d", "tail", 42));

	std::string got;
	// A blocking read on the drained socket would hang before the loop got its turn to send more.
	fcntl(sv[1], F_SETFL, O_NONBLOCK);
	for (int round = 0; round < 2000 && got.size() < data.size() + 10; round++) {
		char buf[65536];
		ssize_t n;
		while ((n = read(sv[1], buf, sizeof(buf))) > 0)
			got.append(buf, (size_t)n);
		uloop_run_timeout(1);
	}
	EXPECT_EQ(data + "tail-00042", got);
	EXPECT_EQ(0, ustream_pending_data(s(), true));
	EXPECT_EQ(1, write_notes);
	close(sv[1]);
	// The stream stops watching the descriptor before it is closed.
	ustream_free(s());
	close(sv[0]);
}

TEST_F(ustream_write_side, long_printf_and_write_error)
{
	int sv[2];
	ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, sv));
	open(sv[0]);
	std::string big(1000, 'q');
	// 1000 characters plus the brackets and the newline make 1003, far more than one 256-byte
	// write buffer.
	EXPECT_EQ(1003, ustream_printf(s(), "<%s>\n", big.c_str()));
	char buf[2000];
	EXPECT_EQ(1003, read(sv[1], buf, sizeof(buf)));

	close(sv[1]);
	EXPECT_EQ(0, ustream_write(s(), "x", 1, false)); // EPIPE, not a signal
	EXPECT_TRUE(s()->write_error);
	// The loop runs before the check so that a notification delivered from it counts too.
	uloop_run_timeout(100);
	EXPECT_GE(state_calls, 1);
	ustream_free(s());
	close(sv[0]);
}

} // namespace
