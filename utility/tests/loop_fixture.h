// Every event-loop test starts a fresh loop and shuts it down again, so the
// tests do not see each other's timers, watches or signal handlers.
#pragma once

#include "uloop.h"
#include "unique_fd.h"

#include <gtest/gtest.h>
#include <unistd.h>

// A bound on every run, so that a watch that never fires fails the test
// instead of hanging it; the tests end the loop themselves long before.
constexpr int run_bound_ms = 10000;

struct pipe_ends {
	unique_fd read, write;
	pipe_ends()
	{
		int p[2];
		EXPECT_EQ(0, pipe(p));
		read.reset(p[0]);
		write.reset(p[1]);
	}
};

class loop_test : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		ASSERT_EQ(0, uloop_init());
	}
	void TearDown() override
	{
		uloop_done();
	}
};
