/*
 * Sets errno to one value after another and checks the status derived from it; several unrelated
 * errors, and 0, share status 9.
 */
#include <cerrno>
#include <gtest/gtest.h>

#include "errno_status.h"

TEST(errno_status, maps_error_numbers_to_bus_statuses)
{
	struct {
		int err, status;
	} cases[] = {
	        {ENOENT, 4}, {EACCES, 6}, {ENOTDIR, 2}, {EINVAL, 2}, {0, 9},
	        {EPERM, 9},  {ENOMEM, 9}, {EISDIR, 9},  {ELOOP, 9},
	};
	for (auto &c : cases) {
		errno = c.err;
		EXPECT_EQ(c.status, rpc_file_errno_status()) << c.err;
	}
}
