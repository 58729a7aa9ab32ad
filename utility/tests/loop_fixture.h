// Every event-loop test starts a fresh loop and shuts it down again, so the
// tests do not see each other's timers, watches or signal handlers.
#pragma once

#include "uloop.h"

#include <gtest/gtest.h>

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
